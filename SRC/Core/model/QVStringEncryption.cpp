/*
 * Converts colours, numbers, URLs and names to and from text. The hex functions build on
 * valueWithHexString and hexStringWithValue, and the colour writers share one path that turns a
 * colour into RGBA fractions and then into digit pairs. Hex reading is lenient and takes a bad
 * digit as 0, while URL decoding is strict and gives no result at the first bad escape.
 */
#include "model/QVStringEncryption.h"

#include <cmath>

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>

#include "values/VAGeneral.h"

namespace {

QString twoHex(double component)
{
    const long v = std::lround(component * 255.0);
    // Padding to two digits keeps the colour text at a fixed length: 0.02 x 255 = 5.1 rounds to 5
    // and is written "05".
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

Rgba components(const QColor& color)
{
    if (color.spec() == QColor::Cmyk) {
        // Each ink and the black both darken the channel: cyan 0 with black 0.5 gives red (1 - 0)
        // x (1 - 0.5) = 0.5.
        const double k = color.blackF();
        return {(1 - color.cyanF()) * (1 - k), (1 - color.magentaF()) * (1 - k), (1 - color.yellowF()) * (1 - k),
                color.alphaF()};
    }
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

} // namespace

QString QVStringEncryption::hexStringWithColor(const QColor& color)
{
    if (!color.isValid()) return QStringLiteral("#000000");
    const Rgba c = components(color);
    return QLatin1Char('#') + twoHex(c.r) + twoHex(c.g) + twoHex(c.b);
}

QString QVStringEncryption::hexStringWithColor(const QColor& color, bool withAlpha)
{
    if (!withAlpha) return hexStringWithColor(color);
    if (!color.isValid()) return QStringLiteral("#00000000");
    const Rgba c = components(color);
    return QLatin1Char('#') + twoHex(c.a) + twoHex(c.r) + twoHex(c.g) + twoHex(c.b);
}

qint64 QVStringEncryption::valueWithHexString(const QString& text)
{
    quint64 value = 0;
    // A bad digit still takes up a place: "1G2" goes 1, 16, 258, the same as "102". The sum is
    // unsigned so that long texts wrap instead of overflowing, which leaves the last 16 digits;
    // with the top bit set the result is negative.
    for (QChar c : text) value = value * 16 + static_cast<quint64>(std::max(VAGeneral::hexDigitValue(c), 0));
    return static_cast<qint64>(value);
}

QString QVStringEncryption::hexStringWithValue(qint64 value)
{
    if (value <= 0) return QStringLiteral("0");
    return QString::number(value, 16).toUpper();
}

qint64 QVStringEncryption::valueWithHexChar(const QString& text)
{
    return text.size() == 1 ? std::max(VAGeneral::hexDigitValue(text.at(0)), 0) : 0;
}

QString QVStringEncryption::hexCharWithValue(qint64 value)
{
    static const char digits[] = "0123456789ABCDEF";
    // The clamp keeps the index inside the table: -3 gives "0" and 20 gives "F".
    return QString(QLatin1Char(digits[std::clamp<qint64>(value, 0, 15)]));
}

QString QVStringEncryption::URLEncodeUsingEncoding(const QString& text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    const QByteArray bytes = encoder.encode(text);
    return QString::fromLatin1(bytes.toPercentEncoding());
}

std::optional<QString> QVStringEncryption::URLDecodeUsingEncoding(const QString& text,
                                                                 QStringConverter::Encoding encoding)
{
    QByteArray bytes;
    const QByteArray in = text.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Only "%" is special. A "+" stays a plus and does not become a blank.
        if (in[i] != '%') {
            bytes.append(in[i]);
            continue;
        }
        // Both digits must lie inside the text: "%41" passes with size 3, "%4" does not.
        if (i + 2 >= in.size()) return std::nullopt;
        const int hi = VAGeneral::hexDigitValue(QChar(in[i + 1])), lo = VAGeneral::hexDigitValue(QChar(in[i + 2]));
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.append(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Stateless makes a character cut off at the end of the bytes an error instead of holding it
    // for a next call.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // The decoding runs on conversion to QString, so the result must be stored as one before
    // hasError is asked.
    const QString out = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

QString QVStringEncryption::UTF8Encode(const QString& text)
{
    // The listed characters are kept besides letters, digits and "-._~", so "a/b c" becomes
    // "a/b%20c". "%" is not among them: an already escaped "%20" turns into "%2520".
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!*'();:@&=+$,/?#[]")));
}

bool QVStringEncryption::isValidEmail(const QString& text)
{
    // Anchored, so the whole text must match and not just a part of it. The last label takes 2 to
    // 4 letters; a longer one such as "museum" fails.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z\\._%+-]+@([A-Za-z0-9-]+\\.)+[A-Za-z]{2,4}")));
    return pattern.match(text).hasMatch();
}

QString QVStringEncryption::hexString(const QString& text)
{
    QString out;
    for (QChar c : text) {
        QString digits = hexStringWithValue(c.unicode());
        // A line feed becomes "0A", which keeps the pairs aligned for baseString. Units above
        // U+00FF give three or four digits, so only texts up to U+00FF can be read back.
        if (digits.size() < 2) digits.prepend(QLatin1Char('0'));
        out += digits;
    }
    return out;
}

QString QVStringEncryption::baseString(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        out += QChar(static_cast<char16_t>(valueWithHexString(text.mid(i, 2)) & 0xFF));
    return out;
}

QString QVStringEncryption::validNameForContents(const QString& name, const QStringList& taken,
                                                 const QString& separator)
{
    // The comparison is case-sensitive: "Clip.mp4" does not count as taken when only "clip.mp4" is
    // listed.
    if (!taken.contains(name)) return name;
    // Only a null separator becomes a blank; one that is empty but not null is kept and puts the
    // counter straight after the stem.
    const QString sep = separator.isNull() ? QStringLiteral(" ") : separator;
    // Stem and extension as the platform splits a file name: the extension follows the last dot, unless the
    // name is only a leading dot and text.
    QString stem = name;
    QString extension;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        stem = name.left(dot);
        extension = name.mid(dot + 1);
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // An empty separator would be found at position 0, and a stem made of digits alone would be
    // dropped entirely.
    if (!sep.isEmpty()) {
        const qsizetype at = stem.indexOf(sep);
        // The first separator decides: "clip 2" is cut to "clip", so counting restarts at "clip
        // 1", while "my clip 2" stays whole because "clip 2" is not all digits.
        if (at >= 0 && digits.match(stem.mid(at + sep.size())).hasMatch()) stem = stem.left(at);
    }
    // Ends because each n gives a different name and the taken list is finite.
    for (qint64 n = 1;; ++n) {
        const QString candidate =
            stem + sep + QString::number(n) + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
        if (!taken.contains(candidate)) return candidate;
    }
}
