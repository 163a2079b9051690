#include "FFmpegCodec/Command/FFMpegProcessDriver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include "FFmpegCodec/Command/detail/FFMpegLogReader.h"

namespace {

// How long the program may take to start, how often the loop looks at the cancel flag, and how long a
// cancelled program gets to close its output after SIGTERM before it is killed.
constexpr int kStartTimeoutMs = 30000;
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
    arguments += words.mid(1);

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    // A modifier makes QProcess use a plain fork() instead of a vfork-style start that shares this process's
    // memory until exec (which the thread checker cannot follow).
    process.setChildProcessModifier([] {});
    process.start();
    if (!process.waitForStarted(kStartTimeoutMs)) {
        result.errorLine = process.errorString();
        process.kill();
        process.waitForFinished(kTerminateGraceMs);
        return result;
    }
    result.started = true;

    ffcmd_detail::FFMpegLogReader reader(tag);
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer sinceTerminate;
    bool stalled = false;
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForReadyRead(kPollMs)) quiet.restart();
        reader.feed(process.readAllStandardError());
        if (sinceTerminate.isValid()) {
            if (sinceTerminate.elapsed() > kTerminateGraceMs) process.kill();
        } else if (cancel.load()) {
            result.cancelled = true;
            process.terminate();
            sinceTerminate.start();
        } else if (quiet.elapsed() > kStallSeconds * 1000LL) {
            stalled = true;
            process.kill();
            sinceTerminate.start();
        }
    }
    process.waitForFinished(kTerminateGraceMs);
    reader.feed(process.readAllStandardError());
    reader.finish();
    result.normalExit = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.errorLine = reader.lastErrorLine();
    if (stalled) result.errorLine = QStringLiteral("the ffmpeg program stopped responding");
    else if (!result.normalExit && result.errorLine.isEmpty())
        result.errorLine = QStringLiteral("the ffmpeg program was ended by a signal");
    return result;
}
