/*
 * Turns the raw stderr bytes of the ffmpeg program into hook calls and a last error text. Bytes
 * gather in a buffer until a line is complete; each line is stripped of its bracketed tags and
 * then sorted into section header, input duration, error or status. The section state carries over
 * from line to line, so bytes must be fed in the order they were printed, with finish() after the
 * last of them.
 */
#include "FFmpegCodec/Command/detail/FFMpegLogReader.h"

#include <cstring>

#include <QStringList>

#include "FFmpegCodec/Command/FFMpegDriver.h"

namespace ffcmd_detail {

namespace {

// The level names that the program's "level" log flag prints in brackets.
const QStringList& levelNames()
{
    static const QStringList names = {QStringLiteral("quiet"),   QStringLiteral("panic"),  QStringLiteral("fatal"),
                                      QStringLiteral("error"),   QStringLiteral("warning"), QStringLiteral("info"),
                                      QStringLiteral("verbose"), QStringLiteral("debug"),  QStringLiteral("trace")};
    return names;
}

// "HH:MM:SS[.frac]" (hours of any width) to whole and fractional seconds; none when malformed.
std::optional<double> clockSeconds(const QString& text)
{
    // Minutes and seconds are not limited to 59; "00:01:30.50" gives 0 + 60 + 30.5 = 90.5.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3) return std::nullopt;
    bool okH = false, okM = false, okS = false;
    const qint64 h = parts[0].toLongLong(&okH);
    const qint64 m = parts[1].toLongLong(&okM);
    const double s = parts[2].toDouble(&okS);  // QString::toDouble uses the C locale
    if (!okH || !okM || !okS || h < 0 || m < 0 || s < 0) return std::nullopt;
    return static_cast<double>(h) * 3600.0 + static_cast<double>(m) * 60.0 + s;
}

} // namespace

// Peels leading "[...] " groups until one is a level name: "[mp4 @ 0x55] [error] failed" gives
// level "error" and message "failed". Stopping there keeps brackets that belong to the message
// itself. Without a level name, level stays empty.
LogLine splitLogLine(const QString& line)
{
    LogLine out;
    QString rest = line;
    while (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1String("] "));
        if (close < 0) break;
        const QString tag = rest.mid(1, close - 1);
        rest = rest.mid(close + 2);
        if (levelNames().contains(tag)) {
            out.level = tag;
            break;
        }
    }
    out.message = rest;
    return out;
}

// None means that this is no duration line; INT64_MIN means that it is one without a usable value.
// The difference matters because the hook must still be called for such an input to keep the
// durations in input order. "Duration: 00:01:30.50, start: 0.0" gives 90500000.
std::optional<int64_t> durationOfMessage(const QString& message)
{
    const QString text = message.trimmed();
    static const QString key = QStringLiteral("Duration: ");
    if (!text.startsWith(key)) return std::nullopt;
    const QString value = text.mid(key.size()).section(QLatin1Char(','), 0, 0).trimmed();
    if (value == QLatin1String("N/A")) return INT64_MIN;
    const std::optional<double> seconds = clockSeconds(value);
    if (!seconds) return INT64_MIN;
    return static_cast<int64_t>(*seconds * 1000000.0);
}

std::optional<int64_t> elapsedSecondsOfStatus(const char* line)
{
    if (!line) return std::nullopt;
    // Looks at no more than 1024 bytes, so a "time=" beyond them is not found.
    const size_t length = strnlen(line, 1024);
    const QString text = QString::fromUtf8(line, static_cast<qsizetype>(length));
    const qsizetype at = text.indexOf(QLatin1String("time="));
    if (at < 0) return std::nullopt;
    QString time = text.mid(at + 5);
    const qsizetype blank = time.indexOf(QLatin1Char(' '));
    if (blank >= 0) time.truncate(blank);
    // "HH:MM:SS" has 8 characters, so this also turns away "N/A".
    if (time.size() < 8) return std::nullopt;
    if (time.startsWith(QLatin1Char('-'))) return 1;
    const std::optional<double> seconds = clockSeconds(time);
    if (!seconds) return std::nullopt;
    // The fraction is cut off and one added, so a readable time gives at least 1: "00:00:00.00"
    // gives 1, "00:01:30.50" gives 91. A negative time, handled above, gives 1 as well.
    return static_cast<int64_t>(*seconds) + 1;
}

void FFMpegLogReader::feed(const QByteArray& bytes)
{
    pending_.append(bytes);
    qsizetype start = 0;
    for (qsizetype i = 0; i < pending_.size(); ++i) {
        const char c = pending_.at(i);
        // Status lines end in a carriage return and log lines in a newline, so either one ends a
        // line. "ab\r\ncd" handles "ab", skips the empty piece between the two and keeps "cd" for
        // the next call.
        if (c != '\r' && c != '\n') continue;
        if (i > start) handleLine(pending_.mid(start, i - start));
        start = i + 1;
    }
    pending_.remove(0, start);
}

void FFMpegLogReader::finish()
{
    // The last line may have come without a line end.
    if (!pending_.isEmpty()) handleLine(pending_);
    pending_.clear();
}

void FFMpegLogReader::handleLine(const QByteArray& raw)
{
    const LogLine line = splitLogLine(QString::fromUtf8(raw));
    const QString& message = line.message;
    if (message.startsWith(QLatin1String("Input #"))) {
        inInput_ = true;
        return;
    }
    if (message.startsWith(QLatin1String("Output #")) || message.startsWith(QLatin1String("Stream mapping:"))) {
        inInput_ = false;
        return;
    }
    // Duration lines count only between an "Input #" header and the output or mapping header, so
    // similar text printed later is not taken for another input.
    if (inInput_) {
        if (const std::optional<int64_t> us = durationOfMessage(message)) {
            ffmpeg_duration_hook(*us, tag_.constData());
            return;
        }
    }
    if (line.level == QLatin1String("error") || line.level == QLatin1String("fatal") ||
        line.level == QLatin1String("panic")) {
        const QString text = message.trimmed();
        // A later error replaces an earlier one, but a blank one does not erase it.
        if (!text.isEmpty()) lastError_ = text;
        return;
    }
    // The line must also begin like a status line; a log message that merely mentions "time=" is
    // not progress.
    if (message.contains(QLatin1String("time=")) &&
        (message.startsWith(QLatin1String("frame=")) || message.startsWith(QLatin1String("size=")) ||
         message.startsWith(QLatin1String("Lsize=")))) {
        // The named array keeps the bytes alive during the hook call; the pointer is not valid
        // after it.
        const QByteArray utf8 = message.toUtf8();
        ffmpeg_progress_hook(utf8.constData(), tag_.constData());
    }
}

} // namespace ffcmd_detail
