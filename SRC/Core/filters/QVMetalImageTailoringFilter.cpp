/*
 * Feeds one compute kernel with a crop rectangle, an auto-fit flag, an orientation code and an
 * optional mask. The setters store their values under the node's lock. For a frame,
 * updateTextureToRender() takes a copy of the mask pointer, updateParams() writes the other values
 * into small buffers, and updateParamsForEncoder() binds what those two prepared, so it has to
 * come after them.
 */
#include "filters/QVMetalImageTailoringFilter.h"

#include <cstring>

#include "gpu/Buffer.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Device.h"
#include "metal/QImageMac.h"
#include "metal/QVMetalShared.h"

bool QVMetalImageTailoringFilter::loadCPS()
{
    // The pipeline is loaded before the lock is taken. The three settings then return to their
    // defaults even if the build failed, so values set before this call are lost; a mask set
    // earlier stays.
    const bool built = loadComputePipeline("MetalTailoringFilter");
    auto guard = lockNode();
    isAutoFit_ = false;
    cropRect_ = QRectF(0, 0, 1, 1);
    orientation_ = 1;
    return built;
}

std::array<float, 4> QVMetalImageTailoringFilter::cropRectBufferValues(QRectF r)
{
    // Turns a rectangle measured from the bottom edge into one measured from the top. For x 0.2, y
    // 0.1, width 0.5, height 0.3 the result is {0.2, 0.6, 0.5, 0.3}, as 1 - (0.1 + 0.3) = 0.6.
    // Nothing is clamped.
    return {float(r.x()), float(1.0 - (r.y() + r.height())), float(r.width()), float(r.height())};
}

void QVMetalImageTailoringFilter::updateTextureToRender()
{
    assertLocked();
    QVMetalImageGeneralFilter::updateTextureToRender();
    // The frame uses this copy, and passesInputThrough() tests it too, so a mask set later counts
    // from the next update on.
    pMaskTexture_ = maskTexture_;
}

bool QVMetalImageTailoringFilter::passesInputThrough() const
{
    assertLocked();
    // Codes 2, 3 and 4 count as turned; any other, such as 0 or 5, counts as upright. The auto-fit
    // flag plays no part in the test.
    const bool upright = orientation_ < 2 || orientation_ > 4; // the kernel's rule for the orientation code
    return cropRect_ == QRectF(0, 0, 1, 1) && upright && !pMaskTexture_;
}

void QVMetalImageTailoringFilter::updateParams()
{
    assertLocked();
    auto device = QVMetalShared::sharedDevice();
    // Made once and then reused: four floats, a one-byte flag and a 32-bit integer. The contents
    // are rewritten on every call, so the setters need not mark anything as changed.
    if (!cropRectBuffer_) cropRectBuffer_ = device->newBuffer(16);
    if (!isFullBuffer_) isFullBuffer_ = device->newBuffer(1);
    if (!orientationBuffer_) orientationBuffer_ = device->newBuffer(4);
    const auto crop = cropRectBufferValues(cropRect_);
    std::memcpy(cropRectBuffer_->contents(), crop.data(), sizeof(crop));
    *static_cast<uint8_t*>(isFullBuffer_->contents()) = isAutoFit_ ? 1 : 0;
    std::memcpy(orientationBuffer_->contents(), &orientation_, 4);
}

void QVMetalImageTailoringFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                         const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    // Passed on even when there is no mask, in which case the pointer is null.
    encoder->setTexture(pMaskTexture_, 4);
    encoder->setBuffer(cropRectBuffer_, 0, 0);
    encoder->setBuffer(isFullBuffer_, 0, 1);
    encoder->setBuffer(orientationBuffer_, 0, 2);
    encoder->setSamplerState(sampler_, 0);
}

QRectF QVMetalImageTailoringFilter::cropRect() const
{
    auto guard = lockNode();
    return cropRect_;
}

void QVMetalImageTailoringFilter::setCropRect(QRectF rect)
{
    auto guard = lockNode();
    cropRect_ = rect;
}

bool QVMetalImageTailoringFilter::isAutoFit() const
{
    auto guard = lockNode();
    return isAutoFit_;
}

void QVMetalImageTailoringFilter::setIsAutoFit(bool fit)
{
    auto guard = lockNode();
    isAutoFit_ = fit;
}

int32_t QVMetalImageTailoringFilter::orientation() const
{
    auto guard = lockNode();
    return orientation_;
}

void QVMetalImageTailoringFilter::setOrientation(int32_t orientation)
{
    auto guard = lockNode();
    orientation_ = orientation;
}

QImage QVMetalImageTailoringFilter::maskImage() const
{
    auto guard = lockNode();
    return maskImage_;
}

void QVMetalImageTailoringFilter::setMaskImage(const QImage& image)
{
    // The conversion runs before the lock is taken, so other users of the node do not wait for it.
    auto texture = image.isNull() ? nullptr : QImageMac::texture(image);
    auto guard = lockNode();
    maskImage_ = image;
    // A failed conversion also keeps the old mask, so maskImage() and maskTexture() can then stand
    // for different pictures. Calling setMaskTexture(nullptr) removes the mask.
    if (texture) maskTexture_ = texture;
}

std::shared_ptr<gpu::Texture> QVMetalImageTailoringFilter::maskTexture() const
{
    auto guard = lockNode();
    return maskTexture_;
}

void QVMetalImageTailoringFilter::setMaskTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    auto guard = lockNode();
    maskTexture_ = texture;
}

std::shared_ptr<gpu::Buffer> QVMetalImageTailoringFilter::cropRectBuffer() const
{
    auto guard = lockNode();
    return cropRectBuffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageTailoringFilter::isFullBuffer() const
{
    auto guard = lockNode();
    return isFullBuffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageTailoringFilter::orientationBuffer() const
{
    auto guard = lockNode();
    return orientationBuffer_;
}
