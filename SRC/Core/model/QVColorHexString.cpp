/*
 * Turns hex texts into colours. Both parsers normalize the text, choose the digit layout from the
 * remaining length alone and read each channel through colorComponentFrom. They do not check the
 * digits themselves; isValidHexString is the strict test, and it accepts the six-digit form only.
 */
#include "model/QVColorHexString.h"

#include <QRandomGenerator>

#include "values/VAGeneral.h"

namespace {

// Every "#" goes, wherever it stands, so the length that selects the layout counts only the
// remaining characters.
QString normalized(const QString& text)
{
    QString s = text;
    s.remove(QLatin1Char('#'));
    return s.toUpper();
}

QVError invalid(const QString& text)
{
    QVError e = QVError::make(QVColorHexString::kInvalidColorError, 0,
                              QStringLiteral("Color value %1 is invalid.  It should be a hex value of the form "
                                             "#RBG, #ARGB, #RRGGBB, or #AARRGGBB")
                                  .arg(text));
    e.userInfo.insert(QStringLiteral("reason"), e.userInfo.value(QString::fromLatin1(kQVLocalizedDescriptionKey)));
    return e;
}

// Reading ends at the first character that is not a hex digit and keeps the value so far, so "1G"
// gives 1. The parsers below lead here with two characters, which keeps the result within 0 to
// 255.
int prefixHex(const QString& s)
{
    int v = 0;
    for (QChar c : s) {
        const int d = VAGeneral::hexDigitValue(c);
        if (d < 0) break;
        v = v * 16 + d;
    }
    return v;
}

QColor rgba(double r, double g, double b, double a)
{
    QColor c;
    c.setRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
    return c;
}

} // namespace

double QVColorHexString::colorComponentFrom(const QString& text, int start, int length)
{
    QString part = text.mid(start, length);
    // Doubling a digit multiplies it by 17, which spreads 0 to 15 over the full 0 to 255: "8"
    // becomes "88", 136 / 255 or about 0.533, and "F" reaches exactly 1.0.
    if (length != 2) part += part;
    return prefixHex(part) / 255.0;
}

QVResult<QColor> QVColorHexString::colorWithHexString(const QString& text)
{
    const QString s = normalized(text);
    switch (s.size()) {
    case 3:
        return rgba(colorComponentFrom(s, 0, 1), colorComponentFrom(s, 1, 1), colorComponentFrom(s, 2, 1), 1.0);
    case 4:
        // Alpha sits at index 0, so red starts at 1: "8F00" is full red with alpha 136 / 255.
        return rgba(colorComponentFrom(s, 1, 1), colorComponentFrom(s, 2, 1), colorComponentFrom(s, 3, 1),
                    colorComponentFrom(s, 0, 1));
    case 6:
        return rgba(colorComponentFrom(s, 0, 2), colorComponentFrom(s, 2, 2), colorComponentFrom(s, 4, 2), 1.0);
    case 8:
        return rgba(colorComponentFrom(s, 2, 2), colorComponentFrom(s, 4, 2), colorComponentFrom(s, 6, 2),
                    colorComponentFrom(s, 0, 2));
    default:
        // The error quotes the caller's text, not the normalized one.
        return invalid(text);
    }
}

QVResult<QColor> QVColorHexString::colorWithHexString(const QString& text, double alpha)
{
    const QString s = normalized(text);
    switch (s.size()) {
    case 3:
        return rgba(colorComponentFrom(s, 0, 1), colorComponentFrom(s, 1, 1), colorComponentFrom(s, 2, 1), alpha);
    case 4:
        return rgba(colorComponentFrom(s, 1, 1), colorComponentFrom(s, 2, 1), colorComponentFrom(s, 3, 1), alpha);
    case 6:
        return rgba(colorComponentFrom(s, 0, 2), colorComponentFrom(s, 2, 2), colorComponentFrom(s, 4, 2), alpha);
    case 8:
        return rgba(colorComponentFrom(s, 2, 2), colorComponentFrom(s, 4, 2), colorComponentFrom(s, 6, 2), alpha);
    default:
        return invalid(text);
    }
}

QColor QVColorHexString::colorWithHexLiteral(const char* text, double alpha)
{
    const auto color = colorWithHexString(QString::fromLatin1(text), alpha);
    return color ? color.value() : QColor();
}

QColor QVColorHexString::arc4randomColor()
{
    // The global generator is shared by the process and may be used from several threads, which
    // the any-thread rule of this class relies on.
    auto* random = QRandomGenerator::global();
    return rgba((random->generate() % 255) / 255.0, (random->generate() % 255) / 255.0,
                (random->generate() % 255) / 255.0, 1.0);
}

bool QVColorHexString::isValidHexString(const QString& text)
{
    QString s = text;
    s.remove(QLatin1Char('#'));
    if (s.size() != 6) return false;
    for (QChar c : s) {
        // Upper-casing first lets one letter range cover both cases.
        const ushort u = c.toUpper().unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F'))) return false;
    }
    return true;
}

// Replaces the alpha rather than multiplying it: a half-transparent colour given 1.0 becomes
// opaque.
QColor QVColorHexString::appendAlpha(const QColor& color, float alpha)
{
    QColor c = color;
    c.setAlphaF(alpha);
    return c;
}
