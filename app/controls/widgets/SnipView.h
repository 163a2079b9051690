#pragma once

#include <QRectF>

#include "controls/widgets/LayerBackedView.h"

// The selection view of the placement overlays: a rectangle's outline drawn as a 5-point black line under a
// white dashed one (5 on, 10 off), both centred on the outline, so with the view's own bounds as the
// rectangle only their inner halves show. The overlay that owns it sets its tint and border (its layer) and
// lays parts inside it. Owned by its Qt parent; main thread.
class SnipView : public LayerBackedView {
public:
    static constexpr double kLineWidth = 5;
    static constexpr double kDashOn = 5;
    static constexpr double kDashOff = 10;

    explicit SnipView(QWidget* parent = nullptr);

    // The outlined rectangle in the view's own y-up coordinates.
    QRectF drawingRect() const { return drawingRect_; }
    void setDrawingRect(const QRectF& rect);
    // The view's bounds in its own y-up coordinates (origin 0, 0).
    QRectF boundsRect() const { return QRectF(0, 0, width(), height()); }

protected:
    void paintContents(QPainter& painter) override;

private:
    QRectF drawingRect_;
};
