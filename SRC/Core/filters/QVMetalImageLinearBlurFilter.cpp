/*
 * Softens the picture outside a band by handing one kernel both the sharp input and a blurred copy
 * of it. updateParams copies the current settings into buffers. updateParamsForEncoder then
 * encodes the blur and binds those buffers, so updateParams has to run first.
 */
#include "filters/QVMetalImageLinearBlurFilter.h"

#include <algorithm>

#include "filters/detail/FilterSupport.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Texture.h"

bool QVMetalImageLinearBlurFilter::loadCPS()
{
    // Kept in a variable so that blur_.load runs even when this pipeline fails; the filter needs
    // both to succeed.
    const bool loaded = loadComputePipeline("MetalImageLinearBlueFilter");
    return blur_.load(defaultLibrary_) && loaded;
}

double QVMetalImageLinearBlurFilter::sigmaFor(int32_t strength, uint32_t width, uint32_t height)
{
    // Strength 60 on a 1920 x 1080 output gives 0.6 * 0.02 * 1920 = 23.04 pixels.
    return std::clamp(strength, 0, 100) / 100.0 * 0.02 * std::max(width, height);
}

void QVMetalImageLinearBlurFilter::updateParams()
{
    const float c[2] = {float(center_.x()), float(center_.y())};
    qvfilters::writeBuffer(centerBuffer_, c);
    qvfilters::writeBuffer(widthBuffer_, width_);
    qvfilters::writeBuffer(angleBuffer_, angle_);
    qvfilters::writeBuffer(strengthBuffer_, strength_);
}

void QVMetalImageLinearBlurFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                          const std::shared_ptr<gpu::Texture>& outputTexture)
{
    const uint32_t w = outputTexture->width(), h = outputTexture->height();
    // The blur is encoded on the same encoder, so it goes first and this filter's own pipeline and
    // bindings follow it.
    auto blurred = blur_.encode(*encoder, pTexture1_, w, h, sigmaFor(strength_, w, h), QRectF(0, 0, 1, 1), false, false);
    const uint32_t factor = blur_.factor();
    encoder->setComputePipelineState(cps_);
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(blurred, qvblur::kBlurredTextureIndex);
    encoder->setBuffer(centerBuffer_, 0, 0);
    encoder->setBuffer(widthBuffer_, 0, 1);
    encoder->setBuffer(angleBuffer_, 0, 2);
    encoder->setBuffer(strengthBuffer_, 0, 3);
    encoder->setBytes(&factor, sizeof(factor), qvblur::kFactorBufferIndex);
    encoder->setSamplerState(sampler_, 0);
}
