#pragma once

#include <cstddef>
#include <cstdint>

// SIMD rows of the full-size passes of the blurs (BlurKernels.cpp): the zoom blur's copies, the upsampling of
// a downsampled blur, the band's mix and the frosted glass's colour step. Highway, dispatched at run time to the
// widest SIMD target the CPU has. Any thread; nothing is kept between calls.
//
// Zoom blur: the zoomed copies are horizontal rows in the layout of the pixel layer's
// (gpu::detail::horizontalRow4x8Simd: code values x 256 in 16-bit halves, blocks of gpu::detail::kSampleBlock
// texels, channels 0 and 2 then 1 and 3), made by radialAcrossRow or, for larger steps, by the pixel layer.
// Their vertical passes are summed in 16-bit lanes at a sixteenth of a code value, each product truncated; the
// finish adds the rounding those truncations took off on average, so the mean of the copies is within a
// tenth of a code value of the exact mean of their bilinear samples.
namespace qvfilterkernels {

// Copies averaged by radialFinishRow: the unscaled one and kRadialCopies - 1 scaled ones.
inline constexpr uint32_t kRadialCopies = 12;

// The horizontal row of a copy that steps at most one texel per column, in the layout of the pixel layer's
// (which also takes larger steps), from lane permutations of windows of 2 G texels, G = radialWindowColumns()
// (the SIMD target's): column i blends texels starts[i / G] + rel0[i] and starts[i / G] + rel1[i] of `row`
// (rel below 2 G, every window inside the row) w0[i] : w1[i], each weight in both 16-bit halves of its word.
// `count` is a whole number of blocks.
uint32_t radialWindowColumns();
void radialAcrossRow(const uint8_t* row, const uint32_t* starts, const uint32_t* rel0, const uint32_t* rel1,
                     const uint32_t* w0, const uint32_t* w1, uint32_t count, uint32_t* out);

// Output texel i of `count`: the mean of the unscaled copy `sharp` (4 x 8-bit texels) and kRadialCopies - 1
// scaled ones, mixed with the sharp texel by mask[i] (in 1/256 of the blurred one; each mask word holds it in
// both 16-bit halves): (blurred m + sharp (256 - m) + 128) >> 8 per channel. Scaled copy k is the vertical pass
// of two horizontal rows, upper[k] : lower[k] = wUpper[k] : wLower[k] (in 1/256, summing to 256), covering
// whole blocks. Reads only `count` texels of sharp and writes only `count` of out.
void radialFinishRow(const uint32_t* const* upper, const uint32_t* const* lower, const uint32_t* wUpper,
                     const uint32_t* wLower, const uint8_t* sharp, const uint32_t* mask, uint32_t count,
                     uint8_t* out);

// Bilinear upsampling in 8-bit weights, rounded once: the vertical pass blends two rows of the
// small picture r0 : r1 = w0 : w1 (in 1/256, summing to 256) into words of code values x 256, channels 0 and 2
// in `even`, 1 and 3 in `odd` (16-bit halves), for `texels` texels.
void upsampleDown4x8(const uint8_t* r0, const uint8_t* r1, uint32_t w0, uint32_t w1, uint32_t texels, uint32_t* even,
                     uint32_t* odd);
// The horizontal pass: output texel i blends words idx0[i] and idx1[i] v0[i] : v1[i] (in 1/256), rounded once.
// For a factor of at least 2 (any kUpsampleBlock consecutive outputs then reach fewer than kUpsampleBlock / 2 + 2
// words); the word arrays are readable kUpsampleBlock words past the last index, the index and weight arrays
// up to `count` rounded up to whole blocks. Writes `count` texels.
inline constexpr uint32_t kUpsampleBlock = 16;
void upsampleAcross4x8(const uint32_t* even, const uint32_t* odd, const uint32_t* idx0, const uint32_t* idx1,
                       const uint32_t* v0, const uint32_t* v1, uint32_t count, uint8_t* out);

// The band's mix, per channel of 4 x 8-bit texels: (blurred m + sharp (256 - m) + 128) >> 8 with m = mask[i] in
// both 16-bit halves of its word (0 .. 256). `out` may be `blurred`.
void mixRow8(const uint8_t* blurred, const uint8_t* sharp, const uint32_t* mask, uint32_t count, uint8_t* out);

// The frosted glass's colour step in place, in floats: with lum = 0.2125 r + 0.7154 g + 0.0721 b of the texel's
// colour (code values / 255, red at byte offset `red`, blue at 2 - red), each colour channel x becomes
// lum + (x - lum) saturation + (0.5 - lum) range, stored as a unorm byte; alpha kept.
void frostRow8(uint8_t* row, uint32_t count, uint32_t red, float saturation, float range);

} // namespace qvfilterkernels
