/*
 * Computes and paints the track, its filled part and the knob for a slider. drawBarInside() stores
 * the filled rectangle for its direction and drawKnob() positions the knob from it, so each paint
 * needs both calls in that order, with the same direction.
 */
#include "controls/widgets/QBaseSliderCell.h"

#include <QPainter>

QBaseSliderCell::Bar QBaseSliderCell::barRects(const QRectF& bar, double fraction, const QSizeF& controlSize,
                                               bool vertical) const
{
    Bar out;
    out.bar = bar;
    if (vertical) {
        out.bar.setWidth(2);
        const double h = fraction * (controlSize.height() - sliderKnobHeight);
        // The filled part grows upwards from a fixed bottom edge, 3 below the bar's own.
        out.filled = QRectF(out.bar.x(), 3 + out.bar.height() - h, 2, h);
    } else {
        out.bar.setHeight(sliderHeight);
        const double w = fraction * (controlSize.width() - sliderKnobWidth);
        out.filled = QRectF(out.bar.x(), out.bar.y(), w, sliderHeight);
    }
    return out;
}

QRectF QBaseSliderCell::knobRect(bool vertical) const
{
    if (vertical) {
        const QRectF& b = bottomBarRect_;
        return {b.x() + b.width() / 2 - sliderKnobWidth / 2, b.y() - 5, sliderKnobWidth, sliderKnobHeight};
    }
    const QRectF& l = leftBarRect_;
    // The filled width serves directly as the knob's x, which relies on the bar starting at 0.
    // With a control 110 wide, a knob 10 wide and a fraction of 0.5, the knob covers 50 to 60.
    return {l.width(), l.y() + l.height() / 2 - sliderKnobHeight / 2, sliderKnobWidth, sliderKnobHeight};
}

void QBaseSliderCell::drawBarInside(QPainter& painter, const QRectF& bar, double fraction, const QSizeF& controlSize,
                                    bool vertical)
{
    const Bar rects = barRects(bar, fraction, controlSize, vertical);
    (vertical ? bottomBarRect_ : leftBarRect_) = rects.filled;
    painter.fillRect(rects.bar, sliderBackgroundColor);
    painter.fillRect(rects.filled, sliderProgressColor);
}

void QBaseSliderCell::drawKnob(QPainter& painter, bool vertical) const
{
    const QRectF knob = knobRect(vertical);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sliderKnobColor);
    painter.drawRoundedRect(knob, knob.width() / 2, knob.height() / 2);
    painter.restore();
}
