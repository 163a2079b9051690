/*
 * Hosts a content widget in a tool-tip style window and places it beside a rectangle given in
 * another widget's coordinates. The stored content size is applied again at each showing, and
 * resizeEvent() passes the resulting size on to the content.
 */
#include "controls/widgets/GSCustomPopover.h"

#include <QPainter>

#include "controls/theme/DarkTheme.h"

namespace {
// Space between the rectangle and the popover.
constexpr int kGap = 4;
} // namespace

GSCustomPopover::GSCustomPopover(QWidget* controller)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setContentViewController(controller);
    resize(contentSize_);
}

GSCustomPopover::GSCustomPopover(const QSizeF& size, QWidget* controller) : GSCustomPopover(controller)
{
    setContentSize(size.toSize());
}

void GSCustomPopover::setContentViewController(QWidget* content)
{
    content_ = content;
    if (content_) {
        // setParent() hides the widget, hence the show() below.
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
}

void GSCustomPopover::setContentSize(const QSize& size)
{
    contentSize_ = size;
    resize(size);
}

void GSCustomPopover::showRelativeToRect(const QRectF& rect, QWidget* view, PreferredEdge edge)
{
    if (!view) return;
    // The rectangle is in the view's y-down space; the popover is centred on it, under or over it.
    const QRect r = rect.toAlignedRect();
    // QRect::bottom() is the last row inside the rectangle, so 1 is added: with top 10 and height
    // 20 it is 29, the edge is 30, and the popover starts at 34 after the gap.
    const QPoint bottomCentre = view->mapToGlobal(QPoint(r.center().x(), r.bottom() + 1));
    const QPoint topCentre = view->mapToGlobal(QPoint(r.center().x(), r.top()));
    // Must come before move(), which uses width() and height() to centre the popover and to lift
    // it above the rectangle.
    resize(contentSize_);
    if (edge == PreferredEdge::MinY) {
        move(bottomCentre.x() - width() / 2, bottomCentre.y() + kGap);
    } else {
        move(topCentre.x() - width() / 2, topCentre.y() - kGap - height());
    }
    show();
}

void GSCustomPopover::dismiss()
{
    hide();
}

void GSCustomPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DarkTheme::kPopoverBackground.color());
    // Blended over the ground just painted, so the order of the two fills matters.
    painter.fillRect(rect(), DarkTheme::kPopoverFrame.color());
}

void GSCustomPopover::resizeEvent(QResizeEvent*)
{
    if (content_) content_->setGeometry(rect());
}
