#pragma once

#include <array>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// One direction of a Gaussian with weights worked out on the CPU: two of them (along x, then along y)
// soften the edge of a mask. The tap radius is 2.4 x blurRadius texels.
//
// Ownership, queue and lock as the node base. Setters take no lock.
class QVMetalImageGaussianLinearBlurFilter : public QVMetalImageOutput {
public:
    // The record of `linearBuffer`: 50 weights, the tap radius truncated, the direction flag.
    static constexpr size_t kBufferLength = 208;
    static constexpr int32_t kMaxWeights = 50;
    // The largest tap radius whose 2R + 1 weights fit the table (radii from a document are clamped to it).
    static constexpr float kMaxTapRadius = 24.5f;

    explicit QVMetalImageGaussianLinearBlurFilter(Token t);
    static std::shared_ptr<QVMetalImageGaussianLinearBlurFilter> create()
    {
        return make<QVMetalImageGaussianLinearBlurFilter>();
    }

    // Keeps the value the owner set; the weights use it clamped to 0 .. kMaxTapRadius / 2.4.
    float blurRadius() const { return blurRadius_; }
    void setBlurRadius(float radius) { blurRadius_ = radius; }
    bool isHorizental() const { return isHorizental_; }
    void setIsHorizental(bool horizontal) { isHorizental_ = horizontal; }

    // exp(-(0.1 x)^2 * 0.125) * 0.19947114020071635: the normal density of standard deviation 2 at 0.1 x.
    static float calcuWeight(float x);
    // The normalised weights for a radius (zeros past the last tap) and the tap radius written with them.
    static std::array<float, kMaxWeights> weights(float blurRadius, int32_t* tapRadius = nullptr);

    std::shared_ptr<gpu::Buffer> linearBuffer() const { return linearBuffer_; }

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    float blurRadius_ = 0;
    bool isHorizental_ = true;
    std::shared_ptr<gpu::Buffer> linearBuffer_;
};
