#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "gpu/GPUTypes.h"

namespace gpu {

class SamplerState;
class Texture;

// Texel reads, writes and sampling as kernels see them. Unorm texels read as byte / 255 (or / 65535);
// writes clamp to [0, 1] and round to nearest even. BGRA8 memory reads as (r, g, b, a); missing channels
// read as 0 and missing alpha as 1. Sampling follows the usual GPU rules: normalised coordinates run 0..1
// over the texture, texel centres sit at (i + 0.5) / size, linear filtering weighs the four texels around
// the point, clamp-to-edge repeats the border texels, clamp-to-zero reads outside as (0, 0, 0, 0) (or
// (0, 0, 0, 1) for formats without alpha). Called from kernels on the device's threads.
//
// These are the general, exact rules, one texel at a time. Row work goes through PixelRows.h, whose fast
// paths are held to these functions by the tests.

inline uint8_t toUnorm8(float v)
{
    // NaN and values below 0 give 0. Adding 1.5 * 2^23 leaves the value rounded to the nearest integer
    // (ties to even) in the low mantissa bits, without a call into the maths library.
    if (!(v > 0.0f)) return 0;
    if (!(v < 1.0f)) return 255;
    const float shifted = v * 255.0f + 12582912.0f;
    uint32_t bits;
    std::memcpy(&bits, &shifted, sizeof(bits));
    return static_cast<uint8_t>(bits & 0xff);
}

inline uint16_t toUnorm16(float v)
{
    return static_cast<uint16_t>(v > 0.0f ? (v < 1.0f ? std::lrint(v * 65535.0f) : 65535) : 0);
}

// Encodes / decodes one value in a format's memory layout (bytesPerPixel(format) bytes).
void encodeTexel(PixelFormat format, uint8_t* dst, const Float4& v);
Float4 decodeTexel(PixelFormat format, const uint8_t* src);

// One texel; x and y must lie inside the texture.
Float4 readTexel(const Texture& t, uint32_t x, uint32_t y);
void writeTexel(Texture& t, uint32_t x, uint32_t y, const Float4& v);

// `count` texels of row y from column x0 (all inside the texture).
void loadRow(const Texture& t, uint32_t x0, uint32_t y, uint32_t count, Float4* out);
void storeRow(Texture& t, uint32_t x0, uint32_t y, uint32_t count, const Float4* in);

Float4 sample(const Texture& t, const SamplerState& s, float u, float v);
// Samples `count` points (u[i], v[i]).
void sampleSpan(const Texture& t, const SamplerState& s, const float* u, const float* v, uint32_t count,
                Float4* out);

} // namespace gpu
