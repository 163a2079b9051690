#pragma once

#include <array>

#include <QPointF>
#include <QRectF>

#include "Core/player/QVEdgeInsets.h"

class QPainter;
class QWidget;

// The overlay of a clip's selection frame: the dashed "ant line" around the clip rectangle and its nodes (or,
// in handle model state 3, crop brackets and ticks), in the frame look of QVVideoCustomConfig's shared
// sourceItemViewConfig, read anew at every draw. It covers the handle view's bounds and turns with it, so it
// is not a widget of its own: the handle view paints it through its turn (drawRect, in the view's own y-up
// coordinates) and is repainted by update(). Owned by its handle view (the host, an observer pointer that
// lives as long as it); main thread only.
class QVSourceoOperateView {
public:
    explicit QVSourceoOperateView(QWidget* host = nullptr);

    QRectF frame() const { return frame_; }
    // A rectangle that QVVideoGeneral::isNormalRect refuses, or with a non-finite x or y, is ignored.
    void setFrame(const QRectF& rect);
    QRectF bounds() const { return {0, 0, frame_.width(), frame_.height()}; }
    bool isSelect() const { return select_; }
    void setSelect(bool select);
    qint64 handleModelState() const { return handleModelState_; }
    void setHandleModelState(qint64 state);
    QVEdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const QVEdgeInsets& insets);
    // The node centres of the last draw: the bottom row, the middle row, the top row, each left to right.
    const std::array<QPointF, 9>& points() const { return points_; }
    bool hasPoints() const { return hasPoints_; }

    // Marks the host for repainting.
    void update();
    // Draws the frame (nothing while not selected) with the painter's coordinates those of the view, y up.
    void drawRect(QPainter& painter);

private:
    QWidget* host_;
    QRectF frame_;
    bool select_ = false;
    qint64 handleModelState_ = 0;
    QVEdgeInsets contentEdgeInsets_;
    std::array<QPointF, 9> points_{};
    bool hasPoints_ = false;
};
