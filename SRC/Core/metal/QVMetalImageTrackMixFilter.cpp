/*
 * Combines two input pictures and a background colour in one compute pass, writing either 4:2:0
 * planes or a single BGRA texture. isYUVOutput_ selects the pipeline, the output textures, the
 * dispatch grid and what the targets receive, and switching it releases the other mode's textures.
 * A frame is drawn once both inputs have arrived; fences that come with an earlier input are kept
 * until then. In plane mode the pass can write Y, Cb and Cr directly into a pooled pixel buffer,
 * which planeBuffer() offers to the encoder without a copy. Commit and hand-over use the base
 * class's helpers, with a null colour texture standing for planes.
 */
#include "metal/QVMetalImageTrackMixFilter.h"

#include <cstring>

#include "av/PixelBuffer.h"
#include "av/PixelBufferPool.h"
#include "gpu/Buffer.h"
#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "gpu/Texture.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"
#include "metal/QVMetalTextureCache.h"
#include "metal/QVTargetRender.h"

namespace {

std::shared_ptr<gpu::Texture> newColourOutput(uint32_t w, uint32_t h)
{
    auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, w, h, false);
    d.storageMode = gpu::StorageMode::Managed;
    d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;
    return QVMetalShared::sharedDevice()->newTexture(d); // zero-filled when made
}

// Without a library the function stays null and is still passed on; whenever no pipeline results,
// the error is logged under the owner's class name and null is returned.
std::shared_ptr<gpu::ComputePipelineState> buildPipeline(const std::shared_ptr<gpu::Library>& library,
                                                         const char* kernel, const QString& owner)
{
    auto function = library ? library->newFunctionWithName(QString::fromLatin1(kernel)) : nullptr;
    QString error;
    auto pipeline = QVMetalShared::sharedDevice()->newComputePipelineState(function, &error);
    if (!pipeline) qCWarning(lcMetal).noquote() << owner << error;
    return pipeline;
}

} // namespace

bool QVMetalImageTrackMixFilter::loadCPS()
{
    // Called for the conversion matrix, among other set-up. Its result is ignored because cps_ is
    // replaced just below, and it comes before the lock since the base takes that itself.
    QVMetalImageRGB2YUVFilter::loadCPS();
    auto guard = lockNode();
    cps_ = buildPipeline(defaultLibrary_, "MetalImageTrackMixFilter", className());
    cps1_ = buildPipeline(defaultLibrary_, "MetalImageTrackMixFilter1", className());
    isYUVOutput_ = true;
    backgroundColor_.clear();
    // One working pipeline is enough to succeed. A frame in the mode whose pipeline is missing
    // fails later, in renderToTextureAtTime.
    return cps_ || cps1_;
}

// Replaces only the colour-mode pipeline. Call it after loadCPS, which would otherwise overwrite
// cps1_ with the standard kernel. On failure cps1_ is null, so the earlier pipeline is not kept.
bool QVMetalImageTrackMixFilter::loadRGBPipeline(const char* kernel)
{
    auto guard = lockNode();
    cps1_ = buildPipeline(defaultLibrary_, kernel, className());
    return cps1_ != nullptr;
}

int64_t QVMetalImageTrackMixFilter::nextAvailableTextureIndex()
{
    auto guard = lockNode();
    // The second slot is tested first, so the answer is 2 as soon as that one is set, whether or
    // not the first is.
    return hasSetSecondTexture_ ? 2 : hasSetFirstTexture_ ? 1 : 0;
}

void QVMetalImageTrackMixFilter::setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                                                 const QVMetalImageOutputProtocal* previousTarget)
{
    if (index > 2) return;
    QVMetalImageRGB2YUVFilter::setInputTexture(texture, index, previousTarget);
}

void QVMetalImageTrackMixFilter::clearTextureAtIndex(uint64_t index)
{
    if (index > 2) return;
    auto guard = lockNode();
    // The received flags stay: a slot emptied between the two arrivals of a frame still counts as arrived.
    const bool first = hasReceivedFirstFrame_, second = hasReceivedSecondFrame_, third = hasReceivedThirdFrame_;
    clearTextureAtIndexLocked(index);
    hasReceivedFirstFrame_ = first, hasReceivedSecondFrame_ = second, hasReceivedThirdFrame_ = third;
}

bool QVMetalImageTrackMixFilter::isYUVOutput() const
{
    auto guard = lockNode();
    return isYUVOutput_;
}

void QVMetalImageTrackMixFilter::setIsYUVOutput(bool yuv)
{
    auto guard = lockNode();
    isYUVOutput_ = yuv;
    // Running the sizing again with the unchanged size releases the old mode's textures and makes
    // those of the new one, so the next frame finds its output ready.
    updateOutputSizeLocked(outputSize_);
}

void QVMetalImageTrackMixFilter::updateOutputSize(QSizeF size)
{
    auto guard = lockNode();
    updateOutputSizeLocked(size);
}

void QVMetalImageTrackMixFilter::updateOutputSizeLocked(QSizeF size)
{
    outputSize_ = QVRoundedOutputSize(size);
    const double w = outputSize_.width(), h = outputSize_.height();
    const bool usable = w >= 1 && h >= 1 && w <= gpu::kMaxTextureSide && h <= gpu::kMaxTextureSide;
    if (isYUVOutput_) {
        // Planes that lie in a pooled buffer have the same width and height as the node's own, so
        // they pass this test and are not remade.
        const bool same = planesExistLocked() && double(yTexture_->width()) == w && double(yTexture_->height()) == h;
        if (outputTexture_) {
            // The colour texture goes back to the shared cache before the pointer is dropped;
            // otherwise the cache would go on counting it as in use.
            QVMetalShared::textureCache()->unlockTexture(outputTexture_);
            outputTexture_.reset();
        }
        // No check of `usable` is needed here: makePlanesLocked applies the same limits and drops
        // the planes when the size fails them.
        if (!same) makePlanesLocked();
    } else {
        dropPlanesLocked();
        const bool same = outputTexture_ && double(outputTexture_->width()) == w && double(outputTexture_->height()) == h;
        if (!same) {
            if (outputTexture_) QVMetalShared::textureCache()->unlockTexture(outputTexture_);
            // An unusable size leaves no output texture, which renderToTextureAtTime treats as a
            // failed frame.
            outputTexture_ = usable ? newColourOutput(uint32_t(w), uint32_t(h)) : nullptr;
        }
    }
    const auto targets = pTargets_;
    for (const auto& t : targets)
        if (t->autoSize()) t->updateOutputSize(outputSize_);
}

// Points the Y, U and V members at the memory of a buffer from the pool. The planes must already
// exist, because their size and outputEncoding_ decide which buffer is asked for. uvTexture_ stays
// the node's own texture, as a planar buffer has no interleaved plane.
void QVMetalImageTrackMixFilter::takePlaneBufferLocked()
{
    assertLocked();
    const uint32_t W = yTexture_->width(), H = yTexture_->height();
    const uint32_t format = outputEncoding_.fullRange ? kPixelFormat420YpCbCr8PlanarFullRange : kPixelFormat420YpCbCr8Planar;
    // A pool serves one format and one size, so a change of range or of output size needs a new
    // one.
    if (!planePool_ || planePool_->pixelFormat() != format || planePool_->width() != int(W) || planePool_->height() != int(H))
        planePool_ = av_detail::PixelBufferPool::create(format, int(W), int(H));
    const std::shared_ptr<PixelBuffer> buffer = planePool_ ? planePool_->take() : nullptr;
    if (!buffer) return;
    const auto device = QVMetalShared::sharedDevice();
    auto plane = [&](int i, uint32_t w, uint32_t h) -> std::shared_ptr<gpu::Texture> {
        // A plane smaller than the picture is refused, since the texture would reach past the
        // buffer's memory.
        if (uint32_t(buffer->widthOfPlane(i)) < w || uint32_t(buffer->heightOfPlane(i)) < h) return nullptr;
        auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::R8Unorm, w, h, false);
        d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;
        d.ycbcrEncoding = outputEncoding_;
        // The texture uses the buffer's own row stride, which can be larger than w, so rows land
        // where readers of the buffer expect them.
        return device->newTextureWithBytesNoCopy(d, buffer->baseAddressOfPlane(i), size_t(buffer->bytesPerRowOfPlane(i)),
                                                 buffer);
    };
    const uint32_t cw = chromaSide(W), ch = chromaSide(H);
    auto y = plane(0, W, H), u = plane(1, cw, ch), v = plane(2, cw, ch);
    // The members change only after all three wraps have succeeded, so Y, U and V cannot come from
    // different buffers.
    if (!y || !u || !v) return;
    buffer->setColorMatrix(outputEncoding_.matrix == gpu::YCbCrMatrix::BT709    ? ColorMatrix::BT709
                           : outputEncoding_.matrix == gpu::YCbCrMatrix::BT2020 ? ColorMatrix::BT2020
                                                                                 : ColorMatrix::BT601);
    yTexture_ = std::move(y), uTexture_ = std::move(u), vTexture_ = std::move(v);
    planeBuffer_ = buffer;
}

std::vector<double> QVMetalImageTrackMixFilter::backgroundColor() const
{
    auto guard = lockNode();
    return backgroundColor_;
}

void QVMetalImageTrackMixFilter::setBackgroundColor(const std::vector<double>& components)
{
    auto guard = lockNode();
    backgroundColor_ = components;
}

// Four components are taken as they are, three get alpha 1, and two are a grey level with alpha:
// {0.5, 0.8} becomes {0.5, 0.5, 0.5, 0.8}. Any other count, including the empty list loadCPS
// leaves, gives four zeros.
std::array<float, 4> QVMetalImageTrackMixFilter::colorBufferValues(const std::vector<double>& c)
{
    switch (c.size()) {
    case 4: return {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
    case 3: return {float(c[0]), float(c[1]), float(c[2]), 1.0f};
    case 2: return {float(c[0]), float(c[0]), float(c[0]), float(c[1])};
    default: return {0, 0, 0, 0};
    }
}

void QVMetalImageTrackMixFilter::updateParams()
{
    assertLocked();
    // Made once and reused; 16 bytes hold the four floats. The colour is read here for each frame,
    // so a new background shows from the next frame drawn.
    if (!colorBuffer_) colorBuffer_ = QVMetalShared::sharedDevice()->newBuffer(16);
    const auto values = colorBufferValues(backgroundColor_);
    std::memcpy(colorBuffer_->contents(), values.data(), sizeof(values));
}

std::shared_ptr<gpu::Buffer> QVMetalImageTrackMixFilter::colorBuffer() const
{
    auto guard = lockNode();
    return colorBuffer_;
}

std::shared_ptr<gpu::ComputePipelineState> QVMetalImageTrackMixFilter::cps1() const
{
    auto guard = lockNode();
    return cps1_;
}

QVFenceList QVMetalImageTrackMixFilter::inputFences() const
{
    auto guard = lockNode();
    return inputFences_;
}

QVFenceList QVMetalImageTrackMixFilter::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                              uint64_t textureIndex, const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    if (!canRenderTwoInputForTextureIndexLocked(textureIndex)) {
        // The call that finally draws brings only its own fences. Those of an input that came
        // earlier must be kept, or the pass could read that picture before it is finished.
        qvmetal::keepInputFences(inputFences_, fences);
        return {};
    }
    updateTextureToRender();
    // The list is emptied before the checks below, so a failed frame does not pass its fences on
    // to the next one.
    const QVFenceList kept = std::exchange(inputFences_, {});
    QVFenceList result;
    auto buffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
    auto encoder = buffer ? buffer->computeCommandEncoder() : nullptr;
    const auto pipeline = isYUVOutput_ ? cps_ : cps1_;
    const bool texturesReady = isYUVOutput_ ? planesExistLocked() : outputTexture_ != nullptr;
    auto usable = [](const std::shared_ptr<gpu::Texture>& t) { return t && t->width() > 0 && t->height() > 0; };
    if (!buffer || !encoder || !pipeline || !texturesReady || !usable(pTexture1_) || !usable(pTexture2_)
        || !isVisiable(outputSize_)) {
        renderFailed(encoder);
        return result;
    }
    std::shared_ptr<gpu::Texture> colour;
    encoder->setComputePipelineState(pipeline);
    if (isYUVOutput_) {
        // Must come before the binding, because it may exchange the plane textures that the
        // encoder is to write.
        takePlaneBufferLocked();
        bindPlanesLocked(encoder);
    } else {
        // The member is updated along with the local pointer, so a later
        // informTargetsAboutNewFrameAtTime hands out the texture of this frame.
        outputTexture_ = takeFrameOutputTexture();
        colour = outputTexture_;
        encoder->setTexture(colour, 0);
    }
    // Slots 4 and 5 hold the inputs in both modes, although colour output fills only slot 0 of the
    // first four.
    encoder->setTexture(pTexture1_, 4);
    encoder->setTexture(pTexture2_, 5);
    updateParams();
    encoder->setBuffer(colorBuffer_, 0, 0);
    // The matrix sits at index 1 here, not at 0 as in the base class's pass, because the
    // background colour takes index 0.
    encoder->setBuffer(colorConversionMatrix_, 0, 1);
    encoder->setSamplerState(sampler_, 0);
    buffer->enqueue();
    // Three sets are waited for: this call's fences, those kept from earlier inputs, and those of
    // the last frame's targets, which may still be reading the output.
    for (const QVFenceList* list : {&fences, &kept, static_cast<const QVFenceList*>(&waitFences_)})
        for (const auto& f : *list) encoder->waitForFence(f);
    auto fence = QVMetalShared::sharedDevice()->newFence();
    encoder->updateFence(fence);
    result.push_back(fence);
    // Plane mode runs one position per chroma sample, colour mode one per pixel: for 1280 x 720
    // that is 640 x 360 against 1280 x 720 positions.
    if (isYUVOutput_) dispatchLocked(encoder, pipeline, uTexture_->width(), uTexture_->height());
    else dispatchLocked(encoder, pipeline, colour->width(), colour->height());
    encoder->endEncoding();
    // `colour` is still null in plane mode, which makes the commit and the hand-over below work on
    // the planes.
    commitFrameLocked(buffer, encoder, result, colour, hander);
    waitFences_ = informTargetsLocked(time, result, colour, hander);
    return result;
}

QVFenceList QVMetalImageTrackMixFilter::informTargetsAboutNewFrameAtTime(const QVMediaTime& time,
                                                                         const QVFenceList& fences,
                                                                         const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    return informTargetsLocked(time, fences, isYUVOutput_ ? nullptr : outputTexture_, hander);
}

QVFenceList QVMetalImageTrackMixFilter::informTargetsAboutNewFrameAtTime(const QVMediaTime& time,
                                                                         const QVFenceList& fences,
                                                                         const std::shared_ptr<gpu::Texture>& outputTexture,
                                                                         const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    // The caller's texture replaces outputTexture_ for this hand-over only, and it is ignored in
    // plane mode, where the targets receive the current planes.
    return informTargetsLocked(time, fences, isYUVOutput_ ? nullptr : outputTexture, hander);
}
