#pragma once

#include <cstddef>
#include <cstdint>

// Row loops of the separable Gaussian blur and of the sharpen's texel rows on Highway, dispatched at run
// time to the widest SIMD target the CPU has. Any thread.
//
// The blur works in 16-bit fixed point: texels are scaled by 2^kBlurFractionBits, weights are Q15 and each
// product is rounded, so a sum of the largest reach stays within a small fraction of a code value.
namespace qvfilterkernels::detail {

constexpr int kBlurFractionBits = 6;

// One symmetric pair of taps: `offset` texels (or rows) on each side, each with Q15 weight `weight`.
struct BlurTap16 {
    int32_t offset;
    int16_t weight;
};

// A 1-D kernel: the centre's Q15 weight and the nonzero pairs.
struct BlurKernel16 {
    int16_t centre;
    const BlurTap16* taps;
    size_t tapCount;
};

// dst[i] = src[i] << kBlurFractionBits for i < count.
void widenBytes(const uint8_t* src, size_t count, int16_t* dst);

// Down: out[i] = the kernel's sum over rows (rows[reach] the centre row, rows[reach -+ o] the pair at offset
// o) for i < count lanes.
void blurDownRow(const int16_t* const* rows, int32_t reach, size_t count, const BlurKernel16& k, int16_t* out);

// Across: the kernel's sum over texels, c[i] the centre lane and c[i -+ 4 o] the pair at offset o (c readable
// that far either side), for i < count lanes (whole texels), rounded to BGRA8 with colour at most alpha.
void blurAcrossRow(const int16_t* c, size_t count, const BlurKernel16& k, uint8_t* out);

// Sharpen of BGRA8 bytes j < count (whole texels) from the centre row c, its side neighbours l and r and
// the rows above and below u and d: colour clamp(c + ((k (4 c - l - r - u - d) + 1024) >> 11), 0, alpha),
// alpha as in c; k is the sharpness in 1/2048 steps, |k| <= 8192. Returns how many bytes it did (whole
// vectors); the caller does the rest.
size_t sharpenRow(const uint8_t* c, const uint8_t* l, const uint8_t* r, const uint8_t* u, const uint8_t* d,
                  size_t count, int32_t k, uint8_t* out);

} // namespace qvfilterkernels::detail
