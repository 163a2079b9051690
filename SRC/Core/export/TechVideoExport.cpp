#include "export/TechVideoExport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>

#include "audio/QVAudioProjectRender.h"
#include "av/GifDestination.h"
#include "av/SampleBuffer.h"
#include "av/detail/PixelBufferPool.h"
#include "decode/AudioBufferObject.h"
#include "decode/DecodeFrame.h"
#include "decode/QVVideoGeneral.h"
#include "decode/VideoBufferObject.h"
#include "export/QVConvertManager.h"
#include "export/TechAssetEncoder.h"
#include "export/VideoEncode.h"
#include "export/detail/EncodeRates.h"
#include "foundation/Dispatch.h"
#include "foundation/HostTime.h"
#include "gpu/Texture.h"
#include "metal/QVMediaTime.h"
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

QVError messageError(const char* domain, const QString& message)
{
    QVError e;
    e.domain = QString::fromLatin1(domain);
    e.code = 0;
    e.userInfo.insert(QStringLiteral("message"), message);
    return e;
}

QVMediaTime mediaTime(double seconds)
{
    return QVMediaTime::make(int64_t(seconds * kMediaTimescale), kMediaTimescale);
}

std::mutex& defaultFactoryMutex()
{
    static std::mutex m;
    return m;
}
TechExportFrameSourceFactory& defaultFactoryLocked()
{
    static TechExportFrameSourceFactory f; // guarded by defaultFactoryMutex()
    return f;
}

// One picture request of the loop: 0 waiting, 1 taken by its completion, 2 given up by the loop. Only the
// first of a completion and the time-out acts; a late or repeated completion finds the state changed.
struct FrameTicket {
    std::atomic<int> state{0};
    std::atomic<bool> timedOut{false}; // the source could not decode the picture in time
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
    bool planarSystemCodec = false; // the asset writer's codec takes 4:2:0
    bool isOnlyAudio = false;
    bool isWriteMediaSync = false;
    bool isExportGif = false;
    bool started = false;
    int64_t gifFrameCount = 0;

    std::shared_ptr<TechExportFrameSource> source;
    std::shared_ptr<QVAudioProjectRender> audioRender;
    std::shared_ptr<DispatchQueue> workQueue = DispatchQueue::createSerial(QStringLiteral("TechVideoExport"));

    std::atomic<bool> cancelled{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> reported{false};
    std::atomic<bool> loopStarted{false};
    DispatchSemaphore queued{kFramesQueued};

    // sinkMutex: the encoders and the GIF, used by the writing queue and torn down by cancel.
    std::mutex sinkMutex;
    std::shared_ptr<TechAssetEncoder> assetWrite;
    std::unique_ptr<VideoEncode> videoEncode;
    std::unique_ptr<GifDestination> gif;
    bool gifOpened = false;

    // poolMutex: the picture pool, used by the source's completions.
    std::mutex poolMutex;
    std::shared_ptr<av_detail::PixelBufferPool> pool;

    // Writing queue only.
    double lastVideoTime = -1;
    int64_t audioSamplesDone = 0;
    std::vector<float> floatBlock;
    std::vector<int16_t> shortBlock;

    // handlerMutex: the two blocks.
    std::mutex handlerMutex;
    ProgressHandler progress;
    CompletedHandler completed;

    // Main queue only.
    std::optional<double> startDecodeTime;
    float lastProgress = 0;

    bool usesMediaLibrary() const { return !isExportGif && !isSystemSupport; }
    // Pictures are asked for as 4:2:0 planes (converted on the device's workers) by the media-library
    // encoder and by the asset writer's H.264 and H.265; ProRes (4:2:2 and 4:4:4) and the GIF take BGRA.
    bool usesPlanes() const { return usesMediaLibrary() || (isSystemSupport && planarSystemCodec); }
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
        DispatchQueue::main()->async([self = weakSelf, error] {
            if (auto d = self.lock()) d->reportOnce(false, error);
        });
    }

    // Writing queue, sinkMutex held: the asset writer refused an item; its own error when it has one.
    void failFromAssetWriter()
    {
        const std::optional<QVError> e = assetWrite ? assetWrite->firstError() : std::nullopt;
        fail(messageError(kEncoderErrorDomain, e ? e->localizedDescription() : QStringLiteral("the encoder refused a sample")));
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
        if (assetWrite) assetWrite->cancel();
        if (videoEncode) {
            videoEncode->cancel();
            videoEncode.reset();
        }
        if (gif) {
            gif->abort();
            gif.reset();
        }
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
        else if (p > 0) remaining = float((1.0 - p) / p * (now - *startDecodeTime));
        ProgressHandler block;
        {
            std::scoped_lock lock(handlerMutex);
            block = progress;
        }
        if (block) block(p, std::max(0.0f, remaining));
    }

    static void encoderCallback(void* owner, bool /*finished*/, bool error, const QString& message, float /*p*/)
    {
        // Called inside the encoder's own calls, which the job makes: the job is alive.
        auto* d = static_cast<Impl*>(owner);
        if (error) d->fail(messageError(kEncoderErrorDomain, message.isEmpty() ? QStringLiteral("Unknown error") : message));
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
        const PixelBuffer& p = *f.picture;
        if (isExportGif) {
            if (!openGifLocked() || int64_t(gif->framesAdded()) >= gifFrameCount) return;
            const QImage image(p.baseAddressOfPlane(0), p.width(), p.height(), p.bytesPerRowOfPlane(0),
                               QImage::Format_ARGB32);
            if (auto r = gif->addImage(image, 1.0 / exportFps); !r)
                fail(messageError(kEncoderErrorDomain, r.error().localizedDescription()));
            return;
        }
        // A picture not after the last one is never written twice.
        if (f.time <= lastVideoTime) return;
        lastVideoTime = f.time;
        if (assetWrite) {
            if (!assetWrite->encodeFrameWithBuffer(VideoBufferObject::objectForPixbuffer(f.picture), mediaTime(f.time)))
                failFromAssetWriter();
            return;
        }
        if (!videoEncode) return;
        DecodeFrame record;
        record.type = DecodeFrameType::YUV420;
        record.width = p.width();
        record.height = p.height();
        record.plane0 = p.baseAddressOfPlane(0);
        record.plane1 = p.baseAddressOfPlane(1);
        record.plane2 = p.baseAddressOfPlane(2);
        record.lineSize0 = p.bytesPerRowOfPlane(0);
        record.lineSize1 = p.bytesPerRowOfPlane(1);
        record.lineSize2 = p.bytesPerRowOfPlane(2);
        record.time = f.time;
        record.ownsMemory = false;
        record.colorMatrix = p.colorMatrix();
        record.fullRange = p.isFullRange();
        videoEncode->writeVideoFrame(record);
        if (isWriteMediaSync)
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
        if (assetWrite) {
            auto sample = assetWrite->createAudioSample(floatBlock.data(), uint64_t(n), uint64_t(channels), t, 4);
            if (!sample || !assetWrite->encodeAudioFrameWithBuffer(AudioBufferObject::objectForSampleBuffer(sample), mediaTime(t)))
                failFromAssetWriter();
        } else if (videoEncode) {
            shortBlock.resize(count);
            shortSamplesFromFloat(floatBlock.data(), shortBlock.data(), count);
            DecodeFrame record;
            record.type = DecodeFrameType::SoundBlock;
            record.data = shortBlock.data();
            record.dataSize = int32_t(n);
            record.time = t;
            record.ownsMemory = false;
            videoEncode->writeAudio(&record, 1, sampleRate, channels, int(n), float(t));
        }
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
        if (isExportGif) {
            finishGifLocked();
        } else if (assetWrite) {
            assetWrite->finishSessionWithHander(
                [job](const QString& path, const std::optional<QVError>& error) {
                    Impl& d = *job->d_;
                    if (error) {
                        QFile::remove(path);
                        d.fail(messageError(kEncoderErrorDomain, error->localizedDescription()));
                        return;
                    }
                    d.deliverProgress(1.0f);
                    d.reportOnce(true, std::nullopt);
                },
                [job](float x) { job->d_->deliverProgress(std::min(1.0f, 0.99f + 0.01f * x)); });
            return;
        } else if (videoEncode) {
            const bool ok = videoEncode->finish();
            videoEncode.reset();
            if (!ok) {
                fail(messageError(kEncoderErrorDomain, QStringLiteral("FFmpeg write trailer failed")));
                if (!outputPath.isEmpty()) QFile::remove(outputPath);
                return;
            }
        }
        if (failed) return;
        doProgressWithCurrentProgress(1.0f);
        DispatchQueue::main()->async([self = weakSelf] {
            if (auto d = self.lock()) d->reportOnce(true, std::nullopt);
        });
    }

    // Blank frames for the pictures that never came, then the trailer.
    // Writing queue: the GIF file, made once.
    bool openGifLocked()
    {
        if (gif) return true;
        if (gifOpened) return false;
        gifOpened = true;
        auto made = GifDestination::create(outputPath, size_t(std::max<int64_t>(gifFrameCount, 0)), 0);
        if (!made) {
            fail(messageError(kEncoderErrorDomain, made.error().localizedDescription()));
            return false;
        }
        gif = std::move(made.value());
        return true;
    }

    void finishGifLocked()
    {
        if (!openGifLocked()) return;
        QImage blank(exportSize.toSize(), QImage::Format_ARGB32);
        blank.fill(Qt::black);
        while (int64_t(gif->framesAdded()) < gifFrameCount) {
            if (auto r = gif->addImage(blank, 1.0 / exportFps); !r) {
                fail(messageError(kEncoderErrorDomain, r.error().localizedDescription()));
                teardownSinksLocked();
                return;
            }
        }
        auto r = gif->finalize();
        gif.reset();
        QVVideoGeneral::defaultGeneral().setIsGPUProcessing(false);
        if (!r) fail(messageError(kEncoderErrorDomain, r.error().localizedDescription()));
    }

    // ---- the loop ----

    void startLoopOnce(const std::shared_ptr<TechVideoExport>& job)
    {
        if (loopStarted.exchange(true)) return;
        DispatchQueue::global()->async([job] { job->d_->frameLoop(job); });
    }

    // One request for picture i at `time`, waited for with the time-out: false when the source reported it
    // as not decoded in time (nothing was taken), true otherwise (taken, or skipped with `queued` signalled).
    bool requestFrame(int64_t i, double time, bool yuv)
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
        return !ticket->timedOut.load();
    }

    // Default global queue: one request after another, each waited for with the time-out. The loop and the
    // ending hold the job.
    void frameLoop(const std::shared_ptr<TechVideoExport>& job)
    {
        const bool yuv = usesPlanes();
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
            for (int attempt = 0;; ++attempt) {
                if (requestFrame(i, time, yuv)) break;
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
        }
        if (failed && !cancelled) {
            // Behind the pictures already handed over: what was written of the file goes.
            workQueue->async([job] {
                std::scoped_lock lock(job->d_->sinkMutex);
                if (!job->d_->cancelled) job->d_->teardownSinksLocked();
            });
            return;
        }
        if (cancelled) return;
        workQueue->async([job] { job->d_->finishExport(job); });
    }

    std::weak_ptr<Impl> weakSelf;
};

// ---------------------------------------------------------------------------------------------------------

TechVideoExport::TechVideoExport(std::shared_ptr<QVProject> project) : d_(std::make_shared<Impl>())
{
    d_->weakSelf = d_;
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

std::shared_ptr<TechVideoExport> TechVideoExport::initWithProject(std::shared_ptr<QVProject> project)
{
    return initWithProject(std::move(project), 48000, 2);
}

std::shared_ptr<TechVideoExport> TechVideoExport::initWithProject(std::shared_ptr<QVProject> project, int, int)
{
    return std::shared_ptr<TechVideoExport>(new TechVideoExport(std::move(project)));
}

void TechVideoExport::setDefaultFrameSourceFactory(TechExportFrameSourceFactory factory)
{
    std::scoped_lock lock(defaultFactoryMutex());
    defaultFactoryLocked() = std::move(factory);
}

void TechVideoExport::setFrameSourceFactory(TechExportFrameSourceFactory factory) { d_->sourceFactory = std::move(factory); }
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
    d.planarSystemCodec = videoCodec == QLatin1String("H264") || videoCodec == QLatin1String("H265");
    if (extension == QLatin1String("mp2") && audioBitRate == 24) audioBitRate = 64;
    d.isWriteMediaSync = extension == QLatin1String("mkv") || extension == QLatin1String("flv") ||
                         extension == QLatin1String("swf") || extension == QLatin1String("ts");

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

    // The writer: GIF destination, asset writer or media-library encoder.
    {
        std::scoped_lock lock(d.sinkMutex);
        if (d.isExportGif) {
            // The GIF file is made by the writing queue with its first frame, so that one thread owns it.
        } else if (d.isSystemSupport) {
            d.assetWrite = TechAssetEncoder::create();
            d.assetWrite->setKeyFrameInterval(d.keyFrameInterval);
            d.assetWrite->setErrorHandler([self = d.weakSelf](const QVError& error) {
                if (auto job = self.lock()) job->encoderFailed(error);
            });
            d.assetWrite->exportWithPath(path, d.exportSize, d.exportFps, videoCodec, videoBitRate, audioCodec,
                                         audioBitRate * 1000, d.sampleRate, d.channels, 2);
            d.audioBlockLength = d.assetWrite->audioFrameSize() > 0 ? d.assetWrite->audioFrameSize()
                                                                    : kDefaultAudioBlockLength;
            d.assetWrite->startVideoSession();
            d.assetWrite->startAudioSession();
        } else {
            d.videoEncode = std::make_unique<VideoEncode>();
            d.videoEncode->setKeyFrameInterval(d.keyFrameInterval);
            if (!d.videoEncode->openOutput(path, videoCodec, videoBitRate, audioCodec, d.sampleRate,
                                           float(d.exportSize.width()), float(d.exportSize.height()), d.exportFps,
                                           channel, audioBitRate, &Impl::encoderCallback, &d)) {
                d.videoEncode.reset(); // it reported through the callback
                return;
            }
            d.audioBlockLength = d.videoEncode->audioFrameSize() > 0 ? d.videoEncode->audioFrameSize()
                                                                     : kDefaultAudioBlockLength;
        }
    }

    if (d.sampleRate > 0 && d.project)
        d.audioRender = QVAudioProjectRender::renderForProject(d.project, d.sampleRate, 2, false);
    if (!d.isOnlyAudio) {
        TechExportFrameSourceFactory factory = d.sourceFactory;
        if (!factory) {
            std::scoped_lock lock(defaultFactoryMutex());
            factory = defaultFactoryLocked();
        }
        d.source = factory ? factory(d.project, d.exportSize, 30.0f) : nullptr;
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
