/*
 * Feeds a mask picture and one packed parameter record to a single kernel. A new mask becomes a
 * texture as soon as it is set, while the plain parameter fields are only read when updateParams
 * runs. That call has to fill the record before updateParamsForEncoder binds it.
 */
#include "filters/QVMetalImageMaskFilter2.h"

#include <cstdint>

#include "filters/detail/QVFilterBuffers.h"
#include "gpu/ComputeCommandEncoder.h"
#include "metal/QImageMac.h"
#include "metal/QVMetalLog.h"

namespace {

// Five 4-byte floats take bytes 0 to 19 and the flag byte 20; the last three bytes pad the record
// to a multiple of four.
constexpr size_t kRecordSize = 24;

} // namespace

bool QVMetalImageMaskFilter2::loadCPS()
{
    return loadComputePipeline("MetalImageMaskFilter2");
}

QImage QVMetalImageMaskFilter2::maskImage() const
{
    auto guard = lockNode();
    return maskImage_;
}

void QVMetalImageMaskFilter2::setMaskImage(const QImage& image)
{
    auto guard = lockNode();
    // The cache key identifies the pixel data without comparing it: a copy sharing the data is
    // skipped, while an equal picture loaded separately gets a new texture.
    if (image.isNull() == maskImage_.isNull() && image.cacheKey() == maskImage_.cacheKey()) return;
    maskImage_ = image;
    maskTexture_ = image.isNull() ? nullptr : QImageMac::texture(image);
}

std::shared_ptr<gpu::Texture> QVMetalImageMaskFilter2::maskTexture() const
{
    auto guard = lockNode();
    return maskTexture_;
}

void QVMetalImageMaskFilter2::setBlurStrength(float value)
{
    if (value != strength) strength = value;
}

std::shared_ptr<gpu::Buffer> QVMetalImageMaskFilter2::buffer() const
{
    auto guard = lockNode();
    return buffer_;
}

void QVMetalImageMaskFilter2::updateParams()
{
    assertLocked();
    gpu::Buffer& b = qvfilters::ensureBuffer(buffer_, kRecordSize);
    const float values[5] = {float(center.x()), float(center.y()), float(scale.x()), float(scale.y()), strength};
    // Offsets run 0, 4, 8, 12, 16; the order must match the record the kernel reads.
    for (size_t i = 0; i < 5; ++i) qvfilters::put(b, i * 4, values[i]);
    qvfilters::put(b, 20, uint8_t(invert ? 1 : 0));
    qCDebug(lcMetal).noquote() << QStringLiteral("QPointF(%1, %2)--QPointF(%3, %4)\n")
                                      .arg(center.x()).arg(center.y()).arg(scale.x()).arg(scale.y());
}

void QVMetalImageMaskFilter2::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                     const std::shared_ptr<gpu::Texture>& outputTexture)
{
    // The base version is not called, so the output and input are bound here too.
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(maskTexture_, 4);
    encoder->setBuffer(buffer_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}
