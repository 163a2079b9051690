#pragma once

#include <cstdint>

// Scales interleaved samples in place by a volume rate between 0 and 1.
// Owned by one clip's audio chain and called by one thread at a time (the chain's caller); no lock.
class QVAudioVolumeFilter {
public:
    int channels() const { return channels_; }
    void setChannels(int channels) { channels_ = channels; }

    // Multiplies frames x channels() samples by `rate`: floats exactly, 16-bit samples rounded to the nearest
    // integer (ties to even). A rate above 1, below 0 or not a number answers false and changes nothing;
    // so does a null buffer with frames to scale.
    bool applyFloatSamples(float* samples, int64_t numFrames, float rate);
    bool applyShortSamples(int16_t* samples, int64_t numFrames, float rate);

private:
    int channels_ = 2;
};
