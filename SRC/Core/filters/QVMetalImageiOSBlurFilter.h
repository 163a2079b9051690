#pragma once

#include "filters/detail/DownsampledBlur.h"
#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// A strong frosted-glass blur: a Gaussian of blurRadiusInPixels x texelSpacingMultiplier output pixels,
// with the saturation scaled by `saturation` and the luminance pulled towards the middle grey by
// rangeReductionFactor.
//
// Ownership, queue and lock as the node base. Setters take no lock.
class QVMetalImageiOSBlurFilter : public QVMetalImageOutput {
public:
    static constexpr size_t kBufferLength = 24;
    // Sigmas the downsampled Gaussian runs with are clamped to this many output pixels.
    static constexpr double kMaxSigma = 1000.0;

    explicit QVMetalImageiOSBlurFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageiOSBlurFilter> create() { return make<QVMetalImageiOSBlurFilter>(); }
    // Builds the kernel's pipeline ahead of use, in the background (nothing keeps it).
    static void initialize1();

    double blurRadiusInPixels() const { return blurRadiusInPixels_; }
    // Stores the value rounded to the nearest integer, halves away from zero.
    void setBlurRadiusInPixels(double radius);
    double saturation() const { return saturation_; }
    void setSaturation(double v) { saturation_ = v; }
    double rangeReductionFactor() const { return rangeReductionFactor_; }
    void setRangeReductionFactor(double v) { rangeReductionFactor_ = v; }
    double texelSpacingMultiplier() const { return texelSpacingMultiplier_; }
    void setTexelSpacingMultiplier(double v) { texelSpacingMultiplier_ = v; }

    // floor(sqrt(-2 sigma^2 ln(sqrt(2 pi sigma^2) / 256))) made even; 0 below 1. Past sigma of about 102
    // the formula has no real value: those sigmas take 2 x ceil(sigma), at most 2048.
    static int32_t sampleRadius(double sigma);

    std::shared_ptr<gpu::Buffer> buffer() const { return buffer_; }

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    double blurRadiusInPixels_ = 12;
    double saturation_ = 0.8;
    double rangeReductionFactor_ = 0.6;
    double texelSpacingMultiplier_ = 1.0;
    std::shared_ptr<gpu::Buffer> buffer_;
    qvfilters::DownsampledBlur blur_;
};
