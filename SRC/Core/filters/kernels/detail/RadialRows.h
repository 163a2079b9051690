#pragma once

#include <cstddef>
#include <cstdint>

// SIMD rows of the zoom blur (BlurKernels.cpp) on Highway, dispatched at run time to the widest SIMD target
// the CPU has. Any thread; nothing is kept between calls.
//
// The zoomed copies arrive as horizontal rows of the pixel layer (gpu::detail::horizontalRow4x8Simd: code
// values x 256 in 16-bit halves, blocks of gpu::detail::kSampleBlock texels, channels 0 and 2 then 1 and 3).
// Their vertical pass is summed in 16-bit lanes at a sixteenth of a code value, each product truncated; the
// finish adds the rounding those truncations took off on average, so the mean of the copies is within a
// tenth of a code value of the exact mean of their bilinear samples.
namespace qvfilterkernels {

// Copies averaged by radialFinishRow: the unscaled one and kRadialCopies - 1 summed with radialAddRow.
inline constexpr uint32_t kRadialCopies = 12;

// acc[j] (+)= (a[j] wa + b[j] wb) / 4096, each product truncated, over the 16-bit halves j < 4 * texels of
// two horizontal rows (wa + wb = 256, in 1/256); `texels` is a whole number of blocks. Writes instead of
// adding with `first`.
void radialAddRow(const uint32_t* a, const uint32_t* b, uint32_t wa, uint32_t wb, uint32_t texels, bool first,
                  uint16_t* acc);

// Output texel i of `count`: the mean of the unscaled copy `sharp` (4 x 8-bit texels) and the kRadialCopies - 1
// copies summed in `acc` (rounded), mixed with the sharp texel by mask[i] (in 1/256 of the blurred one; each
// mask word holds it in both 16-bit halves): (blurred m + sharp (256 - m) + 128) >> 8 per channel. Reads only
// `count` texels of sharp and writes only `count` of out; acc and mask cover whole blocks.
void radialFinishRow(const uint16_t* acc, const uint8_t* sharp, const uint32_t* mask, uint32_t count, uint8_t* out);

} // namespace qvfilterkernels
