#include "Core/audio/NoiseSuppressorDetail.h"

#include <algorithm>
#include <cstring>

#include "Core/audio/AudioLogging.h"
#include "Core/audio/AudioMixFunctions.h"
#include "av/FFmpegSupport.h"

// The suppressor's C interface (webrtc-audio-processing installs no header for it). Samples are floats in the
// 16-bit range; Process takes the band below 8 kHz first, then up to two upper bands that it only scales.
extern "C" {
NsHandleT* WebRtcNs_Create();
void WebRtcNs_Free(NsHandleT* handle);
int WebRtcNs_Init(NsHandleT* handle, uint32_t fs);
int WebRtcNs_set_policy(NsHandleT* handle, int mode);
void WebRtcNs_Analyze(NsHandleT* handle, const float* frame);
void WebRtcNs_Process(NsHandleT* handle, const float* const* frame, size_t bands, float* const* out);
}

namespace detail {

namespace {

constexpr int kSupportedRates[] = {8000, 16000, 32000, 44100, 48000, 88200, 96000, 192000};
// The suppressor's own rate above 8 kHz and its frame there (10 ms).
constexpr int kBandRate = 16000;
constexpr int kBandFrame = 160;
// Its delay in samples at 16 kHz (analysis window less frame) and at 8 kHz.
constexpr int kBandDelay = 96;
constexpr int kNarrowDelay = 48;
// Added to the low band's delay so that it is one whole frame (10 ms), an integer count at every rate.
constexpr int kAlign = kBandFrame - kBandDelay;
// The upper band fed to the suppressor: a constant, so what comes back is the frame's gain times it.
constexpr float kProbe = 1024.0f;
constexpr float kToS16 = 32768.0f;
constexpr float kFromS16 = 1.0f / 32768.0f;
// Frames of gain kept: the upsampler's output trails the newest frame by less than two.
constexpr size_t kGainRing = 8;
// Input kept for the upper band, in frames: the output trails the input by about two.
constexpr int kHistoryFrames = 8;

bool supported(int rate)
{
    return std::find(std::begin(kSupportedRates), std::end(kSupportedRates), rate) != std::end(kSupportedRates);
}

SwrContext* makeResampler(int inRate, int outRate, int channels)
{
    SwrContext* s = nullptr;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    if (swr_alloc_set_opts2(&s, &layout, AV_SAMPLE_FMT_FLT, outRate, &layout, AV_SAMPLE_FMT_FLT, inRate, 0,
                            nullptr) < 0 ||
        swr_init(s) < 0) {
        swr_free(&s);
        return nullptr;
    }
    return s;
}

// Upsampled frames delivered after the first k + 1 input frames fall short of (k + 1) frames by at most this
// much (the resamplers' hold-back and the 16 kHz framing): the output FIFO's extra head start. Found by
// running the two resamplers' frame counts, which depend on the counts fed only, until the pattern repeats.
int64_t splitHeadStart(int rate)
{
    ff::SwrPtr down(makeResampler(rate, kBandRate, 1));
    ff::SwrPtr up(makeResampler(kBandRate, rate, 2));
    if (!down || !up) return 0;
    const int frame = rate / 100;
    std::vector<float> in(static_cast<size_t>(2 * std::max(frame, kBandFrame)), 0.0f);
    std::vector<float> out(static_cast<size_t>(8 * frame + 1024), 0.0f);
    auto run = [&](SwrContext* s, int n) {
        const auto* ip = reinterpret_cast<const uint8_t*>(in.data());
        auto* op = reinterpret_cast<uint8_t*>(out.data());
        return std::max(0, swr_convert(s, &op, static_cast<int>(out.size() / 2), &ip, n));
    };
    int64_t delivered = run(up.get(), kAlign);
    int64_t low = 0, worst = 0;
    for (int k = 0; k < 200; ++k) {
        low += run(down.get(), frame);
        for (; low >= kBandFrame; low -= kBandFrame) delivered += run(up.get(), kBandFrame);
        worst = std::max(worst, int64_t(k + 1) * frame - delivered);
    }
    return worst;
}

} // namespace

void NoiseSuppressor::NsFree::operator()(NsHandleT* h) const { WebRtcNs_Free(h); }
void NoiseSuppressor::SwrFree::operator()(SwrContext* s) const { swr_free(&s); }

NoiseSuppressor::NoiseSuppressor() = default;

bool NoiseSuppressor::isSupportedSampleRate(int sampleRate) { return supported(sampleRate); }
NoiseSuppressor::~NoiseSuppressor() = default;

int64_t NoiseSuppressor::latencyFramesAt(int sampleRate)
{
    if (!supported(sampleRate)) return 0;
    const int frame = sampleRate / 100;
    if (sampleRate == 8000) return frame - 1 + kNarrowDelay;
    if (sampleRate == kBandRate) return frame - 1 + kBandDelay;
    // Worked out once per rate, on first use (thread-safe static).
    static const auto heads = [] {
        std::array<int64_t, std::size(kSupportedRates)> h{};
        for (size_t i = 0; i < h.size(); ++i)
            if (kSupportedRates[i] > kBandRate) h[i] = splitHeadStart(kSupportedRates[i]);
        return h;
    }();
    const size_t index = static_cast<size_t>(std::find(std::begin(kSupportedRates), std::end(kSupportedRates),
                                                       sampleRate) -
                                             std::begin(kSupportedRates));
    return frame - 1 + heads[index] + frame;
}

bool NoiseSuppressor::init(int sampleRate, int blockLength)
{
    if (!supported(sampleRate)) return false;
    ns_.reset(WebRtcNs_Create());
    if (!ns_) return false;
    split_ = sampleRate > kBandRate;
    // Above 16 kHz the suppressor is told 32 kHz: that only selects its 16 kHz frames with upper bands.
    if (WebRtcNs_Init(ns_.get(), static_cast<uint32_t>(split_ ? 2 * kBandRate : sampleRate)) != 0) return false;
    sampleRate_ = sampleRate;
    blockLength_ = blockLength;
    frameLength_ = sampleRate / 100;
    level_ = -1;
    const size_t frame = static_cast<size_t>(frameLength_);
    const size_t band = split_ ? kBandFrame : frame;
    bandIn_.assign(band, 0.0f);
    bandOut_.assign(band, 0.0f);
    probeOut_.assign(band, 0.0f);
    in_.assign(2 * frame + static_cast<size_t>(std::max(blockLength, 0)), 0.0f);
    inCount_ = 0;
    // Total lag less the signal's own delay through the pipeline: the head start of the output FIFO.
    const size_t delay = static_cast<size_t>(latencyFramesAt(sampleRate) -
                                             (split_ ? frameLength_ : (sampleRate == 8000 ? kNarrowDelay : kBandDelay)));
    out_.assign(delay + 4 * frame + static_cast<size_t>(std::max(blockLength, 0)), 0.0f);
    outStart_ = 0;
    outCount_ = delay;
    if (!split_) return true;

    down_.reset(makeResampler(sampleRate, kBandRate, 1));
    up_.reset(makeResampler(kBandRate, sampleRate, 2));
    if (!down_ || !up_) return false;
    low_.assign(frame + 2 * kBandFrame, 0.0f);
    lowCount_ = 0;
    lowDelay_.assign(kBandDelay, 0.0f);
    pairs_.assign(2 * kBandFrame, 0.0f);
    emitted_.assign(2 * (4 * frame + 256), 0.0f);
    history_.assign(static_cast<size_t>(kHistoryFrames) * frame, 0.0f);
    historyEnd_ = 0;
    gains_.fill(1.0f);
    frames16_ = 0;
    upPos_ = 0;
    // The low band's alignment: silence in front of the upsampler's input.
    std::fill(pairs_.begin(), pairs_.end(), 0.0f);
    const auto* ip = reinterpret_cast<const uint8_t*>(pairs_.data());
    auto* op = reinterpret_cast<uint8_t*>(emitted_.data());
    const int got = swr_convert(up_.get(), &op, static_cast<int>(emitted_.size() / 2), &ip, kAlign);
    if (got > 0) emitUpsampled(emitted_.data(), got);
    return true;
}

bool NoiseSuppressor::setPolicy(int mode)
{
    if (mode < 0 || mode > 3) return false;
    if (mode == level_) return true;
    if (WebRtcNs_set_policy(ns_.get(), mode) != 0) return false;
    level_ = mode;
    return true;
}

void NoiseSuppressor::process(float* samples, size_t n)
{
    if (in_.size() < inCount_ + n) in_.resize(inCount_ + n);
    std::memcpy(in_.data() + inCount_, samples, n * sizeof(float));
    inCount_ += n;

    const size_t frame = static_cast<size_t>(frameLength_);
    size_t read = 0;
    for (; inCount_ - read >= frame; read += frame) processFrame(in_.data() + read);
    inCount_ -= read;
    if (read > 0 && inCount_ > 0) std::memmove(in_.data(), in_.data() + read, inCount_ * sizeof(float));

    // The head start keeps the output FIFO ahead of every call; silence in front would only follow a
    // broken invariant, and keeps the stream's timing.
    const size_t ready = std::min(outCount_, n);
    const size_t silence = n - ready;
    std::fill(samples, samples + silence, 0.0f);
    std::memcpy(samples + silence, out_.data() + outStart_, ready * sizeof(float));
    outStart_ += ready;
    outCount_ -= ready;
}

void NoiseSuppressor::process(int16_t* block, int length)
{
    const size_t n = static_cast<size_t>(length);
    if (scratch_.size() < n) scratch_.resize(n);
    for (size_t i = 0; i < n; ++i) scratch_[i] = short_to_processor_sample(block[i]);
    process(scratch_.data(), n);
    for (size_t i = 0; i < n; ++i) block[i] = processor_to_short_sample(scratch_[i]);
}

void NoiseSuppressor::processFrame(const float* frame)
{
    if (split_) splitFrame(frame);
    else directFrame(frame);
}

void NoiseSuppressor::directFrame(const float* frame)
{
    const size_t n = static_cast<size_t>(frameLength_);
    for (size_t i = 0; i < n; ++i) bandIn_[i] = frame[i] * kToS16;
    WebRtcNs_Analyze(ns_.get(), bandIn_.data());
    const float* in[1] = {bandIn_.data()};
    float* out[1] = {bandOut_.data()};
    WebRtcNs_Process(ns_.get(), in, 1, out);
    for (size_t i = 0; i < n; ++i) bandOut_[i] *= kFromS16;
    pushOutput(bandOut_.data(), n);
}

void NoiseSuppressor::splitFrame(const float* frame)
{
    const size_t n = static_cast<size_t>(frameLength_);
    // The stream's input by absolute position, for its upper band.
    // The ring holds a whole number of frames, so a frame never wraps.
    std::memcpy(history_.data() + static_cast<size_t>(historyEnd_) % history_.size(), frame, n * sizeof(float));
    historyEnd_ += static_cast<int64_t>(n);

    const int room = swr_get_out_samples(down_.get(), frameLength_);
    if (low_.size() < lowCount_ + static_cast<size_t>(std::max(room, 0))) low_.resize(lowCount_ + room);
    const auto* ip = reinterpret_cast<const uint8_t*>(frame);
    auto* op = reinterpret_cast<uint8_t*>(low_.data() + lowCount_);
    const int got = swr_convert(down_.get(), &op, room, &ip, frameLength_);
    if (got > 0) lowCount_ += static_cast<size_t>(got);

    size_t used = 0;
    for (; lowCount_ - used >= kBandFrame; used += kBandFrame) suppressLowBand(low_.data() + used);
    lowCount_ -= used;
    if (used > 0 && lowCount_ > 0) std::memmove(low_.data(), low_.data() + used, lowCount_ * sizeof(float));
}

void NoiseSuppressor::suppressLowBand(const float* low)
{
    static const std::vector<float> probe(kBandFrame, kProbe);
    for (int i = 0; i < kBandFrame; ++i) bandIn_[i] = low[i] * kToS16;
    WebRtcNs_Analyze(ns_.get(), bandIn_.data());
    const float* in[2] = {bandIn_.data(), probe.data()};
    float* out[2] = {bandOut_.data(), probeOut_.data()};
    WebRtcNs_Process(ns_.get(), in, 2, out);
    // The probe's last sample has passed the suppressor's delay line whatever came before.
    gains_[static_cast<size_t>(frames16_) % kGainRing] = probeOut_[kBandFrame - 1] / kProbe;
    ++frames16_;

    // Cleaned low band beside the raw low band delayed alike, both at the stream's scale.
    for (int i = 0; i < kBandFrame; ++i) {
        pairs_[2 * i] = bandOut_[i] * kFromS16;
        pairs_[2 * i + 1] = i < kBandDelay ? lowDelay_[i] : low[i - kBandDelay];
    }
    std::copy(low + kBandFrame - kBandDelay, low + kBandFrame, lowDelay_.begin());

    const int room = swr_get_out_samples(up_.get(), kBandFrame);
    if (emitted_.size() < static_cast<size_t>(2 * std::max(room, 0))) emitted_.resize(2 * room);
    const auto* ip = reinterpret_cast<const uint8_t*>(pairs_.data());
    auto* op = reinterpret_cast<uint8_t*>(emitted_.data());
    const int got = swr_convert(up_.get(), &op, room, &ip, kBandFrame);
    if (got > 0) emitUpsampled(emitted_.data(), got);
}

void NoiseSuppressor::emitUpsampled(const float* pairs, int count)
{
    const int64_t cap = static_cast<int64_t>(history_.size());
    if (mixed_.size() < static_cast<size_t>(count)) mixed_.resize(static_cast<size_t>(count));
    // The 16 kHz position of the next sample (upPos_ x 16000 / rate, with its remainder), stepped per sample.
    int64_t q = upPos_ * kBandRate / sampleRate_;
    int64_t rest = upPos_ * kBandRate % sampleRate_;
    int64_t at = upPos_ - frameLength_; // the input sample this output sample stands for
    size_t slot = at >= 0 ? static_cast<size_t>(at % cap) : 0;
    for (int j = 0; j < count; ++j) {
        // The suppressor frame whose gain holds here, ramped from the frame before, so the upper band's level
        // moves without steps.
        const int64_t p = q - kAlign;
        float g = 1.0f;
        if (p >= 0) {
            const int64_t m = p / kBandFrame;
            const float now = gains_[static_cast<size_t>(m) % kGainRing];
            const float before = m > 0 ? gains_[static_cast<size_t>(m - 1) % kGainRing] : 1.0f;
            g = before + (now - before) * static_cast<float>(p - m * kBandFrame) / kBandFrame;
        }
        const float x = at >= 0 ? history_[slot] : 0.0f;
        mixed_[static_cast<size_t>(j)] = pairs[2 * j] + g * (x - pairs[2 * j + 1]);
        if (at >= 0 && ++slot == history_.size()) slot = 0;
        ++at;
        rest += kBandRate;
        if (rest >= sampleRate_) rest -= sampleRate_, ++q;
    }
    upPos_ += count;
    pushOutput(mixed_.data(), static_cast<size_t>(count));
}

void NoiseSuppressor::pushOutput(const float* samples, size_t n)
{
    if (outStart_ + outCount_ + n > out_.size()) {
        std::memmove(out_.data(), out_.data() + outStart_, outCount_ * sizeof(float));
        outStart_ = 0;
        if (outCount_ + n > out_.size()) out_.resize(outCount_ + n);
    }
    std::memcpy(out_.data() + outStart_ + outCount_, samples, n * sizeof(float));
    outCount_ += n;
}

} // namespace detail
