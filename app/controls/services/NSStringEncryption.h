#pragma once

#include <optional>

#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <QVariantMap>

#include "model/QVStringEncryption.h"

// The application's text helpers: URL escapes, query-text parsing, the MD5 hex digest, Base64, the e-mail test,
// hexadecimal conversions and a free numbered name among existing names. The rules the engine already holds
// (QVStringEncryption, QVStringExtensions) are its; this class adds query parsing and Base64. Stateless; any
// thread. "None" (an empty optional) stands for the platform's nil.
class NSStringEncryption {
public:
    static QString URLEncode(const QString& text) { return QVStringEncryption::URLEncode(text); }
    static QString URLEncodeUsingEncoding(const QString& text, QStringConverter::Encoding encoding)
    {
        return QVStringEncryption::URLEncodeUsingEncoding(text, encoding);
    }
    static std::optional<QString> URLDecode(const QString& text) { return QVStringEncryption::URLDecode(text); }
    static std::optional<QString> URLDecodeUsingEncoding(const QString& text, QStringConverter::Encoding encoding)
    {
        return QVStringEncryption::URLDecodeUsingEncoding(text, encoding);
    }
    static QString UTF8Encode(const QString& text) { return QVStringEncryption::UTF8Encode(text); }
    static std::optional<QString> UTF8Decode(const QString& text) { return QVStringEncryption::UTF8Decode(text); }

    // "key=value&key=value": parts without "=" are skipped; the key ends at the first "=", the rest is the value
    // (no percent decoding). A value that reads as a JSON object or array is stored as that (QVariantMap or
    // QVariantList), any other value as its text. A later key replaces an earlier one.
    static QVariantMap urlPrase(const QString& text);

    // 32 lower-case hex digits of the UTF-8 bytes' MD5; none for an empty text.
    static std::optional<QString> MD5String(const QString& text);
    // Standard Base64 (RFC 4648, "=" padding, no line breaks) of the UTF-8 bytes; none for an empty text.
    static std::optional<QString> base64EncodeString(const QString& text);
    // The decoded bytes up to the first zero byte read as UTF-8; none when they are not UTF-8. A text that is not
    // Base64 (white space is skipped; any other character outside the alphabet fails) comes back unchanged.
    static std::optional<QString> base64DecodeString(const QString& text);

    static bool isValidEmail(const QString& text) { return QVStringEncryption::isValidEmail(text); }
    static qint64 hexValue(const QString& text) { return QVStringEncryption::hexValue(text); }
    static qint64 valueWithHexString(const QString& text) { return QVStringEncryption::valueWithHexString(text); }
    static QString hexStringWithValue(qint64 value) { return QVStringEncryption::hexStringWithValue(value); }
    static qint64 valueWithHexChar(const QString& text) { return QVStringEncryption::valueWithHexChar(text); }
    static QString hexCharWithValue(qint64 value) { return QVStringEncryption::hexCharWithValue(value); }
    static QString hexString(const QString& text) { return QVStringEncryption::hexString(text); }
    static QString baseString(const QString& text) { return QVStringEncryption::baseString(text); }
    // `name` when free, else "stem<separator>n.ext" with the first free n from 1 (separator default " ").
    static QString validNameForContents(const QString& name, const QStringList& existing,
                                        const QString& separator = QString())
    {
        return QVStringEncryption::validNameForContents(name, existing, separator);
    }
};
