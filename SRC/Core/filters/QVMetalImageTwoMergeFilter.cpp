/*
 * Binds the output at texture index 0 and the three inputs at 1 to 3, with the sampler at 0, for
 * the merge kernel.
 */
#include "filters/QVMetalImageTwoMergeFilter.h"

#include "gpu/ComputeCommandEncoder.h"

void QVMetalImageTwoMergeFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                        const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(pTexture2_, 2);
    encoder->setTexture(pTexture3_, 3);
    encoder->setSamplerState(sampler_, 0);
}
