#pragma once

#include <QFont>
#include <QRectF>

class QLineEdit;

// Centres a field's text vertically: the text rectangle is the field's rectangle inset by d at the top and
// the bottom, d = floor(height / 2 - (ascender + descender)) with the descender negative (below the
// baseline), truncated to a whole number. Stateless; main thread for applyTo.
class QBaseTextFieldCell {
public:
    static QRectF adjustedFrameToVerticallyCenterText(const QRectF& rect, double ascender, double descender);
    // With the font's own ascent and descent.
    static QRectF adjustedFrameToVerticallyCenterText(const QRectF& rect, const QFont& font);
    // Sets the field's top and bottom text margins to the inset for its current height and font.
    static void applyTo(QLineEdit& field);
};
