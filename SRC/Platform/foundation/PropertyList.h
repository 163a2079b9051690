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
    static QByteArray toData(const QVariant& value, PropertyListFormat format = PropertyListFormat::XML);

    // Reads a file; a missing or unparsable file gives an error and is left untouched.
    static QVResult<QVariant> readFile(const QString& path);
    // Writes atomically (a temporary file renamed over the target); creates the parent folder.
    static QVResult<void> writeFile(const QString& path, const QVariant& value,
                                    PropertyListFormat format = PropertyListFormat::XML);
    // Renames an unreadable stored file to "<path>.bad" (replacing an older one) so it is kept aside.
    static void setAside(const QString& path);

    static constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;
};

inline constexpr char kPropertyListErrorDomain[] = "PropertyList";
