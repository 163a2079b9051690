/*
 * Passes the job's pictures and sound to one VideoEncode, which exists from a successful open()
 * until finish() or cancel(). Calls outside that span find encoder_ null and write nothing. Errors
 * the encoder reports reach the job through events_.failed.
 */
#include "export/TechExportMediaWriter.h"

#include <QFile>

#include "av/PixelBuffer.h"
#include "values/DecodeFrame.h"
#include "export/TechVideoExport.h"
#include "export/VideoEncode.h"

TechExportMediaWriter::TechExportMediaWriter() = default;
TechExportMediaWriter::~TechExportMediaWriter() = default;

void TechExportMediaWriter::encoderCallback(void* owner, bool, bool error, const QString& message, float)
{
    auto* self = static_cast<TechExportMediaWriter*>(owner);
    if (error) self->events_.failed(message.isEmpty() ? QStringLiteral("Unknown error") : message);
}

bool TechExportMediaWriter::open(const TechExportWriterSettings& s, Events events)
{
    // Stored before openOutput(), which can already report an error through encoderCallback() and
    // so needs events_.
    events_ = std::move(events);
    path_ = s.path;
    encoder_ = std::make_unique<VideoEncode>();
    encoder_->setKeyFrameInterval(s.keyFrameInterval);
    if (!encoder_->openOutput(s.path, s.videoCodec, s.videoBitRate, s.audioCodec, s.sampleRate, float(s.size.width()),
                              float(s.size.height()), s.fps, s.channel, s.audioBitRate, &encoderCallback, this)) {
        encoder_.reset(); // it reported through the callback
        return false;
    }
    return true;
}

int TechExportMediaWriter::audioFrameSize() const
{
    // 0 makes the job fall back to its default block length.
    return encoder_ ? encoder_->audioFrameSize() : 0;
}

bool TechExportMediaWriter::writePicture(const std::shared_ptr<PixelBuffer>& picture, double seconds)
{
    // Times must rise strictly: of 0, 0.04 and 0.04 the third is refused. The start value of -1
    // lets a picture at 0 through. On false the job adds no sound for that picture.
    if (seconds <= lastVideoTime_) return false;
    lastVideoTime_ = seconds;
    if (!encoder_ || !picture) return false;
    // The job's pictures are its own pooled buffers, never written again once handed on.
    encoder_->writePixelBuffer(picture, seconds);
    return true;
}

void TechExportMediaWriter::writeAudio(const float* samples, int64_t frames, int channels, int sampleRate,
                                       double seconds)
{
    if (!encoder_) return;
    // Values over all channels: 1024 frames of 2 channels make 2048, while dataSize below carries
    // the 1024 frames.
    const size_t count = size_t(frames) * size_t(channels);
    shortBlock_.resize(count);
    TechVideoExport::shortSamplesFromFloat(samples, shortBlock_.data(), count);
    DecodeFrame record;
    record.type = DecodeFrameType::SoundBlock;
    record.data = shortBlock_.data();
    record.dataSize = int32_t(frames);
    record.time = seconds;
    // The record borrows the samples; shortBlock_ keeps them and is reused for the next block.
    record.ownsMemory = false;
    encoder_->writeAudio(&record, 1, sampleRate, channels, int(frames), float(seconds));
}

void TechExportMediaWriter::finish(Done done, Progress)
{
    if (!encoder_) {
        done(std::nullopt); // nothing was opened; its failure was reported
        return;
    }
    const bool ok = encoder_->finish();
    // Released before done runs, so that a later cancel() has nothing left to stop.
    encoder_.reset();
    if (!ok) {
        if (!path_.isEmpty()) QFile::remove(path_);
        done(QStringLiteral("FFmpeg write trailer failed"));
        return;
    }
    done(std::nullopt);
}

void TechExportMediaWriter::cancel()
{
    // The job can tear its writer down more than once; after the first time this does nothing.
    if (encoder_) {
        encoder_->cancel();
        encoder_.reset();
    }
}
