/*
 * Runs an external downloader program for one link and turns its output and its end into progress,
 * states and notifications. Starting builds a Run, which holds what belongs to one process; output
 * goes to handleOutput, and the end passes through handleEnd to finishRun, which decides between
 * cancelled, paused, failed and finished. Pausing and cancelling a live run only ask the program
 * to end, and the outcome is settled when that end arrives. A generation number per run lets late
 * callbacks and timers of an earlier run be ignored.
 */
#include "download/DownloadTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryFile>

#include "download/DownloaderProgram.h"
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

// The codes below follow the stages: 10 to 14 before a program runs, 20 to 22 at its end, 30 to 32
// in the merge.
QVError taskError(qint64 code, const QString& message)
{
    return QVError::make(QString::fromLatin1(kDownloadErrorDomain), code, message);
}

// What a run keeps of its output's lines: a line longer than this is cut (bytes).
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// Seconds between two progress reports of a program that prints its progress (the last one always goes).
constexpr double kReportInterval = 0.25;

// The name stored in the description wins over the link, so a resumed download returns to the
// program that wrote its partial files. An empty or unknown name leaves the choice to the link.
Program programNamed(const QString& name, const QString& link)
{
    if (name == QLatin1String(kYoutubeDLProgramName)) return Program::YoutubeDL;
    if (name == QLatin1String(kAnnieProgramName)) return Program::Annie;
    return VideoDownloadTool::programForTask(link);
}

} // namespace

// One run of the program (main thread).
struct DownloadTask::Run {
    // Copied into the callbacks and timers of this run, which do nothing once the task has another
    // run or none.
    quint64 generation = 0;
    Program program = Program::YoutubeDL;
    const DownloaderProgram* adapter = nullptr;
    QString name;
    QString folder;
    QString expectedFile; // the first program's file; while it downloads, the same name with ".part"
    // In bytes; used for progress when a progress line gives no total of its own.
    qint64 expectedTotal = 0;
    std::shared_ptr<WatchedChildProcess> process;
    std::optional<DownloadProgressSampler> sampler;
    QElapsedTimer clock;
    QByteArray pendingLine; // output after the last line end
    QString lastError;      // the program's last error line
    QString reportedFile;   // the file the program reports it wrote
    // A negative value means that nothing was reported yet, so the first report goes out without
    // waiting.
    double lastReport = -1; // seconds on `clock`
    // Set by pause and by endForQuit; the end of the program then counts neither as a failure nor
    // as a finish.
    bool paused = false;
    bool cancelled = false;
    // Set when the task itself ended the program because the size was reached; finishRun then
    // accepts an end that was not a normal exit.
    bool stoppedAtTotal = false;
    std::unique_ptr<QTemporaryFile> cookieFile; // removed with the run
};

// Tasks have to be owned by a shared_ptr, because start, pause and cancel take weak or shared
// references to the task itself.
std::shared_ptr<DownloadTask> DownloadTask::taskForVideoInfo(std::shared_ptr<VPVideoInfo> videoInfo)
{
    std::shared_ptr<DownloadTask> task(new DownloadTask());
    task->videoInfo_ = std::move(videoInfo);
    return task;
}

// Dropping a task ends its program. The process callbacks hold weak references, so they do nothing
// afterwards.
DownloadTask::~DownloadTask()
{
    if (run_ && run_->process) run_->process->terminate();
}

QVariantMap DownloadTask::info() const
{
    if (!videoInfo_) return {};
    QVariantMap description = videoInfo_->info();
    // The live figures replace those of the description: a total of 200 at progress 0.25 saves a
    // download size of 50. Without a known total the description's entries stay as they are.
    if (total_ > 0) {
        description.insert(QStringLiteral("tatalSize"), static_cast<double>(total_));
        description.insert(QStringLiteral("downloadSize"), static_cast<double>(currentProgress_ * total_));
    }
    QVariantMap entry{{QLatin1String(kDownloadVpVideoInfo), description},
                      {QLatin1String(kDownloadTaskLinkKey), originalUrlLink_},
                      {QLatin1String(kDownloadTaskSelectIndexKey), selectIndex_},
                      {QLatin1String(kDownloadTaskStateKey), static_cast<quint64>(state_)}};
    if (!downloadFile_.isEmpty()) entry.insert(QLatin1String(kDownloadTaskFileKey), downloadFile_);
    if (!failureReason_.isEmpty()) entry.insert(QLatin1String(kDownloadTaskReasonKey), failureReason_);
    return entry;
}

std::shared_ptr<DownloadTask> DownloadTask::taskForSavedInfo(const QVariantMap& entry)
{
    const std::shared_ptr<DownloadTask> task =
        taskForVideoInfo(VPVideoInfo::videoInfoWithSavedInfo(entry.value(QLatin1String(kDownloadVpVideoInfo)).toMap()));
    task->originalUrlLink_ = entry.value(QLatin1String(kDownloadTaskLinkKey)).toString();
    task->selectIndex_ = std::max<qint64>(0, int64Value(entry.value(QLatin1String(kDownloadTaskSelectIndexKey))));
    // Three states are taken back as saved; a number that is none of them also falls to paused.
    const qint64 state = int64Value(entry.value(QLatin1String(kDownloadTaskStateKey)));
    // No run outlives the process: a download that was running or waiting comes back paused.
    const bool known = state == kDownloadStateFailed || state == kDownloadStatePaused || state == kDownloadStateAdded;
    task->state_ = known ? static_cast<quint64>(state) : kDownloadStatePaused;
    // Only a file inside the Download folder is taken back.
    const QString file = entry.value(QLatin1String(kDownloadTaskFileKey)).toString();
    const QString root = QDir(VideoDownloadTool::youtubeDownloadPath()).absolutePath();
    // The parent folder has to equal the root, so a file in a subfolder is refused too. This
    // matters because removePartialFiles deletes files by names derived from downloadFile_.
    if (!file.isEmpty() && QFileInfo(file).absolutePath() == root) task->downloadFile_ = file;
    task->failureReason_ = entry.value(QLatin1String(kDownloadTaskReasonKey)).toString();
    if (task->videoInfo_ && task->videoInfo_->totalSize > 0) {
        const float total = task->videoInfo_->totalSize;
        task->total_ = total;
        // What the partial file holds wins over the last saved progress.
        const qint64 partial = task->downloadFile_.isEmpty() ? 0 : VideoDownloadTool::fileSize(task->downloadFile_ + QStringLiteral(".part"));
        const float done = partial > 0 ? static_cast<float>(partial) : task->videoInfo_->downloadSize;
        // With a total of 1000, a partial file of 400 bytes gives 0.4 even if the saved size says
        // 300. A partial file larger than the total is held at 1.
        task->currentProgress_ = std::clamp(done / total, 0.0f, 1.0f);
    }
    return task;
}

// True from a successful start until the end of the program is handled, so also while a paused or
// cancelled program is still shutting down.
bool DownloadTask::isRunning() const
{
    return run_ != nullptr;
}

// The checks that fail do so before run_ is set, so a failed start leaves no run behind and start
// can be called again.
void DownloadTask::start()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    if (run_) {
        // A resume while the paused run is still ending: the new run starts after its end.
        if (run_->paused && !run_->cancelled) {
            // Two programs must not write the same partial file, so only a flag is set here and
            // finishRun calls start again. The paused mark of the old run stays, which keeps its
            // last output from being reported. A cancelled run cannot be revived this way.
            restartPending_ = true;
            state_ = kDownloadStateDownloading;
        }
        return;
    }
    // Tested at each start, since the link may come from the saved list, where it is taken as it
    // stands.
    if (!VideoDownloadTool::isDownloadableLink(originalUrlLink_))
        return fail(taskError(10, QStringLiteral("The link is not a web link.")), QString());
    if (!videoInfo_) return fail(taskError(11, QStringLiteral("The download has no description.")), QString());

    auto run = std::make_shared<Run>();
    run->program = programNamed(videoInfo_->downloader, originalUrlLink_);
    run->adapter = &DownloaderProgram::forProgram(run->program);
    run->name = run->adapter->name();
    const QVResult<QString> program = VideoDownloadTool::programPath(run->program);
    if (!program) return fail(program.error(), QString());
    // Cookies go in a private file that lives as long as the run, never on the command line.
    QString cookieArgument;
    if (run->program == Program::Annie) {
        // No cookies is not an error: the plan then gets an empty argument.
        if (const QString cookies = VideoDownloadTool::fetchUserCookieInfo(originalUrlLink_); !cookies.isEmpty()) {
            run->cookieFile = std::make_unique<QTemporaryFile>(
                QDir(Paths::temporarySubfolder(QStringLiteral("download"))).filePath(QStringLiteral("cookies-XXXXXX")));
            // The rights are narrowed to the owner before the cookies are written. The flush is
            // needed because the program opens the file by its name and would miss what is still
            // in the buffer. On an early return the run goes away and takes the file with it.
            if (!run->cookieFile->open() ||
                !run->cookieFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
                run->cookieFile->write(cookies.toUtf8()) < 0 || !run->cookieFile->flush())
                return fail(taskError(13, QStringLiteral("The cookie file could not be written.")), QString());
            cookieArgument = run->cookieFile->fileName();
        }
    }
    const QVResult<DownloadPlan> plan =
        run->adapter->planDownload(*videoInfo_, selectIndex_, originalUrlLink_, downloadFile_, cookieArgument);
    if (!plan) return fail(plan.error(), QString());
    run->folder = plan.value().folder;
    run->expectedFile = plan.value().expectedFile;
    run->expectedTotal = plan.value().expectedTotal;
    const qint64 expectedTotal = run->expectedTotal;
    const QStringList arguments = plan.value().arguments;
    // Remembered beyond the run: info saves the name, the next plan receives it, and
    // removePartialFiles works out the partial names from it. An empty name keeps the earlier
    // value.
    if (!run->expectedFile.isEmpty()) downloadFile_ = run->expectedFile;
    qCDebug(lcDownloadTask) << "download folder" << run->folder;
    run->generation = ++generation_;
    run->sampler.emplace(run->program == Program::YoutubeDL, expectedTotal, 0.0);
    run->clock.start();

    // A strong reference would form a cycle, since the task owns the run, the run owns the
    // process, and the process holds the callbacks.
    const std::weak_ptr<DownloadTask> weak = weak_from_this();
    const quint64 generation = run->generation;
    ChildProcess::Options options;
    // Error lines come in order with the progress lines: the last one says why a run failed.
    options.standardError = ChildProcess::Options::Channel::Output;
    QString error;
    failureReason_.clear();
    run->process = WatchedChildProcess::start(
        program.value(), arguments, options, DispatchQueue::main(),
        [weak, generation](const QByteArray& output) {
            if (auto self = weak.lock()) self->handleOutput(generation, output);
        },
        [weak, generation](bool normalExit, int exitCode) {
            if (auto self = weak.lock()) self->handleEnd(generation, normalExit, exitCode);
        },
        &error);
    if (!run->process)
        return fail(taskError(14, QStringLiteral("The downloader program \"%1\" could not be started: %2")
                                      .arg(run->name, error)),
                    run->folder);
    // Set only once the process exists, so the other methods can use the process of run_ without a
    // null check, and set before the post, so that observers find the task running.
    run_ = run;
    state_ = kDownloadStateDownloading;
    postStateChange();
}

// Without a live run to interrupt only the state changes, and that is posted unless the task was
// paused already. Clearing the pending restart means that a pause takes back a resume that is
// still waiting for the old program to end.
void DownloadTask::pause()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    const bool was = state_ == kDownloadStatePaused;
    state_ = kDownloadStatePaused;
    restartPending_ = false;
    if (!run_ || run_->paused || run_->cancelled) {
        if (!was) postStateChange();
        return;
    }
    // The run stays in place until its end is handled; that is how start knows it has to wait.
    run_->paused = true;
    run_->process->interrupt();
    postStateChange();
    // A program that ignores its interrupt is ended, so that a resume can start.
    const std::weak_ptr<DownloadTask> weak = weak_from_this();
    const quint64 generation = run_->generation;
    // Used by two timers: the program is terminated after the grace time and killed five seconds
    // later. The generation test makes both do nothing when the program has ended or a newer run
    // has taken its place.
    auto endIfStill = [weak, generation](bool hard) {
        auto self = weak.lock();
        if (!self || !self->run_ || self->run_->generation != generation) return;
        qCInfo(lcDownloadTask) << "the paused program did not end;" << (hard ? "killing it" : "terminating it");
        hard ? self->run_->process->kill() : self->run_->process->terminate();
    };
    DispatchQueue::main()->after(kDownloadPauseGraceSeconds, [endIfStill] { endIfStill(false); });
    DispatchQueue::main()->after(kDownloadPauseGraceSeconds + kKillGraceSeconds, [endIfStill] { endIfStill(true); });
}

// With a live run the rest comes later: finishRun removes the partial files and calls the
// completion block. Without one the files go at once and the block is not called.
void DownloadTask::cancel()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    restartPending_ = false;
    if (!run_) {
        // A download that is not running leaves its partial files too.
        const Program program = programNamed(videoInfo_ ? videoInfo_->downloader : QString(), originalUrlLink_);
        // Only this program's parts lie in a folder made from the title. For the other one the
        // names come from downloadFile_, so no folder is needed.
        const QString folder = program == Program::Annie && videoInfo_
                                   ? VideoDownloadTool::downloadPath(videoInfo_->title, false)
                                   : QString();
        removePartialFiles(program, folder);
        return;
    }
    if (run_->cancelled) return;
    // A paused run that is still ending can be cancelled too; finishRun tests this flag before the
    // paused one, so its files are removed.
    run_->cancelled = true;
    run_->process->terminate();
    // The program's end removes the partial files: the task lives until then, whoever drops it.
    keepUntilEnd_ = shared_from_this();
    const std::weak_ptr<DownloadTask> weak = weak_from_this();
    const quint64 generation = run_->generation;
    DispatchQueue::main()->after(kDownloadPauseGraceSeconds, [weak, generation] {
        auto self = weak.lock();
        if (self && self->run_ && self->run_->generation == generation) self->run_->process->kill();
    });
}

// Marking the run as paused sends an end that still arrives through the pause branch of finishRun,
// so quitting is not reported as a failed download. The mark also makes a second call return
// early.
void DownloadTask::endForQuit()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    restartPending_ = false;
    if (!run_ || run_->paused || run_->cancelled) return;
    // Ended as a pause is, without a change of state.
    run_->paused = true;
    run_->process->terminate();
}

// The task goes along as the object, which DownloadManager::saveIfListed compares with its lists.
void DownloadTask::postStateChange()
{
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadStateChangeNotification), this);
}

// One program's files are picked by name, because files of other downloads can lie in the same
// folder; the other's folder is removed whole.
void DownloadTask::removePartialFiles(Program program, const QString& folder)
{
    if (program == Program::YoutubeDL) {
        if (downloadFile_.isEmpty()) return;
        // The partial file and those the program writes beside it: "<name>.<ext>.part", its fragments
        // ("<name>.<ext>.part-Frag3", "...-Frag3.part"), its state ("<name>.<ext>.ytdl"), the parts of a merge
        // ("<name>.f137.mp4", "<name>.f137.mp4.part", ...) and the merge's own file ("<name>.temp.mp4").
        const QFileInfo file(downloadFile_);
        QString stem = file.fileName();
        // Only the last suffix is cut: "my.clip.mp4" loses four characters and leaves "my.clip".
        if (const QString ext = file.suffix(); !ext.isEmpty()) stem.chop(ext.size() + 1);
        const QDir dir = file.absoluteDir();
        // A part's format id is one of the description's (a selection picks among them).
        QStringList ids;
        if (videoInfo_) {
            // Ids are escaped because they become part of a pattern: the dot in an id such as
            // "a.1" has to match just a dot.
            for (const auto& stream : videoInfo_->streams)
                if (stream->youtubeInfo && !stream->youtubeInfo->isBestSelection() && !stream->youtubeInfo->formatID.isEmpty())
                    ids << QRegularExpression::escape(stream->youtubeInfo->formatID);
        }
        // With the ids 137 and 140 this allows "f137." or "f140." before the extension, and the
        // next pattern accepts a whole part such as "f137.mp4". Without ids both stay empty, and a
        // file named "clip.f137.mp4" is left alone.
        const QString part = ids.isEmpty() ? QString() : QStringLiteral("(?:f(?:%1)\\.)?").arg(ids.join(QLatin1Char('|')));
        const QString whole = ids.isEmpty() ? QString() : QStringLiteral("|f(?:%1)\\.[^.]+").arg(ids.join(QLatin1Char('|')));
        // Has to match all that follows the stem and its dot. For "clip", the rests "mp4.part",
        // "mp4.ytdl" and "temp.mp4" match, while the "mp4" of the finished file does not, so that
        // file is kept.
        const QRegularExpression partial(
            QStringLiteral("^(?:%1[^.]+\\.(?:part(?:-Frag\\d+(?:\\.part)?)?|ytdl)|temp\\.[^.]+%2)$").arg(part, whole));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            // The dot keeps other titles out: "clip2.mp4.part" does not begin with "clip.".
            if (!name.startsWith(stem + QLatin1Char('.'))) continue;
            if (partial.match(name.mid(stem.size() + 1)).hasMatch()) QFile::remove(dir.filePath(name));
        }
    } else if (!folder.isEmpty() && QFileInfo::exists(folder)) {
        VideoDownloadTool::removeInsideDownloadRoot(folder);
    }
}

// Handles output in two stages: whole lines go to the adapter's readers, and then, for a program
// that prints no progress, the size on disk is measured. Output can be cut at any byte, even
// inside a character, so text is decoded only once its line end has come.
void DownloadTask::handleOutput(quint64 generation, const QByteArray& output)
{
    if (!run_ || run_->generation != generation) return;
    Run& run = *run_;
    // Lines end in "\n"; a progress bar's "\r" splits a line into its pieces, but an error line that carries
    // one ("ERROR: \r[download] Got error: ...") is read whole.
    run.pendingLine += output;
    // Given "ab\ncd", the loop reads "ab" and moves start to 3; the first three bytes are then
    // removed and "cd" waits for the next output.
    qsizetype start = 0;
    for (qsizetype i = 0; i < run.pendingLine.size(); ++i) {
        if (run.pendingLine.at(i) != '\n') continue;
        const QString line = QString::fromUtf8(run.pendingLine.mid(start, i - start));
        start = i + 1;
        if (const std::optional<QString> reason = run.adapter->readErrorLine(QString(line).remove(QLatin1Char('\r')).trimmed())) {
            run.lastError = *reason;
            continue;
        }
        for (const QString& piece : line.split(QLatin1Char('\r'))) readLine(run, piece.trimmed());
    }
    run.pendingLine.remove(0, start);
    // The text held so far is dropped, so output without line ends cannot grow the buffer without
    // limit. What follows, up to the next line end, is read as a line of its own.
    if (run.pendingLine.size() > kMaxLineBytes) run.pendingLine.clear();
    if (run.paused || run.cancelled || state_ == kDownloadStatePaused || run.adapter->reportsProgress()) return;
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
        // Set before the terminate, so that finishRun does not take the forced end for a failure
        // and later samples do not terminate the program again.
        run.stoppedAtTotal = true;
        run.process->terminate();
    }
}

// Asks the adapter about errors first, then file names, then progress, and stops at the first that
// fits. Errors and file names are kept even while the run is paused or cancelled; progress is not.
void DownloadTask::readLine(Run& run, const QString& line)
{
    if (line.isEmpty()) return;
    if (const std::optional<QString> reason = run.adapter->readErrorLine(line)) {
        run.lastError = *reason;
        return;
    }
    if (const std::optional<QString> file = run.adapter->readFileLine(line)) {
        run.reportedFile = *file;
        return;
    }
    const std::optional<DownloadProgressLine> progress = run.adapter->readProgressLine(line);
    if (!progress || run.paused || run.cancelled || state_ == kDownloadStatePaused) return;
    const qint64 total = progress->total > 0 ? progress->total : run.expectedTotal;
    const double now = static_cast<double>(run.clock.nsecsElapsed()) / 1e9;
    const bool whole = total > 0 && progress->downloaded >= total;
    // After a report at 1.0 s, a line at 1.1 s is skipped and one at 1.3 s goes through. A line
    // that reaches the total is not held back, so the display does not stop short of the end.
    if (!whole && run.lastReport >= 0 && now - run.lastReport < kReportInterval) return;
    run.lastReport = now;
    // Without a known total the fraction stays 0, and only the rate tells that something moves.
    const double fraction = total > 0 ? static_cast<double>(progress->downloaded) / static_cast<double>(total) : 0;
    updateStatusWithProgress(fraction, total, progress->speed);
}

void DownloadTask::updateStatusWithProgress(double fraction, qint64 totalSize, double rate)
{
    currentProgress_ = static_cast<float>(fraction);
    total_ = static_cast<float>(totalSize);
    rate_ = static_cast<float>(rate);
    isConverting_ = true;
    // The figures above are stored even when paused, so that info can save them; only the reports
    // are held back.
    if (state_ == kDownloadStatePaused) return;
    const std::weak_ptr<DownloadTask> weak = weak_from_this();
    // Posted on a later turn of the main queue, while progress_ below is called at once. By then
    // the task may hold newer figures, or be gone, and then nothing is posted.
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock())
            NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadProgressChangeNotification),
                                                                 self.get());
    });
    if (progress_) progress_(static_cast<float>(fraction), static_cast<float>(totalSize), static_cast<float>(rate));
}

void DownloadTask::handleEnd(quint64 generation, bool normalExit, int exitCode)
{
    // The end of an earlier program must not clear the run that followed it.
    if (!run_ || run_->generation != generation) return;
    // The last line may have no line end.
    if (!run_->pendingLine.isEmpty()) handleOutput(generation, QByteArrayLiteral("\n"));
    // Moved out before finishRun posts anything, so observers see a task that is not running, and
    // a pending restart gets past the test for a live run in start.
    const std::shared_ptr<Run> run = std::move(run_);
    finishRun(run, normalExit, exitCode);
}

// The order of the branches is the rule: cancelled goes before paused, and paused before success
// or failure. A program that was interrupted on request is therefore not judged by its exit code.
void DownloadTask::finishRun(const std::shared_ptr<Run>& run, bool normalExit, int exitCode)
{
    // The cookies go as soon as the program has ended, without waiting for the last holder of the
    // run.
    run->cookieFile.reset();
    if (run->cancelled) {
        // A cancelled task holds a reference to itself. The local takes it over, so it is released
        // at the end of this branch, after the completion block has run.
        const std::shared_ptr<DownloadTask> keep = std::move(keepUntilEnd_);
        removePartialFiles(run->program, run->folder);
        callComplention(run->folder, taskError(20, QStringLiteral("The download was cancelled.")));
        return;
    }
    if (run->paused || state_ == kDownloadStatePaused) {
        if (restartPending_) {
            // Cleared before the call, so that the new run does not restart itself when it is
            // paused later.
            restartPending_ = false;
            start();
        } else {
            // What the partial file holds now is final.
            if (run->program == Program::YoutubeDL && total_ > 0) {
                const qint64 partial = VideoDownloadTool::fileSize(run->expectedFile + QStringLiteral(".part"));
                // Replaces the last reported value: 300 bytes of a total of 1200 set the progress
                // to 0.25.
                if (partial > 0) currentProgress_ = std::clamp(static_cast<float>(partial) / total_, 0.0f, 1.0f);
            }
            postStateChange();
        }
        return;
    }
    const bool exitedWell = normalExit && exitCode == 0;
    const QString status = normalExit ? QStringLiteral("exit status %1").arg(exitCode) : QStringLiteral("ended by a signal");
    if (run->program == Program::YoutubeDL) {
        // The program's own report of its file wins over the name it was told to write.
        const QString written = !run->reportedFile.isEmpty() && QFileInfo(run->reportedFile).isFile() ? run->reportedFile
                                                                                                     : run->expectedFile;
        const QFileInfo file(written);
        // A good exit alone is not enough: the file has to exist and hold at least one byte.
        if (!exitedWell || !file.isFile() || file.size() <= 0) {
            // The program's last error line is preferred. Without one the text is built from the
            // end itself, such as "exit status 1, no file" in the brackets.
            const QString reason = !run->lastError.isEmpty()
                                       ? run->lastError
                                       : QStringLiteral("The download with \"%1\" failed (%2%3).")
                                             .arg(run->name, status, file.isFile() ? QString() : QStringLiteral(", no file"));
            return fail(taskError(21, reason), run->folder);
        }
        downloadFile_ = written;
        if (videoInfo_) videoInfo_->videoFilePath = written;
    } else {
        const QStringList parts = VideoDownloadTool::partFiles(run->folder);
        // At least one part is required, along with either a good exit or an end that handleOutput
        // brought about at the expected total.
        if ((!exitedWell && !run->stoppedAtTotal) || parts.isEmpty()) {
            const QString reason = !run->lastError.isEmpty()
                                       ? run->lastError
                                       : QStringLiteral("The download with \"%1\" failed (%2%3).")
                                             .arg(run->name, status, parts.isEmpty() ? QStringLiteral(", no file") : QString());
            return fail(taskError(22, reason), run->folder);
        }
        const QString output = VideoDownloadTool::createUniqueOutputPath(videoInfo_ ? videoInfo_->title : QString(),
                                                                         QStringLiteral("mp4"));
        if (videoInfo_) videoInfo_->videoFilePath = output;
        const std::weak_ptr<DownloadTask> weak = weak_from_this();
        const QString folder = run->folder;
        // For parts the completion block is called from here, with the result of the merge; the
        // call at the end of the method serves only the other program.
        combineDownloadFiels(parts, output, [weak, folder](const std::optional<QVError>& error) {
            if (auto self = weak.lock()) self->callComplention(folder, error);
        });
    }
    // DownloadManager::fileDownloadFinish looks for this object among its running tasks and moves
    // it to the finished list.
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadFinishNotification), this,
                                                         {{QLatin1String(kDownloadUrlKey), originalUrlLink_}});
    // Called after the post, so the finish has been announced before the block runs.
    if (run->program == Program::YoutubeDL) callComplention(run->folder, std::nullopt);
}

// State and reason are set before the post, because the manager saves the list on this
// notification and info writes both values. The folder is empty when the failure came before a
// plan was made.
void DownloadTask::fail(const QVError& error, const QString& folder)
{
    qCWarning(lcDownloadTask) << error.localizedDescription();
    state_ = kDownloadStateFailed;
    failureReason_ = error.localizedDescription();
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadFailedNotification), this,
                                                         {{QLatin1String(kDownloadErrorKey), failureReason_}});
    callComplention(folder, error);
}

void DownloadTask::callComplention(const QString& folder, const std::optional<QVError>& error)
{
    // Works on a copy, so the block may replace the stored one or drop the task while it is being
    // called. An error without a value means success.
    const CompletionBlock block = complention_;
    if (block) block(videoInfo_, folder, error);
}

// Chooses the merge by the number of audio parts and reports the result once through done, with an
// empty value for success.
void DownloadTask::combineDownloadFiels(const QStringList& paths, const QString& outputPath,
                                        std::function<void(const std::optional<QVError>&)> done)
{
    auto report = [done](const std::optional<QVError>& error) {
        if (done) done(error);
    };
    if (paths.isEmpty()) return report(taskError(30, QStringLiteral("There are no parts to merge.")));
    const QStringList audioFormats = QVConvertManager::defaultManager().audioFormat();
    // The suffix is compared in upper case, so "x.m4a" is looked up as "M4A" in the format list.
    auto isAudio = [&audioFormats](const QString& path) { return audioFormats.contains(QFileInfo(path).suffix().toUpper()); };
    qsizetype audioCount = 0;
    for (const QString& p : paths) audioCount += isAudio(p) ? 1 : 0;

    const QString folder = projectPath();
    // Captures values and not the task, which may be gone before the merge ends.
    QVConvert::JobCompletion finished = [folder, outputPath, report](bool success, const std::optional<QVError>& error) {
        if (success && !error) {
            // The project folder is removed only after a success; a failed merge leaves the parts
            // in place.
            VideoDownloadTool::removeInsideDownloadRoot(folder);
            return report(std::nullopt);
        }
        qCWarning(lcDownloadTask) << "merge into" << outputPath << "failed:"
                                  << (error ? error->userInfo.value(QStringLiteral("message")).toString() : QString());
        // A failure that brings no error gets one here, since an empty value would read as
        // success.
        report(error ? error : std::optional<QVError>(taskError(31, QStringLiteral("The merge failed."))));
    };
    QVConvert::JobProgress progress = [outputPath](float p) { qCDebug(lcDownloadTask) << "merge" << outputPath << p; };
    const std::shared_ptr<QVConvert> convert = QVConvert::create();
    // Two parts with audio among them go together as picture and sound, and parts without audio
    // are passed on in the order given. Other mixtures, such as three parts with one audio file,
    // are refused with code 32.
    if (paths.size() == 2 && audioCount > 0) {
        const QString& a = paths.at(0);
        const QString& b = paths.at(1);
        // The order of the two paths does not matter: for "a.m4a" and "b.mp4", b becomes the video
        // and a the audio, provided M4A is in the format list.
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

// Depends on the title alone. A successful merge deletes the folder named here, so a change to
// this path also changes what is removed.
QString DownloadTask::projectPath() const
{
    return VideoDownloadTool::projectPath(videoInfo_ ? videoInfo_->title : QString());
}
