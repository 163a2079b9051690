#pragma once

#include <QPointF>

#include "filters/detail/DownsampledBlur.h"
#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// Blur outside a band: a sharp band of `width` (a fraction of the picture height) through `center`
// (normalised) at `angle` degrees, the picture blurred beyond it by a Gaussian of strength percent of
// 2 % of the picture's longer side (strength 0 leaves the picture as it is). Effect filter type 24.
//
// Ownership, queue and lock as the node base. Setters take no lock.
class QVMetalImageLinearBlurFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageLinearBlurFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageLinearBlurFilter> create() { return make<QVMetalImageLinearBlurFilter>(); }

    QPointF center() const { return center_; }
    void setCenter(QPointF c) { center_ = c; }
    float angle() const { return angle_; }
    void setAngle(float a) { angle_ = a; }
    float width() const { return width_; }
    void setWidth(float w) { width_ = w; }
    int32_t strength() const { return strength_; }
    void setStrength(int32_t s) { strength_ = s; }

    // The Gaussian's standard deviation in output pixels for a strength (clamped to 0 .. 100) and size.
    static double sigmaFor(int32_t strength, uint32_t width, uint32_t height);

    std::shared_ptr<gpu::Buffer> centerBuffer() const { return centerBuffer_; }
    std::shared_ptr<gpu::Buffer> widthBuffer() const { return widthBuffer_; }
    std::shared_ptr<gpu::Buffer> angleBuffer() const { return angleBuffer_; }
    std::shared_ptr<gpu::Buffer> strengthBuffer() const { return strengthBuffer_; }

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    QPointF center_{0.5, 0.5};
    float angle_ = 0;
    float width_ = 0;
    int32_t strength_ = 60;
    std::shared_ptr<gpu::Buffer> centerBuffer_, widthBuffer_, angleBuffer_, strengthBuffer_;
    qvfilters::DownsampledBlur blur_;
};
