/*
 * Turns loosely typed map entries into plain values: texts go through the subtitle parsers,
 * numbers through conversion, and an entry that cannot be converted counts as 0.
 */
#include "subtitle/ActivityInfo.h"

#include <algorithm>
#include <cstdint>

#include "subtitle/IVSubtitleTextDetail.h"

using namespace subtitle_detail;

namespace {

double decimal(const QVariantMap& line, QLatin1String key)
{
    const QVariant v = line.value(key);
    if (v.typeId() == QMetaType::QString) return doubleValue(v.toString());
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// Floating values go through toLongLong rather than QVariant's own conversion. An absent key
// yields an invalid QVariant, which fails the last conversion and so gives 0.
qint64 integer(const QVariantMap& line, QLatin1String key)
{
    const QVariant v = line.value(key);
    if (v.typeId() == QMetaType::QString) return longLongValue(v.toString());
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return toLongLong(v.toDouble());
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    return ok ? i : 0;
}

} // namespace

double ActivityInfo::beginTime(const QVariantMap& line)
{
    return decimal(line, QLatin1String("beginTime"));
}

double ActivityInfo::endTime(const QVariantMap& line)
{
    return decimal(line, QLatin1String("endTime"));
}

QVariant ActivityInfo::string(const QVariantMap& line)
{
    return line.value(QLatin1String("string"));
}

QVariant ActivityInfo::subString(const QVariantMap& line)
{
    return line.value(QLatin1String("subString"));
}

QVariant ActivityInfo::track(const QVariantMap& line)
{
    return line.value(QLatin1String("track"));
}

qint32 ActivityInfo::speaker(const QVariantMap& line)
{
    const qint64 v = integer(line, QLatin1String("speaker"));
    // Clamped before narrowing, because a bare cast would wrap: 3000000000 becomes 2147483647 here
    // instead of -1294967296.
    return static_cast<qint32>(std::clamp<qint64>(v, INT32_MIN, INT32_MAX));
}

qint64 ActivityInfo::showIndex(const QVariantMap& line)
{
    return integer(line, QLatin1String("showIndex"));
}
