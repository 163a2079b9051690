#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class PixelBuffer;

enum class SampleFormat { Int16, Float32 };

// Bytes of one sample of the format.
constexpr int bytesPerSample(SampleFormat f)
{
    return f == SampleFormat::Int16 ? 2 : 4;
}

// A timed media sample: one picture (an image buffer) or one block of interleaved sound, with its
// presentation time and duration in seconds. Immutable once made; shared by whoever holds it.
class SampleBuffer {
public:
    static std::shared_ptr<SampleBuffer> makeVideo(std::shared_ptr<PixelBuffer> image, double presentationTime,
                                                   double duration);
    // Copies `frameCount` frames of `channels` interleaved samples of the given format.
    static std::shared_ptr<SampleBuffer> makeAudio(const void* samples, int frameCount, int channels,
                                                   int sampleRate, SampleFormat format, double presentationTime);

    bool isVideo() const { return image_ != nullptr; }
    const std::shared_ptr<PixelBuffer>& imageBuffer() const { return image_; }
    double presentationTime() const { return pts_; }
    double duration() const { return duration_; }

    // Sound: frames (samples per channel), channels, rate, format and the interleaved bytes.
    int frameCount() const { return frames_; }
    int channels() const { return channels_; }
    int sampleRate() const { return rate_; }
    SampleFormat sampleFormat() const { return format_; }
    const uint8_t* data() const { return bytes_.data(); }
    size_t dataSize() const { return bytes_.size(); }

private:
    SampleBuffer() = default;
    std::shared_ptr<PixelBuffer> image_;
    double pts_ = 0;
    double duration_ = 0;
    int frames_ = 0;
    int channels_ = 0;
    int rate_ = 0;
    SampleFormat format_ = SampleFormat::Int16;
    std::vector<uint8_t> bytes_;
};
