#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringView>

// Text helpers shared by the subtitle readers and writers: number reading and printing in the C locale
// whatever the process locale, time texts, whole-file reading with encoding detection, and the SRT block
// rules that the document reader and the line-dictionary reader share. Stateless; any thread.
namespace subtitle_detail {

Q_DECLARE_LOGGING_CATEGORY(lcSubtitle)

// Largest time, in seconds, that the writers print (99:59:59.999). Larger, infinite or NaN times, such as the
// end of a lyric cue that lasts to the end (2^64 s), are written as this; negative times as 0.
inline constexpr double kMaxWrittenTime = 359999.999;
// Subtitle files larger than this are treated as unreadable (they are read whole into memory).
inline constexpr qint64 kMaxSubtitleFileSize = 64LL * 1024 * 1024;

double writableTime(double seconds);

// Numbers read from the start of a text: leading white space skipped, an optional sign, then digits (and for
// the decimal readers a fraction and an exponent); reading stops at the first other character and a text that
// does not begin with a number gives 0. Integers saturate at their type's limits, decimals overflow to
// +-infinity. Independent of the process locale.
qint64 longLongValue(QStringView text);
int intValue(QStringView text);
double doubleValue(QStringView text);
float floatValue(QStringView text);
// True when, after white space, an optional sign and leading zeros, the text begins with 1-9, Y, y, T or t.
bool boolValue(QStringView text);

// Conversions that never overflow: out-of-range values saturate (to +-infinity for float).
float toFloat(double value);
qint64 toLongLong(double value);
int toInt(double value);

// printf "%.<decimals>f" in the C locale ("inf"/"nan" for those values).
QString fixed(double value, int decimals);
// printf "%0<width>lld".
QString padded(qint64 value, int width);

// "h:m:s" (hours x 3600 + minutes x 60 + decimal seconds) or "m:s" (minutes x 60 + decimal seconds); any other
// number of ":"-separated parts gives 0.
double timeValue(QStringView text);

// A time split into clock fields for writing. Both forms carry a field that reaches its limit into the next
// one, so 59.9996 s is written as 00:01:00,000, never as 00:00:59,1000.
struct ClockTime {
    qint64 hours = 0;
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;
};
// SRT form: milliseconds rounded from the single-precision remainder.
ClockTime roundedClockTime(double seconds);
// ASS form: milliseconds cut (not rounded) from the single-precision remainder.
ClockTime truncatedClockTime(double seconds);

// Whole-file readers. Nothing (std::nullopt) for a missing, unreadable, non-regular or too large file, or
// bytes that do not decode.
std::optional<QByteArray> readFileBytes(const QString& path);
// A byte-order mark picks UTF-8, UTF-16 or UTF-32; without one the bytes must be valid UTF-8.
std::optional<QString> decodeDetectingEncoding(const QByteArray& bytes);
// Valid UTF-8 only (a leading UTF-8 byte-order mark is dropped).
std::optional<QString> decodeUtf8(const QByteArray& bytes);
// Every line end as CR LF: files written with LF alone read like those written with CR LF.
QString withCRLFLineEnds(QString text);

// One SRT block read by the block rules (blocks split at CR LF CR LF, lines at CR LF).
struct SrtBlock {
    double start = 0;
    double end = 0;
    QString text;
    QString subText;
};
QList<SrtBlock> srtBlocks(const QString& text);

// The text with every "{...}" override block removed: cut at "{", a fragment without "}" kept whole, of one
// with "}" only what follows its first "}".
QString withoutOverrideBlocks(const QString& text);

} // namespace subtitle_detail
