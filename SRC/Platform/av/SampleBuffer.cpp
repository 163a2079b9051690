/*
 * Makes timed samples that are complete before anyone else sees them. A picture is shared with its
 * other holders, while sound is copied, so the caller may reuse its memory at once.
 */
#include "av/SampleBuffer.h"

#include <cstring>

#include "av/PixelBuffer.h"

std::shared_ptr<SampleBuffer> SampleBuffer::makeVideo(std::shared_ptr<PixelBuffer> image, double presentationTime,
                                                      double duration)
{
    if (!image) return nullptr;
    std::shared_ptr<SampleBuffer> sb(new SampleBuffer);
    sb->image_ = std::move(image);
    sb->pts_ = presentationTime;
    sb->duration_ = duration;
    return sb;
}

std::shared_ptr<SampleBuffer> SampleBuffer::makeAudio(const void* samples, int frameCount, int channels,
                                                      int sampleRate, SampleFormat format, double presentationTime)
{
    if (!samples || frameCount <= 0 || channels <= 0 || channels > 64 || sampleRate <= 0) return nullptr;
    std::shared_ptr<SampleBuffer> sb(new SampleBuffer);
    // Widened before multiplying, so the product is not computed in int. 1024 stereo Int16 frames
    // give 1024 * 2 * 2 = 4096 bytes, all of which must be readable at samples.
    sb->bytes_.resize(static_cast<size_t>(frameCount) * static_cast<size_t>(channels)
                      * static_cast<size_t>(bytesPerSample(format)));
    std::memcpy(sb->bytes_.data(), samples, sb->bytes_.size());
    sb->frames_ = frameCount;
    sb->channels_ = channels;
    sb->rate_ = sampleRate;
    sb->format_ = format;
    sb->pts_ = presentationTime;
    sb->duration_ = static_cast<double>(frameCount) / sampleRate;
    return sb;
}
