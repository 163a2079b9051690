#include "export/MediaSaveJob.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include "FFmpegCodec/Command/FFMpegCommand.h"
#include "FFmpegCodec/Command/FFMpegInputCheck.h"
#include "av/GifDestination.h"
#include "av/MediaAsset.h"
#include "av/VideoDecoder.h"
#include "foundation/Dispatch.h"
#include "foundation/FilePlacement.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSource.h"
#include "render/QVVideoSourceReader.h"

Q_LOGGING_CATEGORY(lcMediaSave, "quellix.export.save")

namespace {

QVError saveJobError(const QString& text)
{
    return QVError::make(QString::fromLatin1(MediaSaveJob::kErrorDomain), -1, text);
}

QString partialPathFor(const QString& destination)
{
    const QFileInfo target(destination);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
           QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".part");
}

} // namespace

// The hidden file beside the destination. Shared by the save's workers and its canceller; any thread.
struct MediaSaveJob::Partial {
    explicit Partial(const QString& destination) : destination(destination), path(partialPathFor(destination)) {}

    // Creates the (empty) file with mode 0666 less the umask; false with `error` filled when the folder
    // refuses it or the save was cancelled.
    bool create(QString* error)
    {
        std::scoped_lock lock(mutex);
        if (cancelled) {
            *error = QStringLiteral("The save was cancelled.");
            return false;
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        ::close(fd);
        return true;
    }

    // Moves the file over the destination; an error when cancelled or when the move fails (the file is then
    // removed).
    std::optional<QVError> commit()
    {
        std::scoped_lock lock(mutex);
        if (cancelled) {
            // Work that ended after the cancel may have made the file again.
            QFile::remove(path);
            return saveJobError(QStringLiteral("The save was cancelled."));
        }
        finished = true;
        if (!FilePlacement::moveIntoPlace(path, destination, FilePlacement::Existing::Replace)) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            QFile::remove(path);
            return saveJobError(QStringLiteral("The file could not be saved at %1: %2").arg(destination, reason));
        }
        return std::nullopt;
    }

    void discard()
    {
        std::scoped_lock lock(mutex);
        finished = true;
        QFile::remove(path);
    }

    // True when this call cancelled the save; `stop` then runs outside the lock.
    bool cancel()
    {
        std::function<void()> stopWork;
        {
            std::scoped_lock lock(mutex);
            if (finished || cancelled)
                return false;
            cancelled = true;
            stopWork = std::move(stop);
            // A worker still writing writes into a file without a name from here on.
            QFile::remove(path);
        }
        if (stopWork)
            stopWork();
        return true;
    }

    bool isCancelled() const
    {
        std::scoped_lock lock(mutex);
        return cancelled;
    }

    void setStop(std::function<void()> block)
    {
        std::scoped_lock lock(mutex);
        stop = std::move(block);
    }

    const QString destination;
    const QString path;
    mutable std::mutex mutex;
    // Guarded by mutex.
    bool cancelled = false;
    bool finished = false;
    std::function<void()> stop; // what stops the work (the command runner's run)
};

// A GIF save's writer and frame source: touched on the delivery thread, or once the save is abandoned on the
// main thread, never both (the mutex decides who is done with them).
struct MediaSaveJob::Gif {
    std::mutex mutex;
    // Guarded by mutex.
    std::unique_ptr<GifDestination> writer;
    std::optional<QVError> writeError;
    std::shared_ptr<void> source;
    bool finished = false; // written, failed or abandoned
    // A frame is being written: the stall limit counts only the time spent waiting for the source.
    std::atomic<bool> writing{false};
    // Main thread: bumped by every answer, so that a stall check armed before it does nothing.
    uint64_t generation = 0;
    bool ended = false; // main thread

    // Finishes the file; the first error of the writer when it is not whole. Under mutex.
    std::optional<QVError> closeLocked()
    {
        if (writer) {
            if (auto r = writer->finalize(); !r && !writeError)
                writeError = r.error();
            writer.reset();
        } else if (!writeError) {
            writeError = saveJobError(QStringLiteral("The GIF file was not made."));
        }
        return writeError;
    }
};

std::shared_ptr<MediaSaveJob> MediaSaveJob::create(Request request)
{
    return std::shared_ptr<MediaSaveJob>(new MediaSaveJob(std::move(request)));
}

MediaSaveJob::MediaSaveJob(Request request)
    : request_(std::move(request)), partial_(std::make_unique<Partial>(request_.destination)),
      gif_(std::make_unique<Gif>())
{
}

MediaSaveJob::~MediaSaveJob() = default;

const QString& MediaSaveJob::partialPath() const
{
    return partial_->path;
}

bool MediaSaveJob::writesOverSource() const
{
    return QFileInfo(request_.destination) == QFileInfo(request_.source);
}

bool MediaSaveJob::start(Progress progress, Completion completion)
{
    if (started_.exchange(true))
        return false;
    progress_ = std::move(progress);
    completion_ = std::move(completion);
    if (writesOverSource()) {
        // The file itself: nothing to do when it already is what was asked; a conversion never writes over
        // the file it reads.
        const bool already = request_.kind != Kind::GIF && isContainer(request_.source, request_.kind == Kind::MP3);
        finish(already ? std::nullopt
                       : std::optional(saveJobError(QStringLiteral("The file cannot be saved over itself: choose another name."))));
        return false;
    }
    switch (request_.kind) {
    case Kind::GIF: startGif(); break;
    case Kind::MP4:
    case Kind::MP3:
        // Reading the file's streams to choose between a copy and a conversion stays off the caller's thread.
        DispatchQueue::global()->async([self = shared_from_this()] {
            if (self->isCancelled())
                return;
            if (isContainer(self->request_.source, self->request_.kind == Kind::MP3))
                self->startCopy();
            else
                self->startCommand();
        });
        break;
    }
    return true;
}

void MediaSaveJob::cancel()
{
    if (!partial_->cancel())
        return;
    // A GIF's writer (with its unnamed file) is dropped by the next answer or the stall check.
    qCInfo(lcMediaSave) << "save cancelled:" << request_.destination;
}

bool MediaSaveJob::isCancelled() const
{
    return partial_->isCancelled();
}

void MediaSaveJob::finish(const std::optional<QVError>& error)
{
    DispatchQueue::main()->async([self = shared_from_this(), error] {
        if (self->isCancelled() || !self->completion_)
            return;
        auto block = std::move(self->completion_);
        self->completion_ = nullptr;
        self->progress_ = nullptr;
        block(error);
    });
}

void MediaSaveJob::report(float progress)
{
    DispatchQueue::main()->async([weak = weak_from_this(), progress] {
        const auto self = weak.lock();
        if (self && self->progress_ && !self->isCancelled())
            self->progress_(progress);
    });
}

void MediaSaveJob::startCopy()
{
    DispatchQueue::global()->async([self = shared_from_this()] {
        Partial& partial = *self->partial_;
        QString reason;
        if (!partial.create(&reason)) {
            self->finish(saveJobError(QStringLiteral("The file could not be saved: %1").arg(reason)));
            return;
        }
        QFile in(self->request_.source);
        QFile out(partial.path);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
            const QString why = in.isOpen() ? out.errorString() : in.errorString();
            partial.discard();
            self->finish(saveJobError(QStringLiteral("The file could not be copied: %1").arg(why)));
            return;
        }
        const qint64 total = std::max<qint64>(1, in.size());
        constexpr qint64 kChunk = 4 << 20; // large enough for disk speed, small enough for steady progress
        QByteArray chunk;
        qint64 copied = 0;
        int lastStep = -1;
        while (!partial.isCancelled() && !(chunk = in.read(kChunk)).isEmpty()) {
            if (out.write(chunk) != chunk.size())
                break;
            copied += chunk.size();
            if (const int step = int(copied * 100 / total); step != lastStep) {
                lastStep = step;
                self->report(float(copied) / float(total));
            }
        }
        const bool whole = copied == in.size() && out.flush();
        out.close();
        if (!whole) {
            partial.discard();
            self->finish(saveJobError(QStringLiteral("The file could not be copied: %1").arg(out.errorString())));
            return;
        }
        self->finish(partial.commit());
    });
}

void MediaSaveJob::startCommand()
{
    auto command = FFMpegCommand::create();
    // The running command is held by the command registry, and its completion holds the job: a strong hold
    // here would make a cycle that outlives the save.
    partial_->setStop([weak = std::weak_ptr<FFMpegCommand>(command)] {
        if (const auto running = weak.lock())
            running->stopRuning();
    });
    if (partial_->isCancelled())
        return;
    auto progress = [weak = weak_from_this()](float value) {
        if (const auto self = weak.lock())
            self->report(value);
    };
    auto completion = [self = shared_from_this()](const std::optional<QVError>& error) {
        if (error) {
            self->partial_->discard();
            self->finish(saveJobError(error->localizedDescription()));
            return;
        }
        self->finish(self->partial_->commit());
    };
    if (request_.kind == Kind::MP3)
        command->exportMP3WithPath(request_.source, partial_->path, progress, completion);
    else
        command->remuxToMP4WithPath(request_.source, partial_->path, progress, completion);
}

void MediaSaveJob::startGif()
{
    const size_t count = size_t(request_.frameTimes.size());
    {
        std::scoped_lock lock(gif_->mutex);
        auto made = GifDestination::create(partial_->path, count, 0);
        if (made)
            gif_->writer = std::move(made.value());
        else
            gif_->writeError = made.error();
    }
    armStall();

    QList<FrameSource> sources = request_.sources;
    if (sources.isEmpty())
        sources = {grabberFrames, readerFrames};
    // The answers hold the job until the save ends; the job holds the source only until then.
    const std::shared_ptr<MediaSaveJob> self = shared_from_this();
    const FrameDelivery deliver = [self](int index, const QImage& image, bool last, const std::optional<QVError>& error) {
        self->deliverFrame(index, image, last, error);
    };
    std::shared_ptr<void> keep;
    for (const FrameSource& source : sources) {
        if ((keep = source(request_.source, request_.frameTimes, request_.size, deliver)))
            break;
    }
    const bool opened = keep != nullptr;
    {
        std::scoped_lock lock(gif_->mutex);
        if (opened && !gif_->finished) {
            gif_->source = std::move(keep);
            return;
        }
        if (!opened)
            gif_->finished = true;
    }
    keep.reset(); // outside the lock: a reader's teardown may wait for its own thread
    if (!opened)
        endGif(saveJobError(QStringLiteral("The video cannot be read.")));
}

void MediaSaveJob::deliverFrame(int index, const QImage& image, bool last, const std::optional<QVError>& error)
{
    Gif& gif = *gif_;
    std::optional<std::optional<QVError>> outcome;
    const int count = int(request_.frameTimes.size());
    {
        std::scoped_lock lock(gif.mutex);
        if (!gif.finished && isCancelled()) {
            gif.finished = true;
            gif.writer.reset(); // removes its file
            outcome = saveJobError(QStringLiteral("The save was cancelled."));
        } else if (gif.finished) {
            return;
        } else if (error) {
            gif.finished = true;
            gif.writer.reset();
            outcome = error;
        } else {
            if (!image.isNull() && gif.writer && !gif.writeError) {
                gif.writing = true;
                if (gif.writer->framesAdded() < gif.writer->frameCount()) {
                    if (auto r = gif.writer->addImage(image, request_.frameDelay); !r) {
                        gif.writeError = r.error();
                        gif.writer.reset();
                    }
                }
                gif.writing = false;
            }
            if (last || index >= count - 1) {
                gif.finished = true;
                outcome = gif.closeLocked();
            }
        }
    }
    const double at = index >= 0 && index < count ? request_.frameTimes[index] : 0;
    const float progress = outcome ? 1.0f : float(at / std::max(1.0, request_.duration));
    DispatchQueue::main()->async([self = shared_from_this(), progress, outcome] {
        if (self->progress_ && !self->isCancelled())
            self->progress_(progress);
        if (outcome)
            self->endGif(*outcome);
        else
            self->armStall();
    });
}

void MediaSaveJob::armStall()
{
    const uint64_t generation = ++gif_->generation;
    DispatchQueue::main()->after(request_.stallMs / 1000.0, [weak = weak_from_this(), generation] {
        const auto self = weak.lock();
        if (!self || self->gif_->ended || self->gif_->generation != generation)
            return;
        if (self->gif_->writing) {
            self->armStall();
            return;
        }
        {
            std::scoped_lock lock(self->gif_->mutex);
            if (self->gif_->finished)
                return;
            self->gif_->finished = true;
            self->gif_->writer.reset();
        }
        self->endGif(saveJobError(QStringLiteral("The video stopped giving pictures: the GIF was not saved.")));
    });
}

void MediaSaveJob::endGif(std::optional<QVError> error)
{
    if (gif_->ended)
        return;
    gif_->ended = true;
    std::shared_ptr<void> source;
    {
        std::scoped_lock lock(gif_->mutex);
        source = std::move(gif_->source);
        gif_->writer.reset();
    }
    source.reset(); // outside the lock: a reader's teardown may wait for its own thread
    if (error)
        partial_->discard();
    else
        error = partial_->commit();
    finish(error);
}

bool MediaSaveJob::isContainer(const QString& path, bool mp3)
{
    const auto asset = MediaAsset::load(path);
    if (!asset.ok() || !asset.value())
        return false;
    const QStringList names = asset.value()->formatName().split(QLatin1Char(','));
    if (mp3)
        return names.contains(QStringLiteral("mp3"));
    if (!names.contains(QStringLiteral("mp4")) || QFileInfo(path).suffix().compare("mp4", Qt::CaseInsensitive) != 0)
        return false;
    // An MP4 that players may refuse (VP9, Opus, HEVC tagged "hev1" ...) is made anew.
    return FFMpegInputCheck::mp4Plan(path).unchanged;
}

std::shared_ptr<void> MediaSaveJob::grabberFrames(const QString& path, const QList<double>& times, QSizeF size,
                                                  FrameDelivery deliver)
{
    auto grabber = VideoDecoder::decoderWithVideoPath(path);
    if (!grabber)
        return nullptr;
    const int count = int(times.size());
    std::vector<double> capped;
    capped.reserve(times.size());
    for (double t : times)
        capped.push_back(std::min(t, double(grabber->duration())));
    grabber->asyncFetchImageWithtimes(capped, size,
                                      [deliver, count](size_t index, float, const QImage& image, const std::optional<QVError>&) {
                                          deliver(int(index), image, int(index) >= count - 1, std::nullopt);
                                      });
    return grabber;
}

std::shared_ptr<void> MediaSaveJob::readerFrames(const QString& path, const QList<double>& times, QSizeF size,
                                                 FrameDelivery deliver)
{
    auto source = QVSource::initWithFilePath(path);
    if (!source)
        return nullptr;
    auto clip = QVClipSnapshot::take(*source);
    if (!clip || clip->sourceType != QVSource::kSourceTypeVideo)
        return nullptr;
    auto reader = std::make_shared<QVVideoSourceReader>();
    reader->setReaderStatus(QVSourceReader::kReaderStatusDisplay);
    reader->setRenderSize(size);
    reader->setSource(std::move(clip));
    auto answered = std::make_shared<std::atomic<int>>(0);
    DispatchQueue::global()->async([reader, times, deliver, answered] {
        reader->generateCGImagesAsynchronouslyForTimes(
            times, [deliver, answered](double, const QImage& image, double, bool finished, const std::optional<QVError>& error) {
                // The time-out report comes with no picture and no last flag; it ends the save too.
                deliver(error ? answered->load() : answered->fetch_add(1), image, finished, error);
            });
    });
    return reader;
}
