/*
 * Runs a compute pass that writes the input picture into four textures: luma, Cb, Cr and the two
 * chroma channels interleaved. The pipeline from loadCPS and the planes from updateOutputSize must
 * exist before a frame can be drawn. A frame then goes through binding, dispatch, commit and
 * hand-over to the targets under one hold of the node's lock, which also guards the planes and
 * their encoding. Fences order the GPU work between this node, its sources and its targets. The
 * helpers that take a `colour` texture work on the planes when it is null. The read-back functions
 * fetch plane pointers under the lock and copy pixels after releasing it.
 */
#include "metal/QVMetalImageRGB2YUVFilter.h"

#include <cstring>

#include "av/PixelBuffer.h"
#include "gpu/BlitCommandEncoder.h"
#include "gpu/Buffer.h"
#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"
#include "metal/QVTargetRender.h"

namespace {

// Columns multiplying R, G, B, four floats each (the fourth is padding): full-range BT.601.
constexpr float kRGBToYUV[12] = {0.299f, -0.16874f, 0.5f, 0.0f, 0.587f, -0.33126f, -0.41869f, 0.0f,
                                 0.114f, 0.5f, -0.08131f, 0.0f};

// The encoding is part of the texture's descriptor, so an existing plane cannot be retagged;
// setOutputEncoding has to make new ones.
std::shared_ptr<gpu::Texture> newPlane(gpu::PixelFormat format, uint32_t w, uint32_t h, gpu::YCbCrEncoding encoding)
{
    auto d = gpu::TextureDescriptor::texture2D(format, w, h, false);
    d.storageMode = gpu::StorageMode::Managed;
    d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;
    d.ycbcrEncoding = encoding;
    return QVMetalShared::sharedDevice()->newTexture(d);
}

// Rows are packed without padding: an RG8 plane of 960 x 540 gives rows of 1920 bytes and 1036800
// bytes in all. The array starts uninitialised because getBytes fills it; when the read fails an
// empty array is returned instead, so the unset bytes never reach the caller.
QByteArray planeBytes(const std::shared_ptr<gpu::Texture>& t)
{
    if (!t) return {};
    const size_t row = size_t(t->width()) * gpu::bytesPerPixel(t->pixelFormat());
    QByteArray out(qsizetype(row * t->height()), Qt::Uninitialized);
    if (!t->getBytes(out.data(), row, gpu::Region::make2D(0, 0, t->width(), t->height()), 0)) return {};
    return out;
}

// The memory must hold bytesPerRow times the plane's height, since no total size is passed in.
bool planeInto(const std::shared_ptr<gpu::Texture>& t, uint8_t* bytes, size_t bytesPerRow)
{
    if (!t || !bytes) return false;
    return t->getBytes(bytes, bytesPerRow, gpu::Region::make2D(0, 0, t->width(), t->height()), 0);
}

} // namespace

bool QVMetalImageRGB2YUVFilter::loadCPS()
{
    const bool built = loadComputePipeline("MetalImageRGB2YUVFilter");
    auto buffer = QVMetalShared::sharedDevice()->newBuffer(kRGBToYUV, sizeof(kRGBToYUV));
    // The pipeline and the matrix are made before this lock is taken, which covers only the
    // pointer swap. The matrix is stored even when the pipeline fails; the return value speaks for
    // the pipeline alone.
    auto guard = lockNode();
    colorConversionMatrix_ = buffer;
    return built;
}

bool QVMetalImageRGB2YUVFilter::makePlanesLocked()
{
    const double w = outputSize_.width(), h = outputSize_.height();
    // Written as a negated "in range" test so that a NaN side, which fails every comparison, is
    // refused along with empty and oversized ones.
    if (!(w >= 1 && h >= 1 && w <= gpu::kMaxTextureSide && h <= gpu::kMaxTextureSide)) {
        dropPlanesLocked();
        return false;
    }
    // Chroma sides round up: 1921 x 1081 gives chroma planes of 961 x 541, so the last odd column
    // and row keep their samples.
    const uint32_t W = uint32_t(w), H = uint32_t(h), cw = chromaSide(W), ch = chromaSide(H);
    // The new planes are textures of the node's own, so a buffer that held the former planes no
    // longer describes them.
    planeBuffer_.reset();
    yTexture_ = newPlane(gpu::PixelFormat::R8Unorm, W, H, outputEncoding_);
    uTexture_ = newPlane(gpu::PixelFormat::R8Unorm, cw, ch, outputEncoding_);
    vTexture_ = newPlane(gpu::PixelFormat::R8Unorm, cw, ch, outputEncoding_);
    uvTexture_ = newPlane(gpu::PixelFormat::RG8Unorm, cw, ch, outputEncoding_);
    return planesExistLocked();
}

void QVMetalImageRGB2YUVFilter::dropPlanesLocked()
{
    yTexture_.reset(), uTexture_.reset(), vTexture_.reset(), uvTexture_.reset();
    planeBuffer_.reset();
}

void QVMetalImageRGB2YUVFilter::updateOutputSize(QSizeF size)
{
    auto guard = lockNode();
    outputSize_ = QVRoundedOutputSize(size);
    // Only the luma size is compared, because the chroma sizes follow from it. The
    // planesExistLocked test below catches a set in which one texture could not be made, and tries
    // again even at an unchanged size.
    const bool same = yTexture_ && double(yTexture_->width()) == outputSize_.width()
                      && double(yTexture_->height()) == outputSize_.height();
    if (!same || !planesExistLocked()) makePlanesLocked();
    // The loop runs over a copy, so a change to pTargets_ during a target's own update cannot
    // invalidate it.
    const auto targets = pTargets_;
    for (const auto& t : targets)
        if (t->autoSize()) t->updateOutputSize(outputSize_);
}

gpu::YCbCrEncoding QVMetalImageRGB2YUVFilter::outputEncoding() const
{
    auto guard = lockNode();
    return outputEncoding_;
}

void QVMetalImageRGB2YUVFilter::setOutputEncoding(gpu::YCbCrEncoding encoding)
{
    auto guard = lockNode();
    if (encoding == outputEncoding_) return;
    outputEncoding_ = encoding;
    // Without a luma plane the stored encoding is enough, as makePlanesLocked reads it later.
    // Remade planes hold no converted picture until the next frame.
    if (yTexture_) makePlanesLocked();
}

// The planes take slots 0 to 3; the input pictures follow from slot 4. The kernels rely on this
// order, so change both together.
void QVMetalImageRGB2YUVFilter::bindPlanesLocked(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder) const
{
    encoder->setTexture(yTexture_, 0);
    encoder->setTexture(uTexture_, 1);
    encoder->setTexture(vTexture_, 2);
    encoder->setTexture(uvTexture_, 3);
}

void QVMetalImageRGB2YUVFilter::dispatchLocked(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                               const std::shared_ptr<gpu::ComputePipelineState>& pipeline,
                                               uint64_t gw, uint64_t gh) const
{
    // Groups are half the execution width wide and as tall as the thread limit allows. With a
    // width of 32 and a limit of 1024, p is 16 and q is 64; a 960 x 540 grid then needs 60 x 9
    // groups.
    const uint64_t half = pipeline->threadExecutionWidth() / 2;
    // An execution width of 1 halves to 0, which would divide by zero below.
    const uint64_t p = half < 1 ? 1 : half;
    const uint64_t q = std::max<uint64_t>(1, pipeline->maxTotalThreadsPerThreadgroup() / p);
    // Group counts round up so the right and bottom edges are covered. Whole groups are
    // dispatched, so positions past the grid run too: 9 groups of 64 make 576 rows for a grid of
    // 540.
    encoder->dispatchThreadgroups({(gw + p - 1) / p, (gh + q - 1) / q, 1}, {p, q, 1});
}

void QVMetalImageRGB2YUVFilter::commitFrameLocked(const std::shared_ptr<gpu::CommandBuffer>& buffer,
                                                  const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                  const QVFenceList& fences, const std::shared_ptr<gpu::Texture>& colour,
                                                  const QVMetalImageHander& hander)
{
    // With automatically rendering targets no CPU copy is made here, and `hander` is not attached
    // to this buffer; it travels on to the targets through informTargetsLocked.
    if (anyTargetRendersAutomatically()) {
        appendCompletedBuffer(buffer, encoder, colour, nullptr);
        buffer->commit();
        return;
    }
    buffer->commit();
    auto blitBuffer = commandQueue_->commandBuffer();
    auto blit = blitBuffer->blitCommandEncoder();
    blitBuffer->enqueue();
    // The blit sits in a second command buffer and must wait for the compute pass's fence, or it
    // could copy planes the kernel is still writing.
    for (const auto& f : fences) blit->waitForFence(f);
    if (colour) {
        // Managed textures keep separate CPU and GPU copies on some devices; without this step
        // getBytes could return old pixels.
        blit->synchronizeTexture(colour, 0, 0);
    } else {
        for (const auto& plane : {yTexture_, uTexture_, vTexture_, uvTexture_}) blit->synchronizeTexture(plane, 0, 0);
    }
    blit->endEncoding();
    // The compute buffer and its encoder stay alive until the frame has been handed out.
    appendCompletedBuffer(blitBuffer, blit, colour,
                          [hander, buffer, encoder](const QVMetalImageNode& node, const std::shared_ptr<gpu::Texture>& t) {
                              if (hander) hander(node, t);
                          });
    // Committed last, because Metal accepts completion handlers only before the commit.
    blitBuffer->commit();
}

QVFenceList QVMetalImageRGB2YUVFilter::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                             uint64_t textureIndex, const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    // An input that does not complete the frame is no failure: the call returns no fences and
    // leaves the planes as they were.
    if (!canRenderOneInputForTextureIndexLocked(textureIndex)) return {};
    updateTextureToRender();
    QVFenceList result;
    auto buffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
    auto encoder = buffer ? buffer->computeCommandEncoder() : nullptr;
    if (!buffer || !encoder || !cps_ || !pTexture1_ || pTexture1_->width() == 0 || pTexture1_->height() == 0
        || !planesExistLocked()) {
        renderFailed(encoder);
        return result;
    }
    encoder->setComputePipelineState(cps_);
    bindPlanesLocked(encoder);
    // Enqueuing reserves this frame's place in the queue before the encoding is finished, so
    // buffers committed later cannot overtake it.
    buffer->enqueue();
    encoder->setTexture(pTexture1_, 4);
    encoder->setBuffer(colorConversionMatrix_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
    for (const auto& f : fences) encoder->waitForFence(f);
    // These fences came from the targets of the previous frame. They may still be reading the
    // planes, which this pass is about to overwrite.
    for (const auto& f : waitFences_) encoder->waitForFence(f);
    auto fence = QVMetalShared::sharedDevice()->newFence();
    encoder->updateFence(fence);
    result.push_back(fence);
    // The grid has one position per chroma sample, each standing for up to 2 x 2 luma pixels: a
    // 1920 x 1080 picture runs as 960 x 540 positions.
    dispatchLocked(encoder, cps_, uTexture_->width(), uTexture_->height());
    encoder->endEncoding();
    commitFrameLocked(buffer, encoder, result, nullptr, hander);
    // The targets' fences are kept for the next frame, while the caller receives only this pass's
    // own fence.
    waitFences_ = informTargetsLocked(time, result, nullptr, hander);
    return result;
}

QVFenceList QVMetalImageRGB2YUVFilter::informTargetsAboutNewFrameAtTime(const QVMediaTime& time,
                                                                        const QVFenceList& fences,
                                                                        const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    return informTargetsLocked(time, fences, nullptr, hander);
}

QVFenceList QVMetalImageRGB2YUVFilter::informTargetsLocked(const QVMediaTime& time, const QVFenceList& fences,
                                                           const std::shared_ptr<gpu::Texture>& colour,
                                                           const QVMetalImageHander& hander)
{
    const auto targets = pTargets_;
    const auto locations = pTargetTextureIndices_;
    // All targets get their textures before renderTargets starts any of them. A target at location
    // 0 receives Y, Cb and Cr at 0, 1 and 2; the interleaved plane is not handed over.
    for (size_t i = 0; i < targets.size() && i < locations.size(); ++i) {
        const uint64_t l = uint64_t(locations[i]);
        if (colour) {
            targets[i]->setInputTexture(colour, l, this);
        } else {
            targets[i]->setInputTexture(yTexture_, l, this);
            targets[i]->setInputTexture(uTexture_, l + 1, this);
            targets[i]->setInputTexture(vTexture_, l + 2, this);
        }
    }
    return qvmetal::renderTargets(targets, locations, time, fences, hander);
}

QByteArray QVMetalImageRGB2YUVFilter::yData()
{
    return planeBytes(yTexture());
}

QByteArray QVMetalImageRGB2YUVFilter::uData()
{
    return planeBytes(uTexture());
}

QByteArray QVMetalImageRGB2YUVFilter::vData()
{
    return planeBytes(vTexture());
}

QByteArray QVMetalImageRGB2YUVFilter::uvData()
{
    return planeBytes(uvTexture());
}

bool QVMetalImageRGB2YUVFilter::yData(uint8_t* bytes, size_t bytesPerRow)
{
    return planeInto(yTexture(), bytes, bytesPerRow);
}

bool QVMetalImageRGB2YUVFilter::uvData(uint8_t* bytes, size_t bytesPerRow)
{
    return planeInto(uvTexture(), bytes, bytesPerRow);
}

// Shows the input picture, not the converted planes; a null image when there is no input.
QImage QVMetalImageRGB2YUVFilter::image()
{
    const auto t = inputTexture1();
    return t ? imageWithTexture(t) : QImage();
}

std::shared_ptr<PixelBuffer> QVMetalImageRGB2YUVFilter::YUVPixelBuffer()
{
    std::shared_ptr<gpu::Texture> y, uv;
    gpu::YCbCrEncoding encoding;
    {
        // The planes and their encoding are taken under one lock so that the tag matches the
        // pixels. The shared pointers keep these textures alive if the planes are remade during
        // the copy.
        auto guard = lockNode();
        y = yTexture_, uv = uvTexture_, encoding = outputEncoding_;
    }
    if (!y || !uv) return nullptr;
    const uint32_t format =
        encoding.fullRange ? kPixelFormat420YpCbCr8BiPlanarFullRange : kPixelFormat420YpCbCr8BiPlanarVideoRange;
    auto pb = PixelBuffer::create(format, int(y->width()), int(y->height()));
    if (!pb) return nullptr;
    pb->setColorMatrix(encoding.matrix == gpu::YCbCrMatrix::BT709    ? ColorMatrix::BT709
                       : encoding.matrix == gpu::YCbCrMatrix::BT2020 ? ColorMatrix::BT2020
                                                                     : ColorMatrix::BT601);
    // The chroma size is compared before the second read because getBytes writes the full uv size
    // into plane 1; a buffer that rounds odd sides differently would not fit it.
    if (!y->getBytes(pb->baseAddressOfPlane(0), size_t(pb->bytesPerRowOfPlane(0)),
                     gpu::Region::make2D(0, 0, y->width(), y->height()), 0)
        || uint32_t(pb->widthOfPlane(1)) != uv->width() || uint32_t(pb->heightOfPlane(1)) != uv->height()
        || !uv->getBytes(pb->baseAddressOfPlane(1), size_t(pb->bytesPerRowOfPlane(1)),
                         gpu::Region::make2D(0, 0, uv->width(), uv->height()), 0))
        return nullptr;
    return pb;
}

std::shared_ptr<gpu::Texture> QVMetalImageRGB2YUVFilter::yTexture() const
{
    auto guard = lockNode();
    return yTexture_;
}

std::shared_ptr<gpu::Texture> QVMetalImageRGB2YUVFilter::uTexture() const
{
    auto guard = lockNode();
    return uTexture_;
}

std::shared_ptr<gpu::Texture> QVMetalImageRGB2YUVFilter::vTexture() const
{
    auto guard = lockNode();
    return vTexture_;
}

std::shared_ptr<gpu::Texture> QVMetalImageRGB2YUVFilter::uvTexture() const
{
    auto guard = lockNode();
    return uvTexture_;
}

std::shared_ptr<PixelBuffer> QVMetalImageRGB2YUVFilter::planeBuffer() const
{
    auto guard = lockNode();
    return planeBuffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageRGB2YUVFilter::colorConversionMatrix() const
{
    auto guard = lockNode();
    return colorConversionMatrix_;
}
