#pragma once

#include <cstdint>

namespace gpu {
struct Float4;
}

// Float4 rows of 4 x 8-bit texels (RGBA8, BGRA8 when bgr) on Highway, dispatched at run time to the widest
// SIMD target the CPU has. Exactly the scalar rules: loads are byte * (1 / 255); stores clamp to [0, 1]
// (NaN and values at or below 0 give 0), scale by 255 and round to nearest even. Each returns how many
// texels it did (a whole number of vectors); the caller does the rest. Any thread.
namespace gpu::detail {

uint32_t loadRow4x8Simd(const uint8_t* src, bool bgr, Float4* out, uint32_t count);
uint32_t storeRow4x8Simd(const Float4* in, bool bgr, uint8_t* dst, uint32_t count);

} // namespace gpu::detail
