#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct NsHandleT;
struct SwrContext;

namespace detail {

// One single-channel noise suppressor over float samples in -1 ... 1, fed through FIFOs so that blocks of any
// length go in and come out, delayed by a fixed latencyFramesAt(rate).
//
// The library's suppressor analyses the band below 8 kHz on 10 ms frames at 16 kHz and scales everything
// above it by one gain per frame that it derives from that band. At 8 and 16 kHz the samples go to it as they
// are. At the higher rates the band split is ours, on the media library's float resampler: the stream is
// taken down to 16 kHz for the suppressor, which gives the cleaned low band and the frame's gain (read from a
// constant probe fed as its upper band); the cleaned low band comes back up to the stream's rate, and the part
// of the stream above 8 kHz (the stream less its own low band taken down and up again, delay-matched) is added
// back at that gain. So the full band is suppressed, as the library's own splitting filter bank would, at a
// fraction of its cost. The low band runs 10 ms behind the input (the suppressor's window plus an alignment to
// a whole frame at every rate), and the output FIFO's head start covers the resamplers' hold-back and the
// re-blocking of the caller's lengths, so the output lags by a fixed delay whatever the lengths of the calls.
// Owned by one denoise filter; one thread at a time.
class NoiseSuppressor {
public:
    NoiseSuppressor();
    ~NoiseSuppressor();
    NoiseSuppressor(const NoiseSuppressor&) = delete;
    NoiseSuppressor& operator=(const NoiseSuppressor&) = delete;

    // False for a rate the suppressor does not take or a library failure.
    bool init(int sampleRate, int blockLength);
    // Strength 0 ... 3; set on the library only when it changes.
    bool setPolicy(int mode);
    int blockLength() const { return blockLength_; }

    // Processes `n` samples in place.
    void process(float* samples, size_t n);
    void process(int16_t* block, int length);

    // Frames by which the output lags the input at `sampleRate`; 0 for a rate not taken.
    static int64_t latencyFramesAt(int sampleRate);
    // 8000, 16000, 32000, 44100, 48000, 88200, 96000 and 192000 Hz.
    static bool isSupportedSampleRate(int sampleRate);

private:
    struct NsFree {
        void operator()(NsHandleT* h) const;
    };
    struct SwrFree {
        void operator()(SwrContext* s) const;
    };

    // One 10 ms frame of the stream through the suppressor; what comes out goes to the output FIFO.
    void processFrame(const float* frame);
    void directFrame(const float* frame);
    void splitFrame(const float* frame);
    // One 10 ms frame at 16 kHz (scaled to 16-bit range) through the library; its gain above 8 kHz recorded.
    void suppressLowBand(const float* low);
    // Turns what the upsampler returned into output samples: cleaned low band plus the gained upper band.
    void emitUpsampled(const float* pairs, int count);
    void pushOutput(const float* samples, size_t n);

    std::unique_ptr<NsHandleT, NsFree> ns_;
    std::unique_ptr<SwrContext, SwrFree> down_;
    std::unique_ptr<SwrContext, SwrFree> up_;
    int sampleRate_ = 0;
    int blockLength_ = 0;
    int frameLength_ = 0; // samples of 10 ms at the stream's rate
    bool split_ = false;
    int level_ = -1; // the strength the library was last set to

    std::vector<float> in_;
    size_t inCount_ = 0;
    std::vector<float> out_;
    size_t outStart_ = 0;
    size_t outCount_ = 0;
    std::vector<float> scratch_;

    // Band split: the low band at 16 kHz waiting for a whole frame, its last samples (the suppressor's delay),
    // the stream's recent input (a ring by absolute position), the frames' gains, and the upsampler's output
    // position.
    std::vector<float> low_;
    size_t lowCount_ = 0;
    std::vector<float> lowDelay_;
    std::vector<float> pairs_;
    std::vector<float> history_;
    int64_t historyEnd_ = 0; // absolute position one past the newest input sample
    std::array<float, 8> gains_{};
    int64_t frames16_ = 0; // suppressor frames done
    int64_t upPos_ = 0;    // absolute position of the next upsampled sample
    std::vector<float> bandIn_, bandOut_, probeOut_, emitted_, mixed_;
};

} // namespace detail
