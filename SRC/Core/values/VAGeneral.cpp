/*
 * Converts colours to and from hex texts, splits seconds into clock parts and sizes a rectangle to
 * an aspect ratio. Writing a colour runs each component through a clamp, a truncated x 255 and the
 * hex digits; reading takes the digits back in pairs.
 */
#include "values/VAGeneral.h"

#include <cmath>
#include <cstdio>

namespace {

// A two-character pair read as far as its characters are hex digits.
int readPair(const QString& s, int at)
{
    // "7G" reads as 7, and "G7" as 0.
    int value = 0;
    for (int i = at; i < at + 2 && i < s.size(); ++i) {
        const int d = VAGeneral::hexDigitValue(s.at(i));
        if (d < 0) break;
        value = value * 16 + d;
    }
    return value;
}

QString twoDigits(double component)
{
    // Without the clamp a component above 1 could give three digits and shift the ones after it.
    const double c = std::clamp(component, 0.0, 1.0);
    return VAGeneral::colorStringWithValue(c);
}

} // namespace

QString VAGeneral::getHexByDecimal(qint64 value)
{
    static const char digits[] = "0123456789ABCDEF";
    // Taken as unsigned, so a negative value gives the low nine digits of its two's complement: -1
    // is nine F's.
    quint64 v = static_cast<quint64>(value);
    QString out;
    for (int i = 0; i < 9; ++i) {
        out.prepend(QLatin1Char(digits[v % 16]));
        v /= 16;
        if (v == 0) break;
    }
    return out;
}

QString VAGeneral::colorStringWithValue(double value)
{
    // 0.5 becomes 127.5, cut to 127, which is "7F".
    const QString hex = getHexByDecimal(static_cast<qint64>(std::trunc(value * 255.0)));
    return hex.size() == 1 ? QStringLiteral("0") + hex : hex;
}

QString VAGeneral::hexStringWithColor(const QColor& color)
{
    if (!color.isValid()) return {};
    const QColor rgb = color.toRgb();
    return QStringLiteral("#%1%2%3").arg(twoDigits(rgb.redF()), twoDigits(rgb.greenF()), twoDigits(rgb.blueF()));
}

QString VAGeneral::hexStringWithAlphaColor(const QColor& color)
{
    if (!color.isValid()) return {};
    QString alpha = getHexByDecimal(static_cast<qint64>(std::trunc(std::clamp(color.alphaF(), 0.0f, 1.0f) * 255.0)));
    if (alpha.size() < 2) alpha.prepend(QLatin1Char('0'));
    return hexStringWithColor(color) + alpha;
}

QColor VAGeneral::colorWithHexString(const QString& text)
{
    QString s = text.trimmed().toUpper();
    if (s.size() < 6) return {};
    if (s.startsWith(QLatin1String("0X"))) s.remove(0, 2);
    if (s.startsWith(QLatin1Char('#'))) s.remove(0, 1);
    // The length is tested again because a prefix may have gone: "#12345" passes the first test
    // with six characters but has only five digits.
    if (s.size() <= 5) return {};
    const int r = readPair(s, 0), g = readPair(s, 2), b = readPair(s, 4);
    double alpha = 1.0;
    // Only exactly eight digits carry an alpha; other lengths are opaque. "#11223380" gives 17,
    // 34, 51 and an alpha of 128/255.
    if (s.size() == 8) alpha = readPair(s, 6) / 255.0;
    QColor c;
    c.setRgbF(r / 255.0f, g / 255.0f, b / 255.0f, static_cast<float>(alpha));
    return c;
}

QString VAGeneral::timeStringWithSeconds(double seconds)
{
    return timeIntervalToString(static_cast<float>(seconds), "%02lld:%02lld:%02lld.%lld");
}

QString VAGeneral::timeIntervalToString(float seconds, const char* format)
{
    if (!std::isfinite(seconds)) seconds = 0.0f;
    // The bound keeps the cast within 64 bits and is below 2^53, where doubles still hold every
    // whole number.
    const double clamped = std::clamp(static_cast<double>(seconds), -9.0e15, 9.0e15);
    const long long s = static_cast<long long>(std::trunc(clamped));
    const long long tenths = std::llround((clamped - static_cast<double>(s)) * 10.0);
    char buf[96];
    // The format must take four long long values. 3661.25 seconds with the format of
    // timeStringWithSeconds gives "01:01:01.3", as 2.5 tenths round up.
    std::snprintf(buf, sizeof buf, format, s / 3600, (s % 3600) / 60, s % 60, tenths);
    return QString::fromLatin1(buf);
}

void VAGeneral::getTimeWithSecord(double seconds, double fps, qint64* hour, qint64* minute, qint64* second,
                                  qint64* frame)
{
    const double safe = std::isfinite(seconds) ? std::clamp(seconds, -9.0e15, 9.0e15) : 0.0;
    const qint64 s = static_cast<qint64>(std::trunc(safe));
    // Each output may be null and is then skipped.
    if (hour) *hour = s / 3600;
    if (minute) *minute = (s % 3600) / 60;
    if (second) *second = s % 60;
    if (frame) {
        // The frame is counted within the current second: 2.5 seconds at 4 fps is 0.5 / 0.25,
        // frame 2. A rate that is not positive and finite gives 0.
        const double f = fps > 0 && std::isfinite(fps) ? (safe - static_cast<double>(s)) / (1.0 / fps) : 0.0;
        *frame = static_cast<qint64>(std::trunc(f));
    }
}

QSizeF VAGeneral::fetchFitRectWithSize(QSizeF size, double originalAspect, double nowAspect)
{
    // One side is kept and the other follows from originalAspect. For 100 x 100 and a nowAspect of
    // 1, an original of 0.5 gives 100 x 200 and one of 2 gives 200 x 100.
    if (originalAspect < nowAspect) {
        return originalAspect != 0 ? QSizeF(size.width(), size.width() / originalAspect) : QSizeF(size.width(), 0);
    }
    return QSizeF(originalAspect * size.height(), size.height());
}
