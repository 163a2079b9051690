#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Per-sample conversions and mixing steps of the three sample data types. Stateless apart from the caller's
// gain factor; any thread. Inline because they run once per sample inside the mixing and rechannel loops.
//
// Integer samples are converted to float for every step and back afterwards; arithmetic is 32-bit float.
// The negative half of each integer type maps with its own step (1/127, 1/32767), the positive half with
// another (1/128, 1/32768), so 8-bit 127 and 16-bit 0 are exactly 0.0.

// 8-bit (zero level 127) to float.
inline float byte_to_float_sample(uint8_t b)
{
    const float x = static_cast<float>(static_cast<int>(b) - 127);
    return b >= 127 ? x * 0.0078125f : x / 127.0f;
}

// float to 8-bit: 127 + (x x 128 above zero, x x 127 otherwise), truncated toward zero, low 8 bits kept.
inline uint8_t float_to_byte_sample(float x)
{
    const float v = 127.0f + (x > 0.0f ? x * 128.0f : x * 127.0f);
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 127;
    return static_cast<uint8_t>(static_cast<int32_t>(v) & 0xff);
}

// 16-bit to float: s / 32767 below zero (single precision), s x 2^-15 from zero up.
inline float short_to_float_sample(int16_t s)
{
    if (s < 0) return static_cast<float>(s) / 32767.0f;
    return static_cast<float>(static_cast<double>(s) * (1.0 / 32768.0));
}

// float to 16-bit: x x 32768 above zero, x x 32767 otherwise, truncated toward zero, limited to the range.
inline int16_t float_to_short_sample(float x)
{
    const float v = x > 0.0f ? x * 32768.0f : x * 32767.0f;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    if (v != v) return 0; // NaN
    return static_cast<int16_t>(v);
}

// The symmetric conversions at the boundary of the float processors (time stretch, noise suppression):
// s x 2^-15 in; x x 2^15 rounded to the nearest on the way out, limited to the range, NaN to 0.
inline float short_to_processor_sample(int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); }

inline int16_t processor_to_short_sample(float v)
{
    const float x = std::nearbyintf(v * 32768.0f);
    if (x >= 32767.0f) return 32767;
    if (x <= -32768.0f) return -32768;
    if (x != x) return 0;
    return static_cast<int16_t>(x);
}

// The attenuating mix of a (the running mix) and b (the track added) with the running gain factor `scale`:
// the sum times the factor; a sum beyond +-1.0 lands exactly on the limit and the factor drops to fit; then
// the factor recovers by 1/32 of its distance to 1.0. The result never leaves -1.0 ... +1.0.
inline float mix_float_samples_scaled(float& scale, float a, float b)
{
    float s = (a + b) * scale;
    if (s > 1.0f) {
        scale = 1.0f / s;
        s = 1.0f;
    } else if (s < -1.0f) {
        scale = -1.0f / s;
        s = -1.0f;
    }
    if (scale < 1.0f) scale = scale + (1.0f - scale) * 0.03125f;
    return s;
}

inline uint8_t mix_byte_samples_scaled(uint8_t a, uint8_t b, float& scale)
{
    return float_to_byte_sample(mix_float_samples_scaled(scale, byte_to_float_sample(a), byte_to_float_sample(b)));
}

inline int16_t mix_short_samples_scaled(int16_t a, int16_t b, float& scale)
{
    return float_to_short_sample(
        mix_float_samples_scaled(scale, short_to_float_sample(a), short_to_float_sample(b)));
}

// The stateless mix a + b - a*b (a + b + a*b when both are negative); stays in -1.0 ... +1.0 for inputs
// inside that range.
inline float mix_float_samples(float a, float b)
{
    const float p = a * b;
    return (a < 0.0f && b < 0.0f) ? (a + b) + p : (a + b) - p;
}

inline uint8_t mix_byte_samples(uint8_t a, uint8_t b)
{
    return float_to_byte_sample(mix_float_samples(byte_to_float_sample(a), byte_to_float_sample(b)));
}

inline int16_t mix_short_samples(int16_t a, int16_t b)
{
    return float_to_short_sample(mix_float_samples(short_to_float_sample(a), short_to_float_sample(b)));
}

// destination[i] = stateless mix of destination[i] and source[i] for i below count (samples, not bytes).
// A null buffer or a count of 0 or less does nothing.
void mix_float_buffers(float* destination, const float* source, int64_t count);
void mix_byte_buffers(uint8_t* destination, const uint8_t* source, int64_t count);
void mix_short_buffers(int16_t* destination, const int16_t* source, int64_t count);

// The conversions from float chosen by the output's sample type, for loops written once for all three: float
// passes through, bytes are limited to -1..1 first.
inline void sample_from_float(float v, float& out) { out = v; }
inline void sample_from_float(float v, int16_t& out) { out = float_to_short_sample(v); }
inline void sample_from_float(float v, uint8_t& out) { out = float_to_byte_sample(std::clamp(v, -1.0f, 1.0f)); }

// Grows a scratch buffer to at least n elements and never shrinks it, so a render keeps one allocation across
// its blocks.
template <class V>
void grow_scratch_to(V& v, size_t n)
{
    if (v.size() < n) v.resize(n);
}
