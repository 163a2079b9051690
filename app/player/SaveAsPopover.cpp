/*
 * Draws a box with an arrow inside the host and keeps it placed against an anchor widget.
 * showRelativeTo() takes the anchor and place() sets the side, the position and the content's
 * frame; paintEvent() then reads the same side and x to draw the arrow. Filters on the host's
 * window and the anchor call place() again when either moves or resizes. A filter on the whole
 * application, held only between showEvent() and hideEvent(), sees the presses that dismiss the
 * box.
 */
#include "app/player/SaveAsPopover.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kFill(0x3F, 0x3D, 0x47);
constexpr int kRadius = 6;
} // namespace

SaveAsPopover::SaveAsPopover(QWidget* host, QWidget* content, QSize contentSize)
    : QWidget(host), host_(host), content_(content), contentSize_(contentSize)
{
    setObjectName(QStringLiteral("saveAsOver"));
    setFocusPolicy(Qt::StrongFocus);
    if (content_)
        content_->setParent(this);
    host_->window()->installEventFilter(this);
    hide();
    place();
}

void SaveAsPopover::setContentSize(QSize size)
{
    contentSize_ = size;
    place();
}

void SaveAsPopover::showRelativeTo(QWidget* anchor)
{
    if (anchor_ && anchor_ != anchor)
        anchor_->removeEventFilter(this);
    anchor_ = anchor;
    if (anchor_)
        anchor_->installEventFilter(this);
    place();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void SaveAsPopover::place()
{
    // The widget is taller than its content by the arrow: content 200 high gives a widget 210
    // high, with the spare 10 on the anchor's side.
    resize(contentSize_.width(), contentSize_.height() + kArrow);
    if (anchor_) {
        const QPoint top = anchor_->mapTo(host_, QPoint(anchor_->width() / 2, 0));
        const QPoint bottom = anchor_->mapTo(host_, QPoint(anchor_->width() / 2, anchor_->height()));
        // Below is used only when room is missing above and there is enough beneath. With a height
        // of 210, a host 600 high and an anchor from y 150 to 180, 150 - 210 is negative and 180 +
        // 210 = 390 fits, so the box goes below.
        above_ = top.y() - height() >= 0 || bottom.y() + height() > host_->height();
        // A box 300 wide in a host 400 wide, with the anchor's centre at 380, would start at 230
        // and is held to 100. The inner max keeps the upper bound from going under 0, which
        // std::clamp requires.
        const int x = std::clamp(top.x() - width() / 2, 0, std::max(0, host_->width() - width()));
        move(x, above_ ? top.y() - height() : bottom.y());
    }
    if (content_)
        content_->setGeometry(0, above_ ? 0 : kArrow, contentSize_.width(), contentSize_.height());
    update();
}

void SaveAsPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, above_ ? 0 : kArrow, contentSize_.width(), contentSize_.height());
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    // The arrow points at the anchor's centre.
    const double cx = anchor_ ? anchor_->mapTo(host_, QPoint(anchor_->width() / 2, 0)).x() - x() : width() / 2.0;
    QPainterPath arrow;
    if (above_) {
        // The arrow's base starts 1 inside the box so the two shapes overlap and unite into one
        // outline without a seam.
        arrow.moveTo(cx - kArrow / 2.0, box.bottom() - 1);
        arrow.lineTo(cx, box.bottom() + kArrow);
        arrow.lineTo(cx + kArrow / 2.0, box.bottom() - 1);
    } else {
        arrow.moveTo(cx - kArrow / 2.0, box.top() + 1);
        arrow.lineTo(cx, box.top() - kArrow);
        arrow.lineTo(cx + kArrow / 2.0, box.top() + 1);
    }
    arrow.closeSubpath();
    painter.fillPath(path.united(arrow), kFill);
}

void SaveAsPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SaveAsPopover::showEvent(QShowEvent* event)
{
    qApp->installEventFilter(this);
    QWidget::showEvent(event);
}

void SaveAsPopover::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool SaveAsPopover::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        if (watched == host_->window() && isVisible())
            hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (watched == anchor_ || watched == host_->window())
            place();
        break;
    case QEvent::MouseButtonPress:
        // An application filter also receives events for objects that are not widgets, so the type
        // is checked before the cast.
        if (isVisible() && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const bool inside = widget == this || isAncestorOf(widget);
            const bool onAnchor = anchor_ && (widget == anchor_ || anchor_->isAncestorOf(widget));
            if (!inside && !onAnchor && widget->window() == host_->window())
                hide();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
