#include "audio/QVAudioResampleFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <soundtouch/SoundTouch.h>

#include "audio/AudioLogging.h"
#include "audio/AudioMixFunctions.h"

namespace {

constexpr double kParameterEpsilon = 0.0001;
// The processors refuse higher input rates (with an exception).
constexpr int kMaxSampleRate = 192000;

bool processorTakes(int sampleRate) { return sampleRate > 0 && sampleRate <= kMaxSampleRate; }

// The filter's own conversions into its 16-bit scratch. Floats are scaled by 1/16 on the way in and 16 on the
// way out to leave the processors headroom; bytes follow the chain's convention (127 is silence).
inline int16_t toShort(int16_t s) { return s; }
inline int16_t toShort(float v)
{
    if (v > 0.0f) return static_cast<int16_t>(std::min(v * 2048.0f, 32767.0f));
    if (!(v <= 0.0f)) return 0; // NaN
    return static_cast<int16_t>(std::max(v * 2047.9375f, -32767.0f));
}
inline int16_t toShort(uint8_t u)
{
    const int d = static_cast<int>(u) - 127;
    if (u >= 128) return static_cast<int16_t>(std::min(d * 256, 32767));
    return static_cast<int16_t>(d * 32767 / 127);
}

template <class T>
inline T fromShort(int16_t s);
template <>
inline int16_t fromShort<int16_t>(int16_t s) { return s; }
template <>
inline float fromShort<float>(int16_t s)
{
    return s > 0 ? static_cast<float>(s) / 32768.0f * 16.0f : static_cast<float>(s) / 32767.0f * 16.0f;
}
template <>
inline uint8_t fromShort<uint8_t>(int16_t s)
{
    return static_cast<uint8_t>(s > 0 ? s / 256 + 127 : s * 127 / 32767 + 127);
}

template <class V>
void growTo(V& v, size_t n)
{
    if (v.size() < n) v.assign(n, {});
}

} // namespace

QVAudioResampleFilter::QVAudioResampleFilter()
{
    setChannels(2);
    setSampleRate(48000);
    inputData_.assign(static_cast<size_t>(sampleRate_) * 8 / sizeof(int16_t), 0);
    outputData_.assign(inputData_.size(), 0);
    for (int i = 0; i < channels_; ++i) tempo_[i] = rate_[i] = 1.0;
}

QVAudioResampleFilter::~QVAudioResampleFilter() = default;

void QVAudioResampleFilter::setChannels(int channels)
{
    if (channels > kMaxChannels) {
        qCWarning(lcAudio) << "resample: refused" << channels << "channels; keeping" << channels_;
        return;
    }
    channels_ = channels;
    for (int i = 0; i < channels; ++i) {
        if (!soundTouch_[i]) soundTouch_[i] = std::make_unique<soundtouch::SoundTouch>();
        if (processorTakes(sampleRate_)) soundTouch_[i]->setSampleRate(static_cast<unsigned>(sampleRate_));
        soundTouch_[i]->setChannels(1);
    }
}

void QVAudioResampleFilter::setSampleRate(int sampleRate)
{
    sampleRate_ = sampleRate;
    if (!processorTakes(sampleRate)) return;
    for (int i = 0; i < channels_; ++i)
        if (soundTouch_[i]) soundTouch_[i]->setSampleRate(static_cast<unsigned>(sampleRate));
}

double QVAudioResampleFilter::tempo(int index) const
{
    return index >= 0 && index < kMaxChannels ? tempo_[index] : 0.0;
}

double QVAudioResampleFilter::rate(int index) const
{
    return index >= 0 && index < kMaxChannels ? rate_[index] : 0.0;
}

int16_t* QVAudioResampleFilter::inputDataForSize(int64_t bytes)
{
    growTo(inputData_, static_cast<size_t>((bytes + 1) / 2));
    return inputData_.data();
}

int16_t* QVAudioResampleFilter::outputDataForSize(int64_t bytes)
{
    growTo(outputData_, static_cast<size_t>((bytes + 1) / 2));
    return outputData_.data();
}

void QVAudioResampleFilter::stretchChannel(int c, int64_t n, int64_t m, int outSampleRate)
{
    soundtouch::SoundTouch& st = *soundTouch_[c];
    const double rate = static_cast<double>(sampleRate_) / outSampleRate;
    const double tempo = static_cast<double>(n) * outSampleRate / (static_cast<double>(sampleRate_) * m);
    if (std::fabs(tempo - tempo_[c]) > kParameterEpsilon) st.setTempo(static_cast<float>(tempo));
    tempo_[c] = tempo;
    if (std::fabs(rate - rate_[c]) > kParameterEpsilon) st.setRate(static_cast<float>(rate));
    rate_[c] = rate;

    growTo(floatIn_, static_cast<size_t>(n));
    growTo(floatOut_, static_cast<size_t>(m));
    const int16_t* in = inputData_.data();
    for (int64_t i = 0; i < n; ++i) floatIn_[i] = short_to_processor_sample(in[i]);
    st.putSamples(floatIn_.data(), static_cast<unsigned>(n));
    const int64_t k = st.receiveSamples(floatOut_.data(), static_cast<unsigned>(m));

    int16_t* out = outputData_.data();
    for (int64_t i = 0; i < k; ++i) out[i] = processor_to_short_sample(floatOut_[i]);
    const int16_t pad = k > 0 ? out[k - 1] : 0;
    std::fill(out + k, out + m, pad);
}

template <class T>
void QVAudioResampleFilter::resample(const T* in, int64_t inFrames, T* out, int64_t outFrames, int outSampleRate)
{
    if (!in || !out || inFrames <= 0 || outFrames <= 0 || channels_ <= 0) return;
    const int ch = channels_;
    if (inFrames == outFrames && outSampleRate == sampleRate_) {
        if (in != out) std::memmove(out, in, static_cast<size_t>(inFrames) * ch * sizeof(T));
        return;
    }
    if (outSampleRate <= 0 || !processorTakes(sampleRate_)) {
        // Reached per buffer from the audio thread: say it once per filter.
        if (!warnedRates_) qCWarning(lcAudio) << "resample: refused rates" << sampleRate_ << "->" << outSampleRate;
        warnedRates_ = true;
        return;
    }
    int16_t* inShort = inputDataForSize(inFrames * 2);
    int16_t* outShort = outputDataForSize(outFrames * 2);
    for (int c = 0; c < ch; ++c) {
        for (int64_t i = 0; i < inFrames; ++i) inShort[i] = toShort(in[i * ch + c]);
        stretchChannel(c, inFrames, outFrames, outSampleRate);
        for (int64_t i = 0; i < outFrames; ++i) out[i * ch + c] = fromShort<T>(outShort[i]);
    }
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
