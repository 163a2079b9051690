/*
 * Supplies a compute kernel with a centre, a radius and a strength, each in a buffer of its own.
 * updateParams fills the buffers that updateParamsForEncoder binds.
 */
#include "filters/QVMetalImageRadialBlurFilter.h"

#include "filters/detail/FilterSupport.h"
#include "gpu/ComputeCommandEncoder.h"

bool QVMetalImageRadialBlurFilter::loadCPS()
{
    return loadComputePipeline("MetalImageRadiaBlurFilter");
}

void QVMetalImageRadialBlurFilter::updateParams()
{
    // The kernel receives the centre's x scaled by 1.01.
    const float c[2] = {float(center_.x() * 1.01), float(center_.y())};
    qvfilters::writeBuffer(centerBuffer_, c);
    qvfilters::writeBuffer(radiusBuffer_, radius_);
    // This one is a 32-bit integer, unlike the two float parameters.
    qvfilters::writeBuffer(strengthBuffer_, strength_);
}

void QVMetalImageRadialBlurFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                          const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setBuffer(centerBuffer_, 0, 0);
    encoder->setBuffer(radiusBuffer_, 0, 1);
    encoder->setBuffer(strengthBuffer_, 0, 2);
    encoder->setSamplerState(sampler_, 0);
}
