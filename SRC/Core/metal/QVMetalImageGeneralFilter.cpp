/*
 * Binds a one-kernel filter's textures and sampler to the compute encoder; the kernel has to
 * declare its arguments at these indices.
 */
#include "metal/QVMetalImageGeneralFilter.h"

#include "gpu/ComputeCommandEncoder.h"

void QVMetalImageGeneralFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                       const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setSamplerState(sampler_, 0);
}
