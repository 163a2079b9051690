/*
 * Encodes pictures and mono sound into one file, by a route that exportWithPath fixes from the
 * sample rate. The add calls feed the asset writer, or on the two-file route send the sound to
 * AudioWriter, and drop their input after a failure or a cancel. The first failure is kept in
 * error_ until finishedWithCompletionHandler closes the encoders, decides between reporting and
 * joining the two files, and passes on the result. cancel() may cut in from another thread: the
 * atomic flags tell the other calls about it, and MuxSlot gives it the running command.
 */
#include "export/QVAssetWrite.h"

#include <cmath>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>

#include "FFmpegCodec/Command/FFMpegCommand.h"
#include "av/AssetWriter.h"
#include "av/FFmpegSupport.h"
#include "av/PixelBuffer.h"
#include "decode/QVVideoGeneral.h"
#include "export/TechAssetEncoder.h"
#include "export/VideoEncode.h"
#include "export/detail/EncodeRates.h"
#include "foundation/Paths.h"

Q_LOGGING_CATEGORY(lcQuickWriter, "quellix.export.quickwriter")

namespace {

// The one rate at which the asset writer carries the sound itself.
constexpr int kDirectSampleRate = 44100;
// Pictures this small or smaller in either direction are dropped.
constexpr int kSmallestSide = 10;

QVError writerError(const QString& text)
{
    return QVError::make(QStringLiteral("FFmpeg"), 0, text);
}

// A new empty file "<seconds since 1970>_<random>.<ext>" in the private temporary folder, made exclusively
// (mode 0600) so nothing else can have put a file or a link there first. Empty when none could be made.
QString createWriterTemporaryFile(const QString& extension)
{
    // The clock has millisecond steps, so two names can share this stem; the random part filled in
    // by QTemporaryFile keeps them apart.
    const QString stem = QString::number(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0, 'f', 6);
    QTemporaryFile file(QDir(Paths::temporaryFolder()).filePath(stem + QStringLiteral("_XXXXXX.") + extension));
    // Otherwise the file would be deleted when this local object goes out of scope, before an
    // encoder could open it by name.
    file.setAutoRemove(false);
    if (!file.open()) {
        qCWarning(lcQuickWriter) << "no temporary file could be made:" << file.errorString();
        return {};
    }
    return file.fileName();
}

} // namespace

// Kept behind a shared pointer so that the mux completion can refer to it weakly and still run
// after the writer is gone.
struct QVAssetWrite::MuxSlot {
    std::mutex mutex;
    std::shared_ptr<FFMpegCommand> command; // guarded by mutex
};

// ---- AudioWriter ----

AudioWriter::AudioWriter() = default;
// Defined here because the unique_ptr needs the complete VideoEncode type to delete it, and the
// header only declares it.
AudioWriter::~AudioWriter() = default;

// An empty video codec with zero sizes opens the encoder for sound alone. encoder_ stays set when
// opening fails, so endWrite and cancel still reach it.
QVResult<void> AudioWriter::exportAudioWithOutputPath(const QString& path, const QString& audioCodec, int sampleRate,
                                                      const QString& channel, int bitRate)
{
    sampleRate_ = sampleRate;
    encoder_ = std::make_unique<VideoEncode>();
    if (!encoder_->openOutput(path, QString(), 0, audioCodec, sampleRate, 0, 0, 0, channel, bitRate, nullptr, nullptr))
        return writerError(encoder_->lastError());
    frameSize_ = encoder_->audioFrameSize() > 0 ? encoder_->audioFrameSize() : 1024;
    return {};
}

void AudioWriter::addAuioData(const void* data, int length, float time, int rate)
{
    if (!encoder_ || !data || length <= 0) return;
    encoder_->writeAudioSamples(static_cast<const int16_t*>(data), length, rate > 0 ? rate : sampleRate_, 1, time);
}

// Tells three failures apart: no encoder was made, the encoder has an error text, or it failed
// without one, which is reported as stopped.
QVResult<void> AudioWriter::endWrite()
{
    if (!encoder_) return writerError(QStringLiteral("the sound encoder never started"));
    if (!encoder_->finish()) {
        const QString text = encoder_->lastError();
        return writerError(text.isEmpty() ? QStringLiteral("the sound encoder was stopped") : text);
    }
    return {};
}

void AudioWriter::cancel()
{
    if (encoder_) encoder_->cancel();
}

// ---- QVAssetWrite ----

QVAssetWrite::QVAssetWrite() : mux_(std::make_shared<MuxSlot>()) {}

// Once a finish has begun, the temporaries belong to it: a mux may still be reading them after
// this object is destroyed, so they must not be removed here.
QVAssetWrite::~QVAssetWrite()
{
    // An unfinished writer removes its file itself; the temporaries go with it.
    if (!finishing_) {
        if (writter_) writter_->cancelWriting();
        if (audioWriter_) audioWriter_->cancel();
        removeTemporaries();
    }
}

bool QVAssetWrite::isSupportWithFormat(const QString& extension, const QString& videoCodec, const QString& audioCodec)
{
    return TechAssetEncoder::isSupportWithFormat(extension, videoCodec, audioCodec);
}

std::optional<QVError> QVAssetWrite::startError() const
{
    std::scoped_lock lock(mutex_);
    return error_;
}

int64_t QVAssetWrite::videoFramesWritten() const { return writter_ ? writter_->videoFramesWritten() : 0; }

// Keeps the first error, so the finish handler gets the original cause and not the failures that
// follow from it.
void QVAssetWrite::fail(const QVError& error)
{
    std::scoped_lock lock(mutex_);
    if (error_) return;
    qCWarning(lcQuickWriter).noquote() << error.localizedDescription();
    error_ = error;
}

// May run twice, for instance in cancel and again in a finish; removing a file that is already
// gone just fails quietly.
void QVAssetWrite::removeTemporaries()
{
    if (!tempVideoPath_.isEmpty()) QFile::remove(tempVideoPath_);
    if (!tempAudioPath_.isEmpty()) QFile::remove(tempAudioPath_);
}

bool QVAssetWrite::exportWithPath(const QString& path, const QSizeF& outputSize, float fps, const QString& videoCodec,
                                  int videoBitRate, const QString& audioCodec, int audioBitRate, int sampleRate,
                                  const QString& channel)
{
    // A second start would replace the writers while cancel may be using them. A refused size
    // returns before started_ is set, so the call can be repeated with another size.
    if (started_) return false;
    if (!videoCodec.isEmpty() && !QVVideoGeneral::isNormalSize(outputSize)) {
        qCWarning(lcQuickWriter) << "size" << outputSize << "is not written";
        return false;
    }
    started_ = true;
    // This flag picks the route: 44100 puts the sound straight into the output, while 48000, for
    // example, goes through two temporary files and a mux.
    isHadAudioTrack_ = sampleRate == kDirectSampleRate;
    sampleRate_ = sampleRate;
    exportPath_ = path;
    fps_ = fps;
    const export_detail::FrameRate rate = export_detail::frameRateOf(fps);
    fpsNum_ = rate.num;
    fpsDen_ = rate.den;

    const QString extension = QFileInfo(path).suffix();
    if (!isHadAudioTrack_)
        tempVideoPath_ = createWriterTemporaryFile(extension.isEmpty() ? QStringLiteral("mp4") : extension);
    // The extension picks the sound file's muxer: "Linear PCM" gives wav, "AAC" gives aac.
    tempAudioPath_ = createWriterTemporaryFile(audioCodec == QLatin1String("Linear PCM") ? QStringLiteral("wav")
                                                                                         : audioCodec.toLower());
    if (tempAudioPath_.isEmpty() || (!isHadAudioTrack_ && tempVideoPath_.isEmpty())) {
        fail(writerError(QStringLiteral("no temporary file could be made")));
        return true;
    }
    // The sound encoder is started at every rate: its frame size sizes the caller's sound blocks.
    audioWriter_ = std::make_unique<AudioWriter>();
    if (auto r = audioWriter_->exportAudioWithOutputPath(tempAudioPath_, audioCodec, sampleRate, channel, audioBitRate); !r) {
        fail(r.error());
        return true;
    }
    audioFrameSize_ = audioWriter_->frameSize();
    if (auto r = startWriter(outputSize, videoCodec, videoBitRate, audioCodec, audioBitRate, channel); !r) fail(r.error());
    return true;
}

QVResult<void> QVAssetWrite::startWriter(const QSizeF& size, const QString& videoCodec, int videoBitRate,
                                         const QString& audioCodec, int audioBitRate, const QString& channel)
{
    fileType_ = TechAssetEncoder::fetchFileTypeWithVideoCodec(videoCodec, exportPath_);
    auto made = AssetWriter::create(isHadAudioTrack_ ? exportPath_ : tempVideoPath_, fileType_.toLatin1());
    if (!made) return made.error();
    // Stored before the tracks are added, so that if one of them is refused the finish can still
    // cancel this writer.
    writter_ = std::move(made.value());

    if (!videoCodec.isEmpty()) {
        AssetVideoSettings v;
        v.codecId = TechAssetEncoder::fetchVideoCodecWithVideoCodec(videoCodec);
        // 4:2:0 and 4:2:2 pictures need even sides.
        v.width = int(std::lround(size.width())) / 2 * 2;
        // Rounds first, then drops an odd pixel: 1081.4 becomes 1081, halves to 540 and doubles to
        // 1080.
        v.height = int(std::lround(size.height())) / 2 * 2;
        v.fpsNum = fpsNum_;
        v.fpsDen = fpsDen_;
        v.matrix = export_detail::matrixForSize(v.width, v.height);
        // About one second of pictures: 29.97 gives 30. An unset rate counts as 25, and the lower
        // bound keeps a rate such as 0.3 from rounding to 0.
        v.gopSize = std::max(1, int(std::lround(fps_ > 0 ? fps_ : 25.0f)));
        if (v.codecId == AV_CODEC_ID_PRORES) {
            v.profile = export_detail::proResProfileOf(videoCodec);
            // Profile 4 is FFmpeg's ProRes 4444, which needs full colour resolution; the other
            // profiles take 4:2:2.
            v.pixelFormat = v.profile == 4 ? AV_PIX_FMT_YUV444P10LE : AV_PIX_FMT_YUV422P10LE;
        } else {
            v.pixelFormat = AV_PIX_FMT_YUV420P;
            v.options = export_detail::fastEncoderOptions();
        }
        if (v.codecId == AV_CODEC_ID_H264) {
            // From kbit/s to bit/s, widened before the multiplication so that a large rate does
            // not overflow an int. The bit rate, the caller's key frame interval and the High
            // profile are set for H.264 alone.
            v.bitRate = int64_t(videoBitRate) * 1000;
            if (keyFrameInterval_ > 0) v.gopSize = std::max(1, int(std::lround(keyFrameInterval_)));
            v.profile = FF_PROFILE_H264_HIGH;
        }
        if (auto r = writter_->addVideoTrack(v); !r) return r;
    }
    if (isHadAudioTrack_) {
        AssetAudioSettings a;
        // MP3, linear PCM, AMR and AC-3 by their names; AAC for any other.
        const int named = VideoEncode::codecIdForName(audioCodec);
        const bool known = named == AV_CODEC_ID_MP3 || named == AV_CODEC_ID_PCM_S16LE || named == AV_CODEC_ID_AMR_NB ||
                           named == AV_CODEC_ID_AC3;
        a.codecId = known ? named : AV_CODEC_ID_AAC;
        const bool pcm = a.codecId == AV_CODEC_ID_PCM_S16LE;
        a.sampleRate = sampleRate_;
        a.channels = channel == QLatin1String("Mono") ? 1 : 2;
        // PCM has no bit rate to choose: it follows from the sample rate, the channels and the
        // sample size.
        a.bitRate = pcm ? 0 : int64_t(audioBitRate) * 1000;
        if (auto r = writter_->addAudioTrack(a); !r) return r;
    }
    // The muxer refuses streams it cannot carry here (16-bit PCM in MP4, for one).
    return writter_->startWriting();
}

void QVAssetWrite::addVideoFrame(const std::shared_ptr<PixelBuffer>& buffer, float time)
{
    if (!buffer || !writter_ || cancelled_ || startError()) return;
    if (buffer->width() <= kSmallestSide || buffer->height() <= kSmallestSide) return;
    const int64_t frame = export_detail::FrameRate{fpsNum_, fpsDen_}.slotOf(double(time));
    // cancel sets its flag before it stops the writer, so an append refused because of a cancel is
    // not recorded as a failure.
    if (auto r = writter_->appendPixelBuffer(*buffer, frame); !r && !cancelled_) fail(r.error());
}

void QVAssetWrite::addAuioData(const void* data, int length, float time)
{
    if (!data || length <= 0 || cancelled_ || startError()) return;
    const int rate = inputSampleRate();
    if (!isHadAudioTrack_) {
        if (audioWriter_) audioWriter_->addAuioData(data, length, time, rate);
        return;
    }
    if (!writter_ || rate <= 0) return;
    // The start is counted in samples at the input rate: 1.5 s at 48000 Hz is 72000. Negative
    // times count as 0.
    const int64_t start = std::llround(double(std::max(0.0f, time)) * rate);
    if (auto r = writter_->appendAudio(data, length, SampleFormat::Int16, 1, rate, start); !r && !cancelled_)
        fail(r.error());
}

// Closes the sound encoder first, then the asset writer, and starts the mux only if both succeeded
// on the two-file route. A second call returns without running its handler.
void QVAssetWrite::finishedWithCompletionHandler(FinishHandler handler)
{
    if (finishing_) return;
    finishing_ = true;
    auto cancelledError = [] { return writerError(QStringLiteral("writing was cancelled")); };
    // Used only before this method returns, so it can hold `this`. The files go first because the
    // handler may let go of the writer.
    auto end = [this, handler](std::optional<QVError> error) {
        removeTemporaries();
        if (handler) handler(error);
    };
    if (cancelled_) {
        end(cancelledError());
        return;
    }
    std::optional<QVError> error = startError();
    if (audioWriter_) {
        // At 44100 Hz the sound encoder held nothing: its file only goes away.
        if (auto r = audioWriter_->endWrite(); !r && !isHadAudioTrack_ && !error) error = r.error();
    }
    if (writter_) {
        // After an earlier failure the file is abandoned, not completed.
        if (error) writter_->cancelWriting();
        else if (auto r = writter_->finishWriting(); !r) error = r.error();
    }
    // A cancel during the steps above can make them fail with errors of their own; the caller is
    // told about the cancel instead.
    if (cancelled_) error = cancelledError();
    if (isHadAudioTrack_ || error) {
        if (error) qCWarning(lcQuickWriter).noquote() << "writing failed:" << error->localizedDescription();
        end(error);
        return;
    }
    auto command = FFMpegCommand::create();
    {
        // Store first, then test the flag; cancel sets the flag first, then looks in the slot.
        // Whichever thread comes first, either the test below sees the cancel or the cancel finds
        // the command.
        std::scoped_lock lock(mux_->mutex);
        mux_->command = command;
    }
    // A cancel that came before the command was stored did not see it.
    if (cancelled_) {
        end(cancelledError());
        return;
    }
    // The command calls back on the main queue, or at once here for an input it refuses.
    const QString output = exportPath_;
    // The completion works on copies of the paths, since it may run after this writer has been
    // destroyed.
    const QString video = tempVideoPath_;
    const QString audio = tempAudioPath_;
    // Shared by all copies of the callback, so the handler runs once even if the command calls
    // back twice.
    std::shared_ptr<std::atomic<bool>> called = std::make_shared<std::atomic<bool>>(false);
    // Weak, because the slot holds the command and the command holds the callback: a strong
    // pointer would close a cycle.
    std::weak_ptr<MuxSlot> slot = mux_;
    command->mergeVideoWithVideoPath(
        video, audio, output, nullptr, [handler, output, video, audio, called, slot](const std::optional<QVError>& e) {
            if (called->exchange(true)) return;
            // The command holds this block and the handler may hold this writer's owner: the writer lets the
            // command go (the runner keeps it, and a copy of this block, until the call returns).
            if (auto s = slot.lock()) {
                // Declared outside the locked block so that the command's last reference, if this
                // is it, is dropped after the mutex is released.
                std::shared_ptr<FFMpegCommand> done;
                {
                    std::scoped_lock lock(s->mutex);
                    done = std::move(s->command);
                }
            }
            QFile::remove(video);
            QFile::remove(audio);
            if (e) {
                qCWarning(lcQuickWriter).noquote() << "the mux failed:" << e->localizedDescription();
                // A failed mux may leave a partial output, which must not pass for a finished
                // file.
                QFile::remove(output);
            }
            if (handler) handler(e);
        });
}

// The first call does the work and later ones return at once. The flag goes up before anything is
// stopped, so the work queue can tell a cancel from a real failure.
void QVAssetWrite::cancel()
{
    if (cancelled_.exchange(true)) return;
    if (writter_) writter_->cancelWriting();
    if (audioWriter_) audioWriter_->cancel();
    std::shared_ptr<FFMpegCommand> mux;
    {
        // The pointer is copied under the lock and used outside it: the mux completion takes the
        // same mutex, and a stop that led to it on this thread would deadlock.
        std::scoped_lock lock(mux_->mutex);
        mux = mux_->command;
    }
    // A running mux ends with "command cancelled." and removes the output through its completion.
    if (mux) mux->stopRuning();
    // After a finish has begun, it removes the temporaries itself, as it may still be using them.
    if (!finishing_) removeTemporaries();
}
