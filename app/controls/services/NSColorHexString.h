#pragma once

#include <QColor>
#include <QString>

#include "foundation/QVError.h"

// The application's colours from hex texts: every "#" removed wherever it stands, digits in either case,
// 3, 4, 6 or 8 digits read as RGB, ARGB, RRGGBB or AARRGGBB (alpha first). The layouts are read by the
// engine's QVColorHexString; this class adds the application's rules for texts of other lengths.
// Stateless; any thread.
class NSColorHexString {
public:
    // The colour of the text; transparent black (0, 0, 0, 0) for any other length. Never fails.
    static QColor colorWithHexString(const QString& text);
    // Red, green and blue of the text with the given alpha (the alpha digits of 4 and 8 are skipped). Any other
    // length gives the error "Invalid color value" (domain) whose reason names the text as passed.
    static QVResult<QColor> colorWithHexString(const QString& text, double alpha);
    // The substring at `start` read as hex / 255; a component that is not two digits long is doubled ("A" reads
    // as "AA"); the leading hex digits count, the rest is ignored.
    static double colorComponentFrom(const QString& text, int start, int length);
    // An opaque colour of random red, green and blue, each at most 254/255.
    static QColor arc4randomColor();
    // Six ASCII letters or digits, or seven characters with a "#" among them; every character a letter, a digit
    // or "#". (Any letter counts: "ZZZZZZ" passes; this is a shape test, not a hex test.)
    static bool isValidHexString(const QString& text);
    // "rgba(r, g, b, a)" for style sheets (a from 0 to 1).
    static QString styleSheetColor(const QColor& color);
};

// A colour literal of the application's own code ("#RRGGBB"), its alpha multiplied by `alpha`.
QColor hexColor(const char* text, double alpha = 1.0);
