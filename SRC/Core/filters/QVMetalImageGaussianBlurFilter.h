#pragma once

#include <cstdint>
#include <memory>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// A Gaussian blur whose strength is its sigma in pixels. Kernel "MetalImageGaussianBlurFilter": output at
// texture 0, input at texture 1, the 16-byte record at buffer 0 (int32 sample radius at 0, sigma float at 4,
// the texel spacing as a float at 8 and again at 12). A new node blurs with sigma 2 at spacing 1. Made with
// create() (null without its kernel); shared by owner and graph; used on the render queue.
class QVMetalImageGaussianBlurFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageGaussianBlurFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageGaussianBlurFilter> create() { return make<QVMetalImageGaussianBlurFilter>(); }

    // Stored rounded to a whole number, halves away from zero.
    double blurRadiusInPixels() const;
    void setBlurRadiusInPixels(double sigma);
    double texelSpacingMultiplier() const;
    void setTexelSpacingMultiplier(double spacing);
    std::shared_ptr<gpu::Buffer> buffer() const;

    // The distance, rounded down and made even, at which the normalised Gaussian of `sigma` falls to 1/256;
    // 0 below sigma 1. Sigma is held to at most kMaxSigma first (beyond about 102 the curve never falls that
    // low, and the radius is largest near kMaxSigma).
    static int32_t sampleRadius(double sigma);
    static constexpr double kMaxSigma = 64.0;
    static constexpr size_t kRecordSize = 16;

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    double blurRadiusInPixels_ = 0;
    double texelSpacingMultiplier_ = 0;
    std::shared_ptr<gpu::Buffer> buffer_;
};

// The preset look of filter type 9 (Blur): the Gaussian blur with sigma 5.
class QVMetalImageCustomFilter09 : public QVMetalImageGaussianBlurFilter {
public:
    explicit QVMetalImageCustomFilter09(Token t) : QVMetalImageGaussianBlurFilter(t) {}
    static std::shared_ptr<QVMetalImageCustomFilter09> create() { return make<QVMetalImageCustomFilter09>(); }

protected:
    bool loadCPS() override;
};
