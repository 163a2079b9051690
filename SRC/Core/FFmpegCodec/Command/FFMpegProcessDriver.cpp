/*
 * Runs one command line as a child process and blocks until it has ended. A polling loop passes
 * the child's stderr to an FFMpegLogReader, which calls the hooks on this same thread, and between
 * reads watches for cancellation and silence. Once the child is gone, the remaining output is
 * drained before the result is filled in, so the last error line is not lost.
 */
#include "FFmpegCodec/Command/FFMpegProcessDriver.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include "FFmpegCodec/Command/detail/FFMpegLogReader.h"
#include "system/ChildProcess.h"

namespace {

// How often the loop looks at the cancel flag, and how long a cancelled program gets to close its output after
// SIGTERM before it is killed.
constexpr int kPollMs = 50;
constexpr int kTerminateGraceMs = 5000;

} // namespace

FFMpegProcessDriver::FFMpegProcessDriver(QString program) : program_(std::move(program)) {}

FFMpegDriverResult FFMpegProcessDriver::run(const QStringList& words, const QByteArray& tag,
                                            const std::atomic<bool>& cancel)
{
    FFMpegDriverResult result;
    const QString program =
        program_.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ffmpeg")) : program_;
    if (program.isEmpty()) {
        result.errorLine = QStringLiteral("the ffmpeg program was not found");
        return result;
    }
    QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("level+info")};
    // Drops words[0], the program's name; "ffmpeg -i a.mp4 b.mp4" passes on "-i a.mp4 b.mp4" after
    // the fixed options.
    arguments += words.mid(1);

    ChildProcess process;
    if (!process.start(program, arguments)) {
        result.errorLine = process.error();
        return result;
    }
    result.started = true;

    ffcmd_detail::FFMpegLogReader reader(tag);
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer sinceTerminate;
    bool stalled = false;
    while (process.isRunning()) {
        const QByteArray text = process.readStandardError(kPollMs);
        if (!text.isEmpty()) {
            quiet.restart();
            reader.feed(text);
        }
        // A valid timer means that ending has begun, so this test comes first: terminate() is sent
        // once, the grace period is not restarted, and a later cancel does not relabel a stalled
        // run.
        if (sinceTerminate.isValid()) {
            if (sinceTerminate.elapsed() > kTerminateGraceMs) process.kill();
        } else if (cancel.load()) {
            result.cancelled = true;
            process.terminate();
            sinceTerminate.start();
        } else if (quiet.elapsed() > kStallSeconds * 1000LL) {
            stalled = true;
            process.kill();
            // Starting the timer here too keeps the stall branch from being taken again while the
            // killed child is still reported as running.
            sinceTerminate.start();
        }
    }
    // What the program wrote just before it ended.
    for (QByteArray rest = process.readStandardError(0); !rest.isEmpty(); rest = process.readStandardError(0))
        reader.feed(rest);
    reader.finish();
    result.normalExit = process.normalExit();
    result.exitCode = process.exitCode();
    result.errorLine = reader.lastErrorLine();
    // A stall replaces whatever error was logged earlier, while the signal text only fills in when
    // the program left no error of its own.
    if (stalled) result.errorLine = QStringLiteral("the ffmpeg program stopped responding");
    else if (!result.normalExit && result.errorLine.isEmpty())
        result.errorLine = QStringLiteral("the ffmpeg program was ended by a signal");
    return result;
}
