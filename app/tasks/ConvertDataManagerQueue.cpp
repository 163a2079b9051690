// The conversion queue's task list, waiting queue, export start and end, cancel, and the merge into one file.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <malloc.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>

#include "foundation/Dispatch.h"
#include "foundation/FilePlacement.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "metal/QVMetalTextureCache.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "presets/VideoParamsManager.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/EditParams.h"
#include "tasks/TaskWatermarkModel.h"
#include "tasks/VideoParams.h"
#include "tasks/ZeziraRaModel.h"

Q_LOGGING_CATEGORY(lcConvertQueue, "quellix.tasks.queue")

namespace {

// The leading decimal number of a setting's text, 0 when there is none ("29.97 fps" gives 29.97).
double leadingNumber(const VideoParams::Text& text)
{
    if (!text) return 0;
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)"));
    const QRegularExpressionMatch m = number.match(*text);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0;
}

qint32 leadingInt(const VideoParams::Text& text)
{
    const double v = leadingNumber(text);
    return v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? -2147483647 - 1 : static_cast<qint32>(v);
}

bool isZero(const QSizeF& s) { return s.width() == 0 && s.height() == 0; }

// A sibling of `path` with the same extension that no file holds: the export writes there and the finished
// file replaces `path` only on success, so a failed run never costs the file that was there.
QString partialPathFor(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (;;) {
        const QString candidate = info.path() + QStringLiteral("/.") + info.completeBaseName() +
                                  QStringLiteral(".partial-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) +
                                  suffix;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

// The names partialPathFor makes: ".<base>.partial-<8 hex digits>[.<ext>]".
const QRegularExpression& partialNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\..*\\.partial-[0-9a-f]{8}(\\.[^./]*)?$"));
    return pattern;
}

void removeFile(const QString& path)
{
    if (!path.isEmpty()) QFile::remove(path);
}

} // namespace

int ConvertDataManager::removeStalePartialFiles(const QString& folder)
{
    int removed = 0;
    if (folder.isEmpty()) return 0;
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Only plain files of ours: a link or folder with such a name is left to its owner.
        if (entry.isSymLink() || !entry.isFile() || !partialNamePattern().match(entry.fileName()).hasMatch()) continue;
        if (QFile::remove(entry.filePath())) ++removed;
    }
    if (removed > 0) qCInfo(lcConvertQueue) << "removed" << removed << "unfinished conversion files from" << folder;
    return removed;
}

ConvertDataManager::~ConvertDataManager() = default;

void ConvertDataManager::post(const char* name, const ConvertTask* task)
{
    NotificationCenter::defaultCenter().postNotification(QLatin1String(name), task);
}

void ConvertDataManager::listChanged()
{
    if (convertListChangeHandle) convertListChangeHandle();
}

void ConvertDataManager::scheduleMemoryTrim()
{
    DispatchQueue::main()->after(1.0, [this, alive = lifetime_.watch()] {
        if (alive.expired() || isConverting) return;
        // The pictures the export's graph left waiting in the texture pool, then the allocator's free pages.
        if (const auto pool = QVMetalTextureCache::defaultTextureCache()) pool->purgeAllUnassignedFramebuffers();
        DispatchQueue::global()->async([] { ::malloc_trim(0); });
    });
}

bool ConvertDataManager::removeFromWaiting(const std::shared_ptr<ConvertTask>& task)
{
    return waitingConvertTasks.removeOne(task);
}

// ---- the task list ----

void ConvertDataManager::addTask(const std::shared_ptr<ConvertTask>& task)
{
    if (task && !convertTasks.contains(task)) convertTasks.insert(0, task);
    saveDataLater();
}

void ConvertDataManager::removeTask(const std::shared_ptr<ConvertTask>& task)
{
    if (!task) return;
    convertTasks.removeOne(task);
    // A task left queued without its project would hold the head of the queue for ever.
    if (waitingConvertTasks.contains(task)) cancelConvertWithTask(task);
    task->removeCacheSources();
    saveDataLater();
}

void ConvertDataManager::exchangeTaskAtIndex(qsizetype a, qsizetype b)
{
    if (a < 0 || b < 0 || a >= convertTasks.size() || b >= convertTasks.size()) return;
    convertTasks.swapItemsAt(a, b);
}

void ConvertDataManager::moveTaskWithIndex(qsizetype from, qsizetype to)
{
    if (from < 0 || to < 0 || from >= convertTasks.size() || to >= convertTasks.size()) return;
    if (to < from)
        for (qsizetype i = from; i > to; --i) convertTasks.swapItemsAt(i, i - 1);
    else
        for (qsizetype i = from; i < to; ++i) convertTasks.swapItemsAt(i, i + 1);
}

std::shared_ptr<ConvertTask> ConvertDataManager::createTaskWithFilePath(const QString& path,
                                                                        std::shared_ptr<VideoParams> outputParams)
{
    auto task = ConvertTask::taskWithFilePath(path, outputParams ? std::move(outputParams) : goableOutputParams);
    addTask(task);
    return task;
}

QString ConvertDataManager::validTaskFileNameFromOriginalName(const QString& name) const
{
    // Only the names that hold the base can be taken by a candidate; the others are not copied.
    const QString base = safeFileBaseName(name);
    QStringList names;
    for (const auto& task : convertTasks)
        if (task->fileName.contains(base)) names.append(task->fileName);
    return validTaskFileNameFromOriginalName(name, names);
}

// ---- start, end and cancel ----

void ConvertDataManager::startConvertWithTask(const std::shared_ptr<ConvertTask>& task)
{
    if (!task) return;
    if (!waitingConvertTasks.contains(task)) {
        waitingConvertTasks.append(task);
        post(kConvertingFilesChangedNotification);
    }
    if (isConverting) {
        task->status = ConvertTask::kWaiting;
        post(kConvertStatusChangeNoti, task.get());
    } else {
        beginConvertWithTask(task);
    }
    listChanged();
}

QString ConvertDataManager::outputPathForTask(ConvertTask& task) const
{
    VideoParams& out = *task.outputParams;
    const QString location = out.filePath ? *out.filePath : (goableOutputParams && goableOutputParams->filePath
                                                                 ? *goableOutputParams->filePath
                                                                 : VideoParams::defaultConvertPath());
    const QString extension = ZeziraRaModel::shareModel().outFileType(out.formatType);
    const QFileInfo info(location);
    const auto inFolder = [&](const QString& folder) {
        return FilePlacement::freeName(folder + QLatin1Char('/') + task.fileName + QLatin1Char('.') + extension);
    };
    if (info.isDir()) return inFolder(location);
    // A location that is a file is the output of this task's last successful run: it is converted anew.
    if (info.exists() || (!extension.isEmpty() && info.suffix().compare(extension, Qt::CaseInsensitive) == 0))
        return location;
    // A folder that has vanished (deleted, unmounted) is made again rather than taken for a file name.
    return inFolder(location);
}

void ConvertDataManager::beginConvertWithTask(const std::shared_ptr<ConvertTask>& task)
{
    if (!task || !task->project) return;
    if (task->status == ConvertTask::kConverting && task->videoExport) return;
    isConverting = true;

    // A task that still shares the global setting object gets its own copy: the end of the export writes the
    // output path into it.
    if (!task->outputParams || task->outputParams == goableOutputParams)
        task->outputParams = goableOutputParams ? goableOutputParams->copy() : VideoParams::defaultParams();
    VideoParams& out = *task->outputParams;

    const QString outputPath = outputPathForTask(*task);
    QDir().mkpath(QFileInfo(outputPath).path());

    QSizeF size(0, 0);
    if (task->inputParams) size = out.outputSizeForVideoSize(task->inputParams->videoSize, task->inputParams->videoSize);
    if (isZero(size)) size = task->project->videoSize();
    if (isZero(size)) {
        const QVSourceList clips = task->project->assetClips();
        if (!clips.isEmpty() && clips.first()) size = clips.first()->originalSize();
    }

    const quint64 generation = ++task->exportGeneration;
    task->isConvertCancel = false;
    task->progress = 0;
    task->lastError.reset();
    task->lastWarning.reset();
    task->status = ConvertTask::kConverting;

    // Too little room fails at once, not after the disk has filled.
    const std::optional<QVError> noRoom = lackOfSpace(*task, outputPath);
    std::shared_ptr<ConvertExport> job = !noRoom && exportFactory_ ? exportFactory_(task->project) : nullptr;
    task->videoExport = job;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    const std::weak_ptr<ConvertTask> weakTask = task;
    const QString partial = partialPathFor(outputPath);
    // The export reports on the main thread, each report once; a report from another thread, or from inside
    // a cancel, is heard on the main queue's next turn.
    const auto onMain = [this, alive](std::function<void()> block) {
        if (DispatchQueue::isMainThread() && !cancelling_) block();
        else DispatchQueue::main()->async([alive, block = std::move(block)] {
            if (!alive.expired()) block();
        });
    };

    ConvertExport::ProgressBlock progress = [this, alive, onMain, weakTask, generation](float fraction, float secondsLeft) {
        onMain([this, alive, weakTask, generation, fraction, secondsLeft] {
            const std::shared_ptr<ConvertTask> t = weakTask.lock();
            // Reports of a cancelled or replaced export are stale.
            if (alive.expired() || !t || t->exportGeneration != generation) return;
            t->progress = fraction;
            t->remainingTime = secondsLeft;
            post(kConvertProgressChangeNotification, t.get());
            if (convertProgressHander) convertProgressHander(t, fraction);
        });
    };
    ConvertExport::CompleteBlock complete = [this, alive, onMain, weakTask, generation, outputPath, partial](
                                                bool success, const std::optional<QVError>& error) {
        onMain([this, alive, weakTask, generation, outputPath, partial, success, error] {
            if (!alive.expired()) exportEnded(weakTask, generation, outputPath, partial, success, error);
        });
    };

    post(kConvertStatusChangeNoti, task.get());
    // A start that fails at once ends on the next turn, as an export's end does.
    if (noRoom) {
        DispatchQueue::main()->async([alive, complete, noRoom] {
            if (!alive.expired()) complete(false, noRoom);
        });
        return;
    }
    if (!job) {
        DispatchQueue::main()->async([alive, complete] {
            if (!alive.expired()) complete(false, QVError::make(QStringLiteral("com.errordomain.DodovEde"), 0,
                                                QStringLiteral("no project export is available")));
        });
        return;
    }
    if (task->watermarkModel) {
        const QRectF frame = task->editParams ? task->editParams->waterBaseFrame : QRectF();
        const float rotate = task->editParams ? task->editParams->waterRotate : 0.0f;
        job->setWaterMark(task->watermarkModel->waterMarkForCanvas(task->project->videoSize(), frame, rotate));
    }
    job->placeOutputAt(outputPath);
    job->exportWithPath(partial, size, static_cast<float>(leadingNumber(out.frame_rates)),
                        out.video_codes.value_or(QString()), leadingInt(out.video_bitrates), out.audio_codes(),
                        leadingInt(out.audio_bitrates), leadingInt(out.sample_rates), out.channels.value_or(QString()),
                        std::move(progress), std::move(complete));
}

std::optional<qint64> ConvertDataManager::volumeFreeSpace(const QString& folder)
{
    QStorageInfo volume(folder);
    // A read-only volume has no room to count: the write's own reason ("Read-only file system") says more.
    if (!volume.isValid() || !volume.isReady() || volume.isReadOnly()) return std::nullopt;
    return volume.bytesAvailable();
}

qint64 ConvertDataManager::estimatedOutputBytes(const ConvertTask& task)
{
    if (!task.project || !task.outputParams) return 0;
    const VideoParams& out = *task.outputParams;
    double video = leadingNumber(out.video_bitrates);
    // "Original" (no rate of its own) keeps the source's.
    if (video <= 0 && out.supportVideo && task.inputParams) video = leadingNumber(task.inputParams->video_bitrates);
    const double audio = leadingNumber(out.audio_bitrates);
    const double kbits = std::max(0.0, video) + std::max(0.0, audio);
    const double bytes = kbits * 1000.0 / 8.0 * std::max(0.0, task.project->duration());
    return std::isfinite(bytes) ? static_cast<qint64>(bytes) : 0;
}

std::optional<QVError> ConvertDataManager::lackOfSpace(const ConvertTask& task, const QString& outputPath) const
{
    const qint64 needed = estimatedOutputBytes(task);
    if (needed <= 0 || !freeSpace_) return std::nullopt;
    constexpr double kMegabyte = 1024.0 * 1024.0;
    for (const QString& folder : {QFileInfo(outputPath).path(), Paths::temporaryFolder()}) {
        const std::optional<qint64> free = freeSpace_(folder);
        if (!free || *free >= needed) continue;
        const QString text = QStringLiteral("Not enough free space in %1: about %2 MB needed, %3 MB free.")
                                 .arg(QDir::toNativeSeparators(folder))
                                 .arg(std::max<qint64>(1, qint64(std::ceil(needed / kMegabyte))))
                                 .arg(qint64(std::max<qint64>(0, *free) / kMegabyte));
        return QVError::make(QStringLiteral("com.errordomain.DodovEde"), ENOSPC, text);
    }
    return std::nullopt;
}

void ConvertDataManager::exportEnded(const std::weak_ptr<ConvertTask>& weakTask, quint64 generation,
                                     const QString& outputPath, const QString& partialPath, bool success,
                                     const std::optional<QVError>& error)
{
    const std::shared_ptr<ConvertTask> task = weakTask.lock();
    // The export of the task's latest start, not cancelled since: the one the queue is running.
    const bool current = task && task->exportGeneration == generation;
    bool finished = false;
    QString placedPath = outputPath;
    std::optional<QVError> failure = error;
    // An export that placed its own output says where it went; the queue moves the file of one that did not.
    const std::optional<QString> placedByExport = current && task->videoExport ? task->videoExport->placedPath() : std::nullopt;
    if (success && current && placedByExport) {
        placedPath = *placedByExport;
        finished = true;
        if (placedPath != outputPath)
            qCInfo(lcConvertQueue) << "a file appeared at" << outputPath << "during the conversion: the output is" << placedPath;
    } else if (success && current) {
        QString why;
        placedPath = FilePlacement::moveToFreeName(partialPath, outputPath, &why);
        finished = !placedPath.isEmpty();
        if (!finished) {
            placedPath = outputPath;
            failure = QVError::make(QStringLiteral("com.errordomain.DodovEde"), 0,
                                    QStringLiteral("cannot put the output in place: %1").arg(why));
        } else if (placedPath != outputPath) {
            qCInfo(lcConvertQueue) << "a file appeared at" << outputPath << "during the conversion: the output is" << placedPath;
        }
    } else if (success) {
        failure = std::nullopt; // a stale end: the run was cancelled or replaced
    } else if (!failure && !(task && task->isConvertCancel)) {
        failure = QVError::make(QStringLiteral("com.errordomain.DodovEde"), 0, QStringLiteral("the conversion failed"));
    }
    if (!finished) {
        removeFile(partialPath);
        if (failure) qCWarning(lcConvertQueue).noquote() << "conversion to" << outputPath << "failed:" << failure->localizedDescription();
        else if (!success) qCWarning(lcConvertQueue) << "conversion to" << outputPath << "failed";
    }

    if (task) {
        if (current) {
            task->progress = finished ? 1.0f : 0.0f;
            task->lastError = finished ? std::nullopt : failure;
            task->lastWarning = finished && task->videoExport ? task->videoExport->warning() : std::nullopt;
            if (task->lastWarning) qCInfo(lcConvertQueue).noquote() << "conversion to" << placedPath << ":" << *task->lastWarning;
        }
        if (finished) {
            task->outputParams->filePath = placedPath;
            // The recent record is a copy: later runs of the task must not change it.
            VideoParamsManager::defaultManager().saveRecentRecord(task->outputParams->copy());
        } else if (current || task->status != ConvertTask::kConverting) {
            // A stale end leaves the location of a run started since alone.
            task->outputParams->filePath = QFileInfo(outputPath).path();
        }
        // The export's own error travels with a failure, so that the list can say why.
        if (convertComplentionHander)
            convertComplentionHander(task, placedPath, finished, finished ? std::nullopt : failure);
        if (current) {
            if (finished) {
                task->status = ConvertTask::kFinished;
                post(kConvertFinishNotification, task.get());
            } else if (!task->isConvertCancel) {
                task->status = ConvertTask::kFailed;
                post(kConvertFailedNotification, task.get());
            }
        }
    }
    // A stale end (the task was cancelled, maybe started again since) leaves the running export alone.
    if (current) {
        isConverting = false;
        removeFromWaiting(task);
        // What the export held (its frame source, decoders, writer and buffers) goes with its last owner: the
        // job keeps itself alive only while it runs.
        if (task) task->videoExport.reset();
        scheduleMemoryTrim();
    }
    post(kConvertingFilesChangedNotification);
    if (!isConverting) {
        if (const std::shared_ptr<ConvertTask> next = nextStartableTask()) beginConvertWithTask(next);
    }
    listChanged();
    saveData();
}

std::shared_ptr<ConvertTask> ConvertDataManager::nextStartableTask() const
{
    // A task still waiting for its project is passed over rather than holding up the tasks behind it.
    for (const auto& task : waitingConvertTasks)
        if (task->project) return task;
    return nullptr;
}

void ConvertDataManager::cancelConvertWithTask(const std::shared_ptr<ConvertTask>& task)
{
    if (!task) return;
    if (task->status == ConvertTask::kConverting) {
        task->isConvertCancel = true;
        ++task->exportGeneration; // the export's own reports are stale from now on
        cancelling_ = true;
        if (task->videoExport) task->videoExport->cancel();
        cancelling_ = false;
        task->status = ConvertTask::kReady;
        if (removeFromWaiting(task)) post(kConvertingFilesChangedNotification);
        isConverting = false;
        if (!waitingConvertTasks.isEmpty()) {
            DispatchQueue::main()->after(restartDelay_, [this, alive = lifetime_.watch()] {
                if (alive.expired() || isConverting) return;
                if (const std::shared_ptr<ConvertTask> next = nextStartableTask()) beginConvertWithTask(next);
            });
        }
    } else {
        task->isConvertCancel = false;
        task->status = ConvertTask::kReady;
        if (removeFromWaiting(task)) post(kConvertingFilesChangedNotification);
    }
    post(kConvertStatusChangeNoti, task.get());
    listChanged();
}

void ConvertDataManager::cancelAllConvertTasks()
{
    const QList<std::shared_ptr<ConvertTask>> queued = waitingConvertTasks;
    for (const auto& task : queued) {
        if (task->status == ConvertTask::kConverting) {
            task->isConvertCancel = true;
            ++task->exportGeneration;
            cancelling_ = true;
            if (task->videoExport) task->videoExport->cancel();
            cancelling_ = false;
            task->status = ConvertTask::kReady;
            isConverting = false;
        }
        if (task->status == ConvertTask::kWaiting) task->status = ConvertTask::kReady;
        removeFromWaiting(task);
        post(kConvertingFilesChangedNotification);
    }
    isConverting = false;
    listChanged();
}

// ---- merge into one file ----

void ConvertDataManager::updateProject(QVProject& project, const QSizeF& N, const QSizeF& O)
{
    const QVSourceList sources = project.assetClips() + project.annotations();
    for (const std::shared_ptr<QVSource>& source : sources) {
        if (!source) continue;
        const QRectF F = source->baseFrame();
        // Sound clips and clips without a picture have only the 1 x 1 placeholder frame: nothing to fit.
        if (!(F.width() > 1) || !(F.height() > 1)) continue;
        const double s = std::min(N.width() / F.width(), N.height() / F.height());
        const double dx = F.x() + F.width() / 2 - O.width() / 2;
        const double dy = F.y() + F.height() / 2 - O.height() / 2;
        const double w = F.width() * s;
        const double h = F.height() * s;
        source->setBaseFrame(QRectF((N.width() - w) / 2 + dx * s, (N.height() - h) / 2 + dy * s, w, h));
    }
}

void ConvertDataManager::CombineToOneProjWithParams(const std::shared_ptr<VideoParams>& settings)
{
    if (!settings) return;
    QSizeF size = settings->outputSizeForVideoSize(settings->videoSize, settings->videoSize);
    if (isZero(size)) size = QSizeF(1280, 720);
    if (leadingInt(settings->video_bitrates) == 0) settings->video_bitrates = QStringLiteral("7500");
    const QString format = settings->formatType.value_or(QString());
    if (format.contains(QLatin1String("TS")) || format.contains(QLatin1String("MPG")) || format.contains(QLatin1String("SWF")))
        settings->video_bitrates = QStringLiteral("5000");

    combineConvert = mergeFactory_ ? mergeFactory_() : nullptr;
    QList<std::shared_ptr<QVProject>> items;
    std::shared_ptr<QVProjectSubtitle> subtitle;
    for (const auto& task : convertTasks) {
        subtitle = task->project ? task->project->subtitle() : nullptr;
        if (!task->project) continue;
        std::shared_ptr<QVProject> copy = task->project->copyProjectWithIsCopySourcePath(false);
        if (!copy) continue;
        updateProject(*copy, size, copy->videoSize());
        items.append(copy);
    }

    // The catalogue's extension: the lower-cased format name is no extension for "Apple ProRes" or "MPEG-2".
    QString extension = ZeziraRaModel::shareModel().outFileType(settings->formatType);
    if (extension.isEmpty()) extension = format.toLower();
    const QString folder = goableOutputParams && goableOutputParams->filePath ? *goableOutputParams->filePath
                                                                               : VideoParams::defaultConvertPath();
    QDir().mkpath(folder);
    const QString stamp = QString::number(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0, 'f', 0);
    // Two merges in one second get two files.
    const QString outputPath = FilePlacement::freeName(QStringLiteral("%1/combine_%2.%3").arg(folder, stamp, extension));

    const DispatchLifetime::Watch alive = lifetime_.watch();
    if (!combineConvert) {
        const QVError error = QVError::make(QStringLiteral("com.errordomain.DodovEde"), 0,
                                            QStringLiteral("no convert facade is available"));
        DispatchQueue::main()->async([this, alive, outputPath, error] {
            if (!alive.expired() && convertMergeComplentionHander) convertMergeComplentionHander(outputPath, error);
        });
        return;
    }
    combineConvert->mergeItems(items);
    if (subtitle) combineConvert->setProjectSubtitle(subtitle);
    combineConvert->convertFileWithOutputPath(
        outputPath, settings->video_codes.value_or(QString()), size, static_cast<float>(leadingNumber(settings->frame_rates)),
        static_cast<qint64>(leadingNumber(settings->video_bitrates)), settings->audio_codes(),
        static_cast<qint64>(leadingNumber(settings->sample_rates)), settings->channels.value_or(QString()),
        static_cast<qint64>(leadingNumber(settings->audio_bitrates)),
        [this, alive](float fraction, float secondsLeft) {
            if (!alive.expired() && convertMergeProgressHander) convertMergeProgressHander(fraction, secondsLeft);
        },
        [this, alive, outputPath, merge = std::weak_ptr<ConvertMergeJob>(combineConvert)](
            bool success, const std::optional<QVError>& error) {
            // The block tells a failure by its error alone: a failure always carries one, a success none.
            std::optional<QVError> failure = success ? std::nullopt : error;
            if (!success && !failure)
                failure = QVError::make(QStringLiteral("com.errordomain.DodovEde"), 0, QStringLiteral("the merge failed"));
            if (failure) qCWarning(lcConvertQueue).noquote() << "merge into" << outputPath << "failed:" << failure->localizedDescription();
            // A file that appeared at the name meanwhile is kept: the merge says where its output went.
            const auto job = merge.lock();
            const QString placed = success && job && job->placedPath() ? *job->placedPath() : outputPath;
            if (placed != outputPath) qCInfo(lcConvertQueue) << "a file appeared at" << outputPath << ": the merge is" << placed;
            if (!alive.expired() && convertMergeComplentionHander) convertMergeComplentionHander(placed, failure);
        });
}

void ConvertDataManager::cancelCombine()
{
    if (combineConvert) combineConvert->cancel();
}
