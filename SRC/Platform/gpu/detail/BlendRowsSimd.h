#pragma once

#include <cstddef>
#include <cstdint>

namespace gpu::detail {

// Premultiplied source-over of 4 x 8-bit texels with alpha in channel 3:
// dst = src + round(under * (255 - src.alpha) / 255), saturated; `under` may be `dst`. Highway picks the
// widest SIMD target the CPU has when first called. Any thread.
void blendPremultipliedOver8(const uint8_t* src, const uint8_t* under, uint8_t* dst, uint32_t count);

// See gpu::weightedSumRows8.
void weightedSumRows8(const uint8_t* const* sources, const uint32_t* weights, uint32_t count, size_t n, uint8_t* out);

} // namespace gpu::detail
