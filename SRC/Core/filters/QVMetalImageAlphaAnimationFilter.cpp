/*
 * Drives one-input kernels whose only parameter is a float phase. The phase is set and read under
 * the node's lock, copied into a small buffer by updateParams() and then bound with the textures
 * and sampler. A subclass swaps the kernel through kernelName() and so inherits this binding
 * layout, which its kernel has to match.
 */
#include "filters/QVMetalImageAlphaAnimationFilter.h"

#include <cstring>

#include "gpu/Buffer.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Device.h"
#include "metal/QVMetalShared.h"

bool QVMetalImageAlphaAnimationFilter::loadCPS()
{
    // The phase returns to 0 whether or not the kernel was built; only the return value reports a
    // failure.
    const bool built = loadComputePipeline(kernelName());
    auto guard = lockNode();
    progress_ = 0;
    return built;
}

float QVMetalImageAlphaAnimationFilter::progress() const
{
    auto guard = lockNode();
    return progress_;
}

void QVMetalImageAlphaAnimationFilter::setProgress(float progress)
{
    auto guard = lockNode();
    progress_ = progress;
}

std::shared_ptr<gpu::Buffer> QVMetalImageAlphaAnimationFilter::progressBuffer() const
{
    auto guard = lockNode();
    return progressBuffer_;
}

void QVMetalImageAlphaAnimationFilter::writeProgressLocked()
{
    // The buffer is made once and overwritten on later frames, so its identity stays the same for
    // the node's life.
    if (!progressBuffer_) progressBuffer_ = QVMetalShared::sharedDevice()->newBuffer(sizeof(float));
    std::memcpy(progressBuffer_->contents(), &progress_, sizeof(float));
}

void QVMetalImageAlphaAnimationFilter::updateParams()
{
    assertLocked();
    writeProgressLocked();
}

void QVMetalImageAlphaAnimationFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                              const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setBuffer(progressBuffer_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}

float QVMetalImageLightAnimationFilter::lightProgress(double p)
{
    double v;
    // Straight segments that meet at their ends: p = 0.05 gives 0.35, 0.15 gives 0.85, 0.85 gives
    // 0.85 again and 0.95 gives 0.35. A NaN fails every comparison and ends at 0.
    if (p <= 0.1) v = p * 0.7 / 0.1;
    else if (p < 0.2) v = (p - 0.1) * 0.3 / 0.1 + 0.7;
    else if (p < 0.8) v = 1.0;
    else if (p < 0.9) v = (p - 0.8) * -0.3 / 0.09999999999999998 + 1.0;
    else if (p < 1.0) v = (p - 0.9) * 0.7 / -0.09999999999999998 + 0.7;
    else v = 0;
    return float(v);
}
