#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "foundation/QVError.h"

enum class PropertyListFormat { XML, Binary };

// Property lists as QVariant values: QVariantMap (dict), QVariantList (array), QString (string),
// QByteArray (data), QDateTime (date), bool, integers, double; a keyed-archive UID reads as
// {"CF$UID": n}. Null values are left out of dictionaries and arrays. Stateless, any thread.
class PropertyList {
public:
    // Reads XML or binary data; a damaged or truncated input gives an error, never a partial value.
    static QVResult<QVariant> fromData(const QByteArray& data);
    // An error, never a substitute value, when the value cannot be stored: a root that is null or of a type
    // without a property-list form, a date outside 1932-12-13 20:45:52 .. 2069-01-19 03:14:07 UTC (32-bit seconds
    // from 2001 in this libplist), nesting deeper than 512 levels. Nested null values and values of other types are left out.
    static QVResult<QByteArray> toData(const QVariant& value, PropertyListFormat format = PropertyListFormat::XML);

    // Reads a file; a missing or unparsable file gives an error and is left untouched.
    static QVResult<QVariant> readFile(const QString& path);
    // Writes atomically (a temporary file renamed over the target); creates the parent folder. A value that
    // cannot be stored (see toData) is an error and leaves the file untouched.
    static QVResult<void> writeFile(const QString& path, const QVariant& value,
                                    PropertyListFormat format = PropertyListFormat::XML);
    // Renames an unreadable stored file to "<path>.bad" so it is kept aside; when that name is taken (an
    // earlier copy), "<path>.bad-1", "-2", ... Answers the new name, empty when the file could not be moved.
    static QString setAside(const QString& path);

    static constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;
};

inline constexpr char kPropertyListErrorDomain[] = "PropertyList";
