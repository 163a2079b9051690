#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>

// The project document's colour texts ("#RRGGBB" / "#RRGGBBAA", upper case, alpha last) and time texts.
// Stateless class operations; any thread.
class VAGeneral {
public:
    // Upper-case hex digits of the value, most significant first, no leading zeros ("0" for 0), at most nine.
    static QString getHexByDecimal(qint64 value);
    // value x 255 truncated, in hex, padded to two digits.
    static QString colorStringWithValue(double value);
    // "#RRGGBB"; empty for an invalid colour.
    static QString hexStringWithColor(const QColor& color);
    // "#RRGGBBAA"; empty for an invalid colour.
    static QString hexStringWithAlphaColor(const QColor& color);
    // Reads "#RRGGBB", "0XRRGGBB", "RRGGBB" and the same with AA; an invalid QColor for a bad text.
    static QColor colorWithHexString(const QString& text);
    // The value of one hex digit (either case); -1 for any other character.
    static int hexDigitValue(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        if (u >= u'a' && u <= u'f') return u - u'a' + 10;
        return -1;
    }

    // "HH:MM:SS.t" (tenths, which can reach 10).
    static QString timeStringWithSeconds(double seconds);
    // Formats through a printf-style format of four integers: hours, minutes, seconds, tenths.
    static QString timeIntervalToString(float seconds, const char* format);
    static void getTimeWithSecord(double seconds, double fps, qint64* hour, qint64* minute, qint64* second,
                                  qint64* frame);
    static QSizeF fetchFitRectWithSize(QSizeF size, double originalAspect, double nowAspect);
};
