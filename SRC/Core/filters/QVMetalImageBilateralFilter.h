#pragma once

#include "filters/QVMetalImageSingleGaussianBlurFilter.h"

// One direction of an edge-preserving blur (nine taps four texels apart, each weighed down by its colour
// distance from the centre times distanceFactor): the smoothing branch of the beautify chain. Step rules
// as the single-component pass, four texels a step.
//
// Ownership, queue and lock as the node base. Setters take no lock.
class QVMetalImageBilateralFilter : public QVMetalImageSingleGaussianBlurFilter {
public:
    explicit QVMetalImageBilateralFilter(Token t) : QVMetalImageSingleGaussianBlurFilter(t) {}
    static std::shared_ptr<QVMetalImageBilateralFilter> create() { return make<QVMetalImageBilateralFilter>(); }

    float distanceFactor() const { return distanceFactor_; }
    void setDistanceFactor(float factor) { distanceFactor_ = factor; }

    std::shared_ptr<gpu::Buffer> distanceBuffer() const { return distanceBuffer_; }

protected:
    double stepTexels() const override { return 4.0; }
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    float distanceFactor_ = 2.0f;
    std::shared_ptr<gpu::Buffer> distanceBuffer_;
};
