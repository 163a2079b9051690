#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include "controls/rules/OverlayDragRules.h"
#include "controls/rules/OverlayPanType.h"

class LayerBackedView;
class QLabel;
class QNamedImageView;
class SnipView;

// The watermark placer: a transparent overlay over a picture with one box (`coverView`, a SnipView with a light
// grey tint and the dashed frame) holding the watermark picture scaled to fill it. Nine invisible hit squares
// (corners, edge midpoints, centre) resize or move the box (OverlayDragRules with a 100-point minimum side,
// held to the overlay); a press outside them moves nothing. A move mark shows at the box's centre while a drag
// lasts. It reports nothing: a host reads the box's frame. The box is made on the first show, 180 x 96 with
// its origin at the middle of the overlay. Geometry is in the overlay's y-up coordinates, in points. Owned by
// its Qt parent; main thread.
class QWaterMarkOverlayView : public QWidget {
public:
    static constexpr double kMinimumSide = 100;
    static constexpr double kBoxWidth = 180;
    static constexpr double kBoxHeight = 96;

    explicit QWaterMarkOverlayView(QWidget* parent = nullptr);

    QImage waterImage() const { return waterImage_; }
    // Stores the picture and shows it resized to the box (only stored before the box exists).
    void setWaterImage(const QImage& image);

    // The box, its picture and its move mark; null before the first show.
    SnipView* coverView() const { return coverView_; }
    QLabel* waterImageView() const { return waterImageView_; }
    QNamedImageView* centerDragView() const { return centerDragView_; }
    // The box's frame in the overlay's coordinates (empty before the box exists).
    QRectF boxFrame() const { return box_; }

    OverlayPanType panType() const { return panType_; }
    QRectF cropViewPreFrame() const { return cropViewPreFrame_; }
    const OverlayHitSquares& hitSquares() const { return squares_; }
    // Kept for a host; the overlay neither sets nor reads it.
    QRectF cropRect() const { return cropRect_; }
    void setCropRect(const QRectF& rect) { cropRect_ = rect; }

    // Lays the hit squares, the dashed frame and the picture out again from the box's current frame.
    void setTouches();

    // A new view filled with the overlay corner colour (DarkTheme::kOverlayCorner), with an empty frame.
    static LayerBackedView* getCornerView(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildParts();
    void setBoxFrame(const QRectF& frame);
    QPointF yUpPoint(const QMouseEvent& event) const;

    QImage waterImage_;
    SnipView* coverView_ = nullptr;
    QLabel* waterImageView_ = nullptr;
    QNamedImageView* centerDragView_ = nullptr;
    QRectF box_;
    OverlayPanType panType_ = OverlayPanType::None;
    QRectF cropViewPreFrame_;
    OverlayHitSquares squares_;
    QRectF cropRect_;
};
