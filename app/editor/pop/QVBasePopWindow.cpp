/*
 * Keeps at most one pop window on record as shown and converts between y-up desktop frames and
 * Qt's top-down geometry. Both show calls end in showAt(), which hides the window already up,
 * attaches this one to its anchor and records it in shown(). A press outside, the notification and
 * a direct call all close through hidden(), which runs the owner's handler and then clears the
 * record.
 */
#include "app/editor/pop/QVBasePopWindow.h"

#include <cmath>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include "controls/rules/PopMenuKeys.h"
#include "controls/rules/YUpGeometry.h"
#include "foundation/Dispatch.h"

namespace {

// A QPointer, so a window destroyed while shown reads as null here.
QPointer<QVBasePopWindow>& shown()
{
    static QPointer<QVBasePopWindow> window;
    return window;
}

// The content ground: clear until the owner colours it, rounded.
class Content : public QWidget {
public:
    using QWidget::QWidget;
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!color.isValid()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(rect()), QVBasePopWindow::kCornerRadius, QVBasePopWindow::kCornerRadius);
    }
};

QRectF desktopOf(QWidget* widget)
{
    QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    // The whole virtual desktop, not one screen, is the reference for flipping, so y-up frames
    // agree across its screens.
    return screen ? QRectF(screen->virtualGeometry()) : QRectF();
}

} // namespace

QVBasePopWindow* QVBasePopWindow::popWindow(QWidget* owner)
{
    return new QVBasePopWindow(owner);
}

QVBasePopWindow* QVBasePopWindow::shownWindow()
{
    return shown();
}

QVBasePopWindow::QVBasePopWindow(QWidget* owner) : PopupWindow(owner), contentView_(new Content(this))
{
    const DispatchLifetime::Watch alive = lifetime_.watch();
    hideObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kBasePopWindowHiddenNoti), nullptr, DispatchQueue::main(), [this, alive](const Notification&) {
            // The watch expires with lifetime_, so a delivery that runs after the window is gone
            // does not touch it.
            if (!alive.expired()) hidden();
        });
}

QVBasePopWindow::~QVBasePopWindow()
{
    NotificationCenter::defaultCenter().removeObserver(hideObserver_);
}

void QVBasePopWindow::showInWindow(QWidget* parent, const QRectF& frame)
{
    showAt(parent, frame);
}

void QVBasePopWindow::showInView(QWidget* anchor, const QSizeF& size)
{
    if (!anchor) return;
    const QRectF r = YUpGeometry::flipScreenRect(
        QRectF(QPointF(anchor->mapToGlobal(QPoint(0, 0))), QSizeF(anchor->size())), desktopOf(anchor));
    // In y-up coordinates r.y() is the anchor's bottom edge. An anchor with left 100 and bottom
    // 500 and a size of 200 by 80 give (0, 420, 200, 80), whose top edge is at 500.
    showAt(anchor, QRectF(r.x() - size.width() / 2, r.y() - size.height(), size.width(), size.height()));
}

void QVBasePopWindow::showAt(QWidget* anchor, const QRectF& frame)
{
    // The other window's handler runs before this one appears. Showing the same window again moves
    // it without calling its handler.
    if (QVBasePopWindow* other = shown(); other && other != this) other->hidden();
    shownFrame_ = frame;
    attachToAnchor(anchor);
    const QRectF qt = YUpGeometry::flipScreenRect(frame, desktopOf(anchor));
    setGeometry(YUpGeometry::toQtRect(qt));
    show();
    raise();
    shown() = this;
}

void QVBasePopWindow::hidden()
{
    if (QWindow* window = windowHandle()) window->setTransientParent(nullptr);
    hideWindow();
    if (disapperHandle_) {
        // A copy is called, so the handler can set a new one without destroying itself while it
        // runs.
        const DisappearHandler handler = disapperHandle_;
        handler();
    }
    if (shown() == this) shown() = nullptr;
}

void QVBasePopWindow::setContentColor(const QColor& color)
{
    static_cast<Content*>(contentView_)->color = color;
    contentView_->update();
}

void QVBasePopWindow::resizeEvent(QResizeEvent*)
{
    contentView_->setGeometry(rect());
}

void QVBasePopWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside (of a press begun elsewhere) closes the window as a press there would.
    if (isVisible() && !rect().contains(event->position().toPoint())) {
        event->accept();
        dismiss();
        return;
    }
    PopupWindow::mouseReleaseEvent(event);
}
