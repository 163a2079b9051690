#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include "controls/rules/OverlayDragRules.h"
#include "controls/rules/OverlayDragType.h"
#include "controls/rules/OverlayPanType.h"
#include "foundation/DispatchLifetime.h"

class HollowView;
class LayerBackedView;
class QNamedImageView;
class QOverlayCordinateSelectDelegate;
class QPostitionSetView;
class SnipView;

// The crop selector: a transparent overlay over a picture in which the user marks a rectangle. Outside the
// selection everything is dimmed (HollowView); the selection (SnipView, `coverView`) has a faint grey tint, a
// black border under the white dashed frame, eight handle images and a move mark at its centre. Dragging a
// corner or edge handle resizes it, a press anywhere else moves it (OverlayDragRules, a 40-point minimum
// side, held to the overlay); the delegate hears of the press (1), every step (2) and the end (3). Geometry is
// in the overlay's y-up coordinates, in points.
//
// A redraw of the overlay (showing it, resizing it, setNeedsDisplay, resetPosition) lays the selection out
// again from `clipRect` (or the whole overlay after resetPosition), so a host that keeps a dragged selection
// keeps clipRect up to date from the delegate's reports. Owned by its Qt parent; main thread.
class QDottedOverlayView : public QWidget {
public:
    // The handle images, in the selection view.
    struct HandleViews {
        QNamedImageView* leftTopIcon = nullptr;
        QNamedImageView* rightTopIcon = nullptr;
        QNamedImageView* topCenterIcon = nullptr;
        QNamedImageView* leftIcon = nullptr;
        QNamedImageView* rightIcon = nullptr;
        QNamedImageView* bottomLeftIcon = nullptr;
        QNamedImageView* bottomRightIcon = nullptr;
        QNamedImageView* bottomCenterIcon = nullptr;
    };

    explicit QDottedOverlayView(QWidget* parent = nullptr);

    SnipView* coverView() const { return coverView_; }
    HollowView* hollowView() const { return hollowView_; }
    QNamedImageView* centerDragView() const { return centerDragView_; }
    const HandleViews& handleViews() const { return handles_; }

    // The selection's frame (the selection view's) in the overlay's coordinates.
    QRectF selectionFrame() const { return selection_; }
    OverlayPanType panType() const { return panType_; }
    // The selection when the current press began.
    QRectF cropViewPreFrame() const { return cropViewPreFrame_; }
    // corner1 ... centerBorder around the selection, as setTouches last laid them.
    const OverlayHitSquares& hitSquares() const { return squares_; }

    // The selection a redraw lays out while it fits the overlay; setting it does not redraw.
    QRectF clipRect() const { return clipRect_; }
    void setClipRect(const QRectF& rect) { clipRect_ = rect; }
    // Stores the rectangle and sets only the selection's frame: handles, hit squares, frame and dimming follow
    // at the next drag step, reset, numeric edit or redraw.
    QRectF cropRect() const { return cropRect_; }
    void setCropRect(const QRectF& rect);
    bool isReset() const { return isReset_; }

    // Not owned; the owner clears it before the delegate goes away.
    QOverlayCordinateSelectDelegate* delegate() const { return delegate_; }
    void setDelegate(QOverlayCordinateSelectDelegate* delegate) { delegate_ = delegate; }

    // Lays the handle images and hit squares out around the selection's current frame.
    void setTouches();
    // Selects the whole overlay, for this and every later redraw, and reports it settled.
    void resetPosition();
    // Sets the coordinate that the field stands for (its `rect`) from a text, held to the overlay
    // (CropSelectionRules::positionEdit), and reports the selection settled. The text is read as typed; what
    // was held is not written back to the field.
    void setpositionWithView(const QPostitionSetView& view, const QString& value);
    // The same by the field's number (CropSelectionRules::kFieldX ... kFieldHeight).
    void setPosition(quint64 field, const QString& value);
    // A redraw: the selection laid out again (see the class comment).
    void setNeedsDisplay();

    // A new view filled with the overlay corner colour (DarkTheme::kOverlayCorner), with an empty frame.
    static LayerBackedView* getCornerView(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void initialiseControl();
    void layoutForDisplay();
    void relayout(const QRectF& frame);
    void setSelectionFrame(const QRectF& frame);
    void setCenterDragFrame(const QRectF& selection);
    QRectF boundsRect() const { return QRectF(0, 0, width(), height()); }
    QPointF yUpPoint(const QMouseEvent& event) const;
    void report(OverlayDragType type);

    SnipView* coverView_ = nullptr;
    HollowView* hollowView_ = nullptr;
    QNamedImageView* centerDragView_ = nullptr;
    HandleViews handles_;
    QRectF selection_;
    OverlayPanType panType_ = OverlayPanType::None;
    QRectF cropViewPreFrame_;
    OverlayHitSquares squares_;
    QRectF clipRect_;
    QRectF cropRect_;
    bool isReset_ = false;
    QOverlayCordinateSelectDelegate* delegate_ = nullptr;
    DispatchLifetime lifetime_;
};
