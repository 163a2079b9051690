#pragma once

#include <cstddef>
#include <cstdint>

// Row loops of the separable Gaussian blur and of the sharpen's texel rows on Highway, dispatched at run time to the widest SIMD target the
// CPU has. Rows are interleaved BGRA floats (4 per texel); a kernel is its centre weight and the pairs of
// equal weights at -offset and +offset texels. Any thread.
namespace qvfilterkernels::detail {

// One symmetric pair of taps: `offset` texels on each side, each with weight `weight`.
struct BlurTap {
    int32_t offset;
    float weight;
};

// dst[i] = float(src[i]) for i < count.
void widenBytes(const uint8_t* src, size_t count, float* dst);

// Across: out[i] = centreWeight * c[i] + sum over taps of weight * (c[i - 4 offset] + c[i + 4 offset]),
// for i < count (a whole number of texels), where c is the row from texel `origin` on and the row is given
// in four phases: phases[k][j] is float j + 4 k of the row (each phase on the same alignment, so every tap
// loads whole aligned vectors). The row holds origin + largest offset + count / 4 texels at least.
void blurAcrossRow(const float* const* phases, size_t origin, size_t count, float centreWeight, const BlurTap* taps,
                   size_t tapCount, float* out);

// Down: the same sum over rows (rows[reach] is the centre row, rows[reach - o] and rows[reach + o] the pair
// at offset o), rounded into BGRA8 (floor(v + 0.5) within 0..255) with colour kept at or below alpha.
void blurDownRow(const float* const* rows, int32_t reach, size_t count, float centreWeight, const BlurTap* taps,
                 size_t tapCount, uint8_t* out);

// Sharpen of BGRA8 bytes j < count (whole texels) from the centre row c, its side neighbours l and r and
// the rows above and below u and d: colour clamp(c + ((k (4 c - l - r - u - d) + 1024) >> 11), 0, alpha),
// alpha as in c; k is the sharpness in 1/2048 steps, |k| <= 8192. Returns how many bytes it did (whole
// vectors); the caller does the rest.
size_t sharpenRow(const uint8_t* c, const uint8_t* l, const uint8_t* r, const uint8_t* u, const uint8_t* d,
                  size_t count, int32_t k, uint8_t* out);

} // namespace qvfilterkernels::detail
