#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

namespace ffcmd_detail {

// One line of the program's log split into its level tag ("info", "error", ...; empty when untagged) and
// the message that follows the tags ("[mp4 @ 0x...] [error] message" gives "error", "message").
struct LogLine {
    QString level;
    QString message;
};
LogLine splitLogLine(const QString& line);

// Microseconds of a "Duration: HH:MM:SS.cc, ..." message; INT64_MIN for "Duration: N/A"; none for any other
// message.
std::optional<int64_t> durationOfMessage(const QString& message);

// Elapsed seconds of a status line's "time=" text as the progress rule counts them (whole seconds + 1);
// none when the line has no time text of at least eight characters. Looks at the first 1024 characters only.
// A negative time counts as 0 seconds elapsed.
std::optional<int64_t> elapsedSecondsOfStatus(const char* line);

// Reads the program's stderr as it arrives (lines end in "\r" or "\n") and calls the duration and progress
// hooks with its tag: one duration per input section, one progress call per status line. Keeps the last
// error line. Used by one thread.
class FFMpegLogReader {
public:
    explicit FFMpegLogReader(QByteArray tag) : tag_(std::move(tag)) {}

    void feed(const QByteArray& bytes);
    // Handles a last line that came without its end.
    void finish();
    QString lastErrorLine() const { return lastError_; }

private:
    void handleLine(const QByteArray& raw);

    QByteArray tag_;
    QByteArray pending_;
    QString lastError_;
    bool inInput_ = false;
};

} // namespace ffcmd_detail
