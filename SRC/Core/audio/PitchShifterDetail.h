#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace detail {

// One pitch shifter over interleaved float frames: a time-stretch processor set to the buffer's channel
// count, so every channel keeps its own samples while all channels share the splice points (a stereo image
// stays intact). 16-bit samples are converted at its boundary.
//
// Every call hands back exactly as many frames as it was given, from an output FIFO that starts with
// latencyFrames() frames of silence: enough to cover the processor's initial latency and the bursts in which
// it delivers, so the stream never has a gap and its delay is fixed. Owned by one filter; not thread-safe.
class PitchShifter {
public:
    static constexpr int kMaxChannels = 16;

    PitchShifter(int sampleRate, float semitones);
    ~PitchShifter();
    PitchShifter(const PitchShifter&) = delete;
    PitchShifter& operator=(const PitchShifter&) = delete;

    // 1 ... 192000 Hz; other rates are ignored. A change resets the stream.
    void setSampleRate(int sampleRate);
    // 1 ... kMaxChannels; other counts are ignored (false). A change resets the stream.
    bool setChannels(int channels);
    int channels() const { return channels_; }
    void setPitchSemiTones(float semitones);
    // Changes in percent: p means a factor of 1 + p / 100.
    void setTempoChange(float percent);
    void setRateChange(float percent);

    // Frames by which the output lags the input (for the present settings until the stream starts).
    int64_t latencyFrames() const;
    // Drops every buffered sample; the next call starts a fresh stream.
    void reset();

    // Shifts `frames` interleaved frames in place.
    void process(float* samples, int64_t frames);
    // Shifts `count` interleaved 16-bit samples in place; samples of an incomplete last frame become 0.
    void process(int16_t* samples, int64_t count);

private:
    void start();

    std::unique_ptr<soundtouch::SoundTouch> st_;
    int channels_ = 1;
    int sampleRate_ = 0;
    bool started_ = false;
    int64_t latency_ = 0;
    std::vector<float> fifo_;
    size_t fifoStart_ = 0;
    size_t fifoFrames_ = 0;
    std::vector<float> scratch_;
    bool warned_ = false;
};

} // namespace detail
