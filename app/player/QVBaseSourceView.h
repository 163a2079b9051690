#pragma once

#include <memory>

#include "Core/player/QVBaseSourceGesture.h"
#include "app/player/QVBaseTransformView.h"

class QMouseEvent;
class QObject;

// The on-canvas selection frame of one clip: the handle widget of QVBaseTransformView with the gestures of
// QVBaseSourceGesture (its model), the rotate handle's image "ic_player_rotating", and the event wiring. A
// press on the widget runs mouseDown; an application event filter (the monitor, one per view) sees every left
// drag and release as a window receives it, before any widget does: it feeds them to the gestures and
// swallows the drags of a running move, scale or rotation, so no widget sees them. Command is the Control
// key here. The view's own release runs view_mouseUp once more, which then finds nothing to do.
//
// Owned by its Qt parent (the handle layer); owns its model and its monitor. Main thread only.
class QVBaseSourceView : public QVBaseTransformView {
public:
    explicit QVBaseSourceView(QWidget* parent = nullptr);
    // With a model of a subclass (its hooks bind the frame to a clip); the view owns it.
    QVBaseSourceView(std::unique_ptr<QVBaseSourceGesture> model, QWidget* parent);
    ~QVBaseSourceView() override;

    QVBaseSourceGesture& model() const;

    // Installs the monitor (once) and removes it.
    void _addMonitor();
    void _removeMonitor();
    bool hasMonitor() const { return monitor_ != nullptr; }
    // The monitor's handler for one event that `receiver` gets: true swallows it.
    bool monitorEvent(QObject* receiver, QEvent* event);
    // An event as the gestures see it.
    QVHandleMouseEvent handleEvent(const QMouseEvent& event, bool inFrameWindow) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QList<QRectF> shownOutsideBounds() const override;
    void drawFrame(QPainter& painter) override;
    void placeFromModel() override;

private:
    QRectF visibleRectInFrame() const;

    QObject* monitor_ = nullptr; // a child object
};
