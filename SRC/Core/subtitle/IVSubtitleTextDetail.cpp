/*
 * Turns subtitle bytes into cues in stages that build on one another. readFileText loads a file
 * through readFileBytes, and the decoders turn its bytes into a QString or refuse them as a whole.
 * SrtBlockReader then pulls lines from a LineSplitter, gathers them into blocks and hands the time
 * texts to timeValue, which relies on the number readers. For writing, the clock-time functions
 * first clamp through writableTime and then split the seconds into fields. Failures of reading or
 * decoding come back as std::nullopt, while number parsing has no failure result and answers 0
 * instead.
 */
#include "subtitle/IVSubtitleTextDetail.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace subtitle_detail {

Q_LOGGING_CATEGORY(lcSubtitle, "quellix.subtitle")

namespace {

// Accepts ASCII digits alone. QChar::isDigit would also pass digits of other scripts, whose code
// minus '0' is not their value and which do not fit the char buffers that doubleValue fills.
bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

qsizetype skipSpaces(QStringView text, qsizetype i)
{
    while (i < text.size() && text.at(i).isSpace()) ++i;
    return i;
}

locale_t cLocale()
{
    // Created once, on first use, and kept for the life of the process; the initialization of a
    // function-local static is thread-safe.
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

std::optional<QString> decodeStrict(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, where a stateful
    // decoder would hold it back for a next call. The error flag is meaningful only after the
    // result has been converted to a QString, so hasError comes last.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace

double writableTime(double seconds)
{
    // NaN needs its own test because it fails both comparisons and would otherwise be returned
    // unchanged.
    if (std::isnan(seconds) || seconds <= 0) return 0;
    return seconds > kMaxWrittenTime ? kMaxWrittenTime : seconds;
}

qint64 longLongValue(QStringView text)
{
    qsizetype i = skipSpaces(text, 0);
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) negative = text.at(i++) == u'-';
    // Accumulate as a negative number so that the minimum is reachable.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    bool saturated = false;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        const int digit = text.at(i).unicode() - '0';
        // Digits after saturation are still consumed but no longer change the value.
        if (saturated) continue;
        // Tests before multiplying, since signed overflow is undefined. With value
        // -922337203685477580, a digit 8 still fits and gives exactly the minimum, while a digit 9
        // makes the bound -922337203685477579 and saturates.
        if (value < (kMin + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? kMin : std::numeric_limits<qint64>::max();
    if (negative) return value;
    // The minimum has no positive counterpart, so negating it would overflow; the text
    // 9223372036854775808 therefore gives the maximum.
    return value == kMin ? std::numeric_limits<qint64>::max() : -value;
}

int intValue(QStringView text)
{
    const qint64 v = longLongValue(text);
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double doubleValue(QStringView text)
{
    // Copies just the accepted characters into an ASCII string, so strtod_l never sees forms such
    // as hexadecimal, "inf" or "nan". "12.5abc" gives 12.5, ".5" gives 0.5, and a comma ends the
    // number.
    qsizetype i = skipSpaces(text, 0);
    std::string number;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        if (text.at(i) == u'-') number.push_back('-');
        ++i;
    }
    bool anyDigit = false;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        number.push_back(static_cast<char>(text.at(i).unicode()));
        anyDigit = true;
    }
    if (i < text.size() && text.at(i) == u'.') {
        number.push_back('.');
        for (++i; i < text.size() && isDigit(text.at(i)); ++i) {
            number.push_back(static_cast<char>(text.at(i).unicode()));
            anyDigit = true;
        }
    }
    if (!anyDigit) return 0;
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        // The exponent is gathered separately and joined on only if it has a digit, so "3e" and
        // "3e+" both read as 3.
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text.at(j) == u'+' || text.at(j) == u'-'))
            exponent.push_back(static_cast<char>(text.at(j++).unicode()));
        if (j < text.size() && isDigit(text.at(j))) {
            for (; j < text.size() && isDigit(text.at(j)); ++j) exponent.push_back(static_cast<char>(text.at(j).unicode()));
            number += exponent;
        }
    }
    // strtod_l with the C locale: '.' is the decimal point whatever the process locale, and an out-of-range
    // value gives +-HUGE_VAL or 0 rather than an undefined conversion.
    return ::strtod_l(number.c_str(), nullptr, cLocale());
}

float floatValue(QStringView text)
{
    // Goes through toFloat, so a text such as "1e39", which fits a double but not a float, becomes
    // infinity.
    return toFloat(doubleValue(text));
}

bool boolValue(QStringView text)
{
    // Looks at a single character after the zeros: "007" is true, while "000" and "0.5" are false
    // because nothing, or a point, follows the zeros.
    qsizetype i = skipSpaces(text, 0);
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) ++i;
    while (i < text.size() && text.at(i) == u'0') ++i;
    if (i >= text.size()) return false;
    const char16_t c = text.at(i).unicode();
    return (c >= u'1' && c <= u'9') || c == u'Y' || c == u'y' || c == u'T' || c == u't';
}

float toFloat(double value)
{
    // Range checks come before the cast because converting a double outside the float range is
    // undefined in C++.
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

qint64 toLongLong(double value)
{
    if (std::isnan(value)) return 0;
    // The bound is 2^63 and the test is >=, because the largest qint64, 2^63 - 1, has no exact
    // double. The cast below truncates toward zero.
    if (value >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

int toInt(double value)
{
    const qint64 v = toLongLong(value);
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

QString fixed(double value, int decimals)
{
    // The longest finite double has 309 digits before the point; with a sign and the point, 400
    // characters leave room for 89 decimals. Asking for more can fail and then gives "0".
    char buf[400];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buf, result.ptr - buf);
}

QString padded(qint64 value, int width)
{
    const bool negative = value < 0;
    // Negates in unsigned arithmetic, where the minimum qint64 has a valid magnitude. The sign
    // takes one place of the width: -5 at width 3 gives "-05". Longer numbers are not cut.
    const quint64 magnitude = negative ? 0ULL - static_cast<quint64>(value) : static_cast<quint64>(value);
    QString digits = QString::number(magnitude);
    const int room = width - (negative ? 1 : 0);
    if (digits.size() < room) digits.prepend(QString(room - digits.size(), u'0'));
    return negative ? QLatin1Char('-') + digits : digits;
}

double timeValue(QStringView text)
{
    // Whole fields become double before they are multiplied, so a saturated hour count cannot
    // overflow an integer. "01:02:03.5" gives 3600 + 120 + 3.5 = 3723.5. The decimal mark must be
    // a point, so SRT commas are replaced by the caller.
    const QList<QStringView> parts = text.split(u':');
    if (parts.size() == 2) return static_cast<double>(longLongValue(parts[0])) * 60 + doubleValue(parts[1]);
    if (parts.size() == 3) {
        return static_cast<double>(longLongValue(parts[0])) * 3600 + static_cast<double>(longLongValue(parts[1])) * 60
               + doubleValue(parts[2]);
    }
    return 0;
}

namespace {

void carry(ClockTime& c)
{
    // Runs from the smallest field upward so that one carry can trigger the next: 59 min 59 s 1000
    // ms becomes 1 h 0 min 0 s. Each field is reduced once, so it must come in below twice its
    // limit.
    if (c.milliseconds >= 1000) {
        c.milliseconds -= 1000;
        ++c.seconds;
    }
    if (c.seconds >= 60) {
        c.seconds -= 60;
        ++c.minutes;
    }
    if (c.minutes >= 60) {
        c.minutes -= 60;
        ++c.hours;
    }
}

} // namespace

ClockTime roundedClockTime(double seconds)
{
    const double t = writableTime(seconds);
    ClockTime c;
    c.hours = static_cast<qint64>(t / 3600);
    c.minutes = static_cast<int>((t - c.hours * 3600.0) / 60);
    // Narrowing to float can itself round up to 60, which carry then moves into the minutes. For
    // 59.9996 the whole part is 59 and the rest rounds to 1000 ms, giving 00:01:00,000.
    const float r = static_cast<float>(t - c.hours * 3600.0 - c.minutes * 60.0);
    // The lower bound keeps a remainder just under zero, left by floating-point division, from
    // becoming -1 second.
    const float whole = std::max(0.0f, std::floor(r));
    c.seconds = static_cast<int>(whole);
    c.milliseconds = static_cast<int>(std::nearbyint((r - whole) * 1000.0f));
    carry(c);
    return c;
}

ClockTime truncatedClockTime(double seconds)
{
    const double t = writableTime(seconds);
    ClockTime c;
    // Hours and minutes come from integer arithmetic; the float remainder supplies the rest.
    // 3723.5 gives 1 h, 2 min and 3.5, so 3 s and 3500 % 1000 = 500 ms. 59.9996 stays 59 s 999 ms,
    // unlike in roundedClockTime.
    const qint64 whole = static_cast<qint64>(t);
    c.hours = whole / 3600;
    c.minutes = static_cast<int>((whole % 3600) / 60);
    const float r = std::max(0.0f, static_cast<float>(t - c.hours * 3600.0 - c.minutes * 60.0));
    c.seconds = static_cast<int>(r);
    c.milliseconds = static_cast<int>(static_cast<qint64>(r * 1000.0f) % 1000);
    carry(c);
    return c;
}

std::optional<QByteArray> readFileBytes(const QString& path)
{
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    if (info.size() > kMaxSubtitleFileSize) {
        qCWarning(lcSubtitle).nospace() << "subtitle file of " << info.size() << " bytes is over the cap of "
                                        << kMaxSubtitleFileSize << " bytes, read as unreadable: " << path;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcSubtitle) << "cannot open" << path << file.errorString();
        return std::nullopt;
    }
    // A buffer of the file's size, not of the cap's; a file that grew since it was looked at is read on, to
    // one byte past the cap at most.
    QByteArray bytes = file.read(std::min<qint64>(info.size(), kMaxSubtitleFileSize) + 1);
    if (bytes.size() <= kMaxSubtitleFileSize && !file.atEnd()) bytes += file.read(kMaxSubtitleFileSize + 1 - bytes.size());
    if (bytes.size() > kMaxSubtitleFileSize) {
        qCWarning(lcSubtitle).nospace() << "subtitle file grew over the cap of " << kMaxSubtitleFileSize
                                        << " bytes while it was read, read as unreadable: " << path;
        return std::nullopt;
    }
    // A read that fails midway still returns the bytes it got, so the error state decides whether
    // they count. An empty file is no failure: it gives an empty array.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

namespace {

bool withinSizeCap(QByteArrayView bytes)
{
    // Repeats the limit of readFileBytes for callers that pass bytes to the decoders directly;
    // exactly the cap is still accepted.
    if (bytes.size() <= kMaxSubtitleFileSize) return true;
    qCWarning(lcSubtitle).nospace() << "subtitle text of " << bytes.size() << " bytes is over the cap of "
                                    << kMaxSubtitleFileSize << " bytes, read as unreadable";
    return false;
}

} // namespace

std::optional<QString> decodeDetectingEncoding(QByteArrayView bytes)
{
    if (!withinSizeCap(bytes)) return std::nullopt;
    const auto starts = [&](std::initializer_list<unsigned char> mark) {
        if (bytes.size() < static_cast<qsizetype>(mark.size())) return false;
        qsizetype i = 0;
        for (unsigned char b : mark)
            if (static_cast<unsigned char>(bytes.at(i++)) != b) return false;
        return true;
    };
    // Must be tested before the UTF-16 marks, because the UTF-32 little-endian mark begins with
    // the UTF-16 one, FF FE. The length checks refuse text that ends inside a code unit.
    if (starts({0xFF, 0xFE, 0x00, 0x00})) {
        if ((bytes.size() - 4) % 4) return std::nullopt;
        return decodeStrict(bytes.sliced(4), QStringConverter::Utf32LE);
    }
    if (starts({0x00, 0x00, 0xFE, 0xFF})) {
        if ((bytes.size() - 4) % 4) return std::nullopt;
        return decodeStrict(bytes.sliced(4), QStringConverter::Utf32BE);
    }
    if (starts({0xEF, 0xBB, 0xBF})) return decodeStrict(bytes.sliced(3), QStringConverter::Utf8);
    if (starts({0xFF, 0xFE})) {
        if ((bytes.size() - 2) % 2) return std::nullopt;
        return decodeStrict(bytes.sliced(2), QStringConverter::Utf16LE);
    }
    if (starts({0xFE, 0xFF})) {
        if ((bytes.size() - 2) % 2) return std::nullopt;
        return decodeStrict(bytes.sliced(2), QStringConverter::Utf16BE);
    }
    return decodeStrict(bytes, QStringConverter::Utf8);
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    if (!withinSizeCap(bytes)) return std::nullopt;
    if (bytes.startsWith("\xEF\xBB\xBF")) return decodeStrict(bytes.sliced(3), QStringConverter::Utf8);
    return decodeStrict(bytes, QStringConverter::Utf8);
}

std::optional<QString> readFileText(const QString& path, TextEncoding encoding)
{
    const std::optional<QByteArray> bytes = readFileBytes(path);
    if (!bytes) return std::nullopt;
    return encoding == TextEncoding::Utf8 ? decodeUtf8(*bytes) : decodeDetectingEncoding(*bytes);
}

bool roomForCue(qsizetype count, const QString& source)
{
    // `count` is the number already held, so the 500,000th cue is allowed and the next one
    // refused.
    if (count < kMaxSubtitleCues) return true;
    if (source.isEmpty())
        qCWarning(lcSubtitle).nospace() << "subtitle text has more than " << kMaxSubtitleCues
                                        << " cues, read as unreadable";
    else
        qCWarning(lcSubtitle).nospace() << "subtitle file has more than " << kMaxSubtitleCues
                                        << " cues, read as unreadable: " << source;
    return false;
}

bool LineSplitter::next(QStringView* line)
{
    if (done_) return false;
    qsizetype from = pos_;
    for (;;) {
        // pos_ stays at the start of the line while `from` moves on past line feeds that do not
        // end it. With CRLF, "a\nb\r\nc" gives "a\nb" and then "c"; with CRLFOrLF it gives "a",
        // "b" and "c".
        const qsizetype lf = text_.indexOf(u'\n', from);
        if (lf < 0) {
            *line = text_.sliced(pos_);
            done_ = true;
            ended_ = false;
            return true;
        }
        // lf > pos_ keeps the look-back inside the current line. One carriage return at most is
        // removed.
        const bool cr = lf > pos_ && text_.at(lf - 1) == u'\r';
        if (cr || ends_ == LineEnds::CRLFOrLF) {
            *line = text_.sliced(pos_, lf - pos_ - (cr ? 1 : 0));
            pos_ = lf + 1;
            ended_ = true;
            return true;
        }
        // A line feed without its carriage return stays in the line.
        from = lf + 1;
    }
}

bool SrtBlockReader::next(SrtBlock* block)
{
    while (!finished_) {
        // The lines of one block: up to the next empty line that both follows a line of this block and is
        // followed by a line end (the pair of line ends around it separates blocks).
        QStringView lines[4];
        qsizetype count = 0;
        QStringView line;
        for (;;) {
            if (!lines_.next(&line)) {
                finished_ = true;
                break;
            }
            // Gives the blocks that a split at doubled line ends would give, so an empty line
            // right after a separator belongs to the next block. Both flags are members because
            // this state has to last from one call to the next.
            const bool separator = line.isEmpty() && !firstLine_ && !previousWasSeparator_ && lines_.lineEnded();
            firstLine_ = false;
            previousWasSeparator_ = separator;
            if (separator) break;
            // Lines past the fourth are counted but not stored.
            if (count < 4) lines[count] = line;
            ++count;
        }
        // The number line is not checked. After the last block finished_ is already set, so a
        // malformed one ends the loop here and next answers false.
        if (count < 3 || !lines[1].contains(QLatin1String(" --> "))) continue;
        QString timeLine = lines[1].toString();
        // timeValue reads a point as the decimal mark, so "00:00:02,500" has to become
        // "00:00:02.500" to give 2.5 instead of 2.
        timeLine.replace(u',', u'.');
        const QStringList pieces = timeLine.split(QStringLiteral(" --> "));
        block->start = timeValue(pieces.first());
        block->end = timeValue(pieces.last());
        block->text = lines[2].toString();
        block->subText = count > 3 ? lines[3].toString() : QString(QLatin1String(""));
        return true;
    }
    return false;
}

QString withoutOverrideBlocks(QStringView text)
{
    QString out;
    // Splitting consumes the "{" itself: "{i}Hi{x" yields "", "i}Hi" and "x", which join to "Hix".
    for (const QStringView fragment : text.split(u'{')) {
        const qsizetype close = fragment.indexOf(u'}');
        out += close < 0 ? fragment : fragment.mid(close + 1);
    }
    return out;
}

} // namespace subtitle_detail
