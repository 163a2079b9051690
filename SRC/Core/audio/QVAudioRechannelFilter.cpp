/*
 * Changes the channel count of interleaved frames in one template shared by three sample types, to
 * which the public methods only forward. The two counts choose the way: equal ones copy, more
 * outputs repeat the inputs, fewer outputs use a down-mix matrix or, where none can be built, fold
 * the extra channels in. The matrix and the fold gains stay in the object between calls, so
 * consecutive blocks of a stream should go through the same one. The checks come first, so a
 * refused call leaves the output as it was.
 */
#include "Core/audio/QVAudioRechannelFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/audio/AudioLogging.h"
#include "Core/audio/AudioMixFunctions.h"
#include "av/FFmpegSupport.h"

namespace {

// One name over mixers with different argument orders, so rechannel() can fold any sample type.
// The gain goes by reference: what the mixer leaves in it applies to the next frame.
inline int16_t foldSample(int16_t a, int16_t b, float& f) { return mix_short_samples_scaled(a, b, f); }
inline uint8_t foldSample(uint8_t a, uint8_t b, float& f) { return mix_byte_samples_scaled(a, b, f); }
inline float foldSample(float a, float b, float& f) { return mix_float_samples_scaled(f, a, b); }

// Samples as floats around 0 for the matrix, and back, rounded and kept in range.
inline float toMixed(float v) { return v; }
inline float toMixed(int16_t v) { return float(v); }
inline float toMixed(uint8_t v) { return float(int(v) - 128); }
inline void fromMixed(float v, float& out) { out = v; }
// Clamped as a long, before narrowing: 32767.6 rounds to 32768 and is stored as 32767 instead of
// wrapping to a negative sample.
inline void fromMixed(float v, int16_t& out) { out = int16_t(std::clamp(std::lrint(v), -32768L, 32767L)); }
inline void fromMixed(float v, uint8_t& out) { out = uint8_t(std::clamp(std::lrint(v) + 128L, 0L, 255L)); }

// The largest count with a default channel order in the media library (7.1).
constexpr int kMaxMatrixChannels = 8;

} // namespace

std::vector<float> QVAudioRechannelFilter::downmixMatrix(int inChannels, int outChannels)
{
    // An empty result sends rechannel() to the fold. The upper limit also keeps downmix() within
    // its fixed row buffer.
    if (inChannels <= outChannels || outChannels <= 0 || inChannels > kMaxMatrixChannels) return {};
    AVChannelLayout inLayout{}, outLayout{};
    av_channel_layout_default(&inLayout, inChannels);
    av_channel_layout_default(&outLayout, outChannels);
    // The library fills a matrix of its largest size (64 x 64) whatever the counts, so it gets one.
    constexpr int kStride = 64;
    std::vector<double> weights(size_t(kStride) * kStride, 0.0);
    // Centre and surround at -3 dB and no LFE, normalised (maximum 1): the library's defaults for a
    // down-mix to integer samples, which the ffmpeg program applies.
    const int rc = swr_build_matrix2(&inLayout, &outLayout, M_SQRT1_2, M_SQRT1_2, 0.0, 1.0, 1.0, weights.data(),
                                     kStride, AV_MATRIX_ENCODING_NONE, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (rc < 0) return {};
    std::vector<float> matrix(size_t(inChannels) * size_t(outChannels));
    // Packs the used corner of the wide matrix into rows of inChannels. For 6 to 2 channels, the
    // weight of input 2 in output 1 moves from index 66 to index 8.
    for (int o = 0; o < outChannels; ++o)
        for (int j = 0; j < inChannels; ++j)
            matrix[size_t(o) * size_t(inChannels) + size_t(j)] = float(weights[size_t(o) * kStride + size_t(j)]);
    return matrix;
}

template <class T>
void QVAudioRechannelFilter::downmix(const T* in, int inChannels, T* out, int outChannels, int64_t frames)
{
    const float* m = matrix_.data();
    float row[kMaxMatrixChannels];
    for (int64_t i = 0; i < frames; ++i) {
        const T* src = in + i * inChannels;
        T* dst = out + i * outChannels;
        // Read the whole frame first: `in` and `out` may be one buffer.
        for (int j = 0; j < inChannels; ++j) row[j] = toMixed(src[j]);
        for (int o = 0; o < outChannels; ++o) {
            const float* w = m + size_t(o) * size_t(inChannels);
            float sum = 0;
            for (int j = 0; j < inChannels; ++j) sum += w[j] * row[j];
            fromMixed(sum, dst[o]);
        }
    }
}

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
        // Output frames are longer than input frames here, so working in one buffer would
        // overwrite input not yet read: mono to stereo, frame 0 would already write over the
        // sample of frame 1.
        for (int64_t i = 0; i < frames; ++i) {
            const T* src = in + i * inChannels;
            T* dst = out + i * outChannels;
            for (int j = 0; j < outChannels; ++j) dst[j] = src[j % inChannels];
        }
        return;
    }
    // The counts are stored even when the matrix came back empty, so a pair without one is not
    // tried again on every block.
    if (matrixIn_ != inChannels || matrixOut_ != outChannels) {
        matrix_ = downmixMatrix(inChannels, outChannels);
        matrixIn_ = inChannels;
        matrixOut_ = outChannels;
    }
    if (!matrix_.empty()) {
        downmix(in, inChannels, out, outChannels, frames);
        return;
    }
    // Nine channels to two: inputs 0 and 1 are copied, then 2, 4, 6 and 8 fold into output 0 and
    // 3, 5 and 7 into output 1. The write position never passes the read position, so this also
    // works in place.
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
