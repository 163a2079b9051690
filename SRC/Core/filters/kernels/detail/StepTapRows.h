#pragma once

#include <cstddef>
#include <cstdint>

// SIMD rows of the nine-tap step kernels (BlurKernels.cpp): `texels` holds a row's n texels of tap 0, then of
// tap 1, ... (tap 4 is the centre; 4 x 8-bit, alpha last). Each returns how many leading pixels it wrote
// (whole SIMD vectors; the caller does the rest). Highway picks the widest SIMD target the CPU has. Any thread.
namespace qvfilterkernels {

// The grey blur: channel 1 of the taps weighted by tapWeights (in 1/256, rounded) into channels 0 to 2, the
// centre's alpha kept.
size_t greyStepRow8(const uint8_t* texels, uint32_t n, const uint32_t* tapWeights, uint8_t* out);

// The edge-preserving blur: tap k weighs tapWeights[k] times
// 1 - min(1, sqrt(d2) * scale) for its squared colour distance d2 from the centre, nothing from d2 = beyond
// on; the output is the weighted mean, rounded.
size_t bilateralRow8(const uint8_t* texels, uint32_t n, const uint32_t* tapWeights, float scale, uint32_t beyond,
                     uint8_t* out);

} // namespace qvfilterkernels
