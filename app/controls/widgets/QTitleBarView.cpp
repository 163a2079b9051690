/*
 * Arranges three buttons and a title in a strip and turns clicks into actions on the window that
 * holds it. Each button reports the pointer to the bar as its delegate, and the bar sets the hover
 * of all three. The window actions find their target through window(), which returns the bar
 * itself when it has no parent window; they then do nothing.
 */
#include "controls/widgets/QTitleBarView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "controls/rules/TextMeasurer.h"
#include "controls/widgets/QFramelessDrag.h"
#include "controls/widgets/QTitleBarButton.h"

QTitleBarView::QTitleBarView(QWidget* parent, const QSize& size)
    : QWidget(parent),
      closeButton_(new QTitleBarButton(QTitleBarButton::Close, this)),
      minButton_(new QTitleBarButton(QTitleBarButton::Minimise, this)),
      zoomButton_(new QTitleBarButton(QTitleBarButton::Zoom, this)),
      title_(new QLabel(this))
{
    resize(size);
    for (QTitleBarButton* b : {closeButton_, minButton_, zoomButton_}) b->setDelegate(this);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { closeWindow(); });
    connect(minButton_, &QAbstractButton::clicked, this, [this] { minimize(); });
    connect(zoomButton_, &QAbstractButton::clicked, this, [this] { zoom(); });
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(TextMeasurer::systemFont(14));
    QPalette p = title_->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(p);
    // Lets presses and double clicks on the title reach the bar, so the window can be moved and
    // zoomed from there too.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    updateButtonPosition();
}

void QTitleBarView::updateButtonPosition()
{
    const int W = width(), H = height();
    const int m = (H - closeButton_->height()) / 2;
    closeButton_->move(m, m);
    // Each button is placed from the one before it, so the moves must stay in this order.
    minButton_->move(closeButton_->x() + closeButton_->width() + m, m);
    zoomButton_->move(minButton_->x() + minButton_->width() + m, m);
    // In a bar narrower than 200 the label overhangs evenly: at width 150 it runs from -25 to 175
    // and the text stays centred.
    title_->setGeometry(W / 2 - 100, 0, 200, H); // symmetric: the same in y-up and y-down
}

void QTitleBarView::closeWindow()
{
    QWidget* top = window();
    if (top && top != this) top->close();
}

void QTitleBarView::minimize()
{
    QWidget* top = window();
    if (top && top != this) top->showMinimized();
}

void QTitleBarView::zoom()
{
    QWidget* top = window();
    if (!top || top == this) return;
    if (top->isMaximized()) top->showNormal();
    else top->showMaximized();
}

void QTitleBarView::setButtonHover(bool hover)
{
    zoomButton_->setHover(hover);
    minButton_->setHover(hover);
    closeButton_->setHover(hover);
}

void QTitleBarView::setBackgroundColor(const std::optional<QColor>& color)
{
    backgroundColor_ = color;
    update();
}

void QTitleBarView::paintEvent(QPaintEvent* event)
{
    // Without a colour nothing is painted, and whatever lies behind the bar shows.
    if (!backgroundColor_) return;
    QPainter painter(this);
    painter.fillRect(event->rect(), *backgroundColor_);
}

void QTitleBarView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || window() == this) return;
    // The strip of a frameless window also holds its top edge.
    QWidget* top = window();
    const bool frameless = top->windowFlags() & Qt::FramelessWindowHint;
    // The helper is given the window, not the bar, so the point is mapped into the window's
    // coordinates first.
    QFramelessDrag::pressAt(*top, top->mapFromGlobal(event->globalPosition()), frameless, true);
}

void QTitleBarView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this in place of the second press, so the second click zooms without starting a
    // move.
    if (event->button() == Qt::LeftButton) zoom();
}
