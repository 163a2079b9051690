/*
 * Encodes pictures and sound into separate temporary files and then joins them into the export
 * file. The settings are stored first, then each session start builds a writer for its track, and
 * the encode calls push buffers into a bounded queue that a serial dispatch queue empties into
 * that writer. Finishing closes the queues, waits for the pulls to end, completes the writers and
 * joins their files on a background queue. The tracks and the cancel flag are shared pointers, so
 * those background blocks work without touching the encoder object. The first error of a track
 * makes it refuse further input and keeps the join from running.
 */
#include "export/TechAssetEncoder.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "av/AssetWriter.h"
#include "av/FFmpegSupport.h"
#include "av/SampleBuffer.h"
#include "decode/AudioBufferObject.h"
#include "decode/QVVideoGeneral.h"
#include "decode/VideoBufferObject.h"
#include "export/detail/BoundedQueue.h"
#include "export/detail/EncodeRates.h"
#include "foundation/Dispatch.h"
#include "foundation/InstanceLock.h"
#include "foundation/Paths.h"

Q_LOGGING_CATEGORY(lcAssetEncoder, "quellix.export.assetwriter")

namespace {

// A pull waits this long for an item before it looks again whether its queue was closed.
constexpr std::chrono::milliseconds kPullSlice{100};
// The longest the finish waits for a pull to write what is queued (a queue holds at most a few seconds of
// encoding).
constexpr double kDrainTimeoutSeconds = 600;

QVError encoderError(const QString& text)
{
    return QVError::make(QStringLiteral("FFmpeg"), 0, text);
}

constexpr char kTemporaryFolder[] = "ExportTempFile";

// A new empty file "<seconds>_<random>.<ext>" in the private folder "ExportTempFile", created exclusively so
// that nothing else can have made it first. Empty when none could be made.
QString createTemporaryFile(const QString& extension)
{
    const QDir folder(Paths::temporarySubfolder(QLatin1String(kTemporaryFolder)));
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name is the time in seconds with six decimals plus a random number below 1000000, so
        // 1700000000123 ms gives "1700000000.123000_<random>". removeStaleTemporaryFiles
        // recognises leftovers by this shape, so the two must change together.
        const QString name = QStringLiteral("%1_%2.%3")
                                 .arg(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0, 0, 'f', 6)
                                 .arg(QRandomGenerator::system()->bounded(1000000))
                                 .arg(extension);
        const QString path = folder.filePath(name);
        const QByteArray file = QFile::encodeName(path);
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a name that is already taken is worth another attempt; an error such as a missing
        // folder or a full disk would come back with the next name too.
        if (errno != EEXIST) break;
    }
    qCWarning(lcAssetEncoder) << "no temporary file could be made in" << folder.path();
    return {};
}

} // namespace

struct TechAssetEncoder::Track {
    // One queue entry: the video track fills `video`, the audio track fills `audio`, and the other
    // pointer stays null. `seconds` is the time passed to the encode call; the pull uses it for
    // pictures, while sound is placed by its sample buffer's own presentation time.
    struct Item {
        std::shared_ptr<VideoBufferObject> video;
        std::shared_ptr<AudioBufferObject> audio;
        double seconds = 0;
    };

    Track(size_t capacity, const QString& label) : queue(capacity), dispatch(DispatchQueue::createSerial(label)) {}

    export_detail::BoundedQueue<Item> queue;
    std::shared_ptr<DispatchQueue> dispatch;
    // Written by the session start before the pull runs, then only by the pull until `done`.
    std::unique_ptr<AssetWriter> writer;
    QString tempPath;
    export_detail::FrameRate rate;
    // Set once by startTrack. The finish reads it to tell a track whose pull will signal `done`
    // from one where waiting would only run into the timeout.
    bool started = false;
    std::atomic<bool> stop{false};
    // Signalled once, when the pull has left its loop. After that the pull no longer touches the
    // writer, so the finish may complete it.
    DispatchSemaphore done{0};

    std::mutex errorMutex;
    std::optional<QVError> error; // guarded by errorMutex: the first failure of this track
    std::shared_ptr<const ErrorHandler> onError; // set before the pull starts, then read-only

    // Keeps the first failure and hands it to the error handler, outside the lock, on the failing thread.
    void setError(const QVError& e)
    {
        {
            std::scoped_lock lock(errorMutex);
            if (error) return;
            qCWarning(lcAssetEncoder).noquote() << e.localizedDescription();
            error = e;
        }
        // The handler runs without the lock so that it may call firstError, which takes the same
        // non-recursive mutex. Once `stop` is set the error is still kept but not reported,
        // because failures that follow an abort are expected.
        if (onError && *onError && !stop) (*onError)(e);
    }
    std::optional<QVError> firstError()
    {
        std::scoped_lock lock(errorMutex);
        return error;
    }
    // Stops writing: drops what waits, cancels the writer and removes its file.
    void abort()
    {
        // The flag goes up before the queue closes and the writer is cancelled, so a pull that
        // wakes up writes nothing more and an append failing because of the cancel is not recorded
        // as an error.
        stop = true;
        queue.close(true);
        if (writer) writer->cancelWriting();
        if (!tempPath.isEmpty()) QFile::remove(tempPath);
    }
};

std::shared_ptr<TechAssetEncoder> TechAssetEncoder::create()
{
    return std::shared_ptr<TechAssetEncoder>(new TechAssetEncoder());
}

// Both tracks and the cancel flag are allocated separately from the encoder because the pulls, the
// finish block and the blocks sent to the main queue hold them and may outlive it.
TechAssetEncoder::TechAssetEncoder()
    : video_(std::make_shared<Track>(kVideoQueueCapacity, QStringLiteral("videoWriteQueue"))),
      audio_(std::make_shared<Track>(kAudioQueueCapacity, QStringLiteral("audioWriteQueue"))),
      cancelled_(std::make_shared<std::atomic<bool>>(false))
{
}

TechAssetEncoder::~TechAssetEncoder()
{
    // Pulls still running end once their queue is closed; their files go with them unless finished.
    if (video_->queue.closedAndEmpty() && audio_->queue.closedAndEmpty()) return;
    // Closing with true discards what still waits, even after finishSessionWithHander has been
    // called. The finish block does not hold the encoder, so the owner has to keep it until the
    // finish handler has run.
    video_->queue.close(true);
    audio_->queue.close(true);
}

int TechAssetEncoder::removeStaleTemporaryFiles()
{
    // The files of a live instance's exports are not stale: only the owner of the user's data clears them.
    if (!InstanceLock::isHeld()) return 0;
    // Matches the names createTemporaryFile makes, for example "1700000000.123000_42.mp4". Files
    // with other names, and symbolic links, are left alone.
    static const QRegularExpression name(QStringLiteral("^\\d+\\.\\d{6}_\\d+\\.[A-Za-z0-9]+$"));
    const QDir folder(Paths::temporarySubfolder(QLatin1String(kTemporaryFolder)));
    int removed = 0;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink() || !entry.isFile() || !name.match(entry.fileName()).hasMatch()) continue;
        if (QFile::remove(entry.filePath())) ++removed;
    }
    if (removed > 0) qCInfo(lcAssetEncoder) << "removed" << removed << "temporary files of earlier exports";
    return removed;
}

bool TechAssetEncoder::isSupportWithFormat(const QString& extension, const QString& videoCodec, const QString& audioCodec)
{
    if (videoCodec.isEmpty()) return false;
    const QString ext = extension.toLower();
    if (ext != QLatin1String("mov") && ext != QLatin1String("mp4") && ext != QLatin1String("m4v")) return false;
    const QLatin1String proRes("Apple ProRes");
    // A ProRes name must be longer than the bare "Apple ProRes", so it has to carry a variant as
    // well; the bare name is declined.
    const bool video = videoCodec == QLatin1String("H264") || videoCodec == QLatin1String("H265") ||
                       (videoCodec.size() > proRes.size() && videoCodec.contains(proRes));
    const bool audio = audioCodec == QLatin1String("AAC") || audioCodec == QLatin1String("Linear PCM");
    return video && audio;
}

bool TechAssetEncoder::exportWithPath(const QString& path, QSizeF outputSize, float fps, const QString& videoCodec,
                                      int videoBitRate, const QString& audioCodec, int audioBitRate, int sampleRate,
                                      int channel, int /*audioDataType*/, bool /*useCabac*/)
{
    // The size matters only when there is video, so an export without a video codec may pass an
    // empty size. A refusal comes before the first assignment and leaves the earlier settings as
    // they were.
    if (!videoCodec.isEmpty() && !QVVideoGeneral::isNormalSize(outputSize)) return false;
    sampleRate_ = sampleRate;
    // The sample rate is the switch for sound: zero or less means that startAudioSession does
    // nothing and the finish neither waits for nor joins an audio file.
    isHadAudioTrack_ = sampleRate > 0;
    channels_ = channel;
    exportPath_ = path;
    videoCodec_ = videoCodec;
    audioCodec_ = audioCodec;
    exportSize_ = outputSize;
    fps_ = fps > 0 ? fps : 25.0f;
    videoBitRate_ = videoBitRate;
    audioBitRate_ = audioBitRate;
    return true;
}

// Returns an FFmpeg muxer name, not a file extension: "ipod" is the muxer of the M4V and M4A
// variants of MP4. With a video codec, anything but mov and m4v becomes mp4; without one, anything
// but amr and ac3 becomes mp3.
QString TechAssetEncoder::fetchFileTypeWithVideoCodec(const QString& videoCodec, const QString& filePath)
{
    const QString ext = QFileInfo(filePath).suffix();
    if (!videoCodec.isEmpty()) {
        if (ext == QLatin1String("mov")) return QStringLiteral("mov");
        if (ext == QLatin1String("m4v")) return QStringLiteral("ipod");
        return QStringLiteral("mp4");
    }
    if (ext == QLatin1String("amr")) return QStringLiteral("amr");
    if (ext == QLatin1String("ac3")) return QStringLiteral("ac3");
    return QStringLiteral("mp3");
}

int TechAssetEncoder::fetchVideoCodecWithVideoCodec(const QString& videoCodec)
{
    if (videoCodec == QLatin1String("H265")) return AV_CODEC_ID_HEVC;
    if (videoCodec.contains(QLatin1String("Apple ProRes"))) return AV_CODEC_ID_PRORES;
    return AV_CODEC_ID_H264;
}

int TechAssetEncoder::maxKeyFrameIntervalForFps(float fps)
{
    // rint rounds half to even: 30 fps gives 8, 25 and 24 give 6.
    return fps > 0 && std::isfinite(fps) ? std::max(1, int(std::rint(0.25 * double(fps)))) : 6;
}

QString TechAssetEncoder::tempVideoPath() const { return video_->tempPath; }
QString TechAssetEncoder::tempAudioPath() const { return audio_->tempPath; }

void TechAssetEncoder::startTrack(const std::shared_ptr<Track>& track)
{
    // Set on the calling thread before the pull is queued, so a second session start returns early
    // and a later setErrorHandler no longer replaces a handler the pull may be reading.
    track->started = true;
    track->dispatch->async([track] {
        // Decided once from the writer's configured width. A track without a writer still runs the
        // loop, which then only empties the queue.
        const bool isVideo = track->writer && track->writer->videoWidth() > 0;
        while (auto item = [&]() -> std::optional<Track::Item> {
            // A pop that times out returns nothing, which does not mean the end. The loop ends
            // only when the queue is both closed and empty, so items queued before a normal close
            // are still written.
            for (;;) {
                if (auto next = track->queue.pop(kPullSlice)) return next;
                if (track->queue.closedAndEmpty()) return std::nullopt;
            }
        }()) {
            // Items are still taken after a failure or a stop, so a producer waiting in push for
            // room is let go and the queue can become empty, which the loop needs to end and
            // signal `done`.
            if (track->stop || !track->writer || track->firstError()) continue; // drain without writing
            QVResult<void> r;
            if (isVideo && item->video && item->video->pixBuffer()) {
                // The picture is handed to the encoder as it is: nothing writes it once queued here.
                r = track->writer->appendPixelBuffer(std::shared_ptr<const PixelBuffer>(item->video->pixBuffer()),
                                                     track->rate.slotOf(item->seconds));
            } else if (item->audio && item->audio->sampleBuffer()) {
                const SampleBuffer& s = *item->audio->sampleBuffer();
                // The writer takes the position as a sample index: sound at 0.5 s with 48000 Hz
                // goes to sample 24000. Rounding to the nearest sample keeps a time such as
                // 0.4999999 s from landing one sample early.
                r = track->writer->appendAudio(s.data(), s.frameCount(), s.sampleFormat(), s.channels(), s.sampleRate(),
                                               std::llround(s.presentationTime() * s.sampleRate()));
            }
            if (!r && !track->stop) track->setError(r.error());
        }
        track->done.signal();
    });
}

// Call this before the sessions start; a track already started keeps the handler it had. Both
// tracks share one handler, and each may call it from its own queue, so it has to cope with calls
// from two threads at once.
void TechAssetEncoder::setErrorHandler(ErrorHandler handler)
{
    auto shared = std::make_shared<const ErrorHandler>(std::move(handler));
    if (!video_->started) video_->onError = shared;
    if (!audio_->started) audio_->onError = shared;
}

std::optional<QVError> TechAssetEncoder::firstError() const
{
    // When both tracks have failed the video's error is returned, whichever came first.
    if (auto e = video_->firstError()) return e;
    return audio_->firstError();
}

void TechAssetEncoder::startVideoSession()
{
    Track& t = *video_;
    if (t.started || cancelled_->load()) return;
    // The finish reuses this muxer name for the joined file, so it has to be set here even if the
    // setup below fails.
    fileType_ = fetchFileTypeWithVideoCodec(videoCodec_, exportPath_);
    t.tempPath = createTemporaryFile(QFileInfo(exportPath_).suffix().isEmpty() ? QStringLiteral("mp4")
                                                                             : QFileInfo(exportPath_).suffix());
    if (t.tempPath.isEmpty()) {
        t.setError(encoderError(QStringLiteral("no temporary file for the video")));
    } else if (auto w = AssetWriter::create(t.tempPath, fileType_.toLatin1()); !w) {
        t.setError(w.error());
    } else {
        t.writer = std::move(w.value());
        if (!videoCodec_.isEmpty()) {
            AssetVideoSettings v;
            v.codecId = fetchVideoCodecWithVideoCodec(videoCodec_);
            // Rounds down to an even number, since 4:2:0 pictures store one chroma sample for two
            // pixels in each direction: 1081 becomes 540 * 2 = 1080.
            v.width = int(exportSize_.width()) / 2 * 2;
            v.height = int(exportSize_.height()) / 2 * 2;
            const export_detail::FrameRate rate = export_detail::frameRateOf(fps_);
            // The pull turns each picture's time into a frame slot with this rate, so it must be
            // the same one the encoder gets and must be set before startTrack.
            t.rate = rate;
            v.fpsNum = rate.num;
            v.fpsDen = rate.den;
            v.matrix = export_detail::matrixForSize(v.width, v.height);
            if (v.codecId == AV_CODEC_ID_PRORES) {
                v.profile = export_detail::proResProfileOf(videoCodec_);
                v.pixelFormat = v.profile == 4 ? AV_PIX_FMT_YUV444P10LE : AV_PIX_FMT_YUV422P10LE;
            } else {
                v.pixelFormat = AV_PIX_FMT_YUV420P;
                // The setting is in kbit/s and the encoder wants bit/s, so 8000 becomes 8000000.
                // The widening comes before the multiplication because a 32-bit product would
                // overflow above 2147483 kbit/s.
                v.bitRate = int64_t(videoBitRate_) * 1000;
                v.gopSize = maxKeyFrameIntervalForFps(fps_);
                v.options = export_detail::fastEncoderOptions();
                if (v.codecId == AV_CODEC_ID_H264) v.profile = FF_PROFILE_H264_HIGH;
            }
            if (auto r = t.writer->addVideoTrack(v); !r) t.setError(r.error());
        }
        if (!t.firstError())
            if (auto r = t.writer->startWriting(); !r) t.setError(r.error());
    }
    // The pull starts even when the setup failed. It then only drains, and signals `done`, so the
    // finish gets the recorded error at once instead of reporting a writer that never started.
    startTrack(video_);
}

void TechAssetEncoder::startAudioSession()
{
    if (!isHadAudioTrack_) return;
    Track& t = *audio_;
    if (t.started || cancelled_->load()) return;
    const bool pcm = audioCodec_ == QLatin1String("Linear PCM");
    // The Core Audio file holds linear PCM; FFmpeg's CAF muxer takes no AAC, so AAC goes into an M4A file.
    t.tempPath = createTemporaryFile(pcm ? QStringLiteral("caf") : QStringLiteral("m4a"));
    if (t.tempPath.isEmpty()) {
        t.setError(encoderError(QStringLiteral("no temporary file for the sound")));
    } else if (auto w = AssetWriter::create(t.tempPath, pcm ? QByteArray("caf") : QByteArray("ipod")); !w) {
        t.setError(w.error());
    } else {
        t.writer = std::move(w.value());
        AssetAudioSettings a;
        a.codecId = audioCodec_ == QLatin1String("MP3")    ? AV_CODEC_ID_MP3
                    : pcm                                  ? AV_CODEC_ID_PCM_S16LE
                    : audioCodec_ == QLatin1String("AMR")  ? AV_CODEC_ID_AMR_NB
                    : audioCodec_ == QLatin1String("AC3")  ? AV_CODEC_ID_AC3
                                                           : AV_CODEC_ID_AAC;
        a.sampleRate = sampleRate_;
        // Only mono and stereo pass through; any other count is written as six channels.
        a.channels = channels_ == 1 || channels_ == 2 ? channels_ : 6;
        // Linear PCM has no bit rate to choose, as it follows from the sample rate, channels and
        // sample size.
        a.bitRate = pcm ? 0 : audioBitRate_;
        if (auto r = t.writer->addAudioTrack(a); !r) t.setError(r.error());
        if (!t.firstError())
            if (auto r = t.writer->startWriting(); !r) t.setError(r.error());
    }
    startTrack(audio_);
}

bool TechAssetEncoder::encodeFrameWithBuffer(const std::shared_ptr<VideoBufferObject>& buffer, QVMediaTime time)
{
    if (isStopVideo_ || !buffer || video_->firstError()) return false;
    const double seconds = time.seconds();
    buffer->setDuration(float(seconds));
    using Push = export_detail::BoundedQueue<Track::Item>::Push;
    // Blocks the caller for up to kQueueWaitMs while the queue is full, which holds the producer
    // to the speed of the encoder. A timeout becomes the track's error, so every later picture is
    // refused rather than leaving a gap in the film.
    const Push pushed = video_->queue.push(Track::Item{buffer, nullptr, seconds}, std::chrono::milliseconds(kQueueWaitMs));
    if (pushed == Push::TimedOut)
        video_->setError(encoderError(QStringLiteral("the video writer stalled: the picture at %1 s was dropped").arg(seconds)));
    // The error is looked at again because the pull may have failed on an earlier picture while
    // this call waited. True means that the picture is queued, not that it has been written.
    return pushed == Push::Queued && !video_->firstError();
}

bool TechAssetEncoder::encodeAudioFrameWithBuffer(const std::shared_ptr<AudioBufferObject>& buffer, QVMediaTime time)
{
    if (isStopAudio_ || !buffer || audio_->firstError()) return false;
    const double seconds = time.seconds();
    buffer->setDuration(seconds);
    using Push = export_detail::BoundedQueue<Track::Item>::Push;
    // Works like the video push, but on the audio track's own queue, so a stall here records an
    // error for the sound only.
    const Push pushed = audio_->queue.push(Track::Item{nullptr, buffer, seconds}, std::chrono::milliseconds(kQueueWaitMs));
    if (pushed == Push::TimedOut)
        audio_->setError(encoderError(QStringLiteral("the audio writer stalled: the sound at %1 s was dropped").arg(seconds)));
    return pushed == Push::Queued && !audio_->firstError();
}

std::shared_ptr<SampleBuffer> TechAssetEncoder::createAudioSample(const void* data, uint64_t frames, uint64_t channels,
                                                                  double position, int audioDataType)
{
    // The limits keep the casts to int and the byte count in range: 2^24 frames of 8 channels with
    // 4-byte samples are 2^29 bytes. The sample rate comes from exportWithPath, which therefore
    // has to run first.
    if (!data || frames == 0 || channels == 0 || channels > 8 || frames > (uint64_t(1) << 24) || sampleRate_ <= 0)
        return nullptr;
    // Only the value 4 selects float samples; every other value is read as 16-bit integers.
    const SampleFormat format = audioDataType == 4 ? SampleFormat::Float32 : SampleFormat::Int16;
    return SampleBuffer::makeAudio(data, int(frames), int(channels), sampleRate_, format, position);
}

AudioStreamBasicDescription TechAssetEncoder::getFloatABSDFormat() const
{
    return AudioStreamBaseDescriptionTool::floatFormatWithNumberOfChannels(uint32_t(channels_), float(sampleRate_), true);
}

AudioStreamBasicDescription TechAssetEncoder::getAudioFormat() const
{
    return AudioStreamBaseDescriptionTool::intFormatWithNumberOfChannels(uint32_t(channels_), float(sampleRate_), true);
}

void TechAssetEncoder::finishSessionWithHander(FinishHandler finish, ProgressHandler progress)
{
    // New buffers are refused before the queues close. After a cancel the method returns here
    // without ever calling `finish`, so a caller that cancels must not wait for the handler.
    isStopVideo_ = true;
    isStopAudio_ = true;
    if (cancelled_->load()) return;
    // Close without discarding: the pulls write every waiting item, then end.
    video_->queue.close(false);
    audio_->queue.close(false);
    auto video = video_;
    auto audio = isHadAudioTrack_ ? audio_ : nullptr;
    auto cancelled = cancelled_;
    const QString output = exportPath_;
    const QByteArray fileType = fileType_.toLatin1();
    // The wait for the pulls can take minutes, so it runs off the calling thread. The block works
    // on copies of the path and the file type and on shared tracks, not on the encoder's members.
    DispatchQueue::global()->async([video, audio, cancelled, output, fileType, finish, progress] {
        std::optional<QVError> error;
        auto finishTrack = [&](Track& t, const char* what) {
            // Without a pull nobody signals `done`, and the wait below would last its full
            // timeout.
            if (!t.started) {
                if (!error) error = encoderError(QStringLiteral("the %1 writer never started").arg(QLatin1String(what)));
                return;
            }
            if (!t.done.wait(kDrainTimeoutSeconds)) {
                t.abort();
                if (!error) error = encoderError(QStringLiteral("the %1 writer did not finish").arg(QLatin1String(what)));
                return;
            }
            if (auto e = t.firstError()) {
                if (!error) error = e;
                return;
            }
            if (t.writer)
                if (auto r = t.writer->finishWriting(); !r && !error) error = r.error();
        };
        finishTrack(*video, "video");
        if (audio) finishTrack(*audio, "audio");
        // The join needs every part complete, so one failed track means no output is joined. The
        // video file goes first in the list and the audio file, if there is one, second.
        if (!error && !cancelled->load()) {
            std::vector<QString> inputs{video->tempPath};
            if (audio) inputs.push_back(audio->tempPath);
            auto report = [progress, cancelled](double p) {
                if (!progress) return;
                DispatchQueue::main()->async([progress, cancelled, p] {
                    // The flag is tested on the main queue at the moment of delivery, so reports
                    // queued before a cancel made there are dropped.
                    if (!cancelled->load()) progress(float(p));
                });
            };
            // The raw pointer stays valid during the join because this block holds the shared
            // flag. The join reads it to notice a cancel while it copies.
            if (auto r = AssetWriter::joinFiles(inputs, output, fileType, report, cancelled.get()); !r) error = r.error();
        }
        // The temporary files go on every path, whether the join succeeded, failed, was skipped or
        // was cancelled.
        QFile::remove(video->tempPath);
        if (audio) QFile::remove(audio->tempPath);
        if (cancelled->load()) return;
        DispatchQueue::main()->async([finish, cancelled, output, error] {
            // Checked once more because a cancel may arrive between queuing this block and running
            // it; the handler then stays silent.
            if (cancelled->load() || !finish) return;
            finish(output, error);
        });
    });
}

void TechAssetEncoder::cancel()
{
    isStopVideo_ = true;
    isStopAudio_ = true;
    // Only the first cancel gets past this line. The flag is up before the tracks are aborted, so
    // a finish block woken by the abort sees the cancel and neither joins nor calls the handler.
    if (cancelled_->exchange(true)) return;
    video_->abort();
    audio_->abort();
    // A join already under way stops at its next packet and removes its output itself.
}
