/*
 * Converts a media file, a ready project or a merge of projects, writing to a hidden partial file
 * that is moved to its final name once the export succeeds. Files are opened, checked, exported
 * and moved on the job's serial queue, while projects are built and the observer is called on the
 * main queue. run() picks the kind of work, and the three paths meet in exportProject(), whose
 * result returns through exportEnded(). A started job holds itself through keepAlive_, so a path
 * that ends the work has to release it. Later steps test cancelled_ again, and reported_ lets a
 * single end report through.
 */
#include "export/QVConvertJob.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include "FFmpegCodec/Command/FFMpegCommand.h"
#include "decode/QVMediaProbe.h"
#include "decode/QVVideoGeneral.h"
#include "export/QVConvert.h"
#include "export/QVConvertManager.h"
#include "export/TechExportProjectSource.h"
#include "export/TechVideoExport.h"
#include "foundation/Dispatch.h"
#include "foundation/FilePlacement.h"
#include "model/QVAudioSource.h"
#include "model/QVCropFilter.h"
#include "model/QVProject.h"
#include "model/QVRenderParameter.h"
#include "model/QVSource.h"
#include "model/QVSourceProbe.h"
#include "model/QVTransformParameter.h"
#include "model/QVVideoSource.h"

Q_LOGGING_CATEGORY(lcConvertJob, "quellix.export.convertjob")

namespace {

QVError jobError(qint64 code, const QString& message)
{
    return QVError::make(QVConvertJob::kErrorDomain, code, message);
}

// Negative input counts as zero and fractions are rounded first. 75.4 gives "1:15"; 3725 gives
// "1:02:05", because from one hour on the minutes are padded to two digits.
QString clockText(double seconds)
{
    const qint64 s = qRound64(std::max(0.0, seconds));
    const QString minutes = QStringLiteral("%1:%2").arg(s / 60 % 60, s >= 3600 ? 2 : 1, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return s >= 3600 ? QStringLiteral("%1:%2").arg(s / 3600).arg(minutes) : minutes;
}

// A video or audio clip without a path is left out as well: there is no file to check for it.
bool isMediaClip(const QVSource& source)
{
    const qint32 type = source.sourceType();
    return (type == QVSource::kSourceTypeVideo || type == QVSource::kSourceTypeAudio) && !source.filePath().isEmpty();
}

// The first media file of the project that can no longer be read (gone, emptied, cut short or replaced since
// it was probed): the export would otherwise write black pictures and silence for it and report success.
std::optional<QVError> unreadableMedia(const QVProject& project)
{
    for (const std::shared_ptr<QVSource>& source : project.allSources()) {
        if (!source || !isMediaClip(*source)) continue;
        const QString path = source->filePath();
        const QString name = QFileInfo(path).fileName();
        // A directory or a dangling link at the path counts as gone too. Testing this before
        // opening lets the message tell a missing file from an unreadable one.
        if (!QFileInfo(path).isFile())
            return jobError(QVConvertJob::kErrorUnreadable, QStringLiteral("The source file %1 no longer exists.").arg(name));
        QVError why;
        // The file is opened only to learn whether that works; the resulting source is dropped and
        // the project's own clip stays as it is.
        if (!QVSource::sourceWithFilePath(path, &why))
            return jobError(QVConvertJob::kErrorUnreadable, QStringLiteral("The source file %1 cannot be read.").arg(name));
    }
    return std::nullopt;
}

// The first media file of the project whose header claims more than its data holds, as the user reads it.
std::optional<QString> shortSource(const QVProject& project)
{
    for (const std::shared_ptr<QVSource>& source : project.allSources()) {
        if (!source || !isMediaClip(*source)) continue;
        const QString path = source->filePath();
        const QVariantMap facts = QVSourceProbe::fetchFileEncodeInfoFromPath(path);
        const double claimed = facts.value(QLatin1String(kBaseInfoClaimedDuration)).toDouble();
        const double held = facts.value(QLatin1String(kBaseInfoDuration)).toDouble();
        // A missing entry reads as 0 and gives no warning. With 120 s claimed and 75 s held the
        // text says "holds 1:15 of the 2:00". The three texts go in through a single arg() call,
        // so a file name that itself contains "%2" is not filled in by mistake.
        if (claimed > held && held > 0)
            return QStringLiteral("%1 holds %2 of the %3 its header states: the output ends where its data ends.")
                .arg(QFileInfo(path).fileName(), clockText(held), clockText(claimed));
    }
    return std::nullopt;
}

// A merge refused at its start, as the convert facade refuses it.
QVError mergeRefusal(const char* message)
{
    return FFMpegCommand::commandError(QString::fromLatin1(message), kConvertErrorDomain);
}

// Whether the encode information of the file at `path` names a picture: a movie file with a picture size
// (1..9999 pixels a side) or a picture codec.
bool namesPicture(const QVariantMap& info, const QString& path)
{
    // The probed extension wins over the one in the path, and lower case makes "MP4" and "mp4"
    // count alike.
    const QString extension = info.value(QLatin1String(kEncodeInfoFileExtension), QFileInfo(path).suffix()).toString().toLower();
    if (!QVConvertManager::videoFileExtensions().contains(extension)) return false;
    if (info.contains(QLatin1String(kEncodeInfoVideoCodec))) return true;
    const QSizeF size = info.value(QLatin1String(kEncodeInfoVideoSize)).toSizeF();
    // An absent size reads as -1 by -1 and so fails here, which makes a movie file with neither
    // codec nor size count as sound only.
    const auto side = [](double v) { return std::isfinite(v) && v >= 1 && v < 10000; };
    return side(size.width()) && side(size.height());
}

} // namespace

// The job has to be owned by a shared_ptr, since start(), cancel() and the reports call
// shared_from_this().
std::shared_ptr<QVConvertJob> QVConvertJob::create(QVConvertJobRecord record, QVConvertJobObserver observer)
{
    return std::shared_ptr<QVConvertJob>(new QVConvertJob(std::move(record), std::move(observer)));
}

QVConvertJob::QVConvertJob(QVConvertJobRecord record, QVConvertJobObserver observer)
    : record_(std::move(record)), observer_(std::move(observer)),
      queue_(DispatchQueue::createSerial(QStringLiteral("QVConvertJob")))
{
    // A partial path already given in the record is kept; without an output path there is nothing
    // to derive one from.
    if (record_.partialPath.isEmpty() && !record_.outputPath.isEmpty()) record_.partialPath = partialPathFor(record_.outputPath);
}

QVConvertJob::~QVConvertJob() = default;

// For "/dir/a.b.mp4" this gives a name like "/dir/.a.b.partial-0012ab34.mp4". It stays in the
// output's directory and keeps the suffix last. The name is only found free, not reserved.
QString QVConvertJob::partialPathFor(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (;;) {
        const QString candidate = info.path() + QStringLiteral("/.") + info.completeBaseName() +
                                  QStringLiteral(".partial-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) +
                                  suffix;
        // exists() follows links and is false for a dangling one, so links are tested separately;
        // otherwise the export could write through such a link.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

std::shared_ptr<QVSource> QVConvertJob::openMediaFile(const QString& path, QVError* error)
{
    QVError why;
    std::shared_ptr<QVSource> source = QVSource::sourceWithFilePath(path, &why);
    // Casting a null source gives null, so this one test covers both a file that could not be
    // opened and one that opened as another kind of source. In the second case there may be no
    // error from below, and the job supplies its own.
    if (!std::dynamic_pointer_cast<QVVideoSource>(source) && !std::dynamic_pointer_cast<QVAudioSource>(source)) {
        if (error) *error = why.domain.isEmpty() ? jobError(kErrorUnreadable, QStringLiteral("It is not a media file of a supported format.")) : why;
        return nullptr;
    }
    return source;
}

QVOpenedMedia QVConvertJob::openForTask(const QString& path, QVError* error)
{
    QVError why;
    const std::shared_ptr<QVConvert> facade = QVConvert::initWithInputPath(path, &why);
    // Failure is told by the error's domain, not by the returned pointer, so the facade is not
    // touched before this test.
    if (!why.domain.isEmpty()) {
        if (error) *error = why;
        return {};
    }
    QVOpenedMedia opened;
    opened.encodeInfo = facade->inputSourceInfo();
    opened.clip = facade->source();
    // The facade's clip was probed with the file; one of the other kind is made and probed here.
    const bool picture = namesPicture(opened.encodeInfo, path);
    if (picture && !std::dynamic_pointer_cast<QVVideoSource>(opened.clip)) {
        opened.clip = QVSource::create<QVVideoSource>();
        opened.clip->setFilePath(path);
        opened.clip->fetchSourceBaseInfo();
    } else if (!picture && !std::dynamic_pointer_cast<QVAudioSource>(opened.clip)) {
        opened.clip = QVSource::create<QVAudioSource>();
        opened.clip->setFilePath(path);
        opened.clip->fetchSourceBaseInfo();
    }
    return opened;
}

// Gives the project the picture's original size before the clip is added, and publishes the
// snapshot last so that it includes both. A sound clip leaves the project's size alone.
void QVConvertJob::placeClip(QVProject& project, const std::shared_ptr<QVSource>& source)
{
    Q_ASSERT(DispatchQueue::isMainThread());
    if (const auto video = std::dynamic_pointer_cast<QVVideoSource>(source)) {
        video->transformParameter()->setAnchorPoint(QPointF(0.5, 0.5));
        project.setVideoSize(video->originalSize());
    }
    project.addSource(source, 0, 0, 0, [](const auto&, const auto&, const auto&) {});
    project.publishSnapshot();
}

std::shared_ptr<QVProject> QVConvertJob::projectForSource(const std::shared_ptr<QVSource>& source)
{
    auto project = QVProject::create();
    placeClip(*project, source);
    return project;
}

// Applies the edits to the source itself, so the caller's clip is changed. Returns null with
// kErrorEdits when a range or crop does not fit. Trim goes first, because the project takes its
// duration from the clip.
std::shared_ptr<QVProject> QVConvertJob::projectForSource(const std::shared_ptr<QVSource>& source,
                                                          const QVConvertJobEdits& edits, QVError* error)
{
    Q_ASSERT(DispatchQueue::isMainThread());
    if (edits.isEmpty()) return projectForSource(source);
    const auto refuse = [error](const QString& why) -> std::shared_ptr<QVProject> {
        if (error) *error = jobError(kErrorEdits, why);
        return nullptr;
    };
    const double length = source->duration();
    const double start = edits.trimStart;
    // A length of 0 or less means the duration is not known, and then only the sign and finiteness
    // of the values can be tested.
    if (!std::isfinite(start) || start < 0 || (length > 0 && start >= length) || !std::isfinite(edits.trimDuration) ||
        edits.trimDuration < 0)
        return refuse(QStringLiteral("The kept range lies outside the file."));
    if (start > 0 || edits.trimDuration > 0) {
        // A trimDuration of 0 means up to the end, and a longer one is cut to what is left: in a
        // 60 s file, start 50 with duration 20 keeps 10 s.
        const double rest = length > 0 ? length - start : edits.trimDuration;
        source->setTrimLocation(start);
        source->setDuration(edits.trimDuration > 0 ? std::min(edits.trimDuration, rest) : rest);
    }
    const auto video = std::dynamic_pointer_cast<QVVideoSource>(source);
    const QRectF crop = edits.crop;
    if (!crop.isEmpty()) {
        // The crop is in fractions of the picture, 0 to 1 on both axes, edges included. A sound
        // file has no picture to crop and is refused.
        if (!video || !QRectF(0, 0, 1, 1).contains(crop)) return refuse(QStringLiteral("The crop lies outside the picture."));
    }
    auto project = QVProject::create();
    placeClip(*project, source);
    if (!crop.isEmpty()) {
        // The kept part fills a canvas of its own size.
        const QSizeF picture = video->originalSize();
        // A 1920x1080 picture with crop x 0.25, y 0.5, width 0.5, height 0.5 gives a 960x540
        // canvas. The lower bound of 1 keeps a very thin crop from rounding to an empty side.
        const QSizeF canvas(std::max(1.0, std::round(picture.width() * crop.width())),
                            std::max(1.0, std::round(picture.height() * crop.height())));
        if (const auto filter = video->renderParameter()->cropFilter()) {
            filter->setCropType(3);
            filter->setCropRect(crop);
        }
        // Has to follow placeClip(), which set the project to the whole picture's size.
        project->setVideoSize(canvas);
        // The cropped part is drawn where it lies in the whole picture: the whole picture's frame is placed so
        // that the part lies on the canvas.
        video->setBaseFrame(QRectF(-crop.x() * picture.width(), -crop.y() * picture.height(), picture.width(), picture.height()));
    }
    // Comes after the crop, so an explicit frame replaces the one worked out there.
    if (!edits.frame.isEmpty()) source->setBaseFrame(edits.frame);
    // placeClip() already published a snapshot, but size and frame changed since, so the duration
    // is reset and a new one published.
    project->resetDuration();
    project->publishSnapshot();
    return project;
}

void QVConvertJob::start()
{
    // Only the first call has an effect; a job cannot be run twice.
    if (started_.exchange(true)) return;
    auto self = shared_from_this();
    queue_->async([self] {
        // The job now lives on even if its creator lets go of it, until a path that ends the work
        // resets this.
        self->keepAlive_ = self;
        self->run();
    });
}

void QVConvertJob::run()
{
    // cancel() came first and has already queued its report, so only the self-reference is left to
    // release.
    if (cancelled_) {
        keepAlive_.reset();
        return;
    }
    if (record_.merge) {
        runMerge();
        return;
    }
    if (record_.project) {
        exportProject(record_.project);
        return;
    }
    // The file is opened and probed here; its project is built where projects are changed, on the main queue,
    // and exported from here again.
    QVError why;
    std::shared_ptr<QVSource> source = openMediaFile(record_.inputPath, &why);
    if (!source) {
        reportFailure(why);
        keepAlive_.reset();
        return;
    }
    DispatchQueue::main()->async([self = shared_from_this(), source = std::move(source)] {
        QVError refused;
        std::shared_ptr<QVProject> project = projectForSource(source, self->record_.edits, &refused);
        self->queue_->async([self, project = std::move(project), refused] {
            if (project) {
                self->exportProject(project);
                return;
            }
            self->reportFailure(refused);
            self->keepAlive_.reset();
        });
    });
}

void QVConvertJob::runMerge()
{
    const QVConvertJobSettings& s = record_.output;
    std::optional<QVError> refusal;
    // The size is tested first, so a merge with both a bad size and no projects is refused for its
    // size. Without a video codec the size is not looked at.
    if (!s.videoCodec.isEmpty() && !QVVideoGeneral::isNormalSize(s.size)) refusal = mergeRefusal(kConvertOutputSizeError);
    else if (record_.mergeProjects.isEmpty()) refusal = mergeRefusal(kConvertInputSourceError);
    if (refusal) {
        qCWarning(lcConvertJob).noquote() << "merge refused:" << refusal->localizedDescription();
        reportFailure(*refusal);
        keepAlive_.reset();
        return;
    }
    // The joined project is built where projects are changed, on the main queue; its files are checked and
    // exported from here again.
    DispatchQueue::main()->async([self = shared_from_this()] {
        const QVConvertJobRecord& r = self->record_;
        const std::shared_ptr<QVConvert> joiner = QVConvert::create();
        QList<QVConvert::Item> items;
        for (const std::shared_ptr<QVProject>& project : r.mergeProjects)
            if (project) items.append(project);
        joiner->mergeItems(items);
        joiner->setProjectSubtitle(r.subtitle);
        std::shared_ptr<QVProject> project = joiner->buildProjectWithFrameRate(r.output.fps, r.output.size);
        project->resetDuration();
        if (r.output.videoCodec != QLatin1String("GIF")) project->setBackgroundColor(Qt::black);
        project->publishSnapshot();
        self->queue_->async([self, project = std::move(project)] { self->exportProject(project); });
    });
}

void QVConvertJob::exportProject(std::shared_ptr<QVProject> project)
{
    // cancel() may have come while the project was being built on the main queue.
    if (cancelled_) {
        keepAlive_.reset();
        return;
    }
    // A clip the job opened a moment ago is not checked again; the files of a project made earlier are.
    if (!record_.project && !record_.merge) {
        record_.project = project;
    } else if (const std::optional<QVError> error = unreadableMedia(*project)) {
        qCWarning(lcConvertJob).noquote() << error->localizedDescription();
        reportFailure(*error);
        keepAlive_.reset();
        return;
    }
    probeWarning_ = shortSource(*project);
    // Clears whatever is left at the partial path before the export writes there.
    if (!record_.partialPath.isEmpty()) QFile::remove(record_.partialPath);

    auto job = TechVideoExport::initWithProject(project, TechExportProjectSource::factory());
    job->setWaterMark(record_.waterMark);
    job->setCompletionQueue(queue_);
    export_ = job;
    // Set after export_, because exportJob() hands out the pointer only once this flag is up.
    exportMade_ = true;
    // The job owns the export and the export holds these callbacks, so a strong reference here
    // would form a cycle. keepAlive_ keeps the job alive in the meantime.
    const std::weak_ptr<QVConvertJob> weak = weak_from_this();
    QVConvertJobSettings& s = record_.output;
    // No size asked: the project's own.
    if (s.size.isEmpty()) s.size = project->videoSize();
    // The export delivers its progress on the main queue: it goes to the observer from there, once. Its end
    // comes on the job's queue (at once, or later from its completion queue) for the move.
    auto progress = [weak](float fraction, float secondsLeft) {
        const auto self = weak.lock();
        if (!self || self->reported_ || self->cancelled_) return;
        if (self->observer_.progress) self->observer_.progress(fraction, secondsLeft);
    };
    auto ended = [weak](bool success, const std::optional<QVError>& error) {
        if (const auto self = weak.lock()) self->exportEnded(success, error);
    };
    if (s.videoCodec == QLatin1String("GIF")) {
        job->exportGifWithPath(record_.partialPath, s.size, s.fps, std::move(progress), std::move(ended));
        return;
    }
    job->exportWithPath(record_.partialPath, s.size, s.fps, s.videoCodec, s.videoBitRate, s.audioCodec, s.audioBitRate,
                        s.sampleRate, s.channel, std::move(progress), std::move(ended));
}

void QVConvertJob::exportEnded(bool success, std::optional<QVError> error)
{
    // Releasing keepAlive_ first covers every return below, while this local copy keeps the job
    // alive until the method is done.
    const auto hold = keepAlive_;
    keepAlive_.reset();
    // No report from here: cancel() has queued its own.
    if (cancelled_) {
        QFile::remove(record_.partialPath);
        return;
    }
    if (!success) {
        QFile::remove(record_.partialPath);
        reportFailure(error ? *error : jobError(kErrorExport, QStringLiteral("the conversion failed")));
        return;
    }
    QString why;
    const QString placed = FilePlacement::moveToFreeName(record_.partialPath, record_.outputPath, &why);
    if (placed.isEmpty()) {
        QFile::remove(record_.partialPath);
        reportFailure(jobError(kErrorPlacement, QStringLiteral("cannot put the output in place: %1").arg(why)));
        return;
    }
    if (cancelled_) {
        // Cancelled while the file was moved: a cancelled job leaves no file.
        QFile::remove(placed);
        return;
    }
    // With the wanted name taken, the file lands under another one, and the observer is given the
    // path really used.
    if (placed != record_.outputPath)
        qCInfo(lcConvertJob) << "a file is already at" << record_.outputPath << ": the output is" << placed;
    reportFinished(placed);
}

void QVConvertJob::reportFailure(const QVError& error)
{
    DispatchQueue::main()->async([self = shared_from_this(), error] {
        // The flag is taken when the report is delivered, not when it is queued, so of several
        // queued end reports the first to run on the main queue wins.
        if (self->reported_.exchange(true)) return;
        if (self->observer_.failed) self->observer_.failed(error);
    });
}

void QVConvertJob::reportFinished(const QString& path)
{
    DispatchQueue::main()->async([self = shared_from_this(), path] {
        if (self->reported_.exchange(true)) return;
        if (self->cancelled_) {
            // Cancelled after the move: a cancelled job leaves no file, and the cancel's report stands.
            QFile::remove(path);
            // This block has already taken reported_, so the failure queued by cancel() will find
            // it set and stay silent; the observer has to hear of the cancel from here.
            if (self->observer_.failed) self->observer_.failed(jobError(kErrorCancelled, QStringLiteral("stop export")));
            return;
        }
        if (self->observer_.finished) self->observer_.finished(path);
    });
}

void QVConvertJob::cancel()
{
    // The flag goes up before anything is queued, so steps already under way see it at their next
    // test. Repeated calls do nothing.
    if (cancelled_.exchange(true)) return;
    auto self = shared_from_this();
    // Behind the export's start: the export is cancelled on the queue that started it.
    queue_->async([self] {
        if (self->export_) self->export_->cancel();
        QFile::remove(self->record_.partialPath);
        self->keepAlive_.reset();
    });
    reportFailure(jobError(kErrorCancelled, QStringLiteral("stop export")));
}

std::optional<QString> QVConvertJob::warning() const
{
    // What the export met (the data ended early) before what the probe found.
    if (const auto job = exportJob())
        if (std::optional<QString> met = job->warning()) return met;
    // The probe's finding is held back until an end was reported; before that the result is empty.
    return reported_ ? probeWarning_ : std::nullopt;
}

// Null until exportProject() has made the export, so callers have to test the result.
std::shared_ptr<TechVideoExport> QVConvertJob::exportJob() const
{
    if (!exportMade_) return nullptr;
    return export_;
}
