#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace detail {

// One pitch shifter over interleaved 16-bit frames: a time-stretch processor set to the buffer's channel
// count, so every channel keeps its own samples while all channels share the splice points (a stereo image
// stays intact). The processor takes float samples; 16-bit values are converted at its boundary.
//
// Output starts once the processor holds one block plus one processing sequence beyond the block, so the
// bursts in which the processor delivers never leave a gap of silence inside the stream; until then (its
// latency) the output is silence. Owned by one filter; not thread-safe.
class PitchShifter {
public:
    static constexpr int kMaxChannels = 16;

    PitchShifter(int sampleRate, float semitones);
    ~PitchShifter();
    PitchShifter(const PitchShifter&) = delete;
    PitchShifter& operator=(const PitchShifter&) = delete;

    // 1 ... 192000 Hz; other rates are ignored.
    void setSampleRate(int sampleRate);
    // 1 ... kMaxChannels; other counts are ignored (false).
    bool setChannels(int channels);
    int channels() const { return channels_; }
    void setPitchSemiTones(float semitones);
    // Changes in percent: p means a factor of 1 + p / 100.
    void setTempoChange(float percent);
    void setRateChange(float percent);

    // Shifts `count` interleaved samples in place: count / channels() frames go in, at most as many come out,
    // and every sample not produced (latency, or a count that is not whole frames) becomes 0.
    void process(int16_t* samples, int64_t count);

private:
    std::unique_ptr<soundtouch::SoundTouch> st_;
    int channels_ = 1;
    bool primed_ = false;
    std::vector<float> scratch_;
};

} // namespace detail
