#pragma once

#include <cstddef>
#include <cstdint>

// SIMD row loops of the pixel layer for 4 x 8-bit texels (RGBA8, BGRA8), compiled once per target by
// Highway and dispatched at run time to the widest target the CPU has. The arithmetic is that of the
// scalar loops in PixelRows.cpp, lane for lane: weights in 1/256, products kept exact, one rounding at the
// end. Any thread; nothing is kept between calls.
namespace gpu::detail {

// Texels per block of the horizontal rows below (the widest vector of 32-bit lanes the layer uses).
inline constexpr uint32_t kSampleBlock = 16;

// The clamp-free middle run of an affine row over 4 x 8-bit texels at `base` (rows `stride` bytes apart):
// texel i reads at (x + i dx, y + i dy) in 32.32 fixed point (the half-texel shift already taken off for
// bilinear), every tap known to lie inside the texture. Writes the whole run (its last vector in part) and
// returns `count`. Offsets must fit 31 bits.
uint32_t affineRun4x8Simd(const uint8_t* base, size_t stride, int64_t x, int64_t y, int64_t dx, int64_t dy,
                          uint32_t count, bool linear, uint8_t* out);

// Bilinear points over 4 x 8-bit texels of a `width` x `height` texture (both at least 2; offsets must fit 31
// bits): point i at (u[i], v[i]), normalised or in texels, clamp to edge or (zeroX, zeroY) clamp to zero per
// axis. Returns `count`, or 0 (nothing written) for a texture under 2 texels across or down.
uint32_t samplePoints4x8Simd(const uint8_t* base, size_t stride, uint32_t width, uint32_t height, bool normalized,
                             bool zeroX, bool zeroY, const float* u, const float* v, uint32_t count, uint8_t* out);

// The horizontal pass of a scaled row: for column i, the texels at byte offsets off0[i] and off1[i] of
// `row` (rowTexels texels, every offset inside) weighted w0[i] and w1[i] (in 1/256, summing to at most 256).
// The result keeps every bit (code value x 256) in blocks of kSampleBlock texels: channels 0 and 2 of the
// block as 16-bit halves of kSampleBlock words, then channels 1 and 3. `count` is a whole number of blocks.
void horizontalRow4x8Simd(const uint8_t* row, uint32_t rowTexels, const int32_t* off0, const int32_t* off1,
                          const uint32_t* w0, const uint32_t* w1, uint32_t count, uint32_t* out);

// The vertical pass: two horizontal rows blended wa : wb (in 1/256) and rounded to `count` texels.
void verticalRow4x8Simd(const uint32_t* a, const uint32_t* b, uint32_t wa, uint32_t wb, uint32_t count, uint8_t* out);

// Doubled rows (an output twice the source's width, 4:2:0 chroma at the luma's texel centres), in 16-bit lanes:
// q[k] = qa * a[k] + qb * b[k] for the leading whole vectors of n bytes; returns how many that was.
size_t quarterRow8Simd(const uint8_t* a, const uint8_t* b, uint32_t qa, uint32_t qb, size_t n, uint16_t* q);
// From texels q[0 .. texels + 1] of `channels` (1 or 2) lanes each: output texel 2j is q[j] + 3 q[j + 1], texel
// 2j + 1 is 3 q[j + 1] + q[j + 2], for the leading whole vectors of j; returns how many j that was.
size_t doubleQuarters16Simd(const uint16_t* q, size_t texels, uint32_t channels, uint16_t* out);

} // namespace gpu::detail
