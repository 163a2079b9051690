#pragma once

#include "FFmpegCodec/Command/FFMpegDriver.h"

// The driver of this platform: runs the `ffmpeg` program as a child process with the words as its argument
// vector (never through a shell), stdin and stdout on the null device, and reads its stderr: the "Duration:"
// line of each input feeds ffmpeg_duration_hook, every status line ("... time=HH:MM:SS.cc ...")
// ffmpeg_progress_hook, and the last error line is kept for the result. Before the caller's arguments it puts
// "-nostdin -hide_banner -loglevel level+info" (no key reading, level tags on every line). A cancelled run is
// sent SIGTERM (the program then closes its output) and killed when it has not ended after a few seconds; a
// run that prints nothing for kStallSeconds is killed as stalled. Used from one thread at a time.
class FFMpegProcessDriver : public FFMpegDriver {
public:
    // The program: `program` when given, else "ffmpeg" found on PATH.
    explicit FFMpegProcessDriver(QString program = QString());

    FFMpegDriverResult run(const QStringList& words, const QByteArray& tag, const std::atomic<bool>& cancel) override;

    // A program silent for this long (no status line, no log line) is taken as hung.
    static constexpr int kStallSeconds = 300;

private:
    QString program_;
};
