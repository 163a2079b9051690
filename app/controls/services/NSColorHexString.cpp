/*
 * Passes hex parsing and random colours on to QVColorHexString, and adds a transparent fallback, a
 * shape test and style sheet text. hexColor builds on the fallback version.
 */
#include "controls/services/NSColorHexString.h"

#include "model/QVColorHexString.h"

QColor NSColorHexString::colorWithHexString(const QString& text)
{
    QVResult<QColor> color = QVColorHexString::colorWithHexString(text);
    return color ? color.value() : QColor(0, 0, 0, 0);
}

QVResult<QColor> NSColorHexString::colorWithHexString(const QString& text, double alpha)
{
    return QVColorHexString::colorWithHexString(text, alpha);
}

double NSColorHexString::colorComponentFrom(const QString& text, int start, int length)
{
    return QVColorHexString::colorComponentFrom(text, start, length);
}

QColor NSColorHexString::arc4randomColor()
{
    return QVColorHexString::arc4randomColor();
}

bool NSColorHexString::isValidHexString(const QString& text)
{
    // Explicit ranges keep out letters and digits of other scripts, which QChar's own tests
    // accept.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ascii = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'#';
        if (!ascii) return false;
    }
    return text.contains(QLatin1Char('#')) ? text.size() == 7 : text.size() == 6;
}

QString NSColorHexString::styleSheetColor(const QColor& color)
{
    // Alpha keeps three decimals: 128 of 255 gives "0.502".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

QColor hexColor(const char* text, double alpha)
{
    QColor c = NSColorHexString::colorWithHexString(QString::fromLatin1(text));
    // Multiplies rather than replaces, so alpha digits in the text still count and an unreadable
    // text stays transparent.
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}
