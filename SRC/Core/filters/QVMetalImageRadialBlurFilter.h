#pragma once

#include <QPointF>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// Blur around a centre point (a zoom blur): the picture is averaged along the line towards `center`
// (normalised) by strength percent, and stays sharp within `radius` (a fraction of the picture height) of
// it. Strength 0 leaves the picture as it is. Effect filter type 23.
//
// Ownership, queue and lock as the node base. Setters take no lock.
class QVMetalImageRadialBlurFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageRadialBlurFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageRadialBlurFilter> create() { return make<QVMetalImageRadialBlurFilter>(); }

    QPointF center() const { return center_; }
    void setCenter(QPointF c) { center_ = c; }
    float radius() const { return radius_; }
    void setRadius(float r) { radius_ = r; }
    int32_t strength() const { return strength_; }
    void setStrength(int32_t s) { strength_ = s; }

    std::shared_ptr<gpu::Buffer> centerBuffer() const { return centerBuffer_; }
    std::shared_ptr<gpu::Buffer> radiusBuffer() const { return radiusBuffer_; }
    std::shared_ptr<gpu::Buffer> strengthBuffer() const { return strengthBuffer_; }

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    QPointF center_{0.5, 0.5};
    float radius_ = 0;
    int32_t strength_ = 50;
    std::shared_ptr<gpu::Buffer> centerBuffer_, radiusBuffer_, strengthBuffer_;
};
