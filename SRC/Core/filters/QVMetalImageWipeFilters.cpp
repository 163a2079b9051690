/*
 * Drives one-kernel effects by a progress value: a node's loadCPS picks its kernel by name,
 * updateParams writes the progress into a buffer, and updateParamsForEncoder binds that buffer
 * with the textures. The shake adds a second buffer for its direction.
 */
#include "filters/QVMetalImageWipeFilters.h"

#include "filters/detail/FilterSupport.h"
#include "gpu/ComputeCommandEncoder.h"

// Resets the progress even when the pipeline fails to load, so a progress set before the load is
// lost.
bool QVMetalImageWipeBase::loadKernel(const char* name, float defaultProgress)
{
    const bool loaded = loadComputePipeline(name);
    aspectRatio_ = defaultProgress;
    return loaded;
}

void QVMetalImageWipeBase::updateParams()
{
    qvfilters::writeBuffer(aspectRatioBuffer_, aspectRatio_);
}

void QVMetalImageWipeBase::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                  const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(pTexture2_, 2);
    encoder->setTexture(pTexture3_, 3);
    encoder->setBuffer(aspectRatioBuffer_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}

bool QVMetalImageOpening01::loadCPS() { return loadKernel("QVMetalImageOpening01", 0); }
bool QVMetalImageOpening02::loadCPS() { return loadKernel("QVMetalImageOpening02", 0); }
bool QVMetalImageHorizontalClosing::loadCPS() { return loadKernel("QVMetalImageVerticleClosingRotateFilter", 0); }
// Starts at 0.001 where the other kernels here start at 0.
bool QVMetalImageVerticleOpeningFilter::loadCPS() { return loadKernel("QVMetalImageVerticleOpeningFilter", 0.001f); }

bool QVMetalImageShakeFilter::loadCPS()
{
    isHorizental_ = true;
    return loadKernel("QVMetalImageShakeFilter", 0);
}

void QVMetalImageShakeFilter::updateParams()
{
    qvfilters::writeBuffer(horizentalBuffer_, isHorizental_ ? 1.0f : 0.0f);
    qvfilters::writeBuffer(aspectRatioBuffer_, aspectRatio_);
}

void QVMetalImageShakeFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                     const std::shared_ptr<gpu::Texture>& outputTexture)
{
    // The base binds the progress at buffer index 0; the next two lines replace it there with the
    // direction and bind the progress at 1, so the base call must come first.
    QVMetalImageWipeBase::updateParamsForEncoder(encoder, outputTexture);
    encoder->setBuffer(horizentalBuffer_, 0, 0);
    encoder->setBuffer(aspectRatioBuffer_, 0, 1);
}
