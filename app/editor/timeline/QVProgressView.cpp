/*
 * Paints a bar with a knob and turns left-button presses, drags and releases into values reported
 * through a callback. The mouse handlers convert the pointer with valueAt, store it with
 * setCurrentValue and announce it with report. Layout and hit testing both work in y-up
 * coordinates, so points and rectangles are flipped on the way in and out.
 */
#include "app/editor/timeline/QVProgressView.h"

#include <QMouseEvent>
#include <QPainter>

#include "Core/editor/QVProgressViewRules.h"
#include "controls/rules/YUpGeometry.h"

QVProgressView::QVProgressView(QSizeF size, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    resize(size.toSize());
    isVertical_ = size.height() > size.width();
    setCurrentValue(1.0f);
}

// Clamps and repaints without calling valueHander, so a value set from code is not reported back.
void QVProgressView::setCurrentValue(float value) {
    currentValue_ = float(QVProgressViewRules::clampValue(value));
    update();
}

void QVProgressView::setIsVertical(bool v) {
    isVertical_ = v;
    update();
}

void QVProgressView::setSliderEnabled(bool v) {
    enabled_ = v;
    update();
}

void QVProgressView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(enabled_ ? 1.0 : 0.5);
    const QSizeF size(width(), height());
    const auto l = QVProgressViewRules::layout(size, isVertical_, currentValue_, kBarThickness);
    QColor part(255, 255, 255);
    part.setAlphaF(0.87f);
    QColor empty = part;
    empty.setAlphaF(0.87f * 0.3f);
    p.setPen(Qt::NoPen);
    p.setBrush(empty);
    p.drawRoundedRect(YUpGeometry::flipRect(l.empty, size.height()), l.emptyRadius, l.emptyRadius);
    p.setBrush(part);
    p.drawRoundedRect(YUpGeometry::flipRect(l.filled, size.height()), l.filledRadius, l.filledRadius);
    p.setBrush(Qt::white);
    const QPointF knob = YUpGeometry::flipPoint(l.knobCenter, size.height());
    p.drawEllipse(knob, kKnobSize / 2, kKnobSize / 2);
}

float QVProgressView::valueAt(const QMouseEvent& event) const {
    const QPointF yUp = YUpGeometry::flipPoint(event.position(), height());
    return float(QVProgressViewRules::valueAt(QSizeF(width(), height()), isVertical_,
                                              isVertical_ ? yUp.y() : yUp.x()));
}

void QVProgressView::report(int state) {
    // Stored before the call, so a handler that reads state() sees the current gesture state.
    state_ = state;
    if (valueHander) valueHander(state, currentValue_);
}

void QVProgressView::mousePressEvent(QMouseEvent* event) {
    if (!enabled_ || event->button() != Qt::LeftButton) return;
    report(1);  // the value before the press
    setCurrentValue(valueAt(*event));
}

void QVProgressView::mouseMoveEvent(QMouseEvent* event) {
    // Tests buttons(), the buttons held down, because button() is Qt::NoButton for move events.
    if (!enabled_ || !(event->buttons() & Qt::LeftButton)) return;
    setCurrentValue(valueAt(*event));
    report(2);
}

void QVProgressView::mouseReleaseEvent(QMouseEvent* event) {
    if (!enabled_ || event->button() != Qt::LeftButton) return;
    // Taken before the report, so state 3 carries the value at the release point.
    setCurrentValue(valueAt(*event));
    report(3);
}
