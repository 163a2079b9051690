/*
 * Works out the inset in plain numbers and applies it to a line edit as text margins.
 */
#include "controls/widgets/QBaseTextFieldCell.h"

#include <cmath>

#include <QFontMetricsF>
#include <QLineEdit>

QRectF QBaseTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF& rect, double ascender, double descender)
{
    // A height of 30 with ascender 12 and descender -3 gives 15 - 9 = 6.
    const double d = std::trunc(std::floor(rect.height() / 2.0 - (ascender + descender)));
    return rect.adjusted(0, d, 0, -d);
}

QRectF QBaseTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF& rect, const QFont& font)
{
    const QFontMetricsF metrics(font);
    return adjustedFrameToVerticallyCenterText(rect, metrics.ascent(), -metrics.descent());
}

void QBaseTextFieldCell::applyTo(QLineEdit& field)
{
    const QRectF r(QPointF(0, 0), QSizeF(field.size()));
    const QRectF adjusted = adjustedFrameToVerticallyCenterText(r, field.font());
    // A field too low for its font gives a negative inset, which counts as no margin.
    const int inset = std::max(0, static_cast<int>(adjusted.top()));
    const QMargins m = field.textMargins();
    field.setTextMargins(m.left(), inset, m.right(), inset);
}
