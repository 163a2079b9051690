#pragma once

// The blurred copy of a picture that the large blurs (the blurred background, the linear band blur and
// the frosted-glass blur) read in their final pass: the input region is averaged down to a scratch picture
// whose Gaussian is a few texels wide, blurred along rows and then columns there, and the node's own
// kernel upsamples it (bilinear) into the output. A Gaussian of sigma output pixels then costs about the
// same whatever sigma is.
//
// Owned by one node; encodes on the node's render thread under its lock. The scratch textures are reused
// from frame to frame: the device runs command buffers in commit order, so a frame's passes never overlap
// the last frame's.

#include <memory>

#include <QRectF>

#include "filters/kernels/BlurPassParams.h"

namespace gpu {
class ComputeCommandEncoder;
class ComputePipelineState;
class Library;
class Texture;
} // namespace gpu

namespace qvfilters {

class DownsampledBlur {
public:
    // Builds the internal pipelines; false when the library lacks one.
    bool load(const std::shared_ptr<gpu::Library>& library);

    // Encodes the passes for an output of outWidth x outHeight showing `region` of `input` (normalised
    // input coordinates, mirrored as asked) blurred by a Gaussian of `sigma` output pixels. Returns the
    // blurred scratch picture, which covers the output (texel k spans output pixels k * factor ..
    // (k + 1) * factor - 1); null when nothing could be encoded. Leaves other pipelines and bindings of
    // the encoder changed: the caller sets its own afterwards.
    std::shared_ptr<gpu::Texture> encode(gpu::ComputeCommandEncoder& encoder, const std::shared_ptr<gpu::Texture>& input,
                                         uint32_t outWidth, uint32_t outHeight, double sigma, QRectF region,
                                         bool mirrorX, bool mirrorY);
    // The output pixels per scratch texel of the last encode.
    uint32_t factor() const { return factor_; }

    // Output pixels per scratch texel for a Gaussian of sigma output pixels (1 for small ones).
    static uint32_t factorFor(double sigma);

private:
    std::shared_ptr<gpu::Texture> scratch(std::shared_ptr<gpu::Texture>& slot, uint32_t w, uint32_t h, uint32_t format);

    std::shared_ptr<gpu::ComputePipelineState> downsample_, rows_, columns_;
    std::shared_ptr<gpu::Texture> small_, across_;
    uint32_t factor_ = 1;
};

// Weights of a normalised Gaussian of standard deviation `sigma` texels in 1/65536, summing to 65536;
// radius ceil(3 sigma), at most GaussianParams::kMaxRadius; sigma 0 (or NaN) gives the single tap.
qvblur::GaussianParams gaussianParams(double sigma);

} // namespace qvfilters
