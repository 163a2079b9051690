/*
 * Supplies the kernel, the smoothing amount and the three input textures for the beautify blend,
 * and tells upstream nodes which input slot to take next.
 */
#include "filters/QVMetalImageBeautifyFilter.h"

#include "filters/detail/FilterSupport.h"
#include "gpu/ComputeCommandEncoder.h"

int64_t QVMetalImageBeautifyFilter::nextAvailableTextureIndex()
{
    auto guard = lockNode();
    // The later slot is tested first, so the answer is 2 even if slot 0 is still empty, and it
    // stays 2 once the third input has arrived.
    if (hasSetSecondTexture_) return 2;
    return hasSetFirstTexture_ ? 1 : 0;
}

bool QVMetalImageBeautifyFilter::loadCPS()
{
    return loadComputePipeline("kBeautifyFilter");
}

void QVMetalImageBeautifyFilter::updateParams()
{
    qvfilters::writeBuffer(smoothBuffer_, smoothDegree_);
}

void QVMetalImageBeautifyFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                        const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(pTexture2_, 2);
    encoder->setTexture(pTexture3_, 3);
    encoder->setBuffer(smoothBuffer_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}
