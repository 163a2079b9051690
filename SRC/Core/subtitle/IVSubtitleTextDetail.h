#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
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
// Caps on what one subtitle or lyric file may make the readers hold. Real files stay far below both: a feature
// film's SRT is about 100 KiB and 1,500 cues, a heavily typeset ASS episode some 20 MiB and 100,000 events;
// 500,000 cues of ordinary two-line SRT would fill some 40 MiB. A larger
// file, or one with more cues, reads as unreadable with a warning, so that no file makes a reader hold more
// than a few hundred MiB or work for more than about a second.
// Bytes of a file; checked before it is read.
inline constexpr qint64 kMaxSubtitleFileSize = 64LL * 1024 * 1024;
// Cues (or line dictionaries) of a file; checked as each one is made.
inline constexpr qsizetype kMaxSubtitleCues = 500000;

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

// Whole-file readers. Nothing (std::nullopt) for a missing, unreadable, non-regular or too large file (its
// size is checked before anything is read), or bytes that do not decode.
std::optional<QByteArray> readFileBytes(const QString& path);
// A byte-order mark picks UTF-8, UTF-16 or UTF-32; without one the bytes must be valid UTF-8. Bytes over
// kMaxSubtitleFileSize give nothing.
std::optional<QString> decodeDetectingEncoding(QByteArrayView bytes);
// Valid UTF-8 only (a leading UTF-8 byte-order mark is dropped). Bytes over kMaxSubtitleFileSize give nothing.
std::optional<QString> decodeUtf8(QByteArrayView bytes);
enum class TextEncoding { Detected, Utf8 };
// A whole file read and decoded; its bytes are released before the text is answered.
std::optional<QString> readFileText(const QString& path, TextEncoding encoding);

// Whether a reader holding `count` cues may make one more: false, with a warning that the text (`source`: a
// path, or empty for bytes handed over directly) reads as unreadable, once that would pass kMaxSubtitleCues.
bool roomForCue(qsizetype count, const QString& source);

// Which line ends a reader accepts: CR LF only, or CR LF and a line feed alone (files written with line feeds
// read like those written with CR LF). A carriage return alone never ends a line.
enum class LineEnds { CRLF, CRLFOrLF };

// The lines of a text in one pass and without copies, as a split at the line ends would give them: n line
// ends make n + 1 lines, the last one empty when the text ends with a line end. The text must outlive the
// splitter and the views it answers.
class LineSplitter {
public:
    explicit LineSplitter(QStringView text, LineEnds ends = LineEnds::CRLFOrLF) : text_(text), ends_(ends) {}
    // The next line without its end; false after the last one.
    bool next(QStringView* line);
    // Whether the line answered last was followed by a line end (false for the last line).
    bool lineEnded() const { return ended_; }

private:
    QStringView text_;
    LineEnds ends_;
    qsizetype pos_ = 0;
    bool done_ = false;
    bool ended_ = false;
};

// One SRT block read by the block rules: blocks end at an empty line (two line ends in a row), lines at CR LF
// or a line feed alone; a block needs three lines with " --> " in the second.
struct SrtBlock {
    double start = 0;
    double end = 0;
    QString text;
    QString subText;
};
// The well-formed blocks of a text in one pass; short or malformed blocks are skipped. Same lifetime rule as
// LineSplitter.
class SrtBlockReader {
public:
    explicit SrtBlockReader(QStringView text) : lines_(text) {}
    // The next well-formed block; false at the end of the text.
    bool next(SrtBlock* block);

private:
    LineSplitter lines_;
    bool finished_ = false;
    bool firstLine_ = true;
    bool previousWasSeparator_ = false;
};

// The text with every "{...}" override block removed: cut at "{", a fragment without "}" kept whole, of one
// with "}" only what follows its first "}".
QString withoutOverrideBlocks(QStringView text);

} // namespace subtitle_detail
