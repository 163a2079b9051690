/*
 * Joins Qt mouse events to the clip gestures and paints the selection frame with its rotate
 * handle. A press arrives through the widget, while drags and releases arrive first through the
 * application-wide filter, where the model's answer decides whether a drag goes on to the widgets.
 * Pointer positions are turned into the layer's y-up coordinates before the gestures see them.
 * Each placement also gives the model the part of the frame that is not clipped away.
 */
#include "app/player/QVBaseSourceView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include "controls/theme/ControlImages.h"

namespace {

const QString kRotateImage = QStringLiteral("ic_player_rotating");

// The monitor: an application event filter that hands left drags and releases to its view. It refers to the
// view weakly; without a view every event passes.
class SourceViewMonitor : public QObject {
public:
    explicit SourceViewMonitor(QVBaseSourceView* view) : QObject(view), view_(view) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return view_ ? view_->monitorEvent(watched, event) : false;
    }

private:
    QPointer<QVBaseSourceView> view_;
};

// Draws an image upright into a rectangle of the painter's y-up coordinates.
void drawPixmapUpright(QPainter& painter, const QRectF& rect, const QPixmap& pixmap)
{
    painter.save();
    // The origin moves to the rectangle's upper edge, which is y + height in y-up coordinates, and
    // the flip then makes y run down from there, so the image's first row lands on top.
    painter.translate(rect.x(), rect.y() + rect.height());
    painter.scale(1, -1);
    painter.drawPixmap(QRectF(0, 0, rect.width(), rect.height()), pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

} // namespace

QVBaseSourceView::QVBaseSourceView(QWidget* parent)
    : QVBaseSourceView(std::make_unique<QVBaseSourceGesture>(), parent)
{
}

QVBaseSourceView::QVBaseSourceView(std::unique_ptr<QVBaseSourceGesture> model, QWidget* parent)
    : QVBaseTransformView(std::move(model), parent)
{
    _addMonitor();
    // The base constructor's own call could not reach this class's overrides, because virtual
    // calls during construction stop at the class being built.
    placeFromModel(); // again, now with the rotate handle's part outside the bounds
}

QVBaseSourceView::~QVBaseSourceView()
{
    _removeMonitor();
}

QVBaseSourceGesture& QVBaseSourceView::model() const
{
    // The cast holds because both constructors pass on a QVBaseSourceGesture or a subclass of it.
    return static_cast<QVBaseSourceGesture&>(QVBaseTransformView::model());
}

void QVBaseSourceView::_addMonitor()
{
    if (monitor_ || !QCoreApplication::instance()) return;
    monitor_ = new SourceViewMonitor(this);
    QCoreApplication::instance()->installEventFilter(monitor_);
}

void QVBaseSourceView::_removeMonitor()
{
    if (!monitor_) return;
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(monitor_);
    delete monitor_;
    monitor_ = nullptr;
}

QVHandleMouseEvent QVBaseSourceView::handleEvent(const QMouseEvent& event, bool inFrameWindow) const
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    return {layerPositionForGlobal(screenPositionForEvent(event)), inFrameWindow, mods.testFlag(Qt::ControlModifier),
            mods.testFlag(Qt::ShiftModifier)};
}

bool QVBaseSourceView::monitorEvent(QObject* receiver, QEvent* event)
{
    // Each event is taken where a window receives it, before the window hands it to a widget.
    if (!receiver || !receiver->isWindowType()) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    // Only the native window that holds this view counts as the frame window; a drag over another
    // window of the application is still handed on, with the flag false.
    const bool inFrameWindow = window() && receiver == window()->windowHandle();
    // The model returns true to let the drag through, so its answer is inverted for the filter,
    // where true swallows the event.
    if (type == QEvent::MouseMove && mouse->buttons().testFlag(Qt::LeftButton))
        return !model().monitorMouseDragged(handleEvent(*mouse, inFrameWindow));
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
        model().monitorMouseUp(handleEvent(*mouse, inFrameWindow));
    // A left release also ends here, so Qt still delivers it to the widget that took the press.
    return false;
}

// The part of the frame that its ancestors do not clip away, in the frame's own coordinates.
QRectF QVBaseSourceView::visibleRectInFrame() const
{
    QRect visible = rect();
    QPoint offset(0, 0);
    for (const QWidget* w = this; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        offset += w->pos();
        // offset is this widget's position inside the ancestor, so shifting the ancestor's
        // rectangle by -offset brings it into widget coordinates. A widget at x -30 in its parent
        // gets a parent rectangle that starts at x 30, which cuts off its left 30 pixels.
        visible &= w->parentWidget()->rect().translated(-offset);
    }
    return localToWidget().inverted().mapRect(QRectF(visible));
}

void QVBaseSourceView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QVBaseSourceGesture& gesture = model();
    gesture.setVisibleRect(visibleRectInFrame());
    if (gesture.passesMouseDownToNextResponder() && parentWidget()) {
        // The parent gets its own copy with the position in its coordinates. sendEvent returns
        // after the parent has handled it, so whatever the parent does on a press is finished
        // before the gesture starts.
        const QPointF at = parentWidget()->mapFromGlobal(event->globalPosition());
        QMouseEvent copy(event->type(), at, event->globalPosition(), event->button(), event->buttons(),
                         event->modifiers(), event->pointingDevice());
        QCoreApplication::sendEvent(parentWidget(), &copy);
    }
    gesture.mouseDown(handleEvent(*event, true));
    event->accept();
}

void QVBaseSourceView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) model().view_mouseUp(handleEvent(*event, true));
}

QList<QRectF> QVBaseSourceView::shownOutsideBounds() const
{
    const QVBaseSourceGesture& gesture = model();
    // With the rotate handle hidden the mask shrinks to the bounds, and presses where it was reach
    // the widgets below.
    if (gesture.isHandleHidden(QVSourceHandle::rotate)) return {};
    return {gesture.handleFrame(QVSourceHandle::rotate)};
}

void QVBaseSourceView::placeFromModel()
{
    operateView().setSelect(model().selected());
    // This has to run before visibleRectInFrame, which reads the widget position and
    // localToWidget_ that are set here.
    QVBaseTransformView::placeFromModel();
    // A gesture's restart tests the pointer against the frame as it is now.
    model().setVisibleRect(visibleRectInFrame());
}

void QVBaseSourceView::drawFrame(QPainter& painter)
{
    const QVBaseSourceGesture& gesture = model();
    QVBaseTransformView::drawFrame(painter);
    if (gesture.isHandleHidden(QVSourceHandle::rotate)) return;
    const QPixmap image = ControlImages::pixmap(kRotateImage, ControlImages::paintDevicePixelRatio(painter));
    if (!image.isNull()) drawPixmapUpright(painter, gesture.handleFrame(QVSourceHandle::rotate), image);
}
