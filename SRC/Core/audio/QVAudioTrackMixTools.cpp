/*
 * Adds one track's samples into the running mix. The member versions carry the gain factor through
 * the samples one by one, so a track's buffers have to come in playing order; the stateless
 * versions hand whole buffers to the shared mix functions and leave the factor alone. The
 * byte-array versions first find the sample count common to both arrays, then choose the mixer by
 * sample width.
 */
#include "Core/audio/QVAudioTrackMixTools.h"

#include <algorithm>

#include <QByteArray>

#include "Core/audio/AudioMixFunctions.h"
#include "values/AudioSampleFormat.h"

namespace {

int64_t dataSampleCount(const QByteArray& source, const QByteArray& destination, int dataType)
{
    // Tested first because dataType is the divisor below. Only whole samples present in both
    // arrays count: 10 and 7 bytes of 16-bit data give min(5, 3) = 3.
    if (!is_audio_data_type(dataType)) return 0;
    return std::min(source.size() / dataType, destination.size() / dataType);
}

} // namespace

void QVAudioTrackMixTools::mixShortBuffer(const int16_t* source, int16_t* destination, int64_t length)
{
    if (!source || !destination) return;
    // The gain runs in a local and is stored back after the loop, so the next buffer goes on from
    // the factor the last sample left. A length of 0 or less leaves it unchanged.
    float f = scale_;
    for (int64_t i = 0; i < length; ++i) destination[i] = mix_short_samples_scaled(destination[i], source[i], f);
    scale_ = f;
}

void QVAudioTrackMixTools::mixByteBuffer(const uint8_t* source, uint8_t* destination, int64_t length)
{
    if (!source || !destination) return;
    float f = scale_;
    for (int64_t i = 0; i < length; ++i) destination[i] = mix_byte_samples_scaled(destination[i], source[i], f);
    scale_ = f;
}

void QVAudioTrackMixTools::mixFloatBuffer(const float* source, float* destination, int64_t length)
{
    if (!source || !destination) return;
    float f = scale_;
    // The gain is the first argument here, unlike in the 16-bit and byte mixers.
    for (int64_t i = 0; i < length; ++i) destination[i] = mix_float_samples_scaled(f, destination[i], source[i]);
    scale_ = f;
}

void QVAudioTrackMixTools::mixData(const QByteArray& source, QByteArray& destination, int dataType)
{
    const int64_t n = dataSampleCount(source, destination, dataType);
    if (n <= 0) return;
    // destination.data() detaches a shared array, so other holders of it keep their samples;
    // constData() reads the source without a copy.
    switch (dataType) {
    case kAudioDataTypeShort:
        mixShortBuffer(reinterpret_cast<const int16_t*>(source.constData()),
                       reinterpret_cast<int16_t*>(destination.data()), n);
        break;
    case kAudioDataTypeByte:
        mixByteBuffer(reinterpret_cast<const uint8_t*>(source.constData()),
                      reinterpret_cast<uint8_t*>(destination.data()), n);
        break;
    case kAudioDataTypeFloat:
        mixFloatBuffer(reinterpret_cast<const float*>(source.constData()),
                       reinterpret_cast<float*>(destination.data()), n);
        break;
    default: break;
    }
}

void QVAudioTrackMixTools::mixShortBuffer(Stateless, const int16_t* source, int16_t* destination, int64_t length)
{
    // The buffer functions take the destination first, the reverse of this method's order.
    mix_short_buffers(destination, source, length);
}

void QVAudioTrackMixTools::mixByteBuffer(Stateless, const uint8_t* source, uint8_t* destination, int64_t length)
{
    mix_byte_buffers(destination, source, length);
}

void QVAudioTrackMixTools::mixFloatBuffer(Stateless, const float* source, float* destination, int64_t length)
{
    mix_float_buffers(destination, source, length);
}

void QVAudioTrackMixTools::mixData(Stateless, const QByteArray& source, QByteArray& destination, int dataType)
{
    const int64_t n = dataSampleCount(source, destination, dataType);
    if (n <= 0) return;
    switch (dataType) {
    case kAudioDataTypeShort:
        mix_short_buffers(reinterpret_cast<int16_t*>(destination.data()),
                          reinterpret_cast<const int16_t*>(source.constData()), n);
        break;
    case kAudioDataTypeByte:
        mix_byte_buffers(reinterpret_cast<uint8_t*>(destination.data()),
                         reinterpret_cast<const uint8_t*>(source.constData()), n);
        break;
    case kAudioDataTypeFloat:
        mix_float_buffers(reinterpret_cast<float*>(destination.data()),
                          reinterpret_cast<const float*>(source.constData()), n);
        break;
    default: break;
    }
}
