/*
 * Slices and searches texts and pairs two lists into a map, checking unsigned 64-bit bounds
 * against the text's size before narrowing them to Qt's signed index type, so the casts cannot
 * change a value.
 */
#include "controls/services/SafeCollections.h"

namespace SafeCollections {

std::optional<QString> substringFromIndex(const QString& text, quint64 index)
{
    if (index > static_cast<quint64>(text.size())) return std::nullopt;
    return text.mid(static_cast<qsizetype>(index));
}

std::optional<QString> substringToIndex(const QString& text, quint64 index)
{
    if (index > static_cast<quint64>(text.size())) return std::nullopt;
    return text.left(static_cast<qsizetype>(index));
}

std::optional<QString> substringWithRange(const QString& text, const Range& range)
{
    if (!rangeInBounds(range, static_cast<quint64>(text.size()))) return std::nullopt;
    return text.mid(static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length));
}

Range rangeOfString(const QString& text, const std::optional<QString>& search, const Range& range,
                    Qt::CaseSensitivity cs)
{
    const quint64 length = static_cast<quint64>(text.size());
    const QString needle = search ? *search : text;
    Range r = range;
    // The order of the checks matters: once location and length are each at most the text's size,
    // their sum cannot wrap around. For a text of 10, {8, 5} passes the first two, sums to 13 and
    // becomes {0, 10}.
    if (r.location > length) r = {0, length};
    if (r.length > length) r = {0, length};
    if (r.location + r.length > length) r = {0, length};
    // indexOf would report an empty needle as found at the start, so it is turned away first.
    if (needle.isEmpty()) return {kNotFound, 0};
    const QStringView within = QStringView(text).mid(static_cast<qsizetype>(r.location), static_cast<qsizetype>(r.length));
    const qsizetype at = within.indexOf(needle, 0, cs);
    if (at < 0) return {kNotFound, 0};
    // The hit counts from the window's start: 2 in a window starting at 4 is reported as 6.
    return {r.location + static_cast<quint64>(at), static_cast<quint64>(needle.size())};
}

QVariantMap dictionaryWithObjects(const QVariantList& objects, const QStringList& keys)
{
    QVariantMap map;
    const qsizetype count = std::min(objects.size(), keys.size());
    for (qsizetype i = 0; i < count; ++i) {
        // An empty but non-null key is stored, and a repeated key keeps its later object.
        if (keys.at(i).isNull() || !objects.at(i).isValid()) break;
        map.insert(keys.at(i), objects.at(i));
    }
    return map;
}

} // namespace SafeCollections
