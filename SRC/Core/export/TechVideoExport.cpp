#include "export/TechVideoExport.h"

#include <algorithm>
#include <deque>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "Core/audio/QVAudioProjectRender.h"
#include "av/PixelBufferPool.h"
#include "decode/QVVideoGeneral.h"
#include "export/QVConvertManager.h"
#include "export/TechAssetEncoder.h"
#include "export/detail/EncodeRates.h"
#include "foundation/Dispatch.h"
#include "foundation/HostTime.h"
#include "gpu/Texture.h"
#include "model/QVProject.h"

Q_LOGGING_CATEGORY(lcExportJob, "quellix.export.job")

namespace {

constexpr char kSizeErrorDomain[] = "dodovede";
constexpr char kEncoderErrorDomain[] = "dodovEDE";
constexpr char kCancelErrorDomain[] = "com.errordomain.DodovEde";
constexpr int32_t kMediaTimescale = 2147483647;
// Pictures copied out of the source and waiting for the writing queue: two let the source compose the next
// picture while one is encoded, and bound the memory held to three pictures.
constexpr long kFramesQueued = 2;
// The longest the loop waits for the writing queue to take a picture before the export fails: a stalled
// encoder, not a slow one (a 4K frame encodes in well under a second).
constexpr double kEncoderStallTimeout = 120.0;
// The time left follows the pace of the last quarter of the run, and of at least its last 10 seconds.
constexpr double kPaceWindowShare = 0.25;
constexpr double kPaceWindowMin = 10.0;

QVError messageError(const char* domain, const QString& message)
{
    QVError e;
    e.domain = QString::fromLatin1(domain);
    e.code = 0;
    e.userInfo.insert(QStringLiteral("message"), message);
    return e;
}

// One picture request of the loop: 0 waiting, 1 taken by its completion, 2 given up by the loop. Only the
// first of a completion and the time-out acts; a late or repeated completion finds the state changed.
struct FrameTicket {
    std::atomic<int> state{0};
    std::atomic<bool> timedOut{false}; // the source could not decode the picture in time
    std::atomic<bool> dataEnded{false}; // the time is past the end of the source's data
    DispatchSemaphore done{0};
};

// One picture copied out of the source, waiting for the writing queue.
struct StagedFrame {
    int64_t index = 0;
    double time = 0;       // the requested project time, seconds
    double renderTime = 0; // what the source says it shows
    std::shared_ptr<PixelBuffer> picture; // BGRA, or planar 4:2:0
};

bool copyTexture(const gpu::Texture& texture, PixelBuffer& buffer, int plane)
{
    const uint32_t w = std::min<uint32_t>(texture.width(), uint32_t(buffer.widthOfPlane(plane)));
    const uint32_t h = std::min<uint32_t>(texture.height(), uint32_t(buffer.heightOfPlane(plane)));
    if (w == 0 || h == 0) return false;
    return texture.getBytes(buffer.baseAddressOfPlane(plane), size_t(buffer.bytesPerRowOfPlane(plane)),
                            gpu::Region::make2D(0, 0, w, h), 0);
}

} // namespace

struct TechVideoExport::Impl {
    // ---- set on the caller's thread before the loop starts, read-only afterwards ----
    std::shared_ptr<QVProject> project;
    CMTimeRange exportRange;
    float exportMaxTime = 0;
    float keyFrameInterval = 0;
    bool disableAutoSize = false;
    std::optional<QVWaterMark> waterMark;
    double frameTimeout = kFrameTimeout;
    TechExportFrameSourceFactory sourceFactory;
    TechExportWriterFactory writerFactory;
    std::function<double()> clock = hostTimeSeconds;

    QString outputPath;
    QSizeF exportSize;
    float exportFps = 0;
    double exportDuration = 0;
    double duration = 0;   // project seconds the loop covers
    int64_t frameCount = 0;
    int sampleRate = 0;
    int channels = 2;
    int audioBlockLength = kDefaultAudioBlockLength;
    int64_t audioSamplesTotal = 0;
    float videoShare = 0.9f;
    bool isSystemSupport = false;
    bool takesPlanes = false; // the writer's pictures are 4:2:0 planes
    bool isOnlyAudio = false;
    bool isWriteMediaSync = false;
    bool isExportGif = false;
    bool started = false;
    int64_t gifFrameCount = 0;

    std::shared_ptr<TechExportFrameSource> source;
    std::shared_ptr<QVAudioProjectRender> audioRender;
    std::shared_ptr<DispatchQueue> workQueue = DispatchQueue::createSerial(QStringLiteral("TechVideoExport"));
    std::shared_ptr<DispatchQueue> completionQueue = DispatchQueue::main();

    std::atomic<bool> cancelled{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> reported{false};
    std::atomic<bool> loopStarted{false};
    DispatchSemaphore queued{kFramesQueued};

    // sinkMutex: the writer, used by the writing queue and torn down by cancel.
    std::mutex sinkMutex;
    std::unique_ptr<TechExportWriter> writer;

    // poolMutex: the picture pool, used by the source's completions.
    std::mutex poolMutex;
    std::shared_ptr<av_detail::PixelBufferPool> pool;

    // Pictures handed to the writing queue; the project seconds where the source's data ended, if it did.
    std::atomic<int64_t> picturesTaken{0};
    std::mutex warningMutex;
    std::optional<QString> warning; // guarded by warningMutex

    // Writing queue only.
    int64_t audioSamplesDone = 0;
    std::vector<float> floatBlock;

    // handlerMutex: the two blocks.
    std::mutex handlerMutex;
    ProgressHandler progress;
    CompletedHandler completed;

    // Main queue only.
    std::optional<double> startDecodeTime;
    float lastProgress = 0;
    // Recent reports (clock seconds, progress), oldest first: the time left follows the recent pace.
    std::deque<std::pair<double, float>> paceSamples;

    // Pictures are asked for as 4:2:0 planes (converted on the device's workers) by the media-library
    // writer and by the asset writer's H.264 and H.265; ProRes (4:2:2 and 4:4:4) and the GIF take BGRA.
    bool usesPlanes() const { return takesPlanes; }
    double audioTime() const { return sampleRate > 0 ? double(audioSamplesDone) / sampleRate : 0; }

    // ---- reports ----

    void reportOnce(bool success, const std::optional<QVError>& error)
    {
        if (reported.exchange(true)) return;
        CompletedHandler done;
        {
            std::scoped_lock lock(handlerMutex);
            done = std::move(completed);
            completed = nullptr;
            progress = nullptr;
        }
        if (!success && error) qCInfo(lcExportJob).noquote() << "export ended:" << error->domain << error->userInfo;
        if (done) done(success, error);
    }

    // Records the first failure; its report goes to the main queue. The sinks are torn down by whoever
    // holds them next (teardownSinksLocked).
    void fail(const QVError& error)
    {
        if (failed.exchange(true) || cancelled) return;
        qCWarning(lcExportJob).noquote() << "export failed:" << error.userInfo.value(QStringLiteral("message")).toString();
        completionQueue->async([self = weakSelf, error] {
            if (auto d = self.lock()) d->reportOnce(false, error);
        });
    }

    // Any thread: the encoder's first failure ends the export at once, not after the rest of the project is
    // rendered. The frame loop stops at its next picture and the writing queue removes the partial files.
    void encoderFailed(const QVError& error)
    {
        fail(messageError(kEncoderErrorDomain, error.localizedDescription()));
        workQueue->async([self = weakSelf] {
            auto d = self.lock();
            if (!d) return;
            std::scoped_lock lock(d->sinkMutex);
            if (!d->cancelled) d->teardownSinksLocked();
        });
        queued.signal(); // a loop waiting for room looks at the failure now
    }

    void teardownSinksLocked()
    {
        if (writer) writer->cancel();
        if (!outputPath.isEmpty()) QFile::remove(outputPath);
    }

    void doProgressWithCurrentProgress(float p)
    {
        DispatchQueue::main()->async([self = weakSelf, p] {
            if (auto d = self.lock()) d->deliverProgress(p);
        });
    }

    // Main queue. Never falls back; the first report has no estimate yet.
    void deliverProgress(float p)
    {
        if (reported || cancelled || failed) return;
        p = std::clamp(std::max(p, lastProgress), 0.0f, 1.0f);
        lastProgress = p;
        const double now = clock();
        float remaining = 0;
        if (!startDecodeTime) startDecodeTime = now;
        else if (p > 0) remaining = float(remainingAtRecentPace(now, p));
        ProgressHandler block;
        {
            std::scoped_lock lock(handlerMutex);
            block = progress;
        }
        if (block) block(p, std::max(0.0f, remaining));
    }

    // Main queue: the time left at the pace of the recent part of the run (its last quarter, at least the
    // last kPaceWindowMin seconds); the whole run's average until that part has any progress.
    double remainingAtRecentPace(double now, float p)
    {
        paceSamples.emplace_back(now, p);
        const double elapsed = now - *startDecodeTime;
        const double window = std::max(kPaceWindowMin, elapsed * kPaceWindowShare);
        while (paceSamples.size() > 2 && now - paceSamples[1].first >= window) paceSamples.pop_front();
        const auto& [then, before] = paceSamples.front();
        if (now - then > 0 && p - before > 0 && now - then >= std::min(window, elapsed) * 0.5)
            return (1.0 - p) * (now - then) / (p - before);
        return (1.0 - p) / p * elapsed;
    }

    // ---- pictures ----

    // Source thread, inside the completion: copies the picture into a pooled buffer of our own (the source
    // reuses its textures) and hands it to the writing queue. False when nothing was handed on.
    bool takeFrame(int64_t index, double time, const QVResult<TechExportFrame>& result)
    {
        if (cancelled || failed) return false;
        if (!result) {
            qCWarning(lcExportJob).noquote() << "picture at" << time << "s skipped:" << result.error().localizedDescription();
            return false;
        }
        const TechExportFrame& frame = result.value();
        const bool yuv = usesPlanes();
        if (frame.picture) {
            const uint32_t format = frame.picture->pixelFormat();
            const bool fits = yuv ? format == kPixelFormat420YpCbCr8Planar || format == kPixelFormat420YpCbCr8PlanarFullRange
                                  : format == kPixelFormat32BGRA;
            if (!fits) {
                qCWarning(lcExportJob) << "picture at" << time << "s skipped: not in the encoder's layout";
                return false;
            }
            StagedFrame staged{index, time, frame.renderTime, frame.picture};
            ++picturesTaken;
            workQueue->async([self = weakSelf, staged] {
                if (auto d = self.lock()) d->handOver(staged);
            });
            return true;
        }
        const gpu::Texture* size = yuv ? frame.yPlane.get() : frame.texture.get();
        if (!size || size->width() == 0 || size->height() == 0 || (yuv && (!frame.uPlane || !frame.vPlane))) {
            qCWarning(lcExportJob) << "picture at" << time << "s skipped: no picture";
            return false;
        }
        std::shared_ptr<PixelBuffer> picture;
        {
            std::scoped_lock lock(poolMutex);
            const uint32_t format = yuv ? (frame.fullRange ? kPixelFormat420YpCbCr8PlanarFullRange : kPixelFormat420YpCbCr8Planar)
                                        : kPixelFormat32BGRA;
            if (!pool || pool->pixelFormat() != format || pool->width() != int(size->width()) ||
                pool->height() != int(size->height()))
                pool = av_detail::PixelBufferPool::create(format, int(size->width()), int(size->height()));
            picture = pool ? pool->take() : nullptr;
        }
        if (!picture) return false;
        bool copied = yuv ? copyTexture(*frame.yPlane, *picture, 0) && copyTexture(*frame.uPlane, *picture, 1) &&
                                copyTexture(*frame.vPlane, *picture, 2)
                          : copyTexture(*frame.texture, *picture, 0);
        if (!copied) {
            qCWarning(lcExportJob) << "picture at" << time << "s skipped: read-back failed";
            return false;
        }
        if (yuv) picture->setColorMatrix(frame.matrix);
        StagedFrame staged{index, time, frame.renderTime, std::move(picture)};
        ++picturesTaken;
        workQueue->async([self = weakSelf, staged] {
            if (auto d = self.lock()) d->handOver(staged);
        });
        return true;
    }

    // Writing queue: one picture to the GIF or the encoder, then the interleaved sound up to it.
    void handOver(const StagedFrame& f)
    {
        {
            std::scoped_lock lock(sinkMutex);
            if (!cancelled && !failed) writePictureLocked(f);
            if (failed && !cancelled) teardownSinksLocked();
        }
        if (duration > 0) doProgressWithCurrentProgress(std::min(1.0f, float(f.time / duration * videoShare)));
        queued.signal();
    }

    void writePictureLocked(const StagedFrame& f)
    {
        if (!writer) return;
        if (writer->writePicture(f.picture, f.time) && isWriteMediaSync)
            while (!failed && audioSamplesDone < audioSamplesTotal && f.renderTime >= audioTime()) encodeAudioLocked();
    }

    // ---- sound ----

    // One block of sound at the present audio position (the last block holds what remains).
    void encodeAudioLocked()
    {
        const int64_t n = std::min<int64_t>(audioBlockLength, audioSamplesTotal - audioSamplesDone);
        if (n <= 0 || !audioRender || isExportGif) return;
        const double t = audioTime();
        const size_t count = size_t(n) * size_t(channels);
        floatBlock.resize(count);
        audioRender->readFloatSamples(floatBlock.data(), n, channels, sampleRate);
        if (writer) writer->writeAudio(floatBlock.data(), n, channels, sampleRate, t);
        audioSamplesDone += n;
    }

    // Writing queue, after the last picture: the rest of the sound, then the file's end.
    void finishExport(const std::shared_ptr<TechVideoExport>& job)
    {
        while (!cancelled && !failed && audioSamplesDone < audioSamplesTotal) {
            std::scoped_lock lock(sinkMutex);
            if (cancelled || failed) break;
            encodeAudioLocked();
            if (failed) teardownSinksLocked();
            else if (!isWriteMediaSync && duration > 0)
                doProgressWithCurrentProgress(
                    std::min(1.0f, float(videoShare + (0.99 - videoShare) * std::min(1.0, audioTime() / duration))));
        }
        std::scoped_lock lock(sinkMutex);
        if (cancelled || failed) {
            if (failed && !cancelled) teardownSinksLocked();
            return;
        }
        if (!writer) return;
        writer->finish([job](const std::optional<QString>& failure) { job->d_->writerFinished(failure); },
                       [job](float x) { job->d_->doProgressWithCurrentProgress(std::min(1.0f, 0.99f + 0.01f * x)); });
    }

    // The writer's ending (on the writing queue, or on the writer's own thread).
    void writerFinished(const std::optional<QString>& failure)
    {
        if (failure) {
            fail(messageError(kEncoderErrorDomain, *failure));
            return;
        }
        if (failed) return;
        doProgressWithCurrentProgress(1.0f);
        completionQueue->async([self = weakSelf] {
            if (auto d = self.lock()) d->reportOnce(true, std::nullopt);
        });
    }

    // ---- the loop ----

    void startLoopOnce(const std::shared_ptr<TechVideoExport>& job)
    {
        if (loopStarted.exchange(true)) return;
        DispatchQueue::global()->async([job] { job->d_->frameLoop(job); });
    }

    // One request for picture i at `time`, waited for with the time-out: false when the source reported it
    // as not decoded in time (nothing was taken), true otherwise (taken, or skipped with `queued` signalled).
    bool requestFrame(int64_t i, double time, bool yuv, bool& dataEnded)
    {
        auto ticket = std::make_shared<FrameTicket>();
        source->encoderForTime(time, waterMark, yuv, [self = weakSelf, ticket, i, time](const QVResult<TechExportFrame>& r) {
            int waiting = 0;
            if (!ticket->state.compare_exchange_strong(waiting, 1)) return; // late or repeated
            if (!r && r.error().domain == TechExportFrameSource::kTimedOutDomain) {
                ticket->timedOut = true;
                ticket->done.signal();
                return;
            }
            if (!r && r.error().domain == TechExportFrameSource::kEndOfDataDomain) {
                ticket->dataEnded = true;
                if (auto d = self.lock()) d->queued.signal();
                ticket->done.signal();
                return;
            }
            auto d = self.lock();
            if (d && !d->takeFrame(i, time, r)) d->queued.signal();
            ticket->done.signal();
        });
        if (!ticket->done.wait(frameTimeout)) {
            int waiting = 0;
            if (ticket->state.compare_exchange_strong(waiting, 2)) {
                qCWarning(lcExportJob) << "picture at" << time << "s did not come within" << frameTimeout << "s: skipped";
                queued.signal();
                return true;
            }
            ticket->done.wait(frameTimeout); // its completion is copying it right now
        }
        dataEnded = ticket->dataEnded.load();
        return !ticket->timedOut.load();
    }

    // Default global queue: one request after another, each waited for with the time-out. The loop and the
    // ending hold the job.
    void frameLoop(const std::shared_ptr<TechVideoExport>& job)
    {
        const bool yuv = usesPlanes();
        std::optional<double> endedAt;
        for (int64_t i = 0; !isOnlyAudio && i < frameCount; ++i) {
            if (cancelled || failed) break;
            if (!queued.wait(kEncoderStallTimeout)) {
                fail(messageError(kEncoderErrorDomain, QStringLiteral("the encoder stalled")));
                break;
            }
            if (cancelled || failed) {
                queued.signal();
                break;
            }
            const double time = double(i) / exportFps;
            bool dataEnded = false;
            for (int attempt = 0;; ++attempt) {
                if (requestFrame(i, time, yuv, dataEnded)) break;
                // Not decoded in time: asked again, and never encoded in its place.
                if (attempt >= TechExportFrameSource::kTimedOutRetries) {
                    fail(messageError(kEncoderErrorDomain,
                                      QStringLiteral("the picture at %1 s could not be decoded in time")
                                          .arg(time, 0, 'f', 3)));
                    break;
                }
                qCWarning(lcExportJob) << "picture at" << time << "s not decoded in time: asking again";
                if (cancelled || failed) break;
            }
            if (dataEnded) {
                // The pictures and the sound end where the source's data does, never padded.
                endedAt = time;
                const qint64 s = qRound64(time);
                std::scoped_lock lock(warningMutex);
                warning = QStringLiteral("The source's data ends at %1:%2: the output ends there.")
                              .arg(s / 60)
                              .arg(s % 60, 2, 10, QLatin1Char('0'));
                qCWarning(lcExportJob).noquote() << *warning;
                break;
            }
        }
        if (!isOnlyAudio && frameCount > 0 && picturesTaken == 0 && !cancelled && !failed)
            fail(messageError(kEncoderErrorDomain, QStringLiteral("No picture of the source could be decoded.")));
        if (failed && !cancelled) {
            // Behind the pictures already handed over: what was written of the file goes.
            workQueue->async([job] {
                std::scoped_lock lock(job->d_->sinkMutex);
                if (!job->d_->cancelled) job->d_->teardownSinksLocked();
            });
            return;
        }
        if (cancelled) return;
        workQueue->async([job, endedAt] {
            Impl& d = *job->d_;
            if (endedAt && d.sampleRate > 0)
                d.audioSamplesTotal = std::min(d.audioSamplesTotal, int64_t(std::llround(*endedAt * d.sampleRate)));
            d.finishExport(job);
        });
    }

    std::weak_ptr<Impl> weakSelf;
};

// ---------------------------------------------------------------------------------------------------------

TechVideoExport::TechVideoExport(std::shared_ptr<QVProject> project, TechExportFrameSourceFactory sources,
                                 TechExportWriterFactory writers)
    : d_(std::make_shared<Impl>())
{
    Q_ASSERT(sources && writers);
    d_->weakSelf = d_;
    d_->sourceFactory = std::move(sources);
    d_->writerFactory = std::move(writers);
    const double seconds = project ? project->duration() : 0;
    d_->exportRange = CMTimeRange::make(CMTime::make(0, kMediaTimescale),
                                        CMTime::make(int64_t(seconds * kMediaTimescale), kMediaTimescale));
    d_->project = std::move(project);
}

TechVideoExport::~TechVideoExport()
{
    // Writing-queue blocks still waiting find the job gone; a started, unreported export is abandoned.
    std::scoped_lock lock(d_->sinkMutex);
    if (d_->started && !d_->reported) {
        d_->cancelled = true;
        d_->teardownSinksLocked();
    }
}

std::shared_ptr<TechVideoExport> TechVideoExport::initWithProject(std::shared_ptr<QVProject> project,
                                                                  TechExportFrameSourceFactory sources,
                                                                  TechExportWriterFactory writers)
{
    return initWithProject(std::move(project), 48000, 2, std::move(sources), std::move(writers));
}

std::shared_ptr<TechVideoExport> TechVideoExport::initWithProject(std::shared_ptr<QVProject> project, int, int,
                                                                  TechExportFrameSourceFactory sources,
                                                                  TechExportWriterFactory writers)
{
    return std::shared_ptr<TechVideoExport>(
        new TechVideoExport(std::move(project), std::move(sources), std::move(writers)));
}

std::shared_ptr<QVProject> TechVideoExport::project() const { return d_->project; }
CMTimeRange TechVideoExport::exportRange() const { return d_->exportRange; }
void TechVideoExport::setExportRange(const CMTimeRange& range) { d_->exportRange = range; }
float TechVideoExport::exportMaxTime() const { return d_->exportMaxTime; }
void TechVideoExport::setExportMaxTime(float seconds) { d_->exportMaxTime = seconds; }
float TechVideoExport::keyFrameInterval() const { return d_->keyFrameInterval; }
void TechVideoExport::setKeyFrameInterval(float frames) { d_->keyFrameInterval = frames; }
bool TechVideoExport::disableAutoSize() const { return d_->disableAutoSize; }
void TechVideoExport::setDisableAutoSize(bool v) { d_->disableAutoSize = v; }
std::optional<QVWaterMark> TechVideoExport::waterMark() const { return d_->waterMark; }
void TechVideoExport::setWaterMark(std::optional<QVWaterMark> waterMark) { d_->waterMark = std::move(waterMark); }
void TechVideoExport::setCompletionQueue(std::shared_ptr<DispatchQueue> queue)
{
    d_->completionQueue = queue ? std::move(queue) : DispatchQueue::main();
}
double TechVideoExport::frameTimeout() const { return d_->frameTimeout; }
void TechVideoExport::setFrameTimeout(double seconds) { d_->frameTimeout = seconds > 0 ? seconds : kFrameTimeout; }
void TechVideoExport::setClock(std::function<double()> secondsNow)
{
    d_->clock = secondsNow ? std::move(secondsNow) : std::function<double()>(hostTimeSeconds);
}
QString TechVideoExport::outputPath() const { return d_->outputPath; }
QSizeF TechVideoExport::exportSize() const { return d_->exportSize; }
float TechVideoExport::export_fps() const { return d_->exportFps; }
double TechVideoExport::exportDuration() const { return d_->exportDuration; }
int TechVideoExport::channels() const { return d_->channels; }
int TechVideoExport::audioFrameLength() const { return d_->audioBlockLength; }
bool TechVideoExport::isSystemSupport() const { return d_->isSystemSupport; }
bool TechVideoExport::isOnlyAudio() const { return d_->isOnlyAudio; }

std::optional<QString> TechVideoExport::warning() const
{
    std::scoped_lock lock(d_->warningMutex);
    return d_->warning;
}
bool TechVideoExport::isWriteMediaSync() const { return d_->isWriteMediaSync; }
bool TechVideoExport::isExportGif() const { return d_->isExportGif; }
bool TechVideoExport::isCancel() const { return d_->cancelled; }
int64_t TechVideoExport::gifFrameCount() const { return d_->gifFrameCount; }

std::optional<QSizeF> TechVideoExport::fitExportSize(QSizeF projectSize, QSizeF requested, bool keepRequested)
{
    if (!QVVideoGeneral::isNormalSize(projectSize) || !QVVideoGeneral::isNormalSize(requested)) return std::nullopt;
    if (keepRequested) return requested;
    // Both sides even (4:2:0), each rounded on its own so that a size that already fits stays as it is.
    const double s = std::min(requested.width() / projectSize.width(), requested.height() / projectSize.height());
    const double width = std::max(2.0, std::rint(projectSize.width() * s * 0.5) * 2);
    const double height = std::max(2.0, std::rint(projectSize.height() * s * 0.5) * 2);
    return QSizeF(width, height);
}

void TechVideoExport::shortSamplesFromFloat(const float* in, int16_t* out, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const float x = in[i];
        const float v = x < -1.0f ? 0.0f : (std::min(x, 1.0f) + 1.0f) * 32767.0f;
        out[i] = int16_t(uint16_t(int32_t(v) ^ 0x8000));
    }
}

void TechVideoExport::exportGifWithPath(const QString& path, QSizeF outputSize, float fps, ProgressHandler progress,
                                        CompletedHandler complete)
{
    Impl& d = *d_;
    d.isExportGif = true;
    double seconds = d.exportRange.duration.seconds();
    if (d.exportMaxTime > 0) seconds = std::min(seconds, double(d.exportMaxTime));
    d.exportDuration = std::max(0.0, seconds);
    d.gifFrameCount = fps > 0 && std::isfinite(fps) ? int64_t(std::trunc(d.exportDuration * fps)) : 0;
    exportWithPath(path, outputSize, fps, QString(), 0, QString(), 0, 0, QString(), std::move(progress),
                   std::move(complete));
}

void TechVideoExport::exportWithPath(const QString& path, QSizeF outputSize, float fps, const QString& videoCodecName,
                                     int videoBitRate, const QString& audioCodec, int audioBitRate, int sampleRate,
                                     const QString& channel, ProgressHandler progress, CompletedHandler complete)
{
    Impl& d = *d_;
    if (d.started) {
        qCWarning(lcExportJob) << "an export job is not reused";
        return;
    }
    d.started = true;
    {
        std::scoped_lock lock(d.handlerMutex);
        d.progress = std::move(progress);
        d.completed = std::move(complete);
    }
    if (!path.isEmpty()) QFile::remove(path);
    const QString extension = QFileInfo(path).suffix().toLower();
    QVConvertManager& catalogue = QVConvertManager::deafultManager();

    QString videoCodec = videoCodecName;
    if (catalogue.supportAudioExtensions().contains(videoCodec.toLower())) videoCodec.clear();
    d.isOnlyAudio = !d.isExportGif && videoCodec.isEmpty();
    d.exportFps = d.isOnlyAudio ? 25.0f : fps;
    d.isSystemSupport = !d.isExportGif && TechAssetEncoder::isSupportWithFormat(extension, videoCodec, audioCodec);
    if (extension == QLatin1String("mp2") && audioBitRate == 24) audioBitRate = 64;
    // The sound is encoded beside the pictures in every container: its cost is spread over the whole run, so
    // the progress and the time left follow the work, and the end holds no long stretch of sound alone.
    d.isWriteMediaSync = !d.isExportGif && !d.isOnlyAudio;

    const QSizeF projectSize = d.project ? d.project->videoSize() : QSizeF();
    if (d.isOnlyAudio) {
        d.exportSize = projectSize;
    } else {
        const bool keep = !catalogue.canSupportCustomSize(videoCodec) || d.disableAutoSize;
        const auto size = fitExportSize(projectSize, outputSize, keep);
        if (!size || !(d.exportFps > 0) || !std::isfinite(d.exportFps)) {
            d.reportOnce(false, messageError(kSizeErrorDomain, QStringLiteral("Export size error")));
            return;
        }
        d.exportSize = *size;
    }
    d.outputPath = path;
    d.sampleRate = d.isExportGif ? 0 : sampleRate;
    d.channels = channel == QLatin1String("Mono") ? 1 : channel == QLatin1String("Stereo") ? 2 : 6;
    d.duration = d.isExportGif ? d.exportDuration : (d.project ? std::max(0.0, d.project->duration()) : 0.0);
    d.frameCount = d.isExportGif ? d.gifFrameCount
                                 : (d.exportFps > 0 ? int64_t(std::ceil(d.duration * d.exportFps - 1e-6)) : 0);
    d.audioSamplesTotal = d.sampleRate > 0 ? int64_t(std::llround(d.duration * d.sampleRate)) : 0;
    d.videoShare = d.isOnlyAudio ? 0.0f : d.isWriteMediaSync ? 0.99f : 0.9f;
    if (d.isExportGif) d.videoShare = 1.0f;

    // The writer, chosen once: GIF destination, asset writer or media-library encoder.
    {
        const TechExportWriterKind kind = d.isExportGif      ? TechExportWriterKind::Gif
                                          : d.isSystemSupport ? TechExportWriterKind::AssetWriter
                                                              : TechExportWriterKind::MediaLibrary;
        TechExportWriterSettings settings;
        settings.path = path;
        settings.size = d.exportSize;
        settings.fps = d.exportFps;
        settings.videoCodec = videoCodec;
        settings.videoBitRate = videoBitRate;
        settings.audioCodec = audioCodec;
        settings.audioBitRate = audioBitRate;
        settings.sampleRate = d.sampleRate;
        settings.channels = d.channels;
        settings.channel = channel;
        settings.keyFrameInterval = d.keyFrameInterval;
        settings.gifFrameCount = d.gifFrameCount;
        TechExportWriter::Events events;
        // Inside the writer's calls, which the job makes: the job is alive.
        events.failed = [self = d.weakSelf](const QString& message) {
            if (auto job = self.lock()) job->fail(messageError(kEncoderErrorDomain, message));
        };
        events.failedElsewhere = [self = d.weakSelf](const QVError& error) {
            if (auto job = self.lock()) job->encoderFailed(error);
        };
        std::scoped_lock lock(d.sinkMutex);
        d.writer = d.writerFactory(kind);
        if (!d.writer) {
            d.fail(messageError(kEncoderErrorDomain, QStringLiteral("no writer for the file")));
            return;
        }
        if (!d.writer->open(settings, std::move(events))) return; // it reported the failure
        d.takesPlanes = d.writer->takesPlanes();
        d.audioBlockLength = d.writer->audioFrameSize() > 0 ? d.writer->audioFrameSize() : kDefaultAudioBlockLength;
    }

    if (d.sampleRate > 0 && d.project)
        d.audioRender = QVAudioProjectRender::renderForProject(d.project, d.sampleRate, 2, false);
    if (!d.isOnlyAudio) {
        d.source = d.sourceFactory ? d.sourceFactory(d.project, d.exportSize, d.exportFps) : nullptr;
        if (!d.source) {
            d.fail(messageError(kSizeErrorDomain, QStringLiteral("Export source error")));
            std::scoped_lock lock(d.sinkMutex);
            d.teardownSinksLocked();
            return;
        }
        // Planes in the matrix the encoder writes and tags (its range it makes itself), so that the encoder
        // takes them as they are.
        if (d.usesPlanes())
            d.source->setPlaneEncoding(export_detail::matrixForSize(int(d.exportSize.width()), int(d.exportSize.height())),
                                       false);
    }

    auto job = shared_from_this();
    if (!d.isOnlyAudio && d.project && d.project->annotations().isEmpty()) {
        // Warm the source up, but never depend on the preview: a dropped one only delays the start.
        auto source = d.source;
        DispatchQueue::global()->async([job, source] { source->previewForTime(0, [job] { job->d_->startLoopOnce(job); }); });
        DispatchQueue::global()->after(kWarmUpTimeout, [job] { job->d_->startLoopOnce(job); });
    } else {
        d.startLoopOnce(job);
    }
}

void TechVideoExport::cancel()
{
    Impl& d = *d_;
    if (d.reported || d.cancelled.exchange(true)) return;
    if (d.started) {
        std::scoped_lock lock(d.sinkMutex);
        d.teardownSinksLocked();
        QVVideoGeneral::defaultGeneral().setIsGPUProcessing(false);
    }
    d.reportOnce(false, messageError(kCancelErrorDomain, QStringLiteral("stop export")));
}
