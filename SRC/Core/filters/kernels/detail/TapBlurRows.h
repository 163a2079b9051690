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

// dst[i] = src[i] << kTapBlurFractionBits for i < count; with `swapRedBlue` channels 0 and 2 of every
// 4-channel texel trade places (RGBA8 to BGRA8 and back).
void tapBlurWiden(const uint8_t* src, size_t count, bool swapRedBlue, int16_t* dst);

// The taps of one output row of the vertical pass: rows read once each with their weights, and pairs of
// rows of one weight read as their rounded mean ((lo + hi + 1) >> 1) with twice the weight (one multiply
// for two taps).
struct DownTaps {
    const int16_t* const* rows;
    const int16_t* weights;
    size_t count;
    const int16_t* const* lo;
    const int16_t* const* hi;
    const int16_t* pairWeights;
    size_t pairs;
};

// Down: out[i] = the sum of the taps at lane i, for from <= i < from + count.
void tapBlurDownRow(const DownTaps& taps, size_t from, size_t count, int16_t* out);

// The taps of the horizontal pass: single taps, and pairs at -offset and +offset of one weight read as
// their rounded mean with twice the weight (`weight` holds twice the weight).
struct AcrossTaps {
    const TapQ15* singles;
    size_t count;
    const TapQ15* pairs;
    size_t pairCount;
};

// Across: the sum of the taps at c[i + 4 offset] (c readable that far either side), for i < count lanes of
// interleaved 4-channel texels, rounded to 8 bits and clamped to 0 .. 255.
void tapBlurAcrossRow(const int16_t* c, const AcrossTaps& taps, size_t count, uint8_t* out);

} // namespace qvfilterkernels::detail
