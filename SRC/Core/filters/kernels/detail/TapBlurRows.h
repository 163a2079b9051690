#pragma once

#include <cstddef>
#include <cstdint>

// Row loops of the tap-table blurs (the blur animations) on Highway, dispatched at run time to the widest
// SIMD target the CPU has. Any thread.
//
// Texels are 8-bit channels widened to 16-bit lanes with kTapBlurFractionBits fraction bits (255 becomes
// 32640, so a sum with weights adding up to 1 stays in range); weights are Q15, every product is a rounding
// Q15 multiply ((a w + 2^14) >> 15) and the sums saturate. Taps need not be symmetric.
namespace qvfilterkernels::detail {

constexpr int kTapBlurFractionBits = 7;

// One tap of a one-direction pass: `offset` texels (or rows) away, Q15 weight `weight` (0 .. 32767).
struct TapQ15 {
    int32_t offset;
    int16_t weight;
};

// dst[i] = src[i] << kTapBlurFractionBits for i < count.
void tapBlurWiden(const uint8_t* src, size_t count, int16_t* dst);

// Down: out[i] = the sum over k < tapCount of rows[k][i] times weights[k], for i < count lanes.
void tapBlurDownRow(const int16_t* const* rows, const int16_t* weights, size_t tapCount, size_t count, int16_t* out);

// Across: the sum over the taps of c[i + 4 offset] times weight (c readable that far either side), for
// i < count lanes of interleaved 4-channel texels, rounded to 8 bits and clamped to 0 .. 255.
void tapBlurAcrossRow(const int16_t* c, const TapQ15* taps, size_t tapCount, size_t count, uint8_t* out);

} // namespace qvfilterkernels::detail
