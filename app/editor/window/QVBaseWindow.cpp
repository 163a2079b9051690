/*
 * Builds a frameless window from a QMainView with its title strip, a content area below the strip
 * and three resize grips. The constructor places these views first and then calls loadBaseViews,
 * which measures the title label against the strip's size, so that order matters. Later layout
 * comes by two paths: a resize or state change of the window runs placeViews, while a resize of
 * the strip arrives through eventFilter and runs placeTitleLabel. Title and strip colours are kept
 * as optionals, and an empty one becomes the theme's default at the point where it is applied.
 */
#include "app/editor/window/QVBaseWindow.h"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/QFramelessDrag.h"
#include "controls/widgets/QMainView.h"
#include "controls/widgets/QTitleBarView.h"

namespace {

// The title label: plain text is cut in the middle when it does not fit; styled (rich) text is drawn as is.
class TitleLabel : public QLabel {
public:
    explicit TitleLabel(QWidget* parent) : QLabel(parent) {}

protected:
    // The cut is worked out on each paint from the current width, so text() keeps the full title
    // and a wider label shows more of it.
    void paintEvent(QPaintEvent* event) override
    {
        if (textFormat() != Qt::PlainText) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        painter.drawText(area, static_cast<int>(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

QString richTitle(const QXAttributedTitle& title)
{
    QString style = QStringLiteral("font-family:'%1';").arg(title.font.family().toHtmlEscaped());
    // QFont reports -1 for whichever of pixel and point size was not set, so only the unit the
    // font was made with is written.
    if (title.font.pixelSize() > 0) style += QStringLiteral("font-size:%1px;").arg(title.font.pixelSize());
    else if (title.font.pointSizeF() > 0) style += QStringLiteral("font-size:%1pt;").arg(title.font.pointSizeF());
    if (title.font.bold()) style += QStringLiteral("font-weight:bold;");
    if (title.font.italic()) style += QStringLiteral("font-style:italic;");
    if (title.color.isValid())
        style += QStringLiteral("color:rgba(%1,%2,%3,%4);")
                     .arg(title.color.red())
                     .arg(title.color.green())
                     .arg(title.color.blue())
                     .arg(title.color.alphaF());
    // The two-argument form of arg fills both places in one pass, so a title containing "%1" is
    // not taken for a placeholder. Escaping makes markup in the title show as plain characters.
    return QStringLiteral("<span style=\"%1\">%2</span>").arg(style, title.text.toHtmlEscaped());
}

// A thin strip along a free edge of the window, above its content: a press there resizes the window through the
// window system, so the edges stay usable while a controller fills the window.
class EdgeGrip : public QWidget {
public:
    explicit EdgeGrip(QWidget* parent) : QWidget(parent)
    {
        // Without tracking, moves arrive only while a button is held and the cursor would not
        // change on hover.
        setMouseTracking(true);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        QWidget* top = window();
        // The position is mapped to the whole window, not the grip, so a side grip can recognise a
        // corner at its lower end.
        const Qt::Edges edges =
            QFramelessDrag::edgesAt(QSizeF(top->size()), top->mapFromGlobal(event->globalPosition()));
        Qt::CursorShape shape = Qt::ArrowCursor;
        // Corners are compared first, because the single-edge tests below use a bit mask and would
        // match a corner too.
        if (edges == (Qt::BottomEdge | Qt::LeftEdge)) shape = Qt::SizeBDiagCursor;
        else if (edges == (Qt::BottomEdge | Qt::RightEdge)) shape = Qt::SizeFDiagCursor;
        else if (edges & (Qt::LeftEdge | Qt::RightEdge)) shape = Qt::SizeHorCursor;
        else if (edges & Qt::BottomEdge) shape = Qt::SizeVerCursor;
        setCursor(shape);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        QWidget* top = window();
        if (event->button() == Qt::LeftButton)
            QFramelessDrag::pressAt(*top, top->mapFromGlobal(event->globalPosition()), true, false);
    }
};

void setTextColor(QLabel& label, const QColor& color)
{
    // TitleLabel draws plain text with this palette role, so changing the palette is enough to
    // recolour it.
    QPalette p = label.palette();
    p.setColor(QPalette::WindowText, color);
    label.setPalette(p);
}

} // namespace

QVBaseWindow::QVBaseWindow(const QRect& contentRect, quint64 styleMask, QWidget* parent)
    : QVBaseWindow(contentRect, styleMask, nullptr, parent)
{
}

QVBaseWindow::QVBaseWindow(const QRect& contentRect, quint64, QScreen* screen, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    if (screen) setScreen(screen);
    mainView_ = new QMainView(this);
    mainView_->setTitlebarHeight(kTitleBarHeight);
    contentView_ = new QWidget(mainView_);
    for (QWidget*& grip : edgeGrips_) grip = new EdgeGrip(this);
    setAutoFillBackground(true);
    // The default QRect is invalid, as is any with no width or height: the window is then 640 by
    // 480 and its position is left to the system.
    resize(contentRect.isValid() ? contentRect.size() : QSize(640, 480));
    if (contentRect.isValid()) move(contentRect.topLeft());
    // Qt sends no resize event before the first show, so the layout is run by hand. It must come
    // before loadBaseViews, which derives the label's margins from the strip's size.
    placeViews();
    loadBaseViews();
}

QVBaseWindow::~QVBaseWindow()
{
    // The strip goes with the window's children; stop watching it first.
    if (titleBarView_) titleBarView_->removeEventFilter(this);
}

QColor QVBaseWindow::defaultTitleBackgroundColor()
{
    return DarkTheme::kTitleBar.color();
}

QColor QVBaseWindow::defaultTitleColor()
{
    return DarkTheme::kProgressParts.color(); // white at 0.87
}

// For a 640 by 22 bar and offset 0 the inset is 80 and dy is (22 - 18) / 2 = 2, giving a 480 by 18
// frame at (80, 2). A bar narrower than twice the inset gives a negative width, which
// placeTitleLabel limits to zero.
QRectF QVBaseWindow::titleLabelFrame(const QSizeF& barSize, double titleLeftOffset)
{
    const double inset = titleLeftOffset > 1 ? titleLeftOffset : kDefaultTitleLeftOffset;
    const double dy = (barSize.height() - kTitleLabelHeight) / 2;
    return QRectF(0, 0, barSize.width(), barSize.height()).adjusted(inset, dy, -inset, -dy);
}

void QVBaseWindow::loadBaseViews()
{
    if (!titleBarView_) {
        // The strip holds the minimise button, as a system title bar would.
        titleBarView_ = mainView_->titleBarView();
    }
    titleBarView_->setBackgroundColor(titleBackgroundColor_.value_or(defaultTitleBackgroundColor()));
    if (titleLbl_) return;

    const QRectF bar(QPointF(0, 0), QSizeF(titleBarView_->size()));
    const QRectF frame = titleLabelFrame(bar.size(), titleLeftOffset_);
    // Kept as margins so the label can follow the strip: with 80 on each side, a strip growing
    // from 640 to 800 widens the label from 480 to 640. A later change of titleLeftOffset_ does
    // not alter them.
    titleLblMargins_ = QMarginsF(frame.left(), frame.top(), bar.right() - frame.right(), bar.bottom() - frame.bottom());

    auto* label = new TitleLabel(titleBarView_);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAttribute(Qt::WA_TransparentForMouseEvents); // presses reach the strip, which moves the window
    label->setAutoFillBackground(false);
    label->setFrameShape(QFrame::NoFrame);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    setTextColor(*label, titleColor_.value_or(defaultTitleColor()));
    // The strip's own title text decides the font, as the system title's would.
    QFont font = TextMeasurer::systemFont(kTitleFontPoints);
    for (QLabel* field : titleBarView_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (field != label) font = field->font();
    label->setFont(font);
    // A title the window showed before the label existed moves into the label.
    QLabel* own = titleBarView_->title();
    if (own && !own->text().isEmpty()) {
        label->setText(own->text());
        // Emptied so that the title is not drawn twice, once by each label.
        own->clear();
    }
    // Set before placeTitleLabel, which returns early while titleLbl_ is null.
    titleLbl_ = label;
    titleBarView_->installEventFilter(this);
    placeTitleLabel();
    label->show();
}

void QVBaseWindow::placeTitleLabel()
{
    if (!titleLbl_ || !titleBarView_) return;
    const QRectF bar(QPointF(0, 0), QSizeF(titleBarView_->size()));
    titleLblFrame_ = bar.marginsRemoved(titleLblMargins_);
    // A strip narrower than both side margins would give a negative width; the label collapses to
    // nothing at its left margin instead.
    titleLblFrame_.setWidth(std::max(0.0, titleLblFrame_.width()));
    titleLblFrame_.setHeight(std::max(0.0, titleLblFrame_.height()));
    titleLbl_->setGeometry(YUpGeometry::toQtRect(titleLblFrame_));
}

void QVBaseWindow::setTitleString(const QString& title)
{
    titleString_ = title;
    if (titleLbl_) {
        // An earlier attributed title leaves the label in rich text mode, where markup would be
        // interpreted and long text would not be cut.
        titleLbl_->setTextFormat(Qt::PlainText);
        titleLbl_->setText(title);
        return;
    }
    setWindowTitle(title);
    if (titleBarView_ && titleBarView_->title()) titleBarView_->title()->setText(title);
}

void QVBaseWindow::setTitleAttribuString(const std::optional<QXAttributedTitle>& title)
{
    titleAttribuString_ = title;
    if (!titleLbl_) return;
    if (title) {
        titleLbl_->setTextFormat(Qt::RichText);
        titleLbl_->setText(richTitle(*title));
    } else {
        titleLbl_->setTextFormat(Qt::PlainText);
        titleLbl_->clear();
    }
}

void QVBaseWindow::setTitleBackgroundColor(const std::optional<QColor>& color)
{
    // Stored even when there is no strip, since loadBaseViews reads it.
    titleBackgroundColor_ = color;
    if (titleBarView_) titleBarView_->setBackgroundColor(color.value_or(defaultTitleBackgroundColor()));
}

void QVBaseWindow::setTitleColor(const std::optional<QColor>& color)
{
    titleColor_ = color;
    if (titleLbl_) setTextColor(*titleLbl_, color.value_or(defaultTitleColor()));
}

QColor QVBaseWindow::backgroundColor() const
{
    return palette().color(QPalette::Window);
}

void QVBaseWindow::setBackgroundColor(const QColor& color)
{
    QPalette p = palette();
    // This is the role Qt fills the widget with while autoFillBackground is on.
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void QVBaseWindow::setOpaque(bool opaque)
{
    setAttribute(Qt::WA_TranslucentBackground, !opaque);
    // Both settings change together: with the fill left on, the palette colour would still be
    // painted over the translucent ground.
    setAutoFillBackground(opaque);
}

void QVBaseWindow::setViewController(QWidget* controller)
{
    // Setting the same controller again must stop here, or the code below would schedule the
    // current one for deletion.
    if (controller == viewController_) return;
    if (QWidget* old = viewController_) {
        old->hide();
        old->setParent(nullptr);
        // Deferred, so a controller can replace itself from one of its own event handlers.
        old->deleteLater();
    }
    viewController_ = controller;
    if (controller) {
        controller->setParent(contentView_);
        controller->setGeometry(contentView_->rect());
        // setParent hides a widget, so it has to be shown again.
        controller->show();
    }
}

void QVBaseWindow::placeViews()
{
    mainView_->setGeometry(rect());
    // A 640 by 480 window leaves a content area of 640 by 458 at (0, 22); a window lower than the
    // strip gets height 0.
    contentView_->setGeometry(0, kTitleBarHeight, width(), std::max(0, height() - kTitleBarHeight));
    if (viewController_) viewController_->setGeometry(contentView_->rect());
    // Left, right and bottom; the strip holds the top edge.
    const int m = static_cast<int>(QFramelessDrag::kResizeMargin);
    // A maximised or full-screen window hides its grips, leaving the edges to the content.
    const bool resizable = !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    edgeGrips_[0]->setGeometry(0, kTitleBarHeight, m, std::max(0, height() - kTitleBarHeight));
    edgeGrips_[1]->setGeometry(width() - m, kTitleBarHeight, m, std::max(0, height() - kTitleBarHeight));
    // Spans the full width and overlaps the lower ends of the side grips; raised last, it takes
    // presses in the corners.
    edgeGrips_[2]->setGeometry(0, height() - m, width(), m);
    for (QWidget* grip : edgeGrips_) {
        grip->setVisible(resizable);
        grip->raise();
    }
    // The strip follows the view's width even before the window is first shown.
    if (!mainView_->isVisible()) mainView_->setTitlebarHeight(mainView_->titlebarHeight());
}

void QVBaseWindow::resizeEvent(QResizeEvent*)
{
    placeViews();
}

void QVBaseWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Whether the grips show depends on the window state, so they are updated here even if no
    // resize comes with the change.
    if (event->type() == QEvent::WindowStateChange) placeViews();
}

void QVBaseWindow::mousePressEvent(QMouseEvent* event)
{
    // Presses that no child took: the free edges resize the window; the strip alone moves it.
    if (event->button() == Qt::LeftButton) QFramelessDrag::pressAt(*this, event->position(), true, false);
}

bool QVBaseWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == titleBarView_ && event->type() == QEvent::Resize) placeTitleLabel();
    // The event is only observed; passing it on lets the strip handle its own resize.
    return QWidget::eventFilter(watched, event);
}
