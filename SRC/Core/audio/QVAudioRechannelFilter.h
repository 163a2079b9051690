#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Changes the channel count of interleaved frames. With more output than input channels, output channel j
// repeats input channel j mod inChannels (mono becomes the same sample on every output; stereo L R L R ...).
// With fewer, the channels (in the media library's default order for their count, up to 8) go through the
// standard down-mix matrix of the media library, normalised so that no output can leave the input's range:
// the level the ffmpeg program gives. Six channels to two: left = (FL + 0.707 FC + 0.707 BL) / 2.414, right
// the same of FR, FC and BR, the LFE left out. Counts without a default order fold every further input
// channel j into output j mod outChannels with the attenuating mix, using its own gain factor, which adapts
// across calls. Equal counts copy the samples as they are.
// Owned by one clip's audio chain and called by one thread at a time; no lock.
class QVAudioRechannelFilter {
public:
    static constexpr int kMaxChannels = 64;

    // Frames are the same on both sides; `in` and `out` may be the same buffer only when the output has no more
    // channels than the input. Null buffers, frame or channel counts of 0 or less, and input channel counts
    // above kMaxChannels write nothing.
    void rechannelShortSamples(const int16_t* in, int inChannels, int16_t* out, int outChannels, int64_t frames);
    void rechannelByteSamples(const uint8_t* in, int inChannels, uint8_t* out, int outChannels, int64_t frames);
    void rechannelFloatSamples(const float* in, int inChannels, float* out, int outChannels, int64_t frames);

    // Gain factor of input channel `index`, 1.0 until a fold overflows.
    float scale(int index) const { return index >= 0 && index < kMaxChannels ? scale_[index] : 1.0f; }
    // The down-mix matrix from `inChannels` to fewer `outChannels`: outChannels rows of inChannels weights
    // (row o holds the weights of every input channel in output o); empty without a default order.
    static std::vector<float> downmixMatrix(int inChannels, int outChannels);

private:
    template <class T>
    void rechannel(const T* in, int inChannels, T* out, int outChannels, int64_t frames);
    template <class T>
    void downmix(const T* in, int inChannels, T* out, int outChannels, int64_t frames);

    // The matrix of the last down-mix, made again when the counts change.
    std::vector<float> matrix_;
    int matrixIn_ = 0;
    int matrixOut_ = 0;

    std::array<float, kMaxChannels> scale_ = filledScale();
    static constexpr std::array<float, kMaxChannels> filledScale()
    {
        std::array<float, kMaxChannels> a{};
        for (float& f : a) f = 1.0f;
        return a;
    }
};
