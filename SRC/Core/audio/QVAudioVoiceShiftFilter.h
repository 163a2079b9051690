#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace detail {
class PitchShifter;
}

// Shifts the pitch of interleaved 16-bit samples by semitones. One processor runs all channels() channels of
// the buffer together (each channel keeps its own state); channels() 0 means one channel. A fresh filter
// shifts by -12 semitones until setChannels() applies pitchSemiTones() or setTones() sets whole semitones.
// The output lags the input by latencyFrames() frames, a fixed delay that starts as silence.
// Owned by one clip's audio chain and called by one thread at a time; no lock.
class QVAudioVoiceShiftFilter {
public:
    QVAudioVoiceShiftFilter();
    ~QVAudioVoiceShiftFilter();
    QVAudioVoiceShiftFilter(const QVAudioVoiceShiftFilter&) = delete;
    QVAudioVoiceShiftFilter& operator=(const QVAudioVoiceShiftFilter&) = delete;

    int sampleRate() const { return sampleRate_; }
    void setSampleRate(int sampleRate);
    int channels() const { return channels_; }
    // Stores the count and applies every setting again: sample rate, channel count (at most 16; more leave the
    // samples unshifted), pitchSemiTones(), tempoChange(), rateChange().
    void setChannels(int channels);
    int tones() const { return tones_; }
    void setTones(int semitones);
    float pitchSemiTones() const { return pitchSemiTones_; }
    // Stored only; reaches the processor at the next setChannels().
    void setPitchSemiTones(float semitones) { pitchSemiTones_ = semitones; }
    float tempoChange() const { return tempoChange_; }
    void setTempoChange(float percent);
    float rateChange() const { return rateChange_; }
    void setRateChange(float percent);

    // Shifts `count` samples (frames x channels) in place.
    void applyVoiceShift(int16_t* samples, int64_t count);
    // Shifts `frames` interleaved float frames of channels() channels in place.
    void applyVoiceShift(float* samples, int64_t frames);
    // Frames by which the output lags the input.
    int64_t latencyFrames() const;
    // Drops the buffered samples; the next call starts a fresh stream (after a seek).
    void reset();
    // The shifted copy of `count` samples; the input is left as it is. Allocates: prefer applyVoiceShift().
    std::vector<int16_t> applyVoiceShiftWithData(const int16_t* samples, int64_t count);

private:
    int sampleRate_ = 0;
    int channels_ = 0;
    int tones_ = 0;
    float pitchSemiTones_ = 0;
    float tempoChange_ = 0;
    float rateChange_ = 0;
    bool unsupportedLayout_ = false;
    std::unique_ptr<detail::PitchShifter> shifter_;
};
