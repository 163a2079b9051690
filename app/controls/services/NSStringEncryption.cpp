/*
 * Splits query text into a map, and wraps hashing and Base64 with empty optionals. In Base64
 * decoding, a failure before the bytes exist returns the input, while bytes that are not UTF-8
 * give none.
 */
#include "controls/services/NSStringEncryption.h"

#include <QJsonDocument>
#include <QStringDecoder>

#include "model/QVStringExtensions.h"

QVariantMap NSStringEncryption::urlPrase(const QString& text)
{
    QVariantMap result;
    for (const QString& part : text.split(QLatin1Char('&'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = part.left(eq);
        const QString value = part.mid(eq + 1);
        QJsonParseError error{};
        const QJsonDocument json = QJsonDocument::fromJson(value.toUtf8(), &error);
        // A broken, empty or scalar value such as "5" stays text; {"x":1} becomes a map.
        if (error.error == QJsonParseError::NoError && (json.isObject() || json.isArray()))
            result.insert(key, json.toVariant());
        else
            result.insert(key, value);
    }
    return result;
}

std::optional<QString> NSStringEncryption::MD5String(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    return QVStringExtensions::MD5String(text);
}

std::optional<QString> NSStringEncryption::base64EncodeString(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    return QString::fromLatin1(text.toUtf8().toBase64());
}

std::optional<QString> NSStringEncryption::base64DecodeString(const QString& text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace()) continue;
        // The cast below would cut a wider character to one byte, which could pass as Base64.
        if (c.unicode() > 0x7F) return text;
        compact.append(static_cast<char>(c.unicode()));
    }
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(compact, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return text;
    QByteArray bytes = *decoded;
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    // Stateless makes an incomplete sequence at the end an error instead of keeping it for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding is lazy and runs on conversion to QString, so the type must be named and hasError
    // read afterwards.
    const QString out = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    return out;
}
