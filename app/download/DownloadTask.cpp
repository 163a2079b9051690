#include "download/DownloadTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>

#include "download/VPVideoInfo.h"
#include "download/VideoDownloadTool.h"
#include "download/detail/DownloadProgressSampler.h"
#include "download/detail/DownloadValues.h"
#include "export/QVConvert.h"
#include "export/QVConvertManager.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "system/WatchedChildProcess.h"

Q_LOGGING_CATEGORY(lcDownloadTask, "quellix.download.task")

using namespace download_detail;
using Program = VideoDownloadTool::Program;

namespace {

// Seconds a paused program that ignored its termination has before it is killed.
constexpr double kKillGraceSeconds = 5.0;

QVError taskError(qint64 code, const QString& message)
{
    return QVError::make(QString::fromLatin1(kDownloadErrorDomain), code, message);
}

// The first program's format argument: a whole number's 32-bit decimal text, any other id as it is.
QString youtubeFormatArgument(const QString& formatID, const QString& link)
{
    if (link.contains(QLatin1String("youku"))) return formatID;
    bool ok = false;
    const int value = formatID.trimmed().toInt(&ok);
    return ok ? QString::number(value) : formatID;
}

} // namespace

// One run of the program (main thread).
struct DownloadTask::Run {
    quint64 generation = 0;
    Program program = Program::YoutubeDL;
    QString name;
    QString folder;
    QString expectedFile; // the first program's file; while it downloads, the same name with ".part"
    std::shared_ptr<WatchedChildProcess> process;
    std::optional<DownloadProgressSampler> sampler;
    QElapsedTimer clock;
    bool paused = false;
    bool cancelled = false;
    bool stoppedAtTotal = false;
    std::unique_ptr<QTemporaryFile> cookieFile; // removed with the run
};

std::shared_ptr<DownloadTask> DownloadTask::taskForVideoInfo(std::shared_ptr<VPVideoInfo> videoInfo)
{
    std::shared_ptr<DownloadTask> task(new DownloadTask());
    task->videoInfo_ = std::move(videoInfo);
    return task;
}

DownloadTask::~DownloadTask()
{
    if (run_ && run_->process) run_->process->terminate();
}

QVariantMap DownloadTask::info() const
{
    if (!videoInfo_) return {};
    return {{QLatin1String(kDownloadVpVideoInfo), videoInfo_->info()}};
}

bool DownloadTask::isRunning() const
{
    return run_ != nullptr;
}

void DownloadTask::start()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    if (run_) {
        // A resume while the paused run is still ending: the new run starts after its end.
        if (run_->paused && !run_->cancelled) {
            restartPending_ = true;
            state_ = kDownloadStateDownloading;
        }
        return;
    }
    if (!VideoDownloadTool::isDownloadableLink(originalUrlLink_))
        return fail(taskError(10, QStringLiteral("The link is not a web link.")), QString());
    if (!videoInfo_) return fail(taskError(11, QStringLiteral("The download has no description.")), QString());

    auto run = std::make_shared<Run>();
    run->program = VideoDownloadTool::programForTask(originalUrlLink_);
    run->name = VideoDownloadTool::programName(run->program);
    const QVResult<QString> program = VideoDownloadTool::programPath(run->program);
    if (!program) return fail(program.error(), QString());
    const QString title = VideoDownloadTool::cleanTitle(videoInfo_->title);
    QStringList arguments;
    qint64 expectedTotal = 0;
    if (run->program == Program::YoutubeDL) {
        run->folder = VideoDownloadTool::youtubeDownloadPath();
        qCDebug(lcDownloadTask) << "download folder" << run->folder;
        const bool inRange = selectIndex_ >= 0 && selectIndex_ < videoInfo_->streams.size();
        const std::shared_ptr<YoutubeFormat> format =
            inRange ? videoInfo_->streams.at(static_cast<qsizetype>(selectIndex_))->youtubeInfo : nullptr;
        if (!format) return fail(taskError(12, QStringLiteral("No format of the video was chosen.")), run->folder);
        expectedTotal = std::max<qint64>(0, int64Value(format->fileSizeString));
        QString ext = format->formatType;
        ext.remove(QLatin1Char('/'));
        run->expectedFile = QDir(run->folder).filePath(title + QLatin1Char('.') + ext);
        arguments << QStringLiteral("-o") << run->folder + QStringLiteral("/%(title)s.%(ext)s") << QStringLiteral("-f")
                  << youtubeFormatArgument(format->formatID, originalUrlLink_) << originalUrlLink_;
    } else {
        run->folder = VideoDownloadTool::downloadPath(title, true);
        // The chosen row's stream: the one whose size is expected.
        const bool inRange = selectIndex_ >= 0 && selectIndex_ < videoInfo_->streams.size();
        const std::shared_ptr<VPStreamInfo> chosen =
            inRange ? videoInfo_->streams.at(static_cast<qsizetype>(selectIndex_)) : nullptr;
        expectedTotal = chosen ? chosen->size : 0;
        QString format = QString::number(selectIndex_ + 1);
        const QString site =
            UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kDownloadStreamIDSiteKey));
        if (chosen && !chosen->streamIDKey.isEmpty() &&
            (originalUrlLink_.contains(QLatin1String("bilibili")) || (!site.isEmpty() && originalUrlLink_.contains(site))))
            format = chosen->streamIDKey;
        // Cookies go in a private file that lives as long as the run, never on the command line.
        QString cookieArgument;
        if (const QString cookies = VideoDownloadTool::fetchUserCookieInfo(originalUrlLink_); !cookies.isEmpty()) {
            run->cookieFile = std::make_unique<QTemporaryFile>(
                QDir(Paths::temporarySubfolder(QStringLiteral("download"))).filePath(QStringLiteral("cookies-XXXXXX")));
            if (!run->cookieFile->open() ||
                !run->cookieFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
                run->cookieFile->write(cookies.toUtf8()) < 0 || !run->cookieFile->flush())
                return fail(taskError(13, QStringLiteral("The cookie file could not be written.")), run->folder);
            cookieArgument = run->cookieFile->fileName();
        }
        arguments << QStringLiteral("-c") << cookieArgument << QStringLiteral("-o") << run->folder
                  << QStringLiteral("-f") << format << originalUrlLink_;
    }
    run->generation = ++generation_;
    run->sampler.emplace(run->program == Program::YoutubeDL, expectedTotal, 0.0);
    run->clock.start();

    const std::weak_ptr<DownloadTask> weak = weak_from_this();
    const quint64 generation = run->generation;
    ChildProcess::Options options;
    options.standardError = ChildProcess::Options::Channel::Inherit;
    QString error;
    run->process = WatchedChildProcess::start(
        program.value(), arguments, options, DispatchQueue::main(),
        [weak, generation](const QByteArray&) {
            if (auto self = weak.lock()) self->handleOutput(generation);
        },
        [weak, generation](bool normalExit, int exitCode) {
            if (auto self = weak.lock()) self->handleEnd(generation, normalExit, exitCode);
        },
        &error);
    if (!run->process)
        return fail(taskError(14, QStringLiteral("The downloader program \"%1\" could not be started: %2")
                                      .arg(run->name, error)),
                    run->folder);
    run_ = run;
    state_ = kDownloadStateDownloading;
}

void DownloadTask::pause()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    state_ = kDownloadStatePaused;
    restartPending_ = false;
    if (!run_ || run_->paused || run_->cancelled) return;
    run_->paused = true;
    run_->process->interrupt();
    // A program that ignores its interrupt is ended, so that a resume can start.
    const std::weak_ptr<DownloadTask> weak = weak_from_this();
    const quint64 generation = run_->generation;
    auto endIfStill = [weak, generation](bool hard) {
        auto self = weak.lock();
        if (!self || !self->run_ || self->run_->generation != generation) return;
        qCInfo(lcDownloadTask) << "the paused program did not end;" << (hard ? "killing it" : "terminating it");
        hard ? self->run_->process->kill() : self->run_->process->terminate();
    };
    DispatchQueue::main()->after(kDownloadPauseGraceSeconds, [endIfStill] { endIfStill(false); });
    DispatchQueue::main()->after(kDownloadPauseGraceSeconds + kKillGraceSeconds, [endIfStill] { endIfStill(true); });
}

void DownloadTask::cancel()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    restartPending_ = false;
    if (!run_ || run_->cancelled) return;
    run_->cancelled = true;
    run_->process->terminate();
}

void DownloadTask::handleOutput(quint64 generation)
{
    if (!run_ || run_->generation != generation || run_->paused || run_->cancelled || state_ == kDownloadStatePaused)
        return;
    Run& run = *run_;
    qint64 size = 0;
    if (run.program == Program::YoutubeDL) {
        size = QFileInfo::exists(run.expectedFile) ? VideoDownloadTool::fileSize(run.expectedFile)
                                                   : VideoDownloadTool::fileSize(run.expectedFile + QStringLiteral(".part"));
    } else {
        size = VideoDownloadTool::fileSize(run.folder);
    }
    const DownloadSample sample = run.sampler->sample(size, static_cast<double>(run.clock.nsecsElapsed()) / 1e9);
    if (sample.report) updateStatusWithProgress(sample.fraction, sample.total, sample.rate);
    // The folder holds the whole stream: the program is done.
    if (sample.stop && !run.stoppedAtTotal && run_ && run_->generation == generation) {
        run.stoppedAtTotal = true;
        run.process->terminate();
    }
}

void DownloadTask::updateStatusWithProgress(double fraction, qint64 totalSize, double rate)
{
    currentProgress_ = static_cast<float>(fraction);
    total_ = static_cast<float>(totalSize);
    rate_ = static_cast<float>(rate);
    isConverting_ = true;
    if (state_ == kDownloadStatePaused) return;
    const std::weak_ptr<DownloadTask> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock())
            NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadProgressChangeNotification),
                                                                 self.get());
    });
    if (progress_) progress_(static_cast<float>(fraction), static_cast<float>(totalSize), static_cast<float>(rate));
}

void DownloadTask::handleEnd(quint64 generation, bool normalExit, int exitCode)
{
    if (!run_ || run_->generation != generation) return;
    const std::shared_ptr<Run> run = std::move(run_);
    finishRun(run, normalExit, exitCode);
}

void DownloadTask::finishRun(const std::shared_ptr<Run>& run, bool normalExit, int exitCode)
{
    run->cookieFile.reset();
    if (run->cancelled) {
        callComplention(run->folder, taskError(20, QStringLiteral("The download was cancelled.")));
        return;
    }
    if (run->paused || state_ == kDownloadStatePaused) {
        if (restartPending_) {
            restartPending_ = false;
            start();
        }
        return;
    }
    const bool exitedWell = normalExit && exitCode == 0;
    const QString status = normalExit ? QStringLiteral("exit status %1").arg(exitCode) : QStringLiteral("ended by a signal");
    if (run->program == Program::YoutubeDL) {
        const QFileInfo file(run->expectedFile);
        if (!exitedWell || !file.isFile() || file.size() <= 0) {
            return fail(taskError(21, QStringLiteral("The download with \"%1\" failed (%2%3).")
                                          .arg(run->name, status,
                                               file.isFile() ? QString() : QStringLiteral(", no file"))),
                        run->folder);
        }
        if (videoInfo_) videoInfo_->videoFilePath = run->expectedFile;
    } else {
        const QStringList parts = VideoDownloadTool::partFiles(run->folder);
        if ((!exitedWell && !run->stoppedAtTotal) || parts.isEmpty()) {
            return fail(taskError(22, QStringLiteral("The download with \"%1\" failed (%2%3).")
                                          .arg(run->name, status, parts.isEmpty() ? QStringLiteral(", no file") : QString())),
                        run->folder);
        }
        const QString output = VideoDownloadTool::createUniqueOutputPath(videoInfo_ ? videoInfo_->title : QString(),
                                                                         QStringLiteral("mp4"));
        if (videoInfo_) videoInfo_->videoFilePath = output;
        const std::weak_ptr<DownloadTask> weak = weak_from_this();
        const QString folder = run->folder;
        combineDownloadFiels(parts, output, [weak, folder](const std::optional<QVError>& error) {
            if (auto self = weak.lock()) self->callComplention(folder, error);
        });
    }
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadFinishNotification), this,
                                                         {{QLatin1String(kDownloadUrlKey), originalUrlLink_}});
    if (run->program == Program::YoutubeDL) callComplention(run->folder, std::nullopt);
}

void DownloadTask::fail(const QVError& error, const QString& folder)
{
    qCWarning(lcDownloadTask) << error.localizedDescription();
    state_ = kDownloadStateFailed;
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadFailedNotification), this);
    callComplention(folder, error);
}

void DownloadTask::callComplention(const QString& folder, const std::optional<QVError>& error)
{
    const CompletionBlock block = complention_;
    if (block) block(videoInfo_, folder, error);
}

void DownloadTask::combineDownloadFiels(const QStringList& paths, const QString& outputPath,
                                        std::function<void(const std::optional<QVError>&)> done)
{
    auto report = [done](const std::optional<QVError>& error) {
        if (done) done(error);
    };
    if (paths.isEmpty()) return report(taskError(30, QStringLiteral("There are no parts to merge.")));
    const QStringList audioFormats = QVConvertManager::defaultManager().audioFormat();
    auto isAudio = [&audioFormats](const QString& path) { return audioFormats.contains(QFileInfo(path).suffix().toUpper()); };
    qsizetype audioCount = 0;
    for (const QString& p : paths) audioCount += isAudio(p) ? 1 : 0;

    const QString folder = projectPath();
    QVConvert::JobCompletion finished = [folder, outputPath, report](bool success, const std::optional<QVError>& error) {
        if (success && !error) {
            VideoDownloadTool::removeInsideDownloadRoot(folder);
            return report(std::nullopt);
        }
        qCWarning(lcDownloadTask) << "merge into" << outputPath << "failed:"
                                  << (error ? error->userInfo.value(QStringLiteral("message")).toString() : QString());
        report(error ? error : std::optional<QVError>(taskError(31, QStringLiteral("The merge failed."))));
    };
    QVConvert::JobProgress progress = [outputPath](float p) { qCDebug(lcDownloadTask) << "merge" << outputPath << p; };
    const std::shared_ptr<QVConvert> convert = QVConvert::create();
    if (paths.size() == 2 && audioCount > 0) {
        const QString& a = paths.at(0);
        const QString& b = paths.at(1);
        const QString video = !isAudio(a) ? a : (!isAudio(b) ? b : QString());
        const QString audio = isAudio(b) ? b : a;
        convert->mergeVideoWithVideoPath(video, audio, outputPath, progress, finished);
    } else if (audioCount == 0) {
        convert->mergeVideoWithVideosPaths(paths, outputPath, progress, finished);
    } else {
        qCInfo(lcDownloadTask) << "no merge of" << paths.size() << "parts with" << audioCount << "audio parts";
        report(taskError(32, QStringLiteral("These parts cannot be merged into one file.")));
    }
}

qint64 DownloadTask::fileSize(const QString& path)
{
    return VideoDownloadTool::fileSize(path);
}

QString DownloadTask::createOutputPath(const QString& title, const QString& ext)
{
    return VideoDownloadTool::createOutputPath(title, ext);
}

QString DownloadTask::projectPath() const
{
    return VideoDownloadTool::projectPath(videoInfo_ ? videoInfo_->title : QString());
}
