#pragma once

#include <QVariant>
#include <QVariantMap>

// Readers of the fields of a line dictionary ("beginTime", "endTime", "string", "subString", "speaker",
// "track", "showIndex"). Numbers may be stored as numbers or texts. Stateless; any thread.
class ActivityInfo {
public:
    // Seconds; 0 when absent.
    static double beginTime(const QVariantMap& line);
    static double endTime(const QVariantMap& line);
    // The stored value, or an invalid QVariant when absent.
    static QVariant string(const QVariantMap& line);
    static QVariant subString(const QVariantMap& line);
    static QVariant track(const QVariantMap& line);
    // 0 when absent.
    static qint32 speaker(const QVariantMap& line);
    static qint64 showIndex(const QVariantMap& line);
};
