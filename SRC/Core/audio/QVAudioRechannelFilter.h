#pragma once

#include <array>
#include <cstdint>

// Changes the channel count of interleaved frames. With more output than input channels, output channel j
// repeats input channel j mod inChannels (mono becomes the same sample on every output; stereo L R L R ...).
// With fewer, output channels 0 ... outChannels-1 take the same input channels and each further input
// channel j is folded into output j mod outChannels with the attenuating mix, using its own gain factor,
// which adapts across calls. Six channels to two: left = ch0 + ch2 + ch4, right = ch1 + ch3 + ch5.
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

private:
    template <class T>
    void rechannel(const T* in, int inChannels, T* out, int outChannels, int64_t frames);

    std::array<float, kMaxChannels> scale_ = filledScale();
    static constexpr std::array<float, kMaxChannels> filledScale()
    {
        std::array<float, kMaxChannels> a{};
        for (float& f : a) f = 1.0f;
        return a;
    }
};
