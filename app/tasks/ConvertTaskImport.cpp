#include "tasks/ConvertTaskImport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

#include "export/QVConvert.h"
#include "export/QVConvertJob.h"
#include "export/QVConvertManager.h"
#include "foundation/CpuBudget.h"
#include "foundation/Dispatch.h"
#include "foundation/LocalFileNames.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/RegularFile.h"
#include "model/QVFrameReader.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVVideoSource.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/VideoParams.h"
#include "controls/services/LocalizedText.h"

Q_LOGGING_CATEGORY(lcConvertImport, "quellix.tasks.import")

namespace {

// A probed side counts only when finite and within 1..9999 pixels.
double probedSide(double v)
{
    return std::isfinite(v) && v >= 1 && v < 10000 ? v : 0;
}

// The shown name of the file at `url`: its last component, U+FFFD for bytes that are not UTF-8.
QString shownName(const QUrl& url)
{
    if (!url.isLocalFile()) return QFileInfo(url.path()).fileName();
    const QByteArray bytes = LocalFileNames::bytesOfUrl(url);
    return QFile::decodeName(bytes.mid(bytes.lastIndexOf('/') + 1));
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The stand-in drawing of "pic_convert_music" when the resource image is not installed: a pair of joined
// notes on the dark list colour.
QImage drawnMusicImage()
{
    QImage image(170, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x36, 0x34, 0x3D));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent(0x0D, 0xCC, 0xBC);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QRectF(62, 62, 18, 13));
    p.drawEllipse(QRectF(94, 56, 18, 13));
    p.drawRect(QRectF(76, 28, 4, 41));
    p.drawRect(QRectF(108, 22, 4, 41));
    QPainterPath beam;
    beam.moveTo(76, 28);
    beam.lineTo(112, 22);
    beam.lineTo(112, 30);
    beam.lineTo(76, 36);
    beam.closeSubpath();
    p.drawPath(beam);
    return image;
}

} // namespace

std::shared_ptr<ConvertTaskImport> ConvertTaskImport::create(ConvertDataManager& manager,
                                                             std::shared_ptr<const QVFrameReaderProvider> readers,
                                                             std::shared_ptr<QVProjectManager> store)
{
    return std::shared_ptr<ConvertTaskImport>(new ConvertTaskImport(manager, std::move(readers), std::move(store)));
}

ConvertTaskImport::ConvertTaskImport(ConvertDataManager& manager, std::shared_ptr<const QVFrameReaderProvider> readers,
                                     std::shared_ptr<QVProjectManager> store)
    : manager_(manager), readers_(std::move(readers)),
      store_(store ? std::move(store) : QVProjectManager::defaultManager())
{
    Q_ASSERT(readers_);
}

ConvertTaskImport::~ConvertTaskImport() = default;

QString ConvertTaskImport::pathOf(const QUrl& url)
{
    return LocalFileNames::openablePath(url);
}

QString ConvertTaskImport::refusalBeforeOpen(const QString& path)
{
    if (path.isEmpty()) return app_detail::localizedString("Its name cannot be used.");
    const QByteArray native = QFile::encodeName(path);
    struct stat st{};
    if (::stat(native.constData(), &st) != 0)
        return app_detail::localizedString("It cannot be opened: %1.").arg(errnoText(errno));
    if (S_ISDIR(st.st_mode)) return app_detail::localizedString("It is a folder.");
    if (!S_ISREG(st.st_mode)) return app_detail::localizedString("It is a pipe, a socket or a device, not a file.");
    if (::access(native.constData(), R_OK) != 0)
        return app_detail::localizedString("It cannot be read: %1.").arg(errnoText(errno));
    return QString();
}

QString ConvertTaskImport::refusalMessage(const QList<Refusal>& refused)
{
    QStringList lines;
    for (const Refusal& r : refused) lines.append(QStringLiteral("%1: %2").arg(r.name, r.reason));
    return lines.join(QLatin1Char('\n'));
}

void ConvertTaskImport::refuse(const QUrl& url, const QString& reason)
{
    qCInfo(lcConvertImport) << "refused" << url << ":" << reason;
    refused_.append({shownName(url), reason, pathOf(url)});
}

void ConvertTaskImport::reportRefused()
{
    if (refused_.isEmpty() || reportPending_) return;
    // On a later turn of the main queue, so that files handed over one by one in the same turn share a message.
    reportPending_ = true;
    DispatchQueue::main()->async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        self->reportPending_ = false;
        if (self->isLoadingFiles_ || !self->waitingAddURLs_.isEmpty()) return; // told when these are done
        const QList<Refusal> refused = std::exchange(self->refused_, {});
        QStringList paths;
        for (const Refusal& r : refused) paths.append(r.path);
        if (self->importFailedHandle && !refused.isEmpty()) self->importFailedHandle(refusalMessage(refused), paths);
    });
}

void ConvertTaskImport::changed()
{
    // Changes made while a report is pending are told by that one report: files that arrive together are
    // shown by one refresh of the list.
    if (changePending_) return;
    changePending_ = true;
    DispatchQueue::main()->async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        self->changePending_ = false;
        if (self->convertFilesChangedHandle) self->convertFilesChangedHandle();
    });
}

void ConvertTaskImport::addTaskWithFileURLs(const QList<QUrl>& urls)
{
    // Looked up in a set: a long list of files added at once is not compared with itself pair by pair.
    QSet<QUrl> waiting(waitingAddURLs_.cbegin(), waitingAddURLs_.cend());
    for (const QUrl& url : urls) {
        if (url.isEmpty() || waiting.contains(url)) continue;
        waiting.insert(url);
        waitingAddURLs_.append(url);
    }
    syncLoadFiles();
}

int ConvertTaskImport::opensAhead()
{
    return std::max(1, CpuBudget::usableCpuCount());
}

int ConvertTaskImport::thumbnailsAtOnce()
{
    return std::max(1, CpuBudget::usableCpuCount());
}

void ConvertTaskImport::syncLoadFiles()
{
    openAhead();
    if (isLoadingFiles_) return;
    // The files refused since the last report are told together once every waiting file had its turn.
    if (waitingAddURLs_.isEmpty()) {
        reportRefused();
        return;
    }
    createConvertTaskWithURL(waitingAddURLs_.first());
}

// Opens the first waiting files that are not opened yet, at most opensAhead() at a time and that many
// ahead of the file being made a task (what an open found is held until its file's turn).
void ConvertTaskImport::openAhead()
{
    const int ahead = opensAhead();
    int held = 0;
    for (const QUrl& url : std::as_const(waitingAddURLs_)) {
        if (opening_ >= ahead || held >= 2 * ahead) return;
        ++held;
        if (opens_.contains(url)) continue;
        const QString path = pathOf(url);
        if (!RegularFile::isRegular(path)) continue; // refused at its turn
        opens_.insert(url, Opened{});
        ++opening_;
        startOpen(url, path);
    }
}

void ConvertTaskImport::startOpen(const QUrl& url, const QString& path)
{
    const std::weak_ptr<ConvertTaskImport> weak = weak_from_this();
    DispatchQueue::global()->async([weak, url, path, open = openFile] {
        Opened result;
        QVError error;
        result.media = open ? open(path, &error) : QVConvertJob::openForTask(path, &error);
        result.failed = !error.domain.isEmpty() || !result.media.clip;
        if (result.failed) result.reason = error.localizedDescription();
        if (result.failed) qCWarning(lcConvertImport) << "cannot open" << path << ":" << error.localizedDescription();
        result.done = true;
        DispatchQueue::main()->async([weak, url, result = std::move(result)]() mutable {
            if (const auto self = weak.lock()) self->openArrived(url, std::move(result));
        });
    });
}

void ConvertTaskImport::openArrived(const QUrl& url, Opened result)
{
    --opening_;
    if (opens_.contains(url)) opens_[url] = std::move(result);
    if (url == current_ && isLoadingFiles_) {
        const Opened found = opens_.take(url);
        current_ = QUrl();
        if (found.failed) openFailed(url, pathOf(url), found.reason);
        else opened(url, pathOf(url), found);
    }
    openAhead();
}

void ConvertTaskImport::createConvertTaskWithURL(const QUrl& url)
{
    const QString path = pathOf(url);
    // An address of another computer that the desktop has not mounted here.
    const QString why = url.isLocalFile() || url.isEmpty()
                            ? refusalBeforeOpen(path)
                            : app_detail::localizedString("It is on another computer (%1): copy it to this computer first.")
                                  .arg(url.scheme());
    if (!why.isEmpty()) {
        // A folder, a pipe or a device, unreadable, or gone since it was added. An open that is still running
        // reports to nobody: openArrived finds no entry.
        refuse(url, why);
        opens_.remove(url);
        waitingAddURLs_.removeOne(url);
        syncLoadFiles();
        return;
    }
    isLoadingFiles_ = true;
    current_ = url;
    const auto found = opens_.constFind(url);
    if (found == opens_.constEnd()) {
        openAhead();
        if (!opens_.contains(url)) {
            // Every open slot is busy with files behind it (they were added before and opened first).
            opens_.insert(url, Opened{});
            ++opening_;
            startOpen(url, path);
        }
        return;
    }
    if (!found->done) return; // its open reports through openArrived
    // Made a task on the next turn of the main queue, as an open that had to wait is. What the open found stays
    // in opens_ until then: an open that arrives meanwhile must not open the file again.
    const std::weak_ptr<ConvertTaskImport> weak = weak_from_this();
    DispatchQueue::main()->async([weak, url, path] {
        const auto self = weak.lock();
        if (!self) return;
        const Opened result = self->opens_.take(url);
        self->current_ = QUrl();
        if (result.failed) self->openFailed(url, path, result.reason);
        else self->opened(url, path, result);
    });
}

void ConvertTaskImport::openFailed(const QUrl& url, const QString& path, const QString& reason)
{
    isLoadingFiles_ = false;
    waitingAddURLs_.removeOne(url);
    // A file of a kind the conversion takes no input of (an animated GIF, a picture) is not damaged.
    const QString extension = QFileInfo(path).suffix().toLower();
    const QVConvertManager& catalogue = QVConvertManager::defaultManager();
    const bool input = !extension.isEmpty() && (catalogue.supportVideoExtensions().contains(extension) ||
                                                catalogue.supportAudioExtensions().contains(extension));
    // The open's own reason where it gives one that says more than a generic failure.
    const bool specific = input && !reason.isEmpty() && reason != QLatin1String("can not decode input file") &&
                          reason != QLatin1String("input file no exist");
    refuse(url, specific ? reason
                         : app_detail::localizedString(input ? "The file is damaged."
                                                             : "It is not a media file of a supported format."));
    syncLoadFiles();
}

QString ConvertTaskImport::outputBaseName(const ConvertDataManager& manager, const QString& path)
{
    const QString component = QFileInfo(path).fileName();
    const qsizetype dot = component.indexOf(QLatin1Char('.'));
    if (dot < 0) return component;
    return manager.validTaskFileNameFromOriginalName(component.left(dot));
}

void ConvertTaskImport::opened(const QUrl& url, const QString& path, const Opened& result)
{
    const std::shared_ptr<ConvertTask> task = manager_.createTaskWithFilePath(path);
    task->status = ConvertTask::kReady;
    task->fileName = outputBaseName(manager_, path);
    task->inputParams = std::make_shared<VideoParams>();
    task->inputParams->filePath = path;
    task->isConfigData = true;
    encodeInfoArrived(url, path, task, result);
}

void ConvertTaskImport::applyEncodeInfo(VideoParams& input, const QVariantMap& info, const QString& path)
{
    const auto text = [&](const char* key) -> VideoParams::Text {
        const QVariant v = info.value(QLatin1String(key));
        if (!v.isValid()) return std::nullopt;
        // Numbers are kept as their decimal text in the C locale; a float prints without float noise.
        if (v.typeId() == QMetaType::Float || v.typeId() == QMetaType::Double) return QString::number(v.toFloat());
        return v.toString();
    };
    input.formatType = QFileInfo(path).suffix().toUpper();
    input.duration = info.value(QLatin1String(kEncodeInfoDuration)).toFloat();
    input.fileSize = static_cast<quint64>(std::max<qint64>(0, QFileInfo(path).size()));
    input.video_codes = text(kEncodeInfoVideoCodec);
    QSizeF size = info.value(QLatin1String(kEncodeInfoVideoSize)).toSizeF();
    // The probe gives the coded size; a picture shown turned a quarter is converted as it is shown.
    const int angle = info.value(QLatin1String(kEncodeInfoVideoAngle)).toInt();
    if (angle == 90 || angle == 270) size.transpose();
    input.videoSize = QSizeF(probedSide(size.width()), probedSide(size.height()));
    input.frame_rates = text(kEncodeInfoFrameRate);
    const QString extension = info.value(QLatin1String(kEncodeInfoFileExtension)).toString().toLower();
    // A movie container without a picture (sound only) is converted as a sound file.
    input.supportVideo = QVConvertManager::defaultManager().supportVideoExtensions().contains(extension)
                         && (!input.videoSize.isEmpty() || input.video_codes.has_value());
    input.video_bitrates = text(kEncodeInfoVideoBitRate);
    input.supportAudio = info.contains(QLatin1String(kEncodeInfoAudioCodec));
    if (input.supportAudio) {
        input.setAudio_codes(text(kEncodeInfoAudioCodec));
        input.numberOfChannel = info.value(QLatin1String(kEncodeInfoNumberChannels)).toLongLong();
        input.channels = input.numberOfChannel == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo");
        input.sample_rates = text(kEncodeInfoSample);
        input.audio_bitrates = text(kEncodeInfoAudioBitRate);
    } else {
        input.setAudio_codes(std::nullopt);
        input.channels = std::nullopt;
        input.sample_rates = QStringLiteral("0");
        input.audio_bitrates = QString(QLatin1String(""));
    }
}

void ConvertTaskImport::encodeInfoArrived(const QUrl& url, const QString& path,
                                          const std::shared_ptr<ConvertTask>& task, const Opened& result)
{
    const QVariantMap& info = result.media.encodeInfo;
    isLoadingFiles_ = false;
    // A task removed from the list while it was being prepared is not brought back.
    if (task && manager_.convertTasks.contains(task)) {
        applyEncodeInfo(*task->inputParams, info, path);
        task->outputParams = manager_.goableOutputParams ? manager_.goableOutputParams->copy() : VideoParams::defaultParams();
        task->outputParams->supportAudio = task->inputParams->supportAudio;
        task->outputParams->supportVideo = task->inputParams->supportVideo;
        task->isConfigData = false;

        std::shared_ptr<QVProject> project = store_ ? store_->createProjectWithName(task->fileName, true) : nullptr;
        if (!project) {
            // The task keeps its settings; the queue never exports a task without a project.
            qCWarning(lcConvertImport) << "no project folder for" << task->fileName;
        } else {
            // The clip the open probed with the file, of the kind its encode information names.
            QVConvertJob::placeClip(*project, result.media.clip);
            task->project = project;
            if (task->inputParams->supportVideo) requestThumbnail(task, path);
            else task->thumbImg = musicImage();
        }
    }
    waitingAddURLs_.removeOne(url);
    syncLoadFiles();
    changed();
}

QSizeF ConvertTaskImport::thumbnailSize(const QSizeF& pictureSize)
{
    if (pictureSize.width() == 0 && pictureSize.height() == 0) return QSizeF(170, 100);
    const double q = std::max(pictureSize.width(), pictureSize.height()) / 500.0;
    return q > 1 ? pictureSize / q : pictureSize;
}

void ConvertTaskImport::requestThumbnail(const std::shared_ptr<ConvertTask>& task, const QString& path)
{
    thumbnailsWaiting_.append({task, path});
    startThumbnails();
}

// Starts waiting thumbnails, oldest first, while fewer than thumbnailsAtOnce() are being made. Each ends
// (with a picture or without) back on the main queue, which starts the next.
void ConvertTaskImport::startThumbnails()
{
    while (thumbnailsMaking_ < thumbnailsAtOnce() && !thumbnailsWaiting_.isEmpty()) {
        const auto [weakTask, path] = thumbnailsWaiting_.takeFirst();
        const auto task = weakTask.lock();
        if (!task || !task->project) continue; // removed from the list meanwhile
        const QVSourceList clips = task->project->assetClips();
        const auto video = clips.isEmpty() ? nullptr : std::dynamic_pointer_cast<QVVideoSource>(clips.first());
        if (!video) continue;
        ++thumbnailsMaking_;
        const std::weak_ptr<ConvertTaskImport> weak = weak_from_this();
        video->fetchVideoImageWithTime(*readers_, 0, thumbnailSize(video->originalSize()),
                                       [weak, weakTask, path](std::optional<QImage> image) {
            DispatchQueue::main()->async([weak, weakTask, path, image = std::move(image)] {
                if (const auto self = weak.lock()) {
                    --self->thumbnailsMaking_;
                    self->startThumbnails();
                }
                const auto t = weakTask.lock();
                if (!t || !image || image->isNull()) return;
                t->thumbImg = *image;
                NotificationCenter::defaultCenter().postNotification(
                    QLatin1String(kFetchTaskThumbFinishNoti), t.get(),
                    QVariantMap{{QLatin1String(kFetchTaskThumbFilePathKey), path}});
            });
        });
    }
}

QImage ConvertTaskImport::musicImage()
{
    static const QImage image = [] {
        const QImage installed(Paths::resourcePath(QStringLiteral("images/%1.png").arg(QLatin1String(kConvertMusicImageName))));
        return installed.isNull() ? drawnMusicImage() : installed;
    }();
    return image;
}
