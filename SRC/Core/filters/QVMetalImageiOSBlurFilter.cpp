/*
 * Blurs in two stages: a downsampled Gaussian is encoded first, then this node's kernel runs with
 * both the source and the blurred texture bound. loadCPS prepares both stages, updateParams packs
 * the settings into one buffer, and updateParamsForEncoder encodes the work.
 */
#include "filters/QVMetalImageiOSBlurFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/detail/FilterSupport.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Texture.h"
#include "metal/QVMetalLog.h"

namespace {
constexpr const char* kKernel = "MetalImageiOSBlurFilter";
}

void QVMetalImageiOSBlurFilter::initialize1()
{
    auto device = QVMetalShared::sharedDevice();
    auto library = device->newDefaultLibrary();
    auto function = library ? library->newFunctionWithName(QString::fromLatin1(kKernel)) : nullptr;
    device->newComputePipelineStateAsync(function, [](std::shared_ptr<gpu::ComputePipelineState>, QString) {});
}

bool QVMetalImageiOSBlurFilter::loadCPS()
{
    auto function = defaultLibrary_ ? defaultLibrary_->newFunctionWithName(QString::fromLatin1(kKernel)) : nullptr;
    QString error;
    cps_ = QVMetalShared::sharedDevice()->newComputePipelineState(function, &error);
    if (!cps_) qCWarning(lcMetal).noquote() << error;
    // blur_.load stands first in the test, so it runs even when cps_ is null; the node needs both.
    return blur_.load(defaultLibrary_) && cps_;
}

void QVMetalImageiOSBlurFilter::setBlurRadiusInPixels(double radius)
{
    blurRadiusInPixels_ = std::round(radius);
}

int32_t QVMetalImageiOSBlurFilter::sampleRadius(double sigma)
{
    if (!(sigma >= 1)) return 0; // below 1, and NaN
    // For sigma 12 this is about 616.7, whose root 24.8 floors to 24; for sigma 1 the root 3.04
    // floors to 3 and is made even as 4.
    const double inner = -2 * sigma * sigma * std::log(std::sqrt(2 * M_PI * sigma * sigma) / 256);
    if (!(inner >= 0) || !std::isfinite(inner)) return int32_t(std::min(2 * std::ceil(sigma), 2048.0));
    const int32_t r = int32_t(std::floor(std::sqrt(inner)));
    return r + (r % 2);
}

void QVMetalImageiOSBlurFilter::updateParams()
{
    const int32_t r = sampleRadius(blurRadiusInPixels_);
    const float rec[5] = {float(blurRadiusInPixels_), float(texelSpacingMultiplier_), float(texelSpacingMultiplier_),
                          float(saturation_), float(rangeReductionFactor_)};
    // The record is the int radius at byte 0 and five floats from byte 4: 4 + 20 = 24 bytes, which
    // is kBufferLength.
    auto* p = static_cast<uint8_t*>(qvfilters::ensureBuffer(buffer_, kBufferLength).contents());
    std::memcpy(p, &r, 4);
    std::memcpy(p + 4, rec, sizeof(rec));
}

void QVMetalImageiOSBlurFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                       const std::shared_ptr<gpu::Texture>& outputTexture)
{
    double sigma = blurRadiusInPixels_ * texelSpacingMultiplier_;
    // An infinite or NaN product becomes 0, not kMaxSigma; the finite test also keeps NaN out of
    // clamp.
    sigma = std::isfinite(sigma) ? std::clamp(sigma, 0.0, kMaxSigma) : 0.0;
    auto blurred = blur_.encode(*encoder, pTexture1_, outputTexture->width(), outputTexture->height(), sigma,
                                QRectF(0, 0, 1, 1), false, false);
    const uint32_t factor = blur_.factor();
    // Set after blur_.encode, which works on the same encoder, so that this kernel's pipeline and
    // bindings are the ones in force.
    encoder->setComputePipelineState(cps_);
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(blurred, qvblur::kBlurredTextureIndex);
    encoder->setBuffer(buffer_, 0, 0);
    encoder->setBytes(&factor, sizeof(factor), qvblur::kFactorBufferIndex);
    encoder->setSamplerState(sampler_, 0);
}
