#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include "controls/rules/VideoCuttingFrameRules.h"

class LayerBackedView;

// The six-handle crop frame: laid over a video picture, a faint dark tint over the whole view, six round blue
// handles (the corners and the middles of the top and bottom edges), four red edge lines and a yellow square
// at the centre of the region. Dragging a handle moves the edges it stands on, dragging the square slides
// the frame sideways (VideoCuttingFrameRules). It reports nothing: a host reads `clipView`'s frame or
// clipRegion(), normalised when handles were dragged past each other. Parts are laid out from the view's
// size at creation and move only on drag steps. Y-up points. Owned by its Qt parent; main thread.
class VideoCuttingDottedView : public QWidget {
public:
    explicit VideoCuttingDottedView(QWidget* parent = nullptr);
    VideoCuttingDottedView(const QSize& size, QWidget* parent = nullptr);

    double handleDiameter() const { return handleDiameter_; }
    // The side used by later drag steps.
    void setHandleDiameter(double d) { handleDiameter_ = d; }
    VideoCuttingPositionType positionType() const { return positionType_; }

    LayerBackedView* leftTopHandle() const { return leftTopHandle_; }
    LayerBackedView* centerTopHandle() const { return centerTopHandle_; }
    LayerBackedView* rightTopHandle() const { return rightTopHandle_; }
    LayerBackedView* leftBottomHandle() const { return leftBottomHandle_; }
    LayerBackedView* centerBottomHandle() const { return centerBottomHandle_; }
    LayerBackedView* rightBottomHandle() const { return rightBottomHandle_; }
    LayerBackedView* clipView() const { return clipView_; }
    LayerBackedView* centerAdjustView() const { return centerAdjustView_; }

    // The handles' shared numbers and every part's frame, in the view's y-up coordinates.
    const VideoCuttingFrame& frame() const { return frame_; }
    const VideoCuttingLayout& parts() const { return parts_; }
    // The cut region (clipView's frame).
    QRectF clipRegion() const { return parts_.clip; }

    static float distanceBetweenPoint(const QPointF& a, const QPointF& b);
    static QPointF getCentreOfRect(const QRectF& rect) { return rect.center(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void initialiseControl();
    void applyLayout();
    QPointF yUpPoint(const QMouseEvent& event) const;

    double handleDiameter_ = VideoCuttingFrameRules::kHandleDiameter;
    VideoCuttingPositionType positionType_ = VideoCuttingPositionType::None;
    VideoCuttingFrame frame_;
    VideoCuttingLayout parts_;
    LayerBackedView* leftTopHandle_ = nullptr;
    LayerBackedView* centerTopHandle_ = nullptr;
    LayerBackedView* rightTopHandle_ = nullptr;
    LayerBackedView* leftBottomHandle_ = nullptr;
    LayerBackedView* centerBottomHandle_ = nullptr;
    LayerBackedView* rightBottomHandle_ = nullptr;
    LayerBackedView* topHorizentalLine_ = nullptr;
    LayerBackedView* bottomHorizentalLine_ = nullptr;
    LayerBackedView* leftVerticalLine_ = nullptr;
    LayerBackedView* rightVerticalLine_ = nullptr;
    LayerBackedView* clipView_ = nullptr;
    LayerBackedView* centerAdjustView_ = nullptr;
};
