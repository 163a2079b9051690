#include "audio/QVAudioRechannelFilter.h"

#include <cstring>

#include "audio/AudioLogging.h"
#include "audio/AudioMixFunctions.h"

namespace {

inline int16_t foldSample(int16_t a, int16_t b, float& f) { return mix_short_samples_scaled(a, b, f); }
inline uint8_t foldSample(uint8_t a, uint8_t b, float& f) { return mix_byte_samples_scaled(a, b, f); }
inline float foldSample(float a, float b, float& f) { return mix_float_samples_scaled(f, a, b); }

} // namespace

template <class T>
void QVAudioRechannelFilter::rechannel(const T* in, int inChannels, T* out, int outChannels, int64_t frames)
{
    if (!in || !out || frames <= 0 || inChannels <= 0 || outChannels <= 0) return;
    if (inChannels > kMaxChannels) {
        qCWarning(lcAudio) << "rechannel: refused" << inChannels << "input channels";
        return;
    }
    if (inChannels == outChannels) {
        if (in != out) std::memmove(out, in, static_cast<size_t>(frames) * inChannels * sizeof(T));
        return;
    }
    if (inChannels < outChannels) {
        for (int64_t i = 0; i < frames; ++i) {
            const T* src = in + i * inChannels;
            T* dst = out + i * outChannels;
            for (int j = 0; j < outChannels; ++j) dst[j] = src[j % inChannels];
        }
        return;
    }
    for (int64_t i = 0; i < frames; ++i) {
        const T* src = in + i * inChannels;
        T* dst = out + i * outChannels;
        for (int j = 0; j < outChannels; ++j) dst[j] = src[j];
        for (int j = outChannels; j < inChannels; ++j) {
            T& o = dst[j % outChannels];
            o = foldSample(o, src[j], scale_[j]);
        }
    }
}

void QVAudioRechannelFilter::rechannelShortSamples(const int16_t* in, int inChannels, int16_t* out,
                                                   int outChannels, int64_t frames)
{
    rechannel(in, inChannels, out, outChannels, frames);
}

void QVAudioRechannelFilter::rechannelByteSamples(const uint8_t* in, int inChannels, uint8_t* out,
                                                  int outChannels, int64_t frames)
{
    rechannel(in, inChannels, out, outChannels, frames);
}

void QVAudioRechannelFilter::rechannelFloatSamples(const float* in, int inChannels, float* out, int outChannels,
                                                   int64_t frames)
{
    rechannel(in, inChannels, out, outChannels, frames);
}
