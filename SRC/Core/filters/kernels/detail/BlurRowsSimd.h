#pragma once

#include <cstddef>
#include <cstdint>

// Row loops of the separable Gaussian blur on Highway, dispatched at run time to the widest SIMD target the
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

} // namespace qvfilterkernels::detail
