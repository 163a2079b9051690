/*
 * Feeds pictures and sound to one TechAssetEncoder, which open creates, configures and starts, so
 * open has to come before writing or finishing. Each item is wrapped in a buffer object, stamped
 * with a time made from its seconds and queued; a full queue holds the caller back. An item the
 * encoder turns down is reported through events_.failed.
 */
#include "export/TechExportAssetWriter.h"

#include <QFile>

#include "av/SampleBuffer.h"
#include "decode/AudioBufferObject.h"
#include "decode/VideoBufferObject.h"
#include "export/TechAssetEncoder.h"
#include "metal/QVMediaTime.h"

namespace {

constexpr int32_t kAssetWriterTimescale = 2147483647;

// Truncates to whole ticks: 0.5 s gives 1073741823.
QVMediaTime assetWriterTime(double seconds)
{
    return QVMediaTime::make(int64_t(seconds * kAssetWriterTimescale), kAssetWriterTimescale);
}

} // namespace

TechExportAssetWriter::TechExportAssetWriter() = default;
TechExportAssetWriter::~TechExportAssetWriter() = default;

bool TechExportAssetWriter::open(const TechExportWriterSettings& s, Events events)
{
    events_ = std::move(events);
    planar_ = s.videoCodec == QLatin1String("H264") || s.videoCodec == QLatin1String("H265");
    encoder_ = TechAssetEncoder::create();
    encoder_->setKeyFrameInterval(s.keyFrameInterval);
    encoder_->setErrorHandler(events_.failedElsewhere);
    // The settings carry kbit/s for sound but the encoder takes bits per second: 128 becomes
    // 128000.
    encoder_->exportWithPath(s.path, s.size, s.fps, s.videoCodec, s.videoBitRate, s.audioCodec, s.audioBitRate * 1000,
                             s.sampleRate, s.channels, 2);
    encoder_->startVideoSession();
    encoder_->startAudioSession();
    return true;
}

int TechExportAssetWriter::audioFrameSize() const
{
    return encoder_ ? encoder_->audioFrameSize() : 0;
}

void TechExportAssetWriter::refused()
{
    // An encoder that is finished or cancelled refuses items without an error of its own, hence
    // the general text.
    const std::optional<QVError> e = encoder_->firstError();
    events_.failed(e ? e->localizedDescription() : QStringLiteral("the encoder refused a sample"));
}

bool TechExportAssetWriter::writePicture(const std::shared_ptr<PixelBuffer>& picture, double seconds)
{
    // Times must strictly rise; a repeated or earlier one is skipped without a failure. The start
    // value of -1 lets a picture at 0 through.
    if (seconds <= lastVideoTime_) return false;
    lastVideoTime_ = seconds;
    if (!encoder_->encodeFrameWithBuffer(VideoBufferObject::objectForPixbuffer(picture), assetWriterTime(seconds)))
        refused();
    return true;
}

void TechExportAssetWriter::writeAudio(const float* samples, int64_t frames, int channels, int, double seconds)
{
    // Type 4 means float samples. They are copied, and the encoder's own rate applies, not the one
    // passed here.
    auto sample = encoder_->createAudioSample(samples, uint64_t(frames), uint64_t(channels), seconds, 4);
    if (!sample ||
        !encoder_->encodeAudioFrameWithBuffer(AudioBufferObject::objectForSampleBuffer(sample), assetWriterTime(seconds)))
        refused();
}

void TechExportAssetWriter::finish(Done done, Progress progress)
{
    encoder_->finishSessionWithHander(
        [done = std::move(done)](const QString& path, const std::optional<QVError>& error) {
            if (error) {
                QFile::remove(path);
                done(error->localizedDescription());
                return;
            }
            done(std::nullopt);
        },
        std::move(progress));
}

void TechExportAssetWriter::cancel()
{
    if (encoder_) encoder_->cancel();
}
