#pragma once

// Parameter records of the internal passes of the downsampled blurs, shared by the nodes that encode the
// passes and the kernels that run them. Plain, trivially copyable records handed over with setBytes.

#include <cstdint>

namespace qvblur {

// Internal kernels (registered beside the node kernels; no node loads them as its own pipeline).
inline constexpr const char* kDownsampleKernel = "QVBlurDownsample";
inline constexpr const char* kRowsKernel = "QVBlurGaussianRows";
inline constexpr const char* kColumnsKernel = "QVBlurGaussianColumns";

// Texture index of the blurred, downsampled picture in the final pass of a downsampled blur.
inline constexpr uint32_t kBlurredTextureIndex = 5;

// Pass 1: scratch texel (i, j) averages sub x sub bilinear samples over its footprint of the input,
// u in [u0 + i * du, u0 + (i + 1) * du) and v likewise (normalised input coordinates; a negative step
// mirrors). Output at texture 0 (the scratch), input at texture 1.
struct DownsampleParams {
    float u0 = 0, v0 = 0, du = 0, dv = 0;
    uint32_t sub = 1;
};

// Passes 2 and 3: a normalised Gaussian of 2 * radius + 1 taps in 1/65536 (summing to 65536) along the
// rows (pass 2) or the columns (pass 3), clamp to edge. Output at texture 0, input at texture 1.
struct GaussianParams {
    static constexpr int32_t kMaxRadius = 32;
    int32_t radius = 0;
    uint32_t weights[2 * kMaxRadius + 1] = {};
};

} // namespace qvblur

namespace qvblur {

// Buffer index of the final pass's factor (output pixels per blurred texel, uint32).
inline constexpr uint32_t kFactorBufferIndex = 5;

} // namespace qvblur
