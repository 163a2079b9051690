#pragma once

// The lookup-table kernels' per-row work, vectorised: straight colour, the trilinear table lookup by
// gathers from the table picture, and the two filters' mixes back to premultiplied BGRA8. Highway picks the
// widest SIMD target the CPU has when first called. Any thread.

#include <cstddef>
#include <cstdint>

namespace qvfilterkernels::detail {

// A 512 x 512 table picture of 8 x 8 tiles of 64 x 64 texels, 4 bytes a texel.
struct LookupTableView {
    const uint32_t* texels = nullptr; // texel (0, 0)
    size_t stride = 0;                // texels from one row to the next
    bool bgr = false;                 // bytes in B, G, R, A order (else R, G, B, A)
};

// The lookup filter over `n` premultiplied BGRA8 texels: each straight colour recoloured through the table,
// mixed with itself by `intensity` (0..1) and premultiplied again; alpha kept. `src` and `dst` may be equal.
void lookupRecolourRow(const LookupTableView& table, const uint8_t* src, uint8_t* dst, uint32_t n,
                       float intensity);

// The luma the neon filter finds edges in, (0.11 B + 0.59 G + 0.3 R) / 255 of premultiplied BGRA8, for `n`
// texels.
void neonLumaRow(const uint8_t* bgra, uint32_t n, float* luma);

// The neon filter over `n` premultiplied BGRA8 texels `src`, with the luma of its row and of the rows above
// and below (`n + 2` values each, starting one texel left of the first, edges repeated): the Sobel edge
// strength of the luma as the glow of the table's colour stretched to full brightness over the picture
// darkened to 15%, mixed with the picture by `intensity`. `table` may be null: the picture's own colour then
// stands for the table's.
void neonRow(const LookupTableView* table, const float* up, const float* mid, const float* down, const uint8_t* src,
             uint8_t* dst, uint32_t n, float intensity);

} // namespace qvfilterkernels::detail
