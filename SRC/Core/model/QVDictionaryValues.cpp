#include "model/QVDictionaryValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isIntegerType(int typeId)
{
    return isNumberType(typeId) && typeId != QMetaType::Double && typeId != QMetaType::Float;
}

// Needs no end pointer, because QByteArray data ends in a zero byte, which stops the loop.
const char* skipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    return p;
}

qint64 saturate(double v)
{
    if (std::isnan(v)) return 0;
    // This bound is the largest double below 2^63, so whatever passes both tests fits in qint64;
    // casting a larger value would be undefined.
    if (v >= 9.2233720368547748e18) return std::numeric_limits<qint64>::max();
    if (v <= -9.2233720368547748e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(v);
}

qint64 leadingInteger(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = skipBlanks(bytes.constData());
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    qint64 v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int d = *p - '0';
        // Tested before multiplying, so the next step cannot overflow: after 922337203685477580 a
        // digit 7 still fits, while 8 saturates.
        if (v > (std::numeric_limits<qint64>::max() - d) / 10) return negative ? std::numeric_limits<qint64>::min()
                                                                              : std::numeric_limits<qint64>::max();
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

} // namespace

namespace qvdict {

bool isDictionary(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

QVariantMap toDictionary(const QVariant& value)
{
    return isDictionary(value) ? value.toMap() : QVariantMap();
}

QVariantList toList(const QVariant& value)
{
    const int t = value.typeId();
    // A string list counts as a list too, but a single value is not wrapped into one.
    return t == QMetaType::QVariantList || t == QMetaType::QStringList ? value.toList() : QVariantList();
}

double toDouble(const QVariant& value, double fallback)
{
    const int t = value.typeId();
    double v = fallback;
    if (isNumberType(t))
        v = value.toDouble();
    else if (t == QMetaType::QString) {
        bool read = false;
        const double number = qvdict::leadingDouble(value.toString(), &read);
        // "12abc" gives 12, while "abc" keeps the fallback.
        if (read) v = number;
    }
    return std::isfinite(v) ? v : fallback;
}

double toFloat(const QVariant& value, double fallback)
{
    const double v = toDouble(value, fallback);
    // Narrowing a double beyond the single range is undefined; such a value is not a stored single.
    if (std::fabs(v) > std::numeric_limits<float>::max()) return fallback;
    return static_cast<double>(static_cast<float>(v));
}

qint64 trackIndexValue(const QVariantMap& d, const QString& key)
{
    // A missing key or -3 gives 0, and 2000000 gives 1048576.
    return std::clamp<qint64>(toInteger(d.value(key)), 0, kMaxTrackIndex);
}

double fontSizeValue(const QVariantMap& d, const QString& key, double fallback)
{
    const double v = toFloat(d.value(key), fallback);
    if (v <= 0) return fallback;
    return std::min(v, kMaxFontSize);
}

bool toBool(const QVariant& value)
{
    const int t = value.typeId();
    if (t == QMetaType::Bool) return value.toBool();
    if (isIntegerType(t)) return value.toLongLong() != 0;
    if (isNumberType(t)) return value.toDouble() != 0.0;
    if (t == QMetaType::QString) {
        // A text is true when, after blanks, a sign and zeros, it starts with Y, T or a digit 1-9.
        const QByteArray bytes = value.toString().toLatin1();
        const char* p = skipBlanks(bytes.constData());
        if (*p == '+' || *p == '-') ++p;
        while (*p == '0') ++p;
        const char c = *p;
        // " +007" is true through its 7; "0.5" is false, because the skipping stops at the point.
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

qint64 toInteger(const QVariant& value)
{
    const int t = value.typeId();
    // Keeps the 64 bits as they are, so the largest unsigned value becomes -1.
    if (t == QMetaType::ULongLong) return static_cast<qint64>(value.toULongLong());
    if (isIntegerType(t)) return value.toLongLong();
    if (isNumberType(t)) return saturate(value.toDouble());
    if (t == QMetaType::QString) return leadingInteger(value.toString());
    return 0;
}

qint32 toInt(const QVariant& value)
{
    const int t = value.typeId();
    // The integer 4294967297 keeps its low 32 bits and gives 1, while the same digits as text
    // saturate to 2147483647.
    if (isIntegerType(t)) return static_cast<qint32>(toInteger(value));
    const qint64 v = toInteger(value);
    if (v > std::numeric_limits<qint32>::max()) return std::numeric_limits<qint32>::max();
    if (v < std::numeric_limits<qint32>::min()) return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(v);
}

QString toString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void insertText(QVariantMap& d, const QString& key, const QString& text)
{
    if (!text.isEmpty()) d.insert(key, text);
}

double clampExtent(double v)
{
    // Must come before the clamp, which would let NaN through because every comparison with it is
    // false. Infinities become 0 too, not the limit.
    if (!std::isfinite(v)) return 0.0;
    return std::clamp(v, -kMaxStoredExtent, kMaxStoredExtent);
}

QSizeF clampSize(const QSizeF& size)
{
    // A size of (-5, 40000) becomes (0, 32768).
    return QSizeF(std::max(0.0, clampExtent(size.width())), std::max(0.0, clampExtent(size.height())));
}

QRectF clampRect(const QRectF& rect)
{
    // Each value is bounded on its own, so the right or bottom edge can still reach 65536.
    return QRectF(clampExtent(rect.x()), clampExtent(rect.y()), std::max(0.0, clampExtent(rect.width())),
                  std::max(0.0, clampExtent(rect.height())));
}

} // namespace qvdict

double qvdict::leadingDouble(const QString& text, bool* ok)
{
    // Cleared first, so that every early return reports failure.
    if (ok) *ok = false;
    const QByteArray bytes = text.toLatin1();
    const char* start = skipBlanks(bytes.constData());
    const char* q = start;
    if (*q == '+' || *q == '-') ++q;
    const char* digits = q;
    while (*q >= '0' && *q <= '9') ++q;
    bool any = q > digits;
    if (*q == '.') {
        ++q;
        const char* frac = q;
        while (*q >= '0' && *q <= '9') ++q;
        // Digits on either side of the point are enough: ".5" and "5." are numbers, a lone "." is
        // not.
        any = any || q > frac;
    }
    if (!any) return 0.0;
    const char* mantissaEnd = q;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        const char* ed = e;
        while (*e >= '0' && *e <= '9') ++e;
        // An exponent without digits is dropped, so "2e+" is read as 2.
        q = e > ed ? e : mantissaEnd;
    }
    bool read = false;
    const double v = QByteArray(start, static_cast<qsizetype>(q - start)).toDouble(&read);
    // "1e999" scans correctly but has no finite value, so it gives 0 with `ok` still false.
    if (!read || !std::isfinite(v)) return 0.0;
    if (ok) *ok = true;
    return v;
}
