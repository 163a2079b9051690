/*
 * Builds a frameless window from two children, a title strip and a content view, and lays them out
 * by hand. The constructor runs awakeFromNib(), so strip, label and content view exist before Qt
 * delivers the first resize, which uses them without null checks.
 */
#include "controls/widgets/CustomWindow.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>

#include "controls/theme/DarkTheme.h"
#include "controls/widgets/QFramelessDrag.h"
#include "controls/widgets/QTitleBarView.h"

CustomWindow::CustomWindow(const QString& title, QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(title);
    contentView_ = new QWidget(this);
    awakeFromNib();
}

void CustomWindow::awakeFromNib()
{
    // A second call would otherwise stack another strip and label on the first.
    if (titleBar_) return;
    titleBar_ = new QTitleBarView(this, QSize(std::max(width(), 200), kTitleBarHeight));
    titleBar_->setBackgroundColor(DarkTheme::kTitleBar.color());

    titleLbl_ = new QLabel(titleBar_);
    // The strip is at least 200 wide here, so the label keeps a positive width: 200 - 160 = 40.
    titleLbl_->setGeometry(QRect(QPoint(0, 0), titleBar_->size()).adjusted(80, 1, -80, -1));
    titleLbl_->setTextInteractionFlags(Qt::NoTextInteraction);
    titleLbl_->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLbl_->setAlignment(Qt::AlignCenter);
    titleLbl_->setFont(titleBar_->title()->font());
    QPalette p = titleLbl_->palette();
    QColor text(Qt::white);
    text.setAlphaF(0.87f);
    p.setColor(QPalette::WindowText, text);
    titleLbl_->setPalette(p);
    auto* fade = new QGraphicsOpacityEffect(titleLbl_);
    // This multiplies with the text's own alpha: 0.87 * 0.7 gives about 0.61.
    fade->setOpacity(0.7);
    titleLbl_->setGraphicsEffect(fade);
    titleLbl_->setText(windowTitle());
}

void CustomWindow::resizeEvent(QResizeEvent*)
{
    titleBar_->setGeometry(0, 0, width(), kTitleBarHeight);
    titleLbl_->setGeometry(QRect(QPoint(0, 0), titleBar_->size()).adjusted(80, 1, -80, -1));
    contentView_->setGeometry(0, kTitleBarHeight, width(), std::max(0, height() - kTitleBarHeight));
    // Keeps the strip above siblings that were added after it.
    titleBar_->raise();
}

void CustomWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) QFramelessDrag::pressAt(*this, event->position(), true, false);
}
