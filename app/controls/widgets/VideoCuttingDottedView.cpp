/*
 * Shows a crop frame built from child views and lets the mouse change it. A left press picks what
 * the drag acts on, and each move with the button held passes that choice and the last frame to
 * the rules, which give the next frame. frame_ holds the numbers a drag changes and parts_ the
 * rectangles derived from them, so after a change of frame_ the order is layout(), then
 * applyLayout().
 */
#include "controls/widgets/VideoCuttingDottedView.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "controls/rules/YUpGeometry.h"
#include "controls/widgets/LayerBackedView.h"

namespace {
// The platform's named colours the frame is drawn in.
const QColor kSystemBlue(0x0A, 0x84, 0xFF);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kTint(0, 0, 0, 38); // black at alpha 0.15 over the whole view

// Only the widget's geometry is normalised, while the rectangle in parts_ keeps its sign: a line
// at x 80 with width -30 is shown at x 50 with width 30.
void place(QWidget& part, const QRectF& yUpFrame)
{
    // Handles dragged past each other give lines of negative length: shown the way they run.
    YUpGeometry::setFrame(part, yUpFrame.normalized());
}
} // namespace

VideoCuttingDottedView::VideoCuttingDottedView(QWidget* parent) : QWidget(parent)
{
    initialiseControl();
}

VideoCuttingDottedView::VideoCuttingDottedView(const QSize& size, QWidget* parent) : QWidget(parent)
{
    // The size has to come first, because initialiseControl() takes the starting frame from
    // width() and height(). Qt holds the resize event of a hidden widget back until it is shown,
    // so resizeEvent() finds the parts already created.
    resize(size);
    initialiseControl();
}

void VideoCuttingDottedView::initialiseControl()
{
    handleDiameter_ = VideoCuttingFrameRules::kHandleDiameter;
    const double d = handleDiameter_;
    const auto handle = [this, d] {
        auto* view = new LayerBackedView(this, kSystemBlue);
        view->setCornerRadius(d / 2);
        return view;
    };
    // Creation order is the stacking order: later parts lie on top.
    leftTopHandle_ = handle();
    centerTopHandle_ = handle();
    rightTopHandle_ = handle();
    leftBottomHandle_ = handle();
    rightBottomHandle_ = handle();
    centerBottomHandle_ = handle();
    topHorizentalLine_ = new LayerBackedView(this, kRed);
    bottomHorizentalLine_ = new LayerBackedView(this, kRed);
    leftVerticalLine_ = new LayerBackedView(this, kRed);
    rightVerticalLine_ = new LayerBackedView(this, kRed);
    clipView_ = new LayerBackedView(this);
    centerAdjustView_ = new LayerBackedView(this, kYellow);
    // Both calls take the same size and diameter, so the numbers and the rectangles agree before
    // the first drag.
    frame_ = VideoCuttingFrameRules::initialFrame(width(), height(), d);
    parts_ = VideoCuttingFrameRules::initialLayout(width(), height(), d);
    applyLayout();
}

void VideoCuttingDottedView::applyLayout()
{
    place(*leftTopHandle_, parts_.leftTop);
    place(*centerTopHandle_, parts_.centerTop);
    place(*rightTopHandle_, parts_.rightTop);
    place(*leftBottomHandle_, parts_.leftBottom);
    place(*centerBottomHandle_, parts_.centerBottom);
    place(*rightBottomHandle_, parts_.rightBottom);
    place(*topHorizentalLine_, parts_.topLine);
    place(*bottomHorizentalLine_, parts_.bottomLine);
    place(*leftVerticalLine_, parts_.leftLine);
    place(*rightVerticalLine_, parts_.rightLine);
    place(*clipView_, parts_.clip);
    place(*centerAdjustView_, parts_.centerAdjust);
}

float VideoCuttingDottedView::distanceBetweenPoint(const QPointF& a, const QPointF& b)
{
    // Computed in double and narrowed only at the end: (0, 0) and (3, 4) give 5.
    return static_cast<float>(std::hypot(a.x() - b.x(), a.y() - b.y()));
}

void VideoCuttingDottedView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kTint);
}

void VideoCuttingDottedView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The parts keep their y-up frames; Qt places children from the top.
    applyLayout();
}

QPointF VideoCuttingDottedView::yUpPoint(const QMouseEvent& event) const
{
    return YUpGeometry::fromWidget(*this, event.position());
}

void VideoCuttingDottedView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The hit test runs against the unflipped y-up rectangles, hence the converted point. The
    // result stays in positionType_ until the next left press.
    positionType_ = VideoCuttingFrameRules::positionTypeAt(parts_, yUpPoint(*event));
}

void VideoCuttingDottedView::mouseMoveEvent(QMouseEvent* event)
{
    // For a move, button() reports no button, so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    // Each step starts from the frame the previous step left, not from the one at the press. Qt
    // keeps sending moves while the button is held outside the view, so the point can be negative
    // or beyond the size passed with it.
    frame_ = VideoCuttingFrameRules::dragStep(frame_, positionType_, yUpPoint(*event), width(), height(),
                                              handleDiameter_);
    parts_ = VideoCuttingFrameRules::layout(frame_, handleDiameter_);
    applyLayout();
}
