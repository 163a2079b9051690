#pragma once

#include <cstdint>

// 8-bit YCbCr rows to and from 4 x 8-bit colour, the pixel layer's conversions for the YUV kernels. Fixed point:
// coefficients in 1/16384 of a code value (well inside one code value of the float conversion), samples
// as code values x 16 (resampled chroma keeps four fractional bits). Highway compiles the row loop once
// per SIMD target and picks the widest the CPU has. libyuv is not used here: its YUV to RGB rows replicate
// chroma and are up to 13 code values off for BT.709 limited range, and its RGB to YUV rows cover BT.601 only
// (see PixelRows.h). Any thread.
namespace gpu {

struct YCbCrFixed {
    static constexpr int kShift = 14;
    int32_t yOffset = 0, cOffset = 128; // in code values
    int32_t m[3][3] = {};               // per output channel (R, G, B): Y, Cb, Cr coefficients, scales folded in
    // When `mapped`, an affine map of the converted 8-bit colour follows in the same pass: channel c (R, G, B)
    // becomes floor(map[c][0] R + map[c][1] G + map[c][2] B + map[c][3]), clamped to 0..255 (map[c][3] holds the
    // offset in code values and half a code value), worked in the same fixed point: coefficients within
    // +-64 and offsets within +-16384 keep its sums inside 32 bits.
    bool mapped = false;
    float map[3][4] = {};
};

// One row of n pixels: luma as 8-bit code values (luma8) or as code values x 16 (luma16, when luma8 is
// null); Cb and Cr x 16, `chromaStep` values apart (1: two planes, 2: interleaved pairs with cr = cb + 1).
// Writes BGRA (bgr) or RGBA texels with alpha 255; `out` need not be aligned.
void convertYCbCrRow8(const YCbCrFixed& f, const uint8_t* luma8, const uint16_t* luma16, const uint16_t* cb,
                      const uint16_t* cr, uint32_t chromaStep, bool bgr, uint32_t n, uint8_t* out);

// 4 x 8-bit colour to 8-bit YCbCr in the same fixed point: per output (Y, Cb, Cr) the R, G, B coefficients
// and the offset (code value x 2^kShift), ranges and scales folded in.
struct RGBToYCbCrFixed {
    static constexpr int kShift = 14;
    int32_t k[3][3] = {};
    int32_t offset[3] = {};
};

// Luma of n texels (BGRA when bgr, else RGBA) into n bytes.
void encodeLumaRow8(const RGBToYCbCrFixed& f, const uint8_t* texels, bool bgr, uint32_t n, uint8_t* luma);
// Cb and Cr of `blocks` whole 2 x 2 blocks: texels 2b and 2b + 1 of two lines (the average of the four),
// into cb[b] and cr[b].
void encodeChromaRow8(const RGBToYCbCrFixed& f, const uint8_t* line0, const uint8_t* line1, bool bgr, uint32_t blocks,
                      uint8_t* cb, uint8_t* cr);
// Two rows of bytes into one of pairs (a[0], b[0], a[1], b[1], ...): Cb and Cr into a CbCr plane.
void interleaveRows8(const uint8_t* a, const uint8_t* b, uint32_t count, uint8_t* out);

} // namespace gpu
