/*
 * Computes the slider's geometry from its value, and the value back from a point, over a track 20
 * points shorter than the view.
 */
#include "Core/editor/QVProgressViewRules.h"

#include <cmath>

QVProgressViewRules::Layout QVProgressViewRules::layout(const QSizeF& size, bool vertical, double value, double bar) {
    const float length = float((vertical ? size.height() : size.width()) - 20);
    // Width 220 and value 0.5 give length 200 and r 100: filled spans 5 to 110, empty 110 to 215,
    // and the knob sits at 110. The value is not clamped here.
    const double r = std::round(double(length) * value);
    Layout l;
    l.filledRadius = l.emptyRadius = bar / 2;
    if (!vertical) {
        const double y = (size.height() - bar) / 2;
        l.filled = QRectF(5, y, r + 5, bar);
        l.empty = QRectF(l.filled.right(), y, (double(length) + 5) - r, bar);
        l.knobCenter = QPointF(r + 10, size.height() / 2);
    } else {
        const double x = (size.width() - bar) / 2;
        l.filled = QRectF(x, 5, bar, r + 5);
        l.empty = QRectF(x, l.filled.bottom(), bar, (double(length) + 5) - r);
        l.knobCenter = QPointF(size.width() / 2, r + 10);
    }
    return l;
}

double QVProgressViewRules::valueAt(const QSizeF& size, bool vertical, double p) {
    const double length = (vertical ? size.height() : size.width()) - 20;
    // Avoids dividing by zero in a slider of 20 points or less.
    if (length <= 0) return 0;
    double v = p - 10;
    v = v < 0 ? 0 : v > length ? length : v;
    return v / length;
}
