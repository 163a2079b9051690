#pragma once

#include <QRectF>
#include <QSizeF>

// The layout of the editor's value slider (0 to 1) as plain functions in the slider's y-up coordinates: the
// filled part from 5 pt, the empty part after it, both together the full length less 5 pt at each end, and the
// knob's centre moving over 10 .. 10 + L, with L the length less 20. Stateless; any thread.
class QVProgressViewRules {
public:
    struct Layout {
        QRectF filled;
        QRectF empty;
        QPointF knobCenter;
        double filledRadius = 0;
        double emptyRadius = 0;
    };
    // `bar` is the thickness of the two parts (points).
    static Layout layout(const QSizeF& size, bool vertical, double value, double bar);
    // The value at a point along the slider (its x, or its y when vertical): (p − 10) within 0 .. L, over L.
    static double valueAt(const QSizeF& size, bool vertical, double p);
    static double clampValue(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
};
