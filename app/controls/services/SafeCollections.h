#pragma once

#include <algorithm>
#include <limits>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "model/SafeCollectionNil.h"

// Bounds-checked reads and edits for the places that rely on them: an index or range out of bounds, a nil
// object or key gives nothing or changes nothing, silently. Indices are unsigned 64-bit, so a negative index
// counts as far out of range. Everywhere else code checks its bounds itself. Nil is what
// safecollection::isNil says (a null pointer, an invalid QVariant, a null string or image). Stateless; the
// caller owns the thread rules of its collection.
namespace SafeCollections {

inline constexpr quint64 kNotFound = std::numeric_limits<qint64>::max();

// A location and a length, in UTF-16 units for texts.
struct Range {
    quint64 location = 0;
    quint64 length = 0;
    bool operator==(const Range&) const = default;
};

// The element at the index, or a default value (an empty text for a list of texts).
template <class T>
T objectAtIndex(const QList<T>& list, quint64 index)
{
    return index < static_cast<quint64>(list.size()) ? list.at(static_cast<qsizetype>(index)) : T{};
}

// Inserts when index <= count (count appends) and the object is not nil; true when it did.
template <class T>
bool insertObject(QList<T>& list, T object, quint64 index)
{
    if (safecollection::isNil(object) || index > static_cast<quint64>(list.size())) return false;
    list.insert(static_cast<qsizetype>(index), std::move(object));
    return true;
}

inline bool rangeInBounds(const Range& range, quint64 count)
{
    return range.location <= count && range.length <= count && range.location + range.length <= count;
}

// Removes the range when it lies inside the list; true when it did (an empty range at the end included).
template <class T>
bool removeObjectsInRange(QList<T>& list, const Range& range)
{
    if (!rangeInBounds(range, static_cast<quint64>(list.size()))) return false;
    list.remove(static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length));
    return true;
}

// Removes the elements equal to the object inside the range, when the range is in bounds and the object not nil.
template <class T>
bool removeObjectInRange(QList<T>& list, const T& object, const Range& range)
{
    if (!rangeInBounds(range, static_cast<quint64>(list.size())) || safecollection::isNil(object)) return false;
    for (qsizetype i = static_cast<qsizetype>(range.location + range.length); i-- > static_cast<qsizetype>(range.location);)
        if (list.at(i) == object) list.removeAt(i);
    return true;
}

// Substrings: none when out of bounds (index <= length is in bounds: the empty text at the end).
std::optional<QString> substringFromIndex(const QString& text, quint64 index);
std::optional<QString> substringToIndex(const QString& text, quint64 index);
std::optional<QString> substringWithRange(const QString& text, const Range& range);
// Searches inside the range; a range reaching outside the text searches the whole text, and no search text
// looks for the text itself. {kNotFound, 0} when absent (also for an empty search text).
Range rangeOfString(const QString& text, const std::optional<QString>& search, const Range& range,
                    Qt::CaseSensitivity cs = Qt::CaseSensitive);
// Appends unless the text is nil (a null QString).
inline void appendString(QString& text, const QString& appended)
{
    if (!appended.isNull()) text.append(appended);
}

// Stores unless the object or the key is nil; an earlier value for the key then stays.
inline bool setObject(QVariantMap& map, const QVariant& object, const QString& key)
{
    if (!object.isValid() || key.isNull()) return false;
    map.insert(key, object);
    return true;
}
inline void removeObjectForKey(QVariantMap& map, const QString& key)
{
    if (!key.isNull()) map.remove(key);
}
// A dictionary from pairs: the leading complete pairs only; the first pair with a nil key or object ends it.
QVariantMap dictionaryWithObjects(const QVariantList& objects, const QStringList& keys);

} // namespace SafeCollections
