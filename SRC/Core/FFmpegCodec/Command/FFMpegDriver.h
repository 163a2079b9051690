#pragma once

#include <atomic>

#include <QByteArray>
#include <QString>
#include <QStringList>

// How one run of the media-library command-line driver ended.
struct FFMpegDriverResult {
    bool started = false;    // the driver got to run at all
    bool normalExit = false; // ended by itself (not killed, not crashed)
    int exitCode = -1;       // its return code when it ended by itself
    bool cancelled = false;  // ended because the cancel flag was raised
    QString errorLine;       // the last error it printed (without level or context tags); may be empty
};

// Runs command lines of the ffmpeg driver. The command runner holds one process-wide driver and calls it
// from one thread at a time (under its driver lock); an implementation needs no locking of its own. Tests
// install a driver of their own through FFMpegCommandManager::setDriver.
class FFMpegDriver {
public:
    virtual ~FFMpegDriver() = default;

    // Runs one command line (words[0] is "ffmpeg", every further word one argument, taken verbatim) on the
    // calling thread and returns when it has ended. While it runs it reports, on the calling thread, the
    // duration of each input in command-line order through ffmpeg_duration_hook and every status line through
    // ffmpeg_progress_hook, both with `tag`. Once `cancel` becomes true the run is ended as soon as possible.
    virtual FFMpegDriverResult run(const QStringList& words, const QByteArray& tag,
                                   const std::atomic<bool>& cancel) = 0;
};

// The driver's callbacks into the command runner (strings are zero-terminated UTF-8). Any thread; they look
// the command up by its tag, and a tag that names no registered command is ignored.
// `duration` is in microseconds, INT64_MIN when the input's duration is unknown.
void ffmpeg_duration_hook(int64_t duration, const char* tag);
void ffmpeg_progress_hook(const char* line, const char* tag);
void ffmpeg_exit_hook();
