/*
 * Denoises audio in place with one suppressor per channel, created on first use. After a reset the
 * float path runs channel 0's suppressor alone while the channels carry equal samples, and records
 * that input in a ring. The first call that cannot share replays the ring into the other channels'
 * suppressors so that they catch up, and sharing stays off until reset(). The 16-bit calls do not
 * share: they part the channels before processing.
 */
#include "Core/audio/QVAudioDenoiseFilter.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "Core/audio/AudioLogging.h"
#include "Core/audio/AudioMixFunctions.h"
#include "Core/audio/NoiseSuppressorDetail.h"
#include "Core/audio/RunEachDetail.h"
#include "foundation/CpuBudget.h"

namespace {

constexpr int kMinBlock = 32;
constexpr int kMaxBlock = 1000;
constexpr int kFallbackBlock = 80;

// Frames of kept input fed to a parting channel's instance per call.
constexpr size_t kReplayChunk = 1024;

bool strengthInRange(int strength) { return strength >= 0 && strength <= 3; }

// Whether every channel of the interleaved frames carries exactly channel 0's samples.
bool channelsAlike(const float* samples, int64_t frames, int channels)
{
    if (channels == 2) {
        for (int64_t j = 0; j < frames; ++j)
            if (samples[2 * j] != samples[2 * j + 1]) return false;
        return true;
    }
    for (int64_t j = 0; j < frames; ++j) {
        const float* f = samples + j * channels;
        for (int c = 1; c < channels; ++c)
            if (f[c] != f[0]) return false;
    }
    return true;
}

} // namespace

// One channel's suppressor (its FIFOs, band split and noise estimate).
class QVAudioDenoiseFilter::Suppressor : public detail::NoiseSuppressor {};

QVAudioDenoiseFilter::QVAudioDenoiseFilter() = default;
// Defined here, where Suppressor is complete, since the header only declares it and the unique_ptr
// array has to delete it.
QVAudioDenoiseFilter::~QVAudioDenoiseFilter() = default;

bool QVAudioDenoiseFilter::isSupportedSampleRate(int sampleRate)
{
    return detail::NoiseSuppressor::isSupportedSampleRate(sampleRate);
}

int QVAudioDenoiseFilter::denoiseBlockLength(int64_t n)
{
    // Counts down, so the first divisor found is the largest: 1500 gives 750. Below 32 samples no
    // candidate passes n >= i and the fallback is returned.
    for (int i = kMaxBlock; i >= kMinBlock; --i)
        if (n >= i && n % i == 0) return i;
    return kFallbackBlock;
}

int QVAudioDenoiseFilter::blockLength(int channel) const
{
    if (channel < 0 || channel >= kMaxChannels || !nsHandle_[channel]) return 0;
    return nsHandle_[channel]->blockLength();
}

bool QVAudioDenoiseFilter::ensureInstance(int channel, int blockLength)
{
    auto& slot = nsHandle_[channel];
    // An existing instance is kept as it is, so blockLength and a changed sampleRate_ matter only
    // when the slot is empty.
    if (slot) return true;
    slot.reset();
    auto s = std::make_unique<Suppressor>();
    if (!isSupportedSampleRate(sampleRate_) || !s->init(sampleRate_, blockLength)) {
        // Called per buffer from the audio thread: say it once per filter.
        if (!warnedSetup_) qCWarning(lcAudio) << "noise suppression: cannot set up" << sampleRate_ << "Hz";
        warnedSetup_ = true;
        return false;
    }
    // Stored only after init() succeeded: a filled slot is always usable, and a failed channel is
    // tried again on the next call.
    slot = std::move(s);
    return true;
}

int16_t* QVAudioDenoiseFilter::blockBuffer(int channel, int length)
{
    std::vector<int16_t>& b = datas_[channel];
    if (static_cast<int>(b.size()) < length) b.assign(static_cast<size_t>(length), 0);
    return b.data();
}

bool QVAudioDenoiseFilter::webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength,
                                                               int channels)
{
    if (!strengthInRange(strength) || channels < 1 || channels > kMaxChannels) return false;
    if (bufferSize <= 0) return true;
    if (!buffer) return false;
    const int64_t n = bufferSize / channels;
    const int length = denoiseBlockLength(n);
    // Each channel gets its own instance below, so the others must first catch up with channel 0.
    // Before any shared call mirrorChannels_ is 0, and this merely switches sharing off.
    if (mirrored_ && !partChannels(mirrorChannels_, length, strength)) return false;
    // All instances are set up before the first sample is written, so a failure here leaves the
    // buffer unchanged.
    for (int c = 0; c < channels; ++c) {
        if (!ensureInstance(c, length)) return false;
        if (!nsHandle_[c]->setPolicy(strength)) return false;
    }
    // Every sample of each channel goes through its suppressor's FIFO, a tail shorter than a block included.
    for (int c = 0; c < channels; ++c) {
        int16_t* data = blockBuffer(c, static_cast<int>(n));
        const int16_t* src = buffer + c;
        for (int64_t j = 0; j < n; ++j) data[j] = src[j * channels];
        nsHandle_[c]->process(data, static_cast<int>(n));
        for (int64_t j = 0; j < n; ++j) buffer[j * channels + c] = data[j];
    }
    return true;
}

void QVAudioDenoiseFilter::keepHistory(const float* samples, int64_t frames)
{
    // One second of input, 48000 frames at 48000 Hz. A changed sample rate gives another capacity,
    // which empties the ring.
    const size_t capacity = static_cast<size_t>(std::max(1, sampleRate_ * kMirrorHistoryMs / 1000));
    if (history_.size() != capacity) {
        history_.assign(capacity, 0.0f);
        historyAt_ = historyFrames_ = 0;
    }
    size_t n = static_cast<size_t>(frames);
    if (n > capacity) {
        samples += n - capacity;
        n = capacity;
    }
    // The copy is split where the ring wraps: with capacity 48000, write position 47500 and n
    // 1024, 500 frames go to the end, 524 to the front, and the next write position is 524.
    const size_t first = std::min(n, capacity - historyAt_);
    std::memcpy(history_.data() + historyAt_, samples, first * sizeof(float));
    std::memcpy(history_.data(), samples + first, (n - first) * sizeof(float));
    historyAt_ = (historyAt_ + n) % capacity;
    historyFrames_ = std::min(capacity, historyFrames_ + n);
}

bool QVAudioDenoiseFilter::partChannels(int channels, int blockLength, int strength)
{
    mirrored_ = false;
    // Oldest first: from the write position on when the ring is full, else from its start.
    const size_t capacity = history_.size();
    // A ring never written has capacity 0 and no frames, so the replay loop, with its modulo by
    // capacity, is not entered.
    const size_t start = historyFrames_ == capacity ? historyAt_ : 0;
    bool ok = true;
    for (int c = 1; c < channels; ++c) {
        if (!ensureInstance(c, blockLength) || !nsHandle_[c]->setPolicy(strength)) {
            ok = false;
            break;
        }
        std::vector<float>& chunk = floatChannel_[c];
        grow_scratch_to(chunk, kReplayChunk);
        for (size_t done = 0; done < historyFrames_;) {
            const size_t at = (start + done) % capacity;
            // Also limited to the ring's end so that each copy is contiguous. A full 48000-frame
            // ring starting at 0 takes 47 chunks, the last of 896 frames.
            const size_t n = std::min({kReplayChunk, historyFrames_ - done, capacity - at});
            std::memcpy(chunk.data(), history_.data() + at, n * sizeof(float));
            // The output in chunk is thrown away, as channel 0 already delivered it; only the
            // state left in the instance counts.
            nsHandle_[c]->process(chunk.data(), n);
            done += n;
        }
    }
    historyAt_ = historyFrames_ = 0;
    return ok;
}

bool QVAudioDenoiseFilter::denoiseFloatSamples(float* samples, int64_t frames, int channels, int strength)
{
    if (!strengthInRange(strength) || channels < 1 || channels > kMaxChannels) return false;
    if (frames <= 0) return true;
    if (!samples) return false;
    const int length = denoiseBlockLength(frames);
    if (!ensureInstance(0, length) || !nsHandle_[0]->setPolicy(strength)) return false;
    const size_t n = static_cast<size_t>(frames);
    if (mirrored_) {
        const bool sameLayout = mirrorChannels_ == 0 || mirrorChannels_ == channels;
        // Past the kept input only a mono source shares on: its channels cannot part.
        const bool roomOrMono =
            monoSource_ || historyFrames_ + n <= static_cast<size_t>(sampleRate_) * kMirrorHistoryMs / 1000;
        if (channels > 1 && sameLayout && roomOrMono && channelsAlike(samples, frames, channels)) {
            // Every channel is channel 0: one suppressor's output for all of them.
            mirrorChannels_ = channels;
            std::vector<float>& mono = floatChannel_[0];
            grow_scratch_to(mono, n);
            for (size_t j = 0; j < n; ++j) mono[j] = samples[j * channels];
            // Recorded before process(), which overwrites mono with the denoised output; a replay
            // needs the raw input.
            keepHistory(mono.data(), frames);
            nsHandle_[0]->process(mono.data(), n);
            for (size_t j = 0; j < n; ++j)
                for (int c = 0; c < channels; ++c) samples[j * channels + c] = mono[j];
            return true;
        }
        // Parts before this call's samples are used: the ring ends with the previous call, which
        // is exactly where channel 0's instance stands, so all channels then take the current
        // buffer from the same position.
        if (!partChannels(mirrorChannels_, length, strength)) return false;
    }
    // Done serially before the parallel part, because ensureInstance() writes the shared
    // warnedSetup_ flag and a failure must return before samples are changed.
    for (int c = 1; c < channels; ++c)
        if (!ensureInstance(c, length) || !nsHandle_[c]->setPolicy(strength)) return false;
    // Each channel on its own instance and scratch: the channels share nothing and run side by side.
    const auto one = [&](int c) {
        std::vector<float>& own = floatChannel_[static_cast<size_t>(c)];
        grow_scratch_to(own, n);
        for (size_t j = 0; j < n; ++j) own[j] = samples[j * channels + c];
        nsHandle_[c]->process(own.data(), n);
        for (size_t j = 0; j < n; ++j) samples[j * channels + c] = own[j];
    };
    // The lambda refers to locals and the caller's buffer, so this relies on every channel being
    // finished when runEach returns. Channels write interleaved but distinct elements.
    detail::runEach(channels, CpuBudget::usableCpuCount() - 1, one);
    return true;
}

int64_t QVAudioDenoiseFilter::latencyFrames() const { return latencyFramesAt(sampleRate_); }

int64_t QVAudioDenoiseFilter::latencyFramesAt(int sampleRate)
{
    return detail::NoiseSuppressor::latencyFramesAt(sampleRate);
}

void QVAudioDenoiseFilter::reset()
{
    // Sharing may resume only because every instance goes: all channels start again from the same
    // empty state. New instances also pick up the current sampleRate_.
    for (auto& s : nsHandle_) s.reset();
    mirrored_ = true;
    mirrorChannels_ = 0;
    historyAt_ = historyFrames_ = 0;
}

bool QVAudioDenoiseFilter::webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength)
{
    return webrtcDenoiseProcessWithAudioBuffer(buffer, bufferSize, strength, 1);
}

bool QVAudioDenoiseFilter::webrtcDenoiseProcessWithAudioBuffer(int16_t* buffer, int64_t bufferSize, int strength,
                                                               ChannelIndex channel)
{
    const int c = channel.value;
    if (!strengthInRange(strength) || c < 0 || c >= kMaxChannels) return false;
    if (bufferSize <= 0) return true;
    if (!buffer) return false;
    const int length = denoiseBlockLength(bufferSize);
    // After shared stereo calls, instance 1 is fed the kept input before it takes this call's
    // samples; an index beyond the shared layout starts with a fresh instance.
    if (mirrored_ && !partChannels(mirrorChannels_, length, strength)) return false;
    // The instance keeps its stream whatever the lengths of later calls: replacing it would restart the
    // noise estimate and the delay in the middle of the sound.
    if (!ensureInstance(c, length)) return false;
    if (!nsHandle_[c]->setPolicy(strength)) return false;
    // The samples are already contiguous, so they are processed in the caller's buffer without the
    // copy the interleaved form needs.
    nsHandle_[c]->process(buffer, static_cast<int>(bufferSize));
    return true;
}
