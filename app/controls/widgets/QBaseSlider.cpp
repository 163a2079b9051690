/*
 * Replaces QSlider's pointer handling and drawing while keeping its range, value and keys. Pointer
 * events become values in valueAt() and go through userSetValue(), which runs the action only when
 * the value really changed. Painting passes the value's fraction of the range to the cell.
 */
#include "controls/widgets/QBaseSlider.h"

#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

QBaseSlider::QBaseSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

double QBaseSlider::fraction() const
{
    const int span = maximum() - minimum();
    return span > 0 ? double(value() - minimum()) / span : 0.0;
}

QRectF QBaseSlider::barRect() const
{
    if (orientation() == Qt::Vertical) return {(width() - 2) / 2.0, 0, 2, double(height() - 6)};
    return {0, (height() - cell_.sliderHeight) / 2.0, double(width()), cell_.sliderHeight};
}

// With a knob 10 wide in a slider 110 wide and a range of 0 to 100, x = 30 gives (30 - 5) / 100 =
// 0.25, so 25. Without room for the knob to move the result is the minimum.
int QBaseSlider::valueAt(const QPointF& point) const
{
    // The knob's centre runs over the control's length less one knob; the value grows to the right or upwards.
    double f;
    if (orientation() == Qt::Vertical) {
        const double travel = height() - cell_.sliderKnobHeight;
        f = travel > 0 ? (height() - point.y() - cell_.sliderKnobHeight / 2) / travel : 0;
    } else {
        const double travel = width() - cell_.sliderKnobWidth;
        f = travel > 0 ? (point.x() - cell_.sliderKnobWidth / 2) / travel : 0;
    }
    f = std::clamp(f, 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(f * (maximum() - minimum())));
}

void QBaseSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool vertical = orientation() == Qt::Vertical;
    // The bar must be drawn first: the cell places the knob from the filled part it stores here.
    cell_.drawBarInside(painter, barRect(), fraction(), QSizeF(size()), vertical);
    cell_.drawKnob(painter, vertical);
}

void QBaseSlider::userSetValue(int v)
{
    const int before = value();
    setValue(v);
    // setValue() holds the value to the range, so the result is compared, not the value asked for.
    if (value() != before && action_) action_(*this);
}

void QBaseSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QSlider::mousePressEvent(event);
    tracking_ = true;
    setSliderDown(true);
    userSetValue(valueAt(event->position()));
}

void QBaseSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (tracking_) userSetValue(valueAt(event->position()));
}

void QBaseSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tracking_ || event->button() != Qt::LeftButton) return QSlider::mouseReleaseEvent(event);
    tracking_ = false;
    // The final value is set before the slider is let go, so listeners to sliderReleased() already
    // see it.
    userSetValue(valueAt(event->position()));
    setSliderDown(false);
}

void QBaseSlider::keyPressEvent(QKeyEvent* event)
{
    const int before = value();
    QSlider::keyPressEvent(event);
    if (value() != before && action_) action_(*this);
}
