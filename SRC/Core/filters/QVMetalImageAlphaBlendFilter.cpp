/*
 * Feeds two input pictures and a mix factor to the blend kernel. The factor is stored as a double
 * under the node's lock and copied into a buffer by updateParams(), so a change shows from the
 * next time the parameters are written.
 */
#include "filters/QVMetalImageAlphaBlendFilter.h"

#include <cstring>

#include "gpu/Buffer.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Device.h"
#include "metal/QVMetalShared.h"

bool QVMetalImageAlphaBlendFilter::loadCPS()
{
    const bool built = loadComputePipeline("MetalImageAlphaBlendFilter");
    auto guard = lockNode();
    // Loading the kernel discards a mix set earlier, even when the build fails, so set it after
    // loading.
    mix_ = 0;
    return built;
}

double QVMetalImageAlphaBlendFilter::mix() const
{
    auto guard = lockNode();
    return mix_;
}

void QVMetalImageAlphaBlendFilter::setMix(double mix)
{
    auto guard = lockNode();
    mix_ = mix;
}

std::shared_ptr<gpu::Buffer> QVMetalImageAlphaBlendFilter::buffer() const
{
    auto guard = lockNode();
    return buffer_;
}

void QVMetalImageAlphaBlendFilter::updateParams()
{
    assertLocked();
    if (!buffer_) buffer_ = QVMetalShared::sharedDevice()->newBuffer(4);
    // The kernel's buffer holds four bytes, so the double has to be narrowed to a float before the
    // copy.
    const float m = float(mix_);
    std::memcpy(buffer_->contents(), &m, 4);
}

void QVMetalImageAlphaBlendFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                          const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(pTexture2_, 2);
    encoder->setBuffer(buffer_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}
