/*
 * Lets the user move and resize one box that holds a picture. The first show builds the box; a
 * left press notes which hit square was struck, each move asks OverlayDragRules for the next
 * frame, and the release ends the drag. box_ is the master frame, in y-up coordinates: setBoxFrame
 * applies it to the widget, and setTouches then derives the hit squares, the dashed frame and the
 * picture from it, so a change of the box's size needs both, in that order.
 */
#include "controls/widgets/QWaterMarkOverlayView.h"

#include <QLabel>
#include <QMouseEvent>

#include "controls/rules/CropSelectionRules.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/theme/DarkTheme.h"
#include "controls/theme/NSImageMac.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/QNamedImageView.h"
#include "controls/widgets/SnipView.h"

namespace {
// The platform's light grey (two thirds white) at alpha 0.2: the box's tint.
const QColor kBoxTint(170, 170, 170, 51);
} // namespace

QWaterMarkOverlayView::QWaterMarkOverlayView(QWidget* parent) : QWidget(parent)
{
    panType_ = OverlayPanType::None;
}

void QWaterMarkOverlayView::buildParts()
{
    // Later shows keep the box as the user left it.
    if (coverView_) return;
    coverView_ = new SnipView(this);
    coverView_->setBackgroundColor(kBoxTint);
    // The middle of the overlay's own bounds, so the box starts inside it wherever the overlay is placed.
    setBoxFrame(QRectF(width() / 2.0, height() / 2.0, kBoxWidth, kBoxHeight));
    waterImageView_ = new QLabel(coverView_);
    waterImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    waterImageView_->setScaledContents(true);
    waterImageView_->setGeometry(coverView_->rect());
    centerDragView_ = new QNamedImageView(QStringLiteral("edit_ic_select_move"), coverView_);
    centerDragView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    centerDragView_->setScalesToFit(true);
    centerDragView_->setGeometry(QRect());
    centerDragView_->hide();
    coverView_->show();
    waterImageView_->show();
    // Also brings up a picture that was set before the first show, which setWaterImage could only
    // store.
    setTouches();
}

void QWaterMarkOverlayView::setBoxFrame(const QRectF& frame)
{
    box_ = frame;
    YUpGeometry::setFrame(*coverView_, frame);
}

void QWaterMarkOverlayView::setWaterImage(const QImage& image)
{
    waterImage_ = image;
    if (!waterImageView_) return;
    // Scaled from the stored picture, not from the pixmap on show, so repeated resizing does not
    // add up losses.
    waterImageView_->setPixmap(QPixmap::fromImage(NSImageMac::resizeImage(waterImage_, box_.size())));
}

void QWaterMarkOverlayView::setTouches()
{
    if (!coverView_) return;
    squares_ = OverlayDragRules::hitSquares(box_);
    coverView_->setDrawingRect(coverView_->boundsRect());
    waterImageView_->setGeometry(coverView_->rect());
    // A null picture (no watermark yet) leaves the box its tint and frame.
    waterImageView_->setPixmap(QPixmap::fromImage(NSImageMac::resizeImage(waterImage_, box_.size())));
    coverView_->update();
}

LayerBackedView* QWaterMarkOverlayView::getCornerView(QWidget* parent)
{
    auto* view = new LayerBackedView(parent, DarkTheme::kOverlayCorner.color());
    view->setGeometry(QRect());
    return view;
}

void QWaterMarkOverlayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    buildParts();
}

void QWaterMarkOverlayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Qt places children from the top; the box keeps its y-up frame.
    if (coverView_) setBoxFrame(box_);
}

QPointF QWaterMarkOverlayView::yUpPoint(const QMouseEvent& event) const
{
    return YUpGeometry::fromWidget(*this, event.position());
}

void QWaterMarkOverlayView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !coverView_) return QWidget::mousePressEvent(event);
    cropViewPreFrame_ = box_;
    // A press outside the squares leaves panType_ at None, where the last release put it.
    if (const auto hit = OverlayDragRules::panTypeAt(squares_, yUpPoint(*event))) panType_ = *hit;
}

void QWaterMarkOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    // button() is always NoButton in a move event, so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton) || !coverView_) return QWidget::mouseMoveEvent(event);
    // box_ already holds the result of the previous move, so the drag advances step by step and
    // not from the frame at the press.
    const QRectF next = OverlayDragRules::dragStep(panType_, box_, yUpPoint(*event), size(), kMinimumSide);
    setBoxFrame(next);
    // The mark is a child of the box, so it is placed after the box has its new size: its y-up
    // frame is relative to the box.
    YUpGeometry::setFrame(*centerDragView_, CropSelectionRules::moveMarkFrame(next.size()));
    centerDragView_->show();
    coverView_->setDrawingRect(coverView_->boundsRect());
    // The hit squares follow the box during the drag, but panType_ stays as chosen at the press,
    // so the drag keeps its handle.
    setTouches();
}

void QWaterMarkOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !coverView_) return QWidget::mouseReleaseEvent(event);
    panType_ = OverlayPanType::None;
    centerDragView_->hide();
}
