#pragma once

// Colour-adjustment rows of BGRA8 premultiplied texels on Highway, dispatched at run time to the widest SIMD
// target the CPU has. Each reads n texels, works on straight colour (c / a; transparent texels are black),
// clamps every channel to [0, 1], premultiplies and rounds half up, and keeps the alpha byte. `in` and `out`
// may be the same row. Any thread.

#include <cstdint>

namespace qvfilterkernels::detail {

// An affine map of straight colour: channel c (0 red, 1 green, 2 blue) becomes
// m[c][0] r + m[c][1] g + m[c][2] b + m[c][3].
struct AffineColor {
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

void affineColorRow(const uint8_t* in, uint8_t* out, uint32_t n, const AffineColor& map);

// Per-channel gains, then every pixel scaled back to its luminance before the gains (0.3, 0.59, 0.11).
void whiteBalanceRow(const uint8_t* in, uint8_t* out, uint32_t n, float gainR, float gainG, float gainB);

// Shadows (-1 .. 1, 0 keeps them) and highlights (0 .. 2, 1 keeps them) by the clamped luminance.
void highLightShadowRow(const uint8_t* in, uint8_t* out, uint32_t n, float shadows, float highlights);

} // namespace qvfilterkernels::detail
