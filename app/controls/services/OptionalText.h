#pragma once

#include <optional>

#include <QString>
#include <QVariantMap>

// Texts of stored dictionaries that may be not set (std::nullopt), which differs from the empty text.
namespace app_detail {

using OptionalText = std::optional<QString>;

// The text under `key`; not set for a missing key or a value that is not a text.
inline OptionalText textValue(const QVariantMap& d, const char* key)
{
    const QVariant v = d.value(QLatin1String(key));
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

// Writes the text unless it is not set (an unset field leaves its key out).
inline void insertText(QVariantMap& d, const char* key, const OptionalText& text)
{
    if (text) d.insert(QLatin1String(key), *text);
}

inline QString orEmpty(const OptionalText& text) { return text.value_or(QString()); }

} // namespace app_detail
