#pragma once

#include <optional>

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringConverter>
#include <QStringList>

// The engine's string extensions beyond the stored text forms: a second colour writer whose alpha comes
// first ("#AARRGGBB", never mixed with VAGeneral's alpha-last texts), hex value coding, URL coding, an e-mail
// test and unique file names. Stateless; any thread.
class QVStringEncryption {
public:
    // "#RRGGBB" (components x 255, rounded); "#000000" for no colour. A CMYK colour is turned into RGB first.
    static QString hexStringWithColor(const QColor& color);
    // With the flag "#AARRGGBB" ("#00000000" for no colour); without it as hexStringWithColor.
    static QString hexStringWithColor(const QColor& color, bool withAlpha);
    // The text read as hexadecimal one character at a time; a character that is no hex digit counts as 0.
    static qint64 valueWithHexString(const QString& text);
    // Upper-case hex digits without leading zeros; "0" for zero and negative values.
    static QString hexStringWithValue(qint64 value);
    // 0 to 15 for one hex digit (either case); 0 for anything else.
    static qint64 valueWithHexChar(const QString& text);
    // The digit of "0123456789ABCDEF" at the value clamped to 0..15.
    static QString hexCharWithValue(qint64 value);

    static QByteArray data(const QString& text) { return text.toUtf8(); }
    // Percent-escapes everything but letters, digits and "-._~" (so also !*'();:@&=+$,/?%#[] " and the blank).
    static QString URLEncode(const QString& text) { return URLEncodeUsingEncoding(text, QStringConverter::Utf8); }
    static QString URLEncodeUsingEncoding(const QString& text, QStringConverter::Encoding encoding);
    // Replaces every percent escape; none when an escape is malformed or the bytes do not decode.
    static std::optional<QString> URLDecode(const QString& text)
    {
        return URLDecodeUsingEncoding(text, QStringConverter::Utf8);
    }
    static std::optional<QString> URLDecodeUsingEncoding(const QString& text, QStringConverter::Encoding encoding);
    // The plain escaping of characters that may not appear in a URL (reserved characters are kept).
    static QString UTF8Encode(const QString& text);
    static std::optional<QString> UTF8Decode(const QString& text) { return URLDecode(text); }
    static bool isValidEmail(const QString& text);
    static qint64 hexValue(const QString& text) { return valueWithHexString(text); }
    // Each UTF-16 unit as at least two hex digits, concatenated.
    static QString hexString(const QString& text);
    // Pairs of hex digits back to characters (0..255); a trailing unpaired digit is ignored.
    static QString baseString(const QString& text);
    // `name` when it is not taken, else "stem<separator>n.ext" with the first free n from 1 (an earlier
    // counter after the separator is dropped first). The separator defaults to a blank.
    static QString validNameForContents(const QString& name, const QStringList& taken,
                                        const QString& separator = QString());
};
