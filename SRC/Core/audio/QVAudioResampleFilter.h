#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}
struct SwrContext;

// Changes the number of frames of interleaved samples: a pitch-preserving time stretch of n input frames into
// m output frames, combined with a sample-rate conversion when the output rate differs from the input rate.
// Equal counts at the filter's own rate are copied; a change of rate alone (tempo 1) goes through the media
// library's resampler; anything else through one time-stretch processor that runs all channels together (at
// most kMaxStretchChannels), so every channel shares the splice points. Samples stay float inside; 16-bit and
// byte buffers are converted at the boundary.
//
// Every call writes exactly m frames from an output FIFO that starts with latencyFrames() frames of silence,
// enough that the processors never leave it short; so the output is the input delayed by latencyFrames()
// output frames, whatever the lengths of the calls. A change of mode (copy, rate only, stretch) or of the
// channel count or rate resets the state; reset() does so on demand (after a seek).
// Owned by one clip's audio chain (or a decoder's own chain) and called by one thread at a time; no lock.
// No allocation on the steady path: the scratch buffers only grow.
class QVAudioResampleFilter {
public:
    static constexpr int kMaxChannels = 64;
    static constexpr int kMaxStretchChannels = 16;

    // Two channels at 48000 Hz, tempo and rate 1.0 for them.
    QVAudioResampleFilter();
    ~QVAudioResampleFilter();
    QVAudioResampleFilter(const QVAudioResampleFilter&) = delete;
    QVAudioResampleFilter& operator=(const QVAudioResampleFilter&) = delete;

    int channels() const { return channels_; }
    // 0 or less is only stored; a count above kMaxChannels is refused (logged) and the old count kept.
    void setChannels(int channels);
    int sampleRate() const { return sampleRate_; }
    // Rate of the input samples in Hz. Calls that need a processor write nothing while the rate is outside
    // 1 ... 192000 Hz.
    void setSampleRate(int sampleRate);

    // Tempo and rate of the last call that needed a processor (1.0 after creation for the first channels).
    double tempo(int index) const;
    double rate(int index) const;

    // Sets the filter up for calls of this shape (the mode they need) without processing anything, so that
    // latencyFrames() answers for them.
    void prepare(int64_t inFrames, int64_t outFrames, int outSampleRate);
    // Output frames by which the output lags the input in the present mode; 0 while copying.
    int64_t latencyFrames() const { return latency_; }
    // Drops every buffered sample; the next call starts a fresh stream.
    void reset();

    // Stretches `inFrames` frames at sampleRate() into `outFrames` frames at `outSampleRate` (channels() on both
    // sides). A null buffer, a frame count of 0 or less, or an output rate of 0 or less writes nothing. Byte
    // samples are unsigned with 127 as silence. `in` and `out` are distinct buffers unless the call is a copy.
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
    enum class Mode { Copy, RateOnly, Stretch };
    struct SwrFree {
        void operator()(SwrContext* s) const;
    };

    template <class T>
    void resample(const T* in, int64_t inFrames, T* out, int64_t outFrames, int outSampleRate);
    // Chooses and sets up the mode for a call; false when no processor can serve it (logged once).
    bool enterMode(int64_t inFrames, int64_t outFrames, int outSampleRate);
    void processFloat(const float* in, int64_t inFrames, float* out, int64_t outFrames);
    void pushOutput(const float* samples, int64_t frames);
    void popOutput(float* out, int64_t frames);

    int channels_ = 0;
    int sampleRate_ = 48000;
    bool warned_ = false;
    Mode mode_ = Mode::Copy;
    int modeOutRate_ = 0;
    int64_t latency_ = 0;
    std::unique_ptr<soundtouch::SoundTouch> soundTouch_;
    std::unique_ptr<SwrContext, SwrFree> swr_;
    std::array<double, kMaxChannels> tempo_{};
    std::array<double, kMaxChannels> rate_{};
    // Interleaved float samples: the converted input, and the output FIFO (read from fifoStart_).
    std::vector<float> floatIn_;
    std::vector<float> floatOut_;
    std::vector<float> result_;
    std::vector<float> fifo_;
    size_t fifoStart_ = 0;
    size_t fifoFrames_ = 0;
};
