/*
 * Turns a block of inFrames into outFrames at another rate, another length or both, as one
 * continuous stream across calls. enterMode() derives tempo and rate from the counts and chooses
 * plain copy, FFmpeg's resampler for rate alone, or SoundTouch for stretching. processFloat()
 * feeds that processor and queues its output in a FIFO that starts with silence, from which
 * popOutput() serves the count asked for, however unevenly the processor delivers. Integer samples
 * pass through floats on both sides. Processor, FIFO and mode belong together, so a new channel
 * count, input rate, output rate or mode starts them all afresh.
 */
#include "Core/audio/QVAudioResampleFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <soundtouch/SoundTouch.h>

#include "Core/audio/AudioLogging.h"
#include "Core/audio/AudioMixFunctions.h"
#include "av/FFmpegSupport.h"

namespace {

constexpr double kParameterEpsilon = 0.0001;
// A call whose tempo lies this close to 1 changes only the rate: counted frame totals make the per-call
// tempo wander by a frame's worth around 1.
constexpr double kRateOnlyTolerance = 0.01;
// The processors refuse higher input rates (with an exception).
constexpr int kMaxSampleRate = 192000;
// Input frames the media library's resampler holds back (half its filter), and slack for counts that are
// rounded per call.
constexpr int64_t kSwrHeldFrames = 16;
constexpr int64_t kCountSlack = 2;

// Also rules out a rate of 0, by which enterMode() would divide.
bool processorTakes(int sampleRate) { return sampleRate > 0 && sampleRate <= kMaxSampleRate; }

inline float toProcessorSample(float v) { return v; }
inline float toProcessorSample(int16_t s) { return short_to_processor_sample(s); }
inline float toProcessorSample(uint8_t u) { return byte_to_float_sample(u); }

template <class T>
inline T fromProcessorSample(float v);
template <>
inline float fromProcessorSample<float>(float v) { return v; }
template <>
inline int16_t fromProcessorSample<int16_t>(float v) { return processor_to_short_sample(v); }
// Converted sound can overshoot full scale, so it is brought back to -1..1 before it becomes a
// byte.
template <>
inline uint8_t fromProcessorSample<uint8_t>(float v) { return float_to_byte_sample(std::clamp(v, -1.0f, 1.0f)); }

} // namespace

void QVAudioResampleFilter::SwrFree::operator()(SwrContext* s) const { swr_free(&s); }

QVAudioResampleFilter::QVAudioResampleFilter()
{
    setChannels(2);
    setSampleRate(48000);
    for (int i = 0; i < channels_; ++i) tempo_[i] = rate_[i] = 1.0;
}

QVAudioResampleFilter::~QVAudioResampleFilter() = default;

// The reset is needed because the processors and the FIFO hold frames interleaved for the old
// count. A count above the limit changes nothing; 0 or less is stored, and resample() then writes
// nothing.
void QVAudioResampleFilter::setChannels(int channels)
{
    if (channels > kMaxChannels) {
        qCWarning(lcAudio) << "resample: refused" << channels << "channels; keeping" << channels_;
        return;
    }
    if (channels != channels_) reset();
    channels_ = channels;
}

// Any rate is stored here; whether the processors take it is checked when a block is converted.
void QVAudioResampleFilter::setSampleRate(int sampleRate)
{
    if (sampleRate != sampleRate_) reset();
    sampleRate_ = sampleRate;
}

double QVAudioResampleFilter::tempo(int index) const
{
    return index >= 0 && index < kMaxChannels ? tempo_[index] : 0.0;
}

double QVAudioResampleFilter::rate(int index) const
{
    return index >= 0 && index < kMaxChannels ? rate_[index] : 0.0;
}

// Drops the sound still held in the processor and the FIFO, so the next conversion begins with a
// new head start of silence. The recorded tempo and rate stay.
void QVAudioResampleFilter::reset()
{
    soundTouch_.reset();
    swr_.reset();
    mode_ = Mode::Copy;
    modeOutRate_ = 0;
    latency_ = 0;
    fifoStart_ = fifoFrames_ = 0;
}

// Makes the processor fit this call and returns false if it can't, with the filter back in copy
// mode. 960 frames at 48000 Hz into 441 at 44100 Hz give rate 1.088 and tempo 2: the rate covers
// the change of sample rate, the tempo the change of duration.
bool QVAudioResampleFilter::enterMode(int64_t inFrames, int64_t outFrames, int outSampleRate)
{
    const int ch = channels_;
    Mode want = Mode::Stretch;
    const double rate = static_cast<double>(sampleRate_) / outSampleRate;
    const double tempo = static_cast<double>(inFrames) * outSampleRate / (static_cast<double>(sampleRate_) * outFrames);
    // 1024 frames at 44100 Hz are 1114.56 at 48000 Hz; asked for 1115, the tempo is 0.9996 and the
    // resampler is enough. With equal rates, unequal counts always mean a stretch.
    if (inFrames == outFrames && outSampleRate == sampleRate_) want = Mode::Copy;
    else if (outSampleRate != sampleRate_ && std::fabs(tempo - 1.0) < kRateOnlyTolerance) want = Mode::RateOnly;

    // A copy call inside a converted stream keeps the stream going (its FIFO and delay).
    if (want == Mode::Copy && mode_ != Mode::Copy && modeOutRate_ == outSampleRate) want = mode_;
    if (want != mode_ || outSampleRate != modeOutRate_) {
        reset();
        mode_ = want;
        modeOutRate_ = outSampleRate;
        if (want == Mode::RateOnly) {
            SwrContext* s = nullptr;
            AVChannelLayout layout;
            av_channel_layout_default(&layout, ch);
            if (swr_alloc_set_opts2(&s, &layout, AV_SAMPLE_FMT_FLT, outSampleRate, &layout, AV_SAMPLE_FMT_FLT,
                                    sampleRate_, 0, nullptr) < 0 ||
                swr_init(s) < 0) {
                // The context is not yet owned by swr_, so it is freed by hand; swr_free() also
                // accepts the null left by a failed allocation.
                swr_free(&s);
                reset();
                return false;
            }
            swr_.reset(s);
            // The held input frames are counted in output frames, with the ratio rounded up: 44100
            // to 48000 Hz gives 2 and a latency of 34, while 48000 to 44100 Hz gives 1 and 18.
            const int64_t up = (outSampleRate + sampleRate_ - 1) / sampleRate_;
            latency_ = kSwrHeldFrames * std::max<int64_t>(1, up) + kCountSlack;
        } else if (want == Mode::Stretch) {
            if (ch > kMaxStretchChannels) {
                reset();
                return false;
            }
            soundTouch_ = std::make_unique<soundtouch::SoundTouch>();
            soundTouch_->setSampleRate(static_cast<unsigned>(sampleRate_));
            soundTouch_->setChannels(static_cast<unsigned>(ch));
            soundTouch_->setTempo(static_cast<float>(tempo));
            soundTouch_->setRate(static_cast<float>(rate));
            // The processor delivers in bursts of an output sequence, after its initial latency.
            const double outPerIn = static_cast<double>(outFrames) / static_cast<double>(inFrames);
            // The initial latency is in input frames, hence the factor. The sum is set once per
            // processor; a later change of tempo does not alter the head start.
            latency_ = static_cast<int64_t>(std::ceil(soundTouch_->getSetting(SETTING_INITIAL_LATENCY) * outPerIn)) +
                       soundTouch_->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE) + kCountSlack;
        }
        // Queues the latency as silence, which delays the stream by that much but lets popOutput()
        // fill blocks while the processor is still holding input back.
        if (latency_ > 0) {
            grow_scratch_to(fifo_, static_cast<size_t>(latency_ * ch));
            std::fill(fifo_.begin(), fifo_.begin() + latency_ * ch, 0.0f);
            fifoFrames_ = static_cast<size_t>(latency_);
        }
    }
    // A steady stretch does not make the processor recompute its parameters on every call.
    if (mode_ == Mode::Stretch) {
        if (std::fabs(tempo - tempo_[0]) > kParameterEpsilon) soundTouch_->setTempo(static_cast<float>(tempo));
        if (std::fabs(rate - rate_[0]) > kParameterEpsilon) soundTouch_->setRate(static_cast<float>(rate));
    }
    // Copy calls leave the values of the last conversion in place. In rate-only mode the tempo is
    // recorded but not applied.
    if (mode_ != Mode::Copy)
        for (int c = 0; c < ch; ++c) {
            tempo_[c] = tempo;
            rate_[c] = rate;
        }
    return true;
}

// Builds the processor and its silence ahead of the sound, so a first block with the same mode and
// output rate does not have to. No samples are fed, and a refusal shows only when resample() is
// called.
void QVAudioResampleFilter::prepare(int64_t inFrames, int64_t outFrames, int outSampleRate)
{
    if (inFrames <= 0 || outFrames <= 0 || outSampleRate <= 0 || channels_ <= 0 || !processorTakes(sampleRate_))
        return;
    enterMode(inFrames, outFrames, outSampleRate);
}

// Appends behind the queued frames, first moving them to the front if the end is reached. With
// room for 100 frames, 30 queued from frame 60 and 20 to add, the 30 move to frame 0 and nothing
// grows. The regions can overlap, hence memmove.
void QVAudioResampleFilter::pushOutput(const float* samples, int64_t frames)
{
    const size_t ch = static_cast<size_t>(channels_);
    const size_t n = static_cast<size_t>(frames);
    if ((fifoStart_ + fifoFrames_ + n) * ch > fifo_.size()) {
        std::memmove(fifo_.data(), fifo_.data() + fifoStart_ * ch, fifoFrames_ * ch * sizeof(float));
        fifoStart_ = 0;
        grow_scratch_to(fifo_, (fifoFrames_ + n) * ch);
    }
    std::memcpy(fifo_.data() + (fifoStart_ + fifoFrames_) * ch, samples, n * ch * sizeof(float));
    fifoFrames_ += n;
}

// Always writes the full count: queued frames first, then silence for what is missing.
void QVAudioResampleFilter::popOutput(float* out, int64_t frames)
{
    const size_t ch = static_cast<size_t>(channels_);
    const size_t want = static_cast<size_t>(frames);
    const size_t ready = std::min(fifoFrames_, want);
    std::memcpy(out, fifo_.data() + fifoStart_ * ch, ready * ch * sizeof(float));
    if (ready < want) {
        // The FIFO's head start covers the processors' bursts; a shortfall means the stream's shape changed.
        std::fill(out + ready * ch, out + want * ch, 0.0f);
        if (!warned_) qCWarning(lcAudio) << "resample: output short by" << (want - ready) << "frames";
        warned_ = true;
    }
    fifoStart_ += ready;
    fifoFrames_ -= ready;
    // An empty queue starts again at the front, which spares pushOutput() a move.
    if (fifoFrames_ == 0) fifoStart_ = 0;
}

void QVAudioResampleFilter::processFloat(const float* in, int64_t inFrames, float* out, int64_t outFrames)
{
    const int ch = channels_;
    if (mode_ == Mode::RateOnly) {
        // An upper bound that includes input held from earlier calls, so one swr_convert() call
        // can take the whole block; the count it returns is what gets queued.
        const int room = swr_get_out_samples(swr_.get(), static_cast<int>(inFrames));
        grow_scratch_to(floatOut_, static_cast<size_t>(std::max(room, 0) * ch));
        const auto* ip = reinterpret_cast<const uint8_t*>(in);
        auto* op = reinterpret_cast<uint8_t*>(floatOut_.data());
        const int got = swr_convert(swr_.get(), &op, room, &ip, static_cast<int>(inFrames));
        if (got > 0) pushOutput(floatOut_.data(), got);
    } else if (mode_ == Mode::Stretch) {
        soundTouch_->putSamples(in, static_cast<unsigned>(inFrames));
        const unsigned ready = soundTouch_->numSamples();
        if (ready > 0) {
            grow_scratch_to(floatOut_, static_cast<size_t>(ready) * ch);
            const unsigned got = soundTouch_->receiveSamples(floatOut_.data(), ready);
            pushOutput(floatOut_.data(), got);
        }
    } else {
        // Reached by the block that ends a conversion by going to plain copy at another output
        // rate: enterMode() has just emptied the FIFO, so the frames pass straight through.
        pushOutput(in, inFrames);
    }
    popOutput(out, outFrames);
}

template <class T>
void QVAudioResampleFilter::resample(const T* in, int64_t inFrames, T* out, int64_t outFrames, int outSampleRate)
{
    if (!in || !out || inFrames <= 0 || outFrames <= 0 || channels_ <= 0) return;
    const int ch = channels_;
    // Only outside a conversion: within one, an equal block must still go through the FIFO, or it
    // would overtake the delayed sound before it. This path comes before the rate check, so plain
    // copies work at any rate.
    if (inFrames == outFrames && outSampleRate == sampleRate_ && mode_ == Mode::Copy) {
        if (in != out) std::memmove(out, in, static_cast<size_t>(inFrames) * ch * sizeof(T));
        return;
    }
    // The rate checks must come before enterMode(), which divides by both rates. On refusal the
    // output is left unwritten.
    if (outSampleRate <= 0 || !processorTakes(sampleRate_) || !enterMode(inFrames, outFrames, outSampleRate)) {
        // Reached per buffer from the audio thread: say it once per filter.
        if (!warned_)
            qCWarning(lcAudio) << "resample: refused" << channels_ << "channels at" << sampleRate_ << "->"
                               << outSampleRate;
        warned_ = true;
        return;
    }
    // Float blocks with separate buffers skip the conversions; in-place ones take the route
    // through floatIn_ and result_ like the integer types.
    if constexpr (std::is_same_v<T, float>) {
        if (in != out) {
            processFloat(in, inFrames, out, outFrames);
            return;
        }
    }
    grow_scratch_to(floatIn_, static_cast<size_t>(inFrames * ch));
    for (int64_t i = 0; i < inFrames * ch; ++i) floatIn_[i] = toProcessorSample(in[i]);
    // floatOut_ is the processors' scratch; the result goes through a buffer of its own.
    grow_scratch_to(result_, static_cast<size_t>(outFrames * ch));
    processFloat(floatIn_.data(), inFrames, result_.data(), outFrames);
    for (int64_t i = 0; i < outFrames * ch; ++i) out[i] = fromProcessorSample<T>(result_[i]);
}

void QVAudioResampleFilter::resampleShortSamples(const int16_t* in, int64_t inFrames, int16_t* out,
                                                 int64_t outFrames, int outSampleRate)
{
    resample(in, inFrames, out, outFrames, outSampleRate);
}

void QVAudioResampleFilter::resampleFloatSamples(const float* in, int64_t inFrames, float* out, int64_t outFrames,
                                                 int outSampleRate)
{
    resample(in, inFrames, out, outFrames, outSampleRate);
}

void QVAudioResampleFilter::resampleByteSamples(const uint8_t* in, int64_t inFrames, uint8_t* out,
                                                int64_t outFrames, int outSampleRate)
{
    resample(in, inFrames, out, outFrames, outSampleRate);
}

// Without an output rate only the duration changes: 480 frames into 240 is tempo 2 at rate 1, so
// the pitch stays.
void QVAudioResampleFilter::resampleShortSamples(const int16_t* in, int64_t inFrames, int16_t* out,
                                                 int64_t outFrames)
{
    resample(in, inFrames, out, outFrames, sampleRate_);
}

void QVAudioResampleFilter::resampleFloatSamples(const float* in, int64_t inFrames, float* out, int64_t outFrames)
{
    resample(in, inFrames, out, outFrames, sampleRate_);
}

void QVAudioResampleFilter::resampleByteSamples(const uint8_t* in, int64_t inFrames, uint8_t* out,
                                                int64_t outFrames)
{
    resample(in, inFrames, out, outFrames, sampleRate_);
}
