#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Reading loosely typed values of downloader and service JSON, and the one clamp of doubles to integers.
namespace download_detail {

// NaN and negative values give 0, values beyond the range its maximum.
inline quint64 clampToUnsigned(double value)
{
    if (!(value > 0)) return 0;
    if (value >= 18446744073709551615.0) return std::numeric_limits<quint64>::max();
    return static_cast<quint64>(value);
}

inline qint64 clampToSigned(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// JSON null and a missing key are both "no value".
inline bool isNone(const QVariant& v)
{
    return !v.isValid() || v.isNull() || v.metaType().id() == QMetaType::Nullptr;
}

// A number or a text holding one, as a 64-bit integer (the text's integer value; a fraction is cut).
inline qint64 int64Value(const QVariant& v)
{
    if (isNone(v)) return 0;
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
        return clampToSigned(v.toDouble());
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (ok) return i;
    return clampToSigned(v.toString().trimmed().toDouble());
}

// The 32-bit integer value of a number or text (out-of-range values cut to the range).
inline qint32 int32Value(const QVariant& v)
{
    const qint64 i = int64Value(v);
    return static_cast<qint32>(std::clamp<qint64>(i, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

inline double doubleValue(const QVariant& v)
{
    if (isNone(v)) return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

// A value as text: numbers without exponent or trailing fraction when whole; none gives a null text.
inline QString textValue(const QVariant& v)
{
    if (isNone(v)) return {};
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    return v.toString();
}

inline QString textFor(const QVariantMap& m, const char* key)
{
    return textValue(m.value(QLatin1String(key)));
}

} // namespace download_detail
