/*
 * Extends the single-direction blur pass with a colour distance factor, leaving the rest of the
 * parameters and bindings to the base class.
 */
#include "filters/QVMetalImageBilateralFilter.h"

#include "filters/detail/FilterSupport.h"
#include "gpu/ComputeCommandEncoder.h"

bool QVMetalImageBilateralFilter::loadCPS()
{
    return loadComputePipeline("kBilateralFilter");
}

void QVMetalImageBilateralFilter::updateParams()
{
    QVMetalImageSingleGaussianBlurFilter::updateParams();
    qvfilters::writeBuffer(distanceBuffer_, distanceFactor_);
}

void QVMetalImageBilateralFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                         const std::shared_ptr<gpu::Texture>& outputTexture)
{
    QVMetalImageSingleGaussianBlurFilter::updateParamsForEncoder(encoder, outputTexture);
    // Buffer index 1 is this class's addition; the inherited call above has already bound what the
    // base pass needs.
    encoder->setBuffer(distanceBuffer_, 0, 1);
}
