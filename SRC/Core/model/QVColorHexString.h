#pragma once

#include <QColor>
#include <QString>

#include "foundation/QVError.h"

// Colours from the alpha-first hex texts of the editor's views: 3, 4, 6 or 8 digits (RGB, ARGB, RRGGBB,
// AARRGGBB), with or without "#", either case. (Stored colours use VAGeneral, alpha last.) Stateless; any
// thread.
class QVColorHexString {
public:
    static inline const QString kInvalidColorError = QStringLiteral("Invalid color value");

    // Fails with the error "Invalid color value" for any other length.
    static QVResult<QColor> colorWithHexString(const QString& text);
    // The same layouts with the alpha taken from the argument (the alpha digits of 4 and 8 are skipped).
    static QVResult<QColor> colorWithHexString(const QString& text, double alpha);
    // A colour literal of our own code ("#RRGGBB"), with that alpha; an invalid QColor if it is malformed.
    static QColor colorWithHexLiteral(const char* text, double alpha = 1.0);
    // The substring read as hex / 255 (a single digit counts twice: "A" reads as "AA").
    static double colorComponentFrom(const QString& text, int start, int length);
    // Random red, green and blue (0 to 254/255), opaque.
    static QColor arc4randomColor();
    // Exactly six hex digits once every "#" is removed.
    static bool isValidHexString(const QString& text);
    static QColor appendAlpha(const QColor& color, float alpha);
};
