// The running half of FFMpegCommand: preparation, the one-run-at-a-time driver call, the driver's hooks and
// the progress and completion dispatch.

#include "FFmpegCodec/Command/FFMpegCommand.h"

#include <algorithm>
#include <mutex>

#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include "FFmpegCodec/Command/FFMpegCommandManager.h"
#include "FFmpegCodec/Command/FFMpegDriver.h"
#include "FFmpegCodec/Command/FFMpegInputCheck.h"
#include "FFmpegCodec/Command/detail/FFMpegLogReader.h"
#include "foundation/Dispatch.h"

Q_LOGGING_CATEGORY(lcCommand, "quellix.export.command")

namespace {

// Only one run may be inside the driver at any time, from whichever thread it comes.
std::mutex& driverMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

struct FFMpegCommand::Impl {
    mutable std::mutex mutex;
    // Guarded by mutex:
    QString processTag;
    ProcessBlock processHandler;
    CompletionBlock completionHandler;
};

FFMpegCommand::FFMpegCommand() : d_(std::make_unique<Impl>()) {}
FFMpegCommand::~FFMpegCommand()
{
    std::scoped_lock lock(d_->mutex);  // orders the end after the last run's use of the object
}

std::shared_ptr<FFMpegCommand> FFMpegCommand::create()
{
    return std::shared_ptr<FFMpegCommand>(new FFMpegCommand());
}

QString FFMpegCommand::processTag() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->processTag;
}

void FFMpegCommand::setProcessTag(const QString& tag)
{
    std::scoped_lock lock(d_->mutex);
    d_->processTag = tag;
}

FFMpegCommand::ProcessBlock FFMpegCommand::processHandler() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->processHandler;
}

void FFMpegCommand::setProcessHandler(ProcessBlock block)
{
    std::scoped_lock lock(d_->mutex);
    d_->processHandler = std::move(block);
}

FFMpegCommand::CompletionBlock FFMpegCommand::completionHandler() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->completionHandler;
}

void FFMpegCommand::setCompletionHandler(CompletionBlock block)
{
    std::scoped_lock lock(d_->mutex);
    d_->completionHandler = std::move(block);
}

QString FFMpegCommand::randomString()
{
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    const quint32 random = QRandomGenerator::global()->generate() % 10000;
    return QStringLiteral("%1_%2").arg(seconds).arg(random);
}

QVError FFMpegCommand::commandError(const QString& message, const char* domain)
{
    QVError error;
    error.domain = QString::fromLatin1(domain);
    error.code = 0;
    error.userInfo = {{QString::fromLatin1(kFFMpegCommandMessageKey), message}};
    return error;
}

void FFMpegCommand::prepareRun(ProcessBlock process, CompletionBlock completion)
{
    setProcessHandler(std::move(process));
    setCompletionHandler(std::move(completion));
    setIsProcess(false);
    lastProgress_.store(0);
    expectedDuration_.store(0);
    FFMpegCommandManager::defaultManager().registerCommand(shared_from_this(), &FFMpegCommand::randomString);
}

void FFMpegCommand::runCmd(const QString& commandLine)
{
    QElapsedTimer timer;
    timer.start();
    const QString tag = processTag();
    FFMpegDriverResult result;
    bool skipped = true;
    {
        std::scoped_lock lock(driverMutex());
        if (!cancelled_.load()) {
            skipped = false;
            const QStringList words = commandLine.split(QLatin1String(kFFMpegCommandSeparator), Qt::KeepEmptyParts);
            const std::shared_ptr<FFMpegDriver> driver = FFMpegCommandManager::defaultManager().driver();
            result = driver->run(words, tag.toUtf8(), cancelled_);
        }
    }
    qCInfo(lcCommand, "convered time:%f", static_cast<double>(timer.nsecsElapsed()) / 1e9);

    std::optional<QVError> error;
    if (skipped || result.cancelled) {
        error = commandError(QString::fromLatin1(kFFMpegCancelledMessage));
    } else if (!result.started || !result.normalExit || result.exitCode != 0) {
        const QString text =
            result.errorLine.isEmpty() ? QString::fromLatin1(kFFMpegUnknownErrorMessage) : result.errorLine;
        error = commandError(text);
        qCWarning(lcCommand) << "command failed:" << text;
    }
    // Whole-second times leave a finished run's last report short of 1 (3.99 s of 4 s counts as 4 of 5): a
    // successful run ends its progress at 1.
    if (!error && lastProgress_.load() < 1.0f) setProcess(1.0f);
    // The completion block keeps the command alive until it has run; the registry lets go of it now.
    std::shared_ptr<FFMpegCommand> self = shared_from_this();
    FFMpegCommandManager::defaultManager().unregisterCommand(this, tag);
    if (!completionHandler()) return;
    DispatchQueue::main()->async([self, error] {
        const CompletionBlock completion = self->completionHandler();
        if (completion) completion(error);
    });
}

void FFMpegCommand::setProcess(float value)
{
    setIsProcess(true);
    lastProgress_.store(value);
    if (!processHandler()) return;
    std::shared_ptr<FFMpegCommand> self = shared_from_this();
    DispatchQueue::main()->async([self, value] {
        const ProcessBlock process = self->processHandler();
        if (process) process(value);
    });
}

void FFMpegCommand::setExpectedDuration(double seconds)
{
    const int64_t whole = seconds > 0 ? static_cast<int64_t>(seconds) + 1 : 0;
    expectedDuration_.store(whole);
    if (whole > 0) setDuration(whole);
}

void FFMpegCommand::stopRuning()
{
    cancelled_.store(true);
}

bool FFMpegCommand::streamCanbeLoadedByFFMPEG(const QString& path)
{
    return FFMpegInputCheck::open(path).opened;
}

// ---- driver hooks ----

void ffmpeg_duration_hook(int64_t duration, const char* tag)
{
    const std::shared_ptr<FFMpegCommand> command = FFMpegCommandManager::defaultManager().commandWithTag(tag);
    if (!command) return;
    // Whole seconds, truncated toward zero, plus one; an unknown duration (INT64_MIN) stays negative. A run
    // whose output length is known beforehand (a trimmed range, joined parts) keeps that length instead.
    if (command->expectedDuration() > 0) return;
    command->setDuration(duration / 1000000 + 1);
}

void ffmpeg_progress_hook(const char* line, const char* tag)
{
    const std::optional<int64_t> elapsed = ffcmd_detail::elapsedSecondsOfStatus(line);
    if (!elapsed) return;
    const std::shared_ptr<FFMpegCommand> command = FFMpegCommandManager::defaultManager().commandWithTag(tag);
    if (!command) return;
    // Progress runs from 0 to 1: an unknown duration gives 0, and output running past the measured input
    // (a longer first input of a mux) stays at 1.
    const int64_t duration = command->duration();
    double value = duration > 0 ? static_cast<double>(*elapsed) / static_cast<double>(duration) : 0.0;
    value = std::clamp(value, 0.0, 1.0);
    command->setProcess(static_cast<float>(value));
}

void ffmpeg_exit_hook() {}
