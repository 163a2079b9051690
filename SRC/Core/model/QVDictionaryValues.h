#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The one reader of stored dictionary values, lenient the way the document's readers expect: numbers and flags
// are read from number values and from texts alike (C locale); a missing key, a value of the wrong kind and a
// real that is NaN or infinite give the default (0, NO or none unless the caller names one) and never fail.
// Stateless; any thread.
namespace qvdict {

// A dictionary when the value is one; `present` tells a missing dictionary from an empty one.
bool isDictionary(const QVariant& value);
QVariantMap toDictionary(const QVariant& value);
QVariantList toList(const QVariant& value);

// The longest leading decimal number of the text ([+-]digits[.digits][e[+-]digits], blanks skipped, C locale),
// 0 when none; strtod-like without its locale, infinities and NaN. `ok` (when given) tells whether a finite
// number was read.
double leadingDouble(const QString& text, bool* ok = nullptr);
double toDouble(const QVariant& value, double fallback = 0.0);
// The value narrowed to single precision, as the stored reals are read back ("fps" 29.97 -> 29.969999313...);
// a value beyond the single range gives the default too.
double toFloat(const QVariant& value, double fallback = 0.0);
bool toBool(const QVariant& value);
// 64-bit integer: integers as they are, reals truncated toward zero and saturated, texts by their leading digits.
qint64 toInteger(const QVariant& value);
// 32-bit integer: an integer keeps its low 32 bits (as a C cast does), reals and texts saturate.
qint32 toInt(const QVariant& value);
// A text value; none for any other kind.
QString toString(const QVariant& value);

inline double floatValue(const QVariantMap& d, const QString& key, double fallback = 0.0)
{
    return toFloat(d.value(key), fallback);
}
inline double doubleValue(const QVariantMap& d, const QString& key, double fallback = 0.0)
{
    return toDouble(d.value(key), fallback);
}
inline bool boolValue(const QVariantMap& d, const QString& key) { return toBool(d.value(key)); }
inline qint64 integerValue(const QVariantMap& d, const QString& key) { return toInteger(d.value(key)); }
inline qint32 intValue(const QVariantMap& d, const QString& key) { return toInt(d.value(key)); }
inline QString stringValue(const QVariantMap& d, const QString& key) { return toString(d.value(key)); }

// Track indexes read from a document: within 0..kMaxTrackIndex, so renumbering (index + 1) never overflows.
inline constexpr qint64 kMaxTrackIndex = 1 << 20;
qint64 trackIndexValue(const QVariantMap& d, const QString& key);
// A stored font size (single precision): none below or at 0, NaN and infinities give `fallback`; sizes above
// kMaxFontSize are cut to it (the subtitle fonts' limit).
inline constexpr double kMaxFontSize = 4096;
double fontSizeValue(const QVariantMap& d, const QString& key, double fallback);

// Numbers as the document writes them.
inline QVariant number(double v) { return QVariant(v); }
inline QVariant floatNumber(float v) { return QVariant(static_cast<double>(v)); }
inline QVariant integer(qint64 v) { return QVariant::fromValue<qlonglong>(v); }
inline QVariant unsignedNumber(qint64 v) { return QVariant::fromValue<quint32>(static_cast<quint32>(v)); }
inline QVariant flag(bool v) { return QVariant(v); }
// Writes `text` under `key` unless it is empty (a property holding none leaves its key out).
void insertText(QVariantMap& d, const QString& key, const QString& text);

// Stored sizes and rectangles size canvases, textures and loops: non-finite values become 0 and every
// coordinate is kept within +-kMaxStoredExtent, every size within 0..kMaxStoredExtent.
inline constexpr double kMaxStoredExtent = 32768.0;
double clampExtent(double v);
QSizeF clampSize(const QSizeF& size);
QRectF clampRect(const QRectF& rect);

} // namespace qvdict

namespace qvdict {
// Tag for the bare state of a record (every number 0, every text, colour and object none), which the document
// readers start from where they do not start from the record's defaults.
struct Bare {};
inline constexpr Bare kBare{};
} // namespace qvdict
