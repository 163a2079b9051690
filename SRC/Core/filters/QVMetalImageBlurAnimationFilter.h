#pragma once

#include "filters/QVMetalImageAlphaAnimationFilter.h"

// The blur animations: the clip picture blurred with a Gaussian tap table that the node rebuilds every
// frame from `blurRadius` (buffer 1: per tap x, y offsets in pixels and the normalised weight, 16 bytes;
// buffer 2: the tap count), beside the progress of the base (buffer 0). The shared part of the two
// classes below; threads and ownership as the base.
class QVMetalImageTapBlurAnimationFilter : public QVMetalImageAlphaAnimationFilter {
public:
    using QVMetalImageAlphaAnimationFilter::QVMetalImageAlphaAnimationFilter;

    // The widest table: 100 taps a side. A larger radius (the driver keeps it within 0..3, 961 taps) is
    // taken as the largest that fits.
    static constexpr int32_t kMaxTaps = 10000;

    float blurRadius() const;
    // Stores the value only when it differs; used from the next frame.
    void setBlurRadius(float radius);
    int32_t lastNum() const;
    std::shared_ptr<gpu::Buffer> buffer2() const;
    std::shared_ptr<gpu::Buffer> buffer3() const;

    bool needMipmapped() const override { return false; }
    // A new BGRA texture with the same pixels as mip level 0 of `texture` (not used per frame).
    std::shared_ptr<gpu::Texture> copyTexture(const std::shared_ptr<gpu::Texture>& texture) const;

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    // Guarded by the node's lock.
    float blurRadius_ = 0;
    int32_t lastNum_ = 0;
    std::shared_ptr<gpu::Buffer> buffer2_, buffer3_;
};

// The blur animation (type 12): blurred by 3 x |phase|; the driver always sets progress 1.
class QVMetalImageBlurAnimationFilter : public QVMetalImageTapBlurAnimationFilter {
public:
    using QVMetalImageTapBlurAnimationFilter::QVMetalImageTapBlurAnimationFilter;
    static std::shared_ptr<QVMetalImageBlurAnimationFilter> create() { return make<QVMetalImageBlurAnimationFilter>(); }

protected:
    const char* kernelName() const override { return "MetalImageBlurAnimationFilter"; }
};

// The horizontal blur animation (type 13): blurred along rows and faded by the phase.
class QVMetalImageHorizentalBlurAnimationFilter : public QVMetalImageTapBlurAnimationFilter {
public:
    using QVMetalImageTapBlurAnimationFilter::QVMetalImageTapBlurAnimationFilter;
    static std::shared_ptr<QVMetalImageHorizentalBlurAnimationFilter> create()
    {
        return make<QVMetalImageHorizentalBlurAnimationFilter>();
    }

protected:
    const char* kernelName() const override { return "MetalImageHorizentalBlurAnimationFilter"; }
};
