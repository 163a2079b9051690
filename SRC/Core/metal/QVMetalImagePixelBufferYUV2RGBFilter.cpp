/*
 * Converts pixel buffers with a one-byte luma plane and a two-byte chroma plane into a BGRA
 * texture with one compute pass. The constructor prepares the pipeline, queue and colour matrix;
 * loading a buffer then wraps its planes as textures, and process() draws them into the output and
 * waits for the GPU. Loading must therefore come before processing. The first buffer picks the
 * output size unless setOutputSize() has already made a texture.
 */
#include "metal/QVMetalImagePixelBufferYUV2RGBFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "av/PixelBuffer.h"
#include "gpu/BlitCommandEncoder.h"
#include "gpu/Buffer.h"
#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "gpu/Texture.h"
#include "gpu/VideoTextureCache.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"

namespace {

constexpr const char* kKernel = "kCVPixelBufferYUV2RGBFilter";
// Columns applied to (Y, U, V), four floats each (the fourth unused): full-range BT.601.
constexpr float kYUVToRGB[12] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, -0.343f, 1.765f, 0.0f, 1.4f, -0.711f, 0.0f, 0.0f};
// The output of a larger first buffer is scaled down to fit this side.
constexpr double kLargestSide = 2000;

} // namespace

// A missing library or kernel does not stop construction: cps_ stays empty and process() returns
// false.
QVMetalImagePixelBufferYUV2RGBFilter::QVMetalImagePixelBufferYUV2RGBFilter()
{
    auto device = QVMetalShared::sharedDevice();
    auto library = QVMetalShared::sharedLibrary();
    auto function = library ? library->newFunctionWithName(QString::fromLatin1(kKernel)) : nullptr;
    if (function) cps_ = device->newComputePipelineState(function);
    commandQueue_ = device->newCommandQueue();
    buffer_ = device->newBuffer(kYUVToRGB, sizeof(kYUVToRGB));
}

QVMetalImagePixelBufferYUV2RGBFilter::~QVMetalImagePixelBufferYUV2RGBFilter()
{
    if (textureCache_) textureCache_->flush();
    textureCache_.reset();
}

// Uses the smaller of the two scales so that both sides fit: for 3840 x 2160 that is 2000/3840,
// not 2000/2160. A very thin picture can lose a side, as 4000 x 1 gives 2000 x 0, which
// setOutputSize() refuses.
QSizeF QVMetalImagePixelBufferYUV2RGBFilter::outputSizeForBufferSize(int w, int h)
{
    if (w <= 0 || h <= 0) return QSizeF(0, 0);
    if (w <= kLargestSide && h <= kLargestSide) return QSizeF(w, h);
    // The scale is held as a 32-bit float and each product formed in it, so 3840 x 2160 gives 1999 x 1125.
    const float s = float(std::min(kLargestSide / w, kLargestSide / h));
    return QSizeF(std::trunc(float(w) * s), std::trunc(float(h) * s));
}

// Fractions are cut off, so 99.9 becomes 99, and NaN or infinity counts as 0. A refused size drops
// the current texture, and the next loaded buffer then chooses the size.
void QVMetalImagePixelBufferYUV2RGBFilter::setOutputSize(QSizeF size)
{
    outputSize_ = size;
    const double w = std::isfinite(size.width()) ? std::trunc(size.width()) : 0;
    const double h = std::isfinite(size.height()) ? std::trunc(size.height()) : 0;
    // The range must be checked before the casts below, since converting an out-of-range double to
    // an unsigned integer is undefined.
    if (!(w >= 1 && h >= 1 && w <= PixelBuffer::kMaxSide && h <= PixelBuffer::kMaxSide)) {
        qCWarning(lcMetal) << "QVMetalImagePixelBufferYUV2RGBFilter: no output of size" << size;
        outputTexture_.reset();
        return;
    }
    auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, uint32_t(w), uint32_t(h), false);
    d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;
    d.storageMode = gpu::StorageMode::Managed;
    outputTexture_ = QVMetalShared::sharedDevice()->newTexture(d);
    if (!outputTexture_) return;
    // A new texture's contents are undefined, so zeros are uploaded; reading the output before the
    // first process() gives transparent black.
    const std::vector<uint8_t> zeros(size_t(w) * size_t(h) * 4, 0);
    outputTexture_->replaceRegion(gpu::Region::make2D(0, 0, uint64_t(w), uint64_t(h)), 0, zeros.data(), size_t(w) * 4);
}

void QVMetalImagePixelBufferYUV2RGBFilter::loadTextureFormPixelBuffer(const std::shared_ptr<PixelBuffer>& pixelBuffer)
{
    if (!textureCache_) {
        textureCache_ = gpu::VideoTextureCache::create(QVMetalShared::sharedDevice());
        if (!textureCache_) qCWarning(lcMetal) << ">> ERROR: Could not create a texture cache";
    }
    // Without a cache no buffer can be taken: the last planes stay.
    if (!textureCache_ || !pixelBuffer) return;
    const int w = pixelBuffer->widthOfPlane(0), h = pixelBuffer->heightOfPlane(0);
    // Runs only while there is no output, so later buffers of other sizes are still drawn into the
    // same texture.
    if (!outputTexture_) setOutputSize(outputSizeForBufferSize(w, h));
    if (w > 0 && h > 0)
        if (auto y = textureCache_->createTextureFromImage(pixelBuffer, gpu::PixelFormat::R8Unorm, uint32_t(w), uint32_t(h), 0)) {
            yTexure_.reset();
            yTexure_ = std::move(y);
        }
    // Chroma dimensions come from the buffer rather than from halving luma; a 4:2:0 picture of
    // 1920 x 1080 has 960 x 540 here.
    const int cw = pixelBuffer->widthOfPlane(1), ch = pixelBuffer->heightOfPlane(1);
    if (cw > 0 && ch > 0)
        if (auto uv = textureCache_->createTextureFromImage(pixelBuffer, gpu::PixelFormat::RG8Unorm, uint32_t(cw), uint32_t(ch), 1)) {
            uvTexture_.reset();
            uvTexture_ = std::move(uv);
        }
}

// False means that something is missing and no GPU work was submitted.
bool QVMetalImagePixelBufferYUV2RGBFilter::process()
{
    if (!cps_ || !commandQueue_ || !outputTexture_ || !yTexure_ || !uvTexture_) return false;
    auto commandBuffer = commandQueue_->commandBuffer();
    commandBuffer->enqueue();
    auto encoder = commandBuffer->computeCommandEncoder();
    encoder->setComputePipelineState(cps_);
    // These indices are the kernel's argument slots and must change together with the shader.
    encoder->setTexture(outputTexture_, 0);
    encoder->setTexture(yTexure_, 1);
    encoder->setTexture(uvTexture_, 2);
    encoder->setBuffer(buffer_, 0, 0);
    const uint64_t tw = cps_->threadExecutionWidth(), th = cps_->maxTotalThreadsPerThreadgroup() / tw;
    const uint64_t ow = outputTexture_->width(), oh = outputTexture_->height();
    // Group counts are rounded up so the right and bottom edges are covered. With 32 x 32 groups,
    // 1999 x 1125 needs 63 x 36 groups, spanning 2016 x 1152.
    encoder->dispatchThreadgroups({(ow + tw - 1) / tw, (oh + th - 1) / th, 1}, {tw, th, 1});
    encoder->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();

    // The output is in managed storage, where the CPU does not see GPU writes until a blit
    // synchronizes them. Waiting for this second buffer lets the caller read the pixels as soon as
    // process() returns.
    auto sync = commandQueue_->commandBuffer();
    auto blit = sync->blitCommandEncoder();
    blit->synchronizeTexture(outputTexture_, 0, 0);
    blit->endEncoding();
    sync->commit();
    sync->waitUntilCompleted();
    return true;
}
