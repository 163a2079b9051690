/*
 * Turns mouse drags, typed numbers and redraws into one rectangle, selection_, and lays the
 * overlay's child views out from it. A press picks what is dragged from squares_, a move asks
 * OverlayDragRules for the next rectangle and passes it to relayout, and the release ends the
 * drag. Typed coordinates go through setPosition, while showing, resizing and setNeedsDisplay go
 * through layoutForDisplay, which starts again from clipRect_ or the whole overlay. squares_ is
 * computed from selection_, so setTouches has to run after a change before the next press is
 * tested.
 */
#include "controls/widgets/QDottedOverlayView.h"

#include <QMouseEvent>

#include "controls/rules/CropSelectionRules.h"
#include "controls/rules/QOverlayCordinateSelectDelegate.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/services/IVGCD.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/HollowView.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/QNamedImageView.h"
#include "controls/widgets/QPostitionSetView.h"
#include "controls/widgets/SnipView.h"

namespace {

// The platform's light grey (two thirds white) at alpha 0.1: the selection's tint.
const QColor kSelectionTint(170, 170, 170, 26);
// The dimming view's rectangle waits this long after a redraw before it follows the selection.
constexpr float kDeferredPassDelay = 0.001f;

QNamedImageView* handleImage(const char* name, QWidget* parent)
{
    auto* view = new QNamedImageView(QString::fromLatin1(name), parent);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setScalesToFit(true);
    return view;
}

} // namespace

QDottedOverlayView::QDottedOverlayView(QWidget* parent) : QWidget(parent)
{
    initialiseControl();
}

void QDottedOverlayView::initialiseControl()
{
    panType_ = OverlayPanType::None;
    if (!coverView_) {
        coverView_ = new SnipView(this);
        coverView_->setBackgroundColor(kSelectionTint);
        coverView_->setBorder(1, Qt::black);
        setSelectionFrame(boundsRect());
    }
    if (!centerDragView_) {
        centerDragView_ = handleImage("edit_ic_select_move", coverView_);
        centerDragView_->setGeometry(QRect());
    }
    if (!handles_.leftTopIcon) handles_.leftTopIcon = handleImage("pic_crop_youshang", coverView_);
    if (!handles_.rightTopIcon) handles_.rightTopIcon = handleImage("pic_crop_zuoshang", coverView_);
    if (!handles_.topCenterIcon) handles_.topCenterIcon = handleImage("pic_crop_heng", coverView_);
    handles_.leftIcon = handleImage("pic_crop_shu", coverView_);
    handles_.rightIcon = handleImage("pic_crop_shu", coverView_);
    handles_.bottomLeftIcon = handleImage("pic_crop_zuoxia", coverView_);
    handles_.bottomRightIcon = handleImage("pic_crop_youxia", coverView_);
    handles_.bottomCenterIcon = handleImage("pic_crop_heng", coverView_);
    for (QNamedImageView* v : {handles_.leftTopIcon, handles_.rightTopIcon, handles_.topCenterIcon, handles_.leftIcon,
                               handles_.rightIcon, handles_.bottomLeftIcon, handles_.bottomRightIcon,
                               handles_.bottomCenterIcon})
        v->setGeometry(QRect());
    if (!hollowView_) {
        hollowView_ = new HollowView(this); // above the selection view
        hollowView_->setGeometry(QRect());
    }
}

// Keeps the rectangle with its fractions in selection_, since a widget's own geometry is in whole
// numbers; later steps calculate from selection_ and not from coverView_.
void QDottedOverlayView::setSelectionFrame(const QRectF& frame)
{
    selection_ = frame;
    YUpGeometry::setFrame(*coverView_, frame);
}

void QDottedOverlayView::setCenterDragFrame(const QRectF& selection)
{
    YUpGeometry::setFrame(*centerDragView_, CropSelectionRules::moveMarkFrame(selection.size()));
}

void QDottedOverlayView::setCropRect(const QRectF& rect)
{
    cropRect_ = rect;
    setSelectionFrame(rect);
}

// The handle frames depend on the selection's size alone, because the images are children of
// coverView_; the hit squares take the whole rectangle, because presses are tested in the
// overlay's coordinates.
void QDottedOverlayView::setTouches()
{
    const CropHandleFrames f = CropSelectionRules::handleFrames(selection_.size());
    YUpGeometry::setFrame(*handles_.leftTopIcon, f.leftTop);
    YUpGeometry::setFrame(*handles_.rightTopIcon, f.rightTop);
    YUpGeometry::setFrame(*handles_.topCenterIcon, f.topCenter);
    YUpGeometry::setFrame(*handles_.leftIcon, f.left);
    YUpGeometry::setFrame(*handles_.rightIcon, f.right);
    YUpGeometry::setFrame(*handles_.bottomLeftIcon, f.bottomLeft);
    YUpGeometry::setFrame(*handles_.bottomRightIcon, f.bottomRight);
    YUpGeometry::setFrame(*handles_.bottomCenterIcon, f.bottomCenter);
    squares_ = OverlayDragRules::hitSquares(selection_);
    coverView_->update();
}

// The selection has to be stored before the dimming and the touches are laid out, as both read
// selection_; the move mark takes its size from the argument and can go first.
void QDottedOverlayView::relayout(const QRectF& frame)
{
    setCenterDragFrame(frame);
    setSelectionFrame(frame);
    coverView_->setDrawingRect(coverView_->boundsRect());
    hollowView_->toDrawRect(selection_, boundsRect());
    setTouches();
}

void QDottedOverlayView::report(OverlayDragType type)
{
    if (delegate_) delegate_->overlayView(this, selection_, type);
}

void QDottedOverlayView::resetPosition()
{
    // Nothing in this class sets the flag back, so layoutForDisplay takes the whole-overlay branch
    // from here on, whatever clipRect_ holds.
    isReset_ = true;
    setSelectionFrame(boundsRect());
    setCenterDragFrame(selection_);
    hollowView_->toDrawRect(selection_, boundsRect());
    setTouches();
    setNeedsDisplay();
    report(OverlayDragType::Settled);
}

void QDottedOverlayView::setpositionWithView(const QPostitionSetView& view, const QString& value)
{
    setPosition(view.rectIndex(), value);
}

// An unknown field number changes no coordinate and sends no report, but the views are still laid
// out again around the present selection.
void QDottedOverlayView::setPosition(quint64 field, const QString& value)
{
    const bool known = field <= CropSelectionRules::kFieldHeight;
    if (known) {
        const CropPositionEdit edit = CropSelectionRules::positionEdit(field, value, selection_, size());
        setSelectionFrame(edit.frame);
        if (field == CropSelectionRules::kFieldX) setTouches();
        // The report goes out before the dimming below is updated, so the delegate reads the new
        // selection_ while hollowView_ still has the previous one.
        report(OverlayDragType::Settled);
    }
    coverView_->setDrawingRect(coverView_->boundsRect());
    hollowView_->toDrawRect(selection_, boundsRect());
    setTouches();
    setCenterDragFrame(selection_);
}

void QDottedOverlayView::setNeedsDisplay()
{
    if (isVisible()) layoutForDisplay();
    update();
}

void QDottedOverlayView::layoutForDisplay()
{
    // The sizes are compared, not the position: in a 400 by 300 overlay a 200 by 100 clipRect_ is
    // used, while one 500 wide gives way to the whole overlay. A null clipRect_ also fits and
    // gives an empty selection.
    const bool fits = clipRect_.width() <= width() && clipRect_.height() <= height();
    if (fits && !isReset_) {
        setSelectionFrame(clipRect_);
        hollowView_->setGeometry(rect());
        hollowView_->toDrawRect(boundsRect(), boundsRect()); // nothing dimmed for the moment
        coverView_->setBackgroundColor(kSelectionTint);
        coverView_->setDrawingRect(coverView_->boundsRect());
        // The dimming follows the selection once this pass is over; a closed overlay is left alone.
        IVGCD::afterRunInMainThreadWithDelay(kDeferredPassDelay, [this, alive = lifetime_.watch()] {
            // The watch expires with the overlay, so this test has to come before a member is
            // touched. selection_ is read when the call runs, so a drag step made in between is
            // kept.
            if (alive.expired()) return;
            coverView_->setDrawingRect(coverView_->boundsRect());
            hollowView_->toDrawRect(selection_, boundsRect());
            setTouches();
        });
        setTouches();
    } else {
        setSelectionFrame(boundsRect());
        hollowView_->setGeometry(rect());
        hollowView_->toDrawRect(selection_, boundsRect());
        coverView_->setBackgroundColor(kSelectionTint);
        coverView_->setDrawingRect(coverView_->boundsRect());
        setTouches();
    }
}

LayerBackedView* QDottedOverlayView::getCornerView(QWidget* parent)
{
    auto* view = new LayerBackedView(parent, DarkTheme::kOverlayCorner.color());
    view->setGeometry(QRect());
    return view;
}

void QDottedOverlayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutForDisplay();
}

void QDottedOverlayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible()) layoutForDisplay();
}

QPointF QDottedOverlayView::yUpPoint(const QMouseEvent& event) const
{
    return YUpGeometry::fromWidget(*this, event.position());
}

void QDottedOverlayView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    cropViewPreFrame_ = selection_;
    // A press outside the hit squares, even one outside the selection, counts as a move.
    panType_ = OverlayDragRules::panTypeAt(squares_, yUpPoint(*event)).value_or(OverlayPanType::Move);
    report(OverlayDragType::Press);
}

void QDottedOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    // button() names no button in a move event, so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    // Each step starts from the selection the last step left, not from cropViewPreFrame_.
    relayout(OverlayDragRules::dragStep(panType_, selection_, yUpPoint(*event), size(),
                                        CropSelectionRules::kMinimumSide));
    report(OverlayDragType::Step);
}

void QDottedOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Cleared before the report, so a delegate that asks panType() then gets None.
    panType_ = OverlayPanType::None;
    report(OverlayDragType::Settled);
}
