#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

// Changes the number of frames of interleaved samples: a pitch-preserving time stretch of n input frames into
// m output frames, combined with a sample-rate conversion when the output rate differs from the input rate.
// Runs one single-channel time-stretch processor per channel; each keeps its buffered samples from call to
// call, so a channel's output lags its input by the processor's latency and the first calls after creation
// come back padded (the last sample repeated, or silence when nothing came back yet).
// Owned by one clip's audio chain (or a decoder's own chain) and called by one thread at a time; no lock.
// No allocation on the steady path: the scratch buffers only grow.
class QVAudioResampleFilter {
public:
    static constexpr int kMaxChannels = 64;

    // Two channels at 48000 Hz, processors 0 and 1 made, tempo and rate 1.0 for them.
    QVAudioResampleFilter();
    ~QVAudioResampleFilter();
    QVAudioResampleFilter(const QVAudioResampleFilter&) = delete;
    QVAudioResampleFilter& operator=(const QVAudioResampleFilter&) = delete;

    int channels() const { return channels_; }
    // Makes the processors of the indexes below `channels` that are missing. 0 or less is only stored; a count
    // above kMaxChannels is refused (logged) and the old count kept.
    void setChannels(int channels);
    int sampleRate() const { return sampleRate_; }
    // Rate of the input samples in Hz, given to every existing processor below channels(). Calls that need the
    // processors write nothing while the rate is outside 1 ... 192000 Hz.
    void setSampleRate(int sampleRate);

    // Tempo and rate last given to channel `index`'s processor (1.0 after creation for the first channels).
    double tempo(int index) const;
    double rate(int index) const;

    // Stretches `inFrames` frames at sampleRate() into `outFrames` frames at `outSampleRate` (channels() on both
    // sides). Equal frame counts at the filter's own rate are copied unchanged. A null buffer, a frame count of
    // 0 or less, or an output rate of 0 or less writes nothing. Byte samples are unsigned with 127 as silence.
    // `in` and `out` are distinct buffers unless the call is a copy.
    void resampleShortSamples(const int16_t* in, int64_t inFrames, int16_t* out, int64_t outFrames,
                              int outSampleRate);
    void resampleFloatSamples(const float* in, int64_t inFrames, float* out, int64_t outFrames, int outSampleRate);
    void resampleByteSamples(const uint8_t* in, int64_t inFrames, uint8_t* out, int64_t outFrames,
                             int outSampleRate);
    // The same at the filter's own rate: a pure time stretch by inFrames / outFrames.
    void resampleShortSamples(const int16_t* in, int64_t inFrames, int16_t* out, int64_t outFrames);
    void resampleFloatSamples(const float* in, int64_t inFrames, float* out, int64_t outFrames);
    void resampleByteSamples(const uint8_t* in, int64_t inFrames, uint8_t* out, int64_t outFrames);

private:
    template <class T>
    void resample(const T* in, int64_t inFrames, T* out, int64_t outFrames, int outSampleRate);
    // Runs channel `c`'s processor on inputData_ (n samples) into outputData_ (m samples, padded).
    void stretchChannel(int c, int64_t n, int64_t m, int outSampleRate);
    int16_t* inputDataForSize(int64_t bytes);
    int16_t* outputDataForSize(int64_t bytes);

    int channels_ = 0;
    int sampleRate_ = 48000;
    bool warnedRates_ = false;
    std::array<std::unique_ptr<soundtouch::SoundTouch>, kMaxChannels> soundTouch_;
    std::array<double, kMaxChannels> tempo_{};
    std::array<double, kMaxChannels> rate_{};
    // One channel's 16-bit samples in and out, and their float form at the processor's boundary.
    std::vector<int16_t> inputData_;
    std::vector<int16_t> outputData_;
    std::vector<float> floatIn_;
    std::vector<float> floatOut_;
};
