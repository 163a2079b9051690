#pragma once

#include <memory>

#include <QPolygonF>
#include <QTransform>
#include <QWidget>

#include "Core/player/QVBaseTransformGeometry.h"
#include "app/player/QVSourceoOperateView.h"

class QMouseEvent;

// The widget of an on-canvas handle over the shown picture. Its geometry (QVBaseTransformGeometry, y-up) says
// where the handle lies in its parent, the handle layer, and how far it is turned. Qt widgets cannot turn, so
// the widget covers the bounding box of the turned frame, is masked to the turned frame (presses elsewhere
// reach the widgets below) and paints through the turn; localPositionForEvent takes a pointer back into the
// frame's own turned y-up coordinates. The y-up to y-down passage is in one place (placeFromModel).
//
// Owned by its Qt parent (the handle layer); owns its geometry and overlay. Main thread only.
class QVBaseTransformView : public QWidget {
public:
    explicit QVBaseTransformView(QWidget* parent = nullptr);
    // With a geometry of a subclass (hooks); the view owns it.
    QVBaseTransformView(std::unique_ptr<QVBaseTransformGeometry> model, QWidget* parent);
    ~QVBaseTransformView() override;

    QVBaseTransformGeometry& model() const { return *model_; }
    QVSourceoOperateView& operateView() { return operateView_; }
    const QVSourceoOperateView& operateView() const { return operateView_; }

    // The pointer of an event (or a global position) in the frame's own turned y-up coordinates, and a global
    // position in the parent layer's y-up coordinates.
    QPointF localPositionForEvent(const QMouseEvent& event) const;
    QPointF localPositionForGlobal(const QPointF& global) const;
    QPointF layerPositionForGlobal(const QPointF& global) const;
    // The event's position on the desktop (Qt's global coordinates).
    static QPointF screenPositionForEvent(const QMouseEvent& event);
    // The frame's own coordinates to this widget's (Qt) coordinates.
    QTransform localToWidget() const { return localToWidget_; }
    // The frame's own coordinates to the parent layer's Qt coordinates.
    QPolygonF mapToParentQt(const QPolygonF& local) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Places the widget from the geometry: bounding box, mask and painting turn. Runs after every change of
    // the geometry and when the layer is resized (the y-up frame keeps its place from the layer's bottom).
    virtual void placeFromModel();
    // Parts of the frame's own coordinates that are shown besides its bounds (a handle reaching out).
    virtual QList<QRectF> shownOutsideBounds() const { return {}; }
    // Paints in the frame's own coordinates (the painter is turned and y-up).
    virtual void drawFrame(QPainter& painter);

private:
    void attach();
    void watchParent();

    std::unique_ptr<QVBaseTransformGeometry> model_;
    QVSourceoOperateView operateView_;
    QTransform localToWidget_;
    QWidget* watchedParent_ = nullptr;
};
