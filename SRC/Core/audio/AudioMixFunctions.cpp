/*
 * Runs the header's stateless mixing step over whole buffers, one function per sample type,
 * overwriting the destination in place.
 */
#include "Core/audio/AudioMixFunctions.h"

void mix_float_buffers(float* destination, const float* source, int64_t count)
{
    if (!destination || !source || count <= 0) return;
    for (int64_t i = 0; i < count; ++i) destination[i] = mix_float_samples(destination[i], source[i]);
}

void mix_byte_buffers(uint8_t* destination, const uint8_t* source, int64_t count)
{
    if (!destination || !source || count <= 0) return;
    for (int64_t i = 0; i < count; ++i) destination[i] = mix_byte_samples(destination[i], source[i]);
}

void mix_short_buffers(int16_t* destination, const int16_t* source, int64_t count)
{
    if (!destination || !source || count <= 0) return;
    // Two samples of 16384 are 0.5 each: 0.5 + 0.5 - 0.25 = 0.75, stored as 24576.
    for (int64_t i = 0; i < count; ++i) destination[i] = mix_short_samples(destination[i], source[i]);
}
