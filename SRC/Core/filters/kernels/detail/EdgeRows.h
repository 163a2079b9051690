#pragma once

#include <cstddef>
#include <cstdint>

// SIMD rows of the edge-map kernels (EdgeKernels.cpp), with the scalar loops' float arithmetic lane for lane.
// Each returns how many leading items it did (whole vectors; the caller does the rest). Highway picks the
// widest SIMD target the CPU has. Any thread.
namespace qvfilterkernels {

// Luma 0..1 of n BGRA8 texels: (0.11 b + 0.59 g + 0.3 r) / 255.
size_t lumaRow8(const uint8_t* texels, size_t n, float* out);

// The Sobel texels of n pixels from three luma rows above, at and below them, each starting one column to
// the left (n + 2 values): red the gradient's size, green and blue its x and y direction mapped to 0..1.
size_t sobelRow8(const float* above, const float* at, const float* below, size_t n, uint8_t* out);

// Non-maximum suppression of n Sobel texels of row `at` (BGRA8) against the two neighbours along each one's
// gradient in rows above, at and below, for pixels 1 .. n - 2 of the rows (the caller clamps the edges):
// writes pixel x's grey texel to out[x]. `lower` and `upper` are the thresholds.
size_t suppressRow8(const uint8_t* above, const uint8_t* at, const uint8_t* below, size_t first, size_t end,
                    float lower, float upper, uint8_t* out);

} // namespace qvfilterkernels
