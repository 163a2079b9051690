#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The drawing of a QBaseSlider: a thin flat bar, its filled part and an elliptical knob, in colours and sizes
// set as properties. The rectangles are in the slider's own y-down coordinates. The knob is placed from the
// filled rectangle the bar drawing stored, so a pass draws the bar first. Owned by its slider; main thread.
class QBaseSliderCell {
public:
    // Clear colours by default: a cell left at its defaults draws nothing visible.
    QColor sliderProgressColor = Qt::transparent;
    QColor sliderBackgroundColor = Qt::transparent;
    QColor sliderKnobColor = Qt::transparent;
    double sliderHeight = 3;    // thickness of a horizontal bar, in points
    double sliderWidth = 3;     // stored only: a vertical bar is always 2 wide
    double sliderBarRadius = 5; // stored only: the bars are plain rectangles
    double sliderKnobWidth = 8;
    double sliderKnobHeight = 8;

    // The bar as drawn (`bar` with its thickness set) and its filled part, for a fraction `f` of the range in a
    // control `controlSize` big.
    struct Bar {
        QRectF bar;
        QRectF filled;
    };
    Bar barRects(const QRectF& bar, double fraction, const QSizeF& controlSize, bool vertical) const;
    // The knob's rectangle from the filled part last drawn.
    QRectF knobRect(bool vertical) const;

    // Fills the bar, then its filled part, and stores the filled part (leftBarRect or bottomBarRect).
    void drawBarInside(QPainter& painter, const QRectF& bar, double fraction, const QSizeF& controlSize, bool vertical);
    // The knob where the filled part ends: an ellipse of the knob's size in the knob colour.
    void drawKnob(QPainter& painter, bool vertical) const;

    QRectF leftBarRect() const { return leftBarRect_; }
    QRectF bottomBarRect() const { return bottomBarRect_; }

private:
    QRectF leftBarRect_;
    QRectF bottomBarRect_;
};
