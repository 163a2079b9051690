#pragma once

#include <cstddef>
#include <cstdint>

// SIMD rows of the transition kernel's 8-bit path (TransitionKernels.cpp). A picture's row is summed over its
// taps into 32-bit lanes, one per byte of 4 x 8-bit texels, in units of 1/65536 of a code value (a bilinear
// tap's weights multiply to 65536); the two pictures' sums are then weighed into the output bytes. Highway
// picks the widest SIMD target the CPU has. Any thread.
namespace qvtransition {

// acc[j] += w0 * r0[j] + w1 * r1[j] for n bytes; r1 is not read when w1 is 0.
void addRowPair8(const uint8_t* r0, const uint8_t* r1, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc);

// acc[j] += w0 * s[j] + w1 * s[j + 4] for n lanes: a row of sums filtered between each texel and the next.
void addTexelPair32(const uint32_t* s, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc);

// The same two, writing acc[j] = ... in place of adding to it.
void setRowPair8(const uint8_t* r0, const uint8_t* r1, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc);
void setTexelPair32(const uint32_t* s, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc);

// acc[j] += bytes[j] * 65536 for n bytes: one tap sampled already.
void addBytes8(const uint8_t* bytes, size_t n, uint32_t* acc);
void setBytes8(const uint8_t* bytes, size_t n, uint32_t* acc); // acc[j] = bytes[j] * 65536

// out[j] = min(255, floor(a[j] * ka + b[j] * kb + 0.5)) for n lanes; a null row counts as zero.
void finishRow8(const uint32_t* a, float ka, const uint32_t* b, float kb, size_t n, uint8_t* out);

// The ripple's points for output pixels x0 .. x0 + n - 1 of the row at yy (normalised): each pixel moved
// along its direction from the centre by k sin(60 r - phase), r its distance from the centre in height units.
void ripplePoints(uint32_t x0, uint32_t n, uint32_t width, double ratio, double yy, double k, double phase, float* u,
                  float* v);

} // namespace qvtransition
