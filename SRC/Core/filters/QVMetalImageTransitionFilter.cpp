/*
 * Blends two pictures into one frame according to a transition type and a progress value, with an
 * optional third texture and two optional masks. renderToTextureAtTime() is entered for each
 * arriving input and only collects fences until the node can render. It then copies the texture
 * pointers, fills the parameter record, and either hands the first picture on or encodes a compute
 * pass. The fences its targets give back are kept and waited on by the next encoded frame.
 */
#include "filters/QVMetalImageTransitionFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Paths.h"
#include "gpu/Buffer.h"
#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"
#include "metal/QImageMac.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"

namespace {

// The record holds the type at byte 0, the progress at 4, and four pairs of floats at 16, 24, 32
// and 40, so it ends at 40 + 8 = 48. Bytes 8 to 15 are never written. The offsets in
// updateParams() must change together with the kernel's view of the record.
constexpr size_t kRecordSize = 48;

bool hasPixels(const std::shared_ptr<gpu::Texture>& t)
{
    return t && t->width() > 0 && t->height() > 0;
}

void putFloats(uint8_t* at, double a, double b)
{
    const float v[2] = {float(a), float(b)};
    std::memcpy(at, v, sizeof(v));
}

} // namespace

QVMetalImageTransitionFilter::QVMetalImageTransitionFilter(Token t) : QVMetalImageOutput(t) {}

QVMetalImageTransitionFilter::~QVMetalImageTransitionFilter() = default;

QString QVMetalImageTransitionFilter::maskFileForType(int32_t type)
{
    // Only these types have a mask file. The empty string for the others is what makes
    // setTransitionType() drop the current mask.
    switch (type) {
    case 47: return QStringLiteral("Evaporate_Painted Lines_mask.png");
    case 48: return QStringLiteral("Evaporate_Ripple_2_mask.png");
    case 49: return QStringLiteral("Sift_2_mask.png");
    default: return {};
    }
}

bool QVMetalImageTransitionFilter::loadCPS()
{
    // The reset happens whether or not the pipeline was built, so type, progress and placement
    // have to be set after this call. The zero centres and sizes are not the unit placement that
    // showsFirstPictureAsItIs() looks for.
    const bool built = loadComputePipeline("MetalImageTransitionFilter");
    auto guard = lockNode();
    transitionType_ = 0;
    aspect_ = 0;
    firstImageCenter_ = secondImageCenter_ = QPointF(0, 0);
    firstImageSize_ = secondImageSize_ = QSizeF(0, 0);
    return built;
}

int32_t QVMetalImageTransitionFilter::transitionType() const
{
    auto guard = lockNode();
    return transitionType_;
}

void QVMetalImageTransitionFilter::setTransitionType(int32_t type)
{
    auto guard = lockNode();
    // Setting the current type again does nothing, so it does not retry a failed mask load either.
    if (type == transitionType_) return;
    transitionType_ = type;
    const QString file = maskFileForType(type);
    if (file.isEmpty()) {
        transitionMaskTexture_.reset();
        return;
    }
    // The lookup adds an empty entry for a new type. Once filled, it lets a later switch back to
    // the type skip the disk. The first load runs with the lock held, so other users of the node
    // wait for it.
    auto& kept = loadedMasks_[type];
    if (!kept) {
        // A missing or unreadable file leaves the type without its mask; the next switch to it tries again.
        const QString path = Paths::resourcePath(QStringLiteral("ZuravODADoziri.bundle/") + file);
        const QImage image(path);
        if (image.isNull()) qCWarning(lcMetal).noquote() << "transition mask missing:" << path;
        else kept = QImageMac::texture(image);
    }
    transitionMaskTexture_ = kept;
}

double QVMetalImageTransitionFilter::aspect() const
{
    auto guard = lockNode();
    return aspect_;
}

void QVMetalImageTransitionFilter::setAspect(double aspect)
{
    auto guard = lockNode();
    // NaN needs its own test because its comparisons are false, and std::min and std::max would
    // hand it through in this argument order. Otherwise 1.3 becomes 1 and -0.2 becomes 0.
    aspect_ = std::isnan(aspect) ? 0.0 : std::max(std::min(aspect, 1.0), 0.0);
}

QPointF QVMetalImageTransitionFilter::firstImageCenter() const
{
    auto guard = lockNode();
    return firstImageCenter_;
}

void QVMetalImageTransitionFilter::setFirstImageCenter(QPointF centre)
{
    auto guard = lockNode();
    firstImageCenter_ = centre;
}

QSizeF QVMetalImageTransitionFilter::firstImageSize() const
{
    auto guard = lockNode();
    return firstImageSize_;
}

void QVMetalImageTransitionFilter::setFirstImageSize(QSizeF size)
{
    auto guard = lockNode();
    firstImageSize_ = size;
}

QPointF QVMetalImageTransitionFilter::secondImageCenter() const
{
    auto guard = lockNode();
    return secondImageCenter_;
}

void QVMetalImageTransitionFilter::setSecondImageCenter(QPointF centre)
{
    auto guard = lockNode();
    secondImageCenter_ = centre;
}

QSizeF QVMetalImageTransitionFilter::secondImageSize() const
{
    auto guard = lockNode();
    return secondImageSize_;
}

void QVMetalImageTransitionFilter::setSecondImageSize(QSizeF size)
{
    auto guard = lockNode();
    secondImageSize_ = size;
}

QImage QVMetalImageTransitionFilter::maskImage() const
{
    auto guard = lockNode();
    return maskImage_;
}

void QVMetalImageTransitionFilter::setMaskImage(const QImage& image)
{
    auto guard = lockNode();
    // QImage compares pixel contents, so an equal copy does not cause a new texture. An empty
    // picture gets past this test and clears the mask.
    if (!maskImage_.isNull() && maskImage_ == image) return;
    maskImage_ = image;
    maskTexture_ = image.isNull() ? nullptr : QImageMac::texture(image);
}

std::shared_ptr<gpu::Texture> QVMetalImageTransitionFilter::maskTexture() const
{
    auto guard = lockNode();
    return maskTexture_;
}

std::shared_ptr<gpu::Texture> QVMetalImageTransitionFilter::transitionMaskTexture() const
{
    auto guard = lockNode();
    return transitionMaskTexture_;
}

std::shared_ptr<gpu::Texture> QVMetalImageTransitionFilter::pMaskTexture() const
{
    auto guard = lockNode();
    return pMaskTexture_;
}

std::shared_ptr<gpu::Texture> QVMetalImageTransitionFilter::pTransitionMaskTexture() const
{
    auto guard = lockNode();
    return pTransitionMaskTexture_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageTransitionFilter::buffer() const
{
    auto guard = lockNode();
    return buffer_;
}

QVFenceList QVMetalImageTransitionFilter::inputFences() const
{
    auto guard = lockNode();
    return inputFences_;
}

int64_t QVMetalImageTransitionFilter::nextAvailableTextureIndex()
{
    auto guard = lockNode();
    // Reports slot 0 until the first input has a texture, then slot 1, without looking at whether
    // slot 1 is taken.
    return inputTexture1_ ? 1 : 0;
}

void QVMetalImageTransitionFilter::updateTextureToRender()
{
    assertLocked();
    QVMetalImageOutput::updateTextureToRender();
    // The masks are the node's own textures, not pool ones: no pool locks.
    pMaskTexture_ = maskTexture_;
    pTransitionMaskTexture_ = transitionMaskTexture_;
}

void QVMetalImageTransitionFilter::updateParams()
{
    assertLocked();
    if (!buffer_) buffer_ = QVMetalShared::sharedDevice()->newBuffer(kRecordSize);
    auto* p = static_cast<uint8_t*>(buffer_->contents());
    // The kernel's record has four bytes for the progress, so it is narrowed to a float before the
    // copy.
    const float aspect = float(aspect_);
    std::memcpy(p, &transitionType_, 4);
    std::memcpy(p + 4, &aspect, 4);
    putFloats(p + 16, firstImageCenter_.x(), firstImageCenter_.y());
    putFloats(p + 24, firstImageSize_.width(), firstImageSize_.height());
    putFloats(p + 32, secondImageCenter_.x(), secondImageCenter_.y());
    putFloats(p + 40, secondImageSize_.width(), secondImageSize_.height());
}

void QVMetalImageTransitionFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                          const std::shared_ptr<gpu::Texture>&)
{
    // The output texture is not bound here, as renderToTextureAtTime() has already put it at index
    // 0. The third picture is passed even when null, while the masks are bound only if present.
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(pTexture2_, 2);
    encoder->setTexture(pTexture3_, 3);
    if (pMaskTexture_) encoder->setTexture(pMaskTexture_, 4);
    if (pTransitionMaskTexture_) encoder->setTexture(pTransitionMaskTexture_, 5);
    encoder->setBuffer(buffer_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}

bool QVMetalImageTransitionFilter::showsFirstPictureAsItIs() const
{
    // Reads the frame's own texture copies, so updateTextureToRender() has to run first. With the
    // first-frame check switched off the first texture may be missing, which is why that flag
    // rules the shortcut out.
    assertLocked();
    // Type 0, and progress 0 of every design, draw the first picture at its placement; with nothing beneath
    // it and no cut-out shape, a unit placement draws it as it is.
    return (transitionType_ == 0 || aspect_ == 0) && firstImageCenter_ == QPointF(0.5, 0.5)
           && firstImageSize_ == QSizeF(1, 1) && !pTexture3_ && !pMaskTexture_ && !pFirstFrameCheckDisabled_;
}

QVFenceList QVMetalImageTransitionFilter::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                                uint64_t textureIndex, const QVMetalImageHander& hander)
{
    // Held until the method returns, so the helpers that assert the lock can be called and the
    // setters wait until the frame has been encoded.
    auto guard = lockNode();
    if (!canRenderTwoInputForTextureIndexLocked(textureIndex)) {
        // The other input is still to come: its frame waits on these fences too.
        for (const auto& f : fences) {
            // Removing before appending keeps each fence once, at its latest place: A arriving at
            // [A, B] gives [B, A]. Null entries may be stored, and are dropped when the lists are
            // merged.
            inputFences_.erase(std::remove(inputFences_.begin(), inputFences_.end(), f), inputFences_.end());
            inputFences_.push_back(f);
        }
        // No frame has been made yet, so there is no fence to return and the handler is not
        // called.
        return {};
    }
    updateTextureToRender();
    updateParams();
    // Taken out of the member before any early return, so a failed or passed-through frame does
    // not leave its fences to the next one.
    const QVFenceList kept = std::move(inputFences_);
    inputFences_.clear();
    if (showsFirstPictureAsItIs() && inputFitsOutput()) {
        // The frame is the first picture: its texture goes on, after the work of every input of the frame.
        QVFenceList ready = fences;
        // Both inputs may bring the same fence, so only those not yet listed are added.
        for (const auto& f : kept)
            if (f && std::find(ready.begin(), ready.end(), f) == ready.end()) ready.push_back(f);
        return passInputThrough(time, ready, hander);
    }
    QVFenceList newFences;
    auto commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
    auto encoder = commandBuffer ? commandBuffer->computeCommandEncoder() : nullptr;
    // A picture without pixels stops the frame unless its check is disabled. On this path the
    // encoder handed to renderFailed() may be null, and the returned list is empty.
    if (!commandBuffer || !encoder || (!pFirstFrameCheckDisabled_ && !hasPixels(pTexture1_))
        || (!pSecondFrameCheckDisabled_ && !hasPixels(pTexture2_)) || !isVisiable(outputSize_) || !outputTexture_
        || !cps_) {
        renderFailed(encoder);
        return newFences;
    }
    // Replaced before binding, so the kernel, the commit and the targets below all work with the
    // same texture.
    outputTexture_ = takeFrameOutputTexture();
    encoder->setComputePipelineState(cps_);
    encoder->setTexture(outputTexture_, 0);
    // In Metal this reserves the buffer's place in the queue's order ahead of its commit.
    commandBuffer->enqueue();
    updateParamsForEncoder(encoder, outputTexture_);

    // A fence passed more than once is waited on once.
    QVFenceList waits;
    // Merges this call's fences, those kept from the earlier input, and those the targets returned
    // for the last encoded frame. The waits are encoded before the dispatch, so the kernel starts
    // after that work.
    for (const QVFenceList* list : std::initializer_list<const QVFenceList*>{&fences, &kept, &waitFences_})
        for (const auto& f : *list)
            if (f && std::find(waits.begin(), waits.end(), f) == waits.end()) waits.push_back(f);
    for (const auto& f : waits) encoder->waitForFence(f);

    // The group is as wide as the pipeline's execution width and as tall as its thread limit
    // allows: width 32 and limit 1024 give 32 x 32. Group counts are rounded up to cover the
    // edges, so 1920 x 1080 needs 60 x 34 groups. Those reach row 1088, so the kernel also runs
    // for positions outside the picture.
    const uint64_t w = cps_->threadExecutionWidth();
    const uint64_t h = cps_->maxTotalThreadsPerThreadgroup() / w;
    const uint64_t ow = outputTexture_->width(), oh = outputTexture_->height();
    encoder->dispatchThreadgroups({(ow + w - 1) / w, (oh + h - 1) / h, 1}, {w, h, 1});
    // If no fence can be made the frame still goes out, but the targets and the caller get an
    // empty list. The update must be encoded before endEncoding() closes the encoder.
    if (auto fence = QVMetalShared::sharedDevice()->newFence()) {
        encoder->updateFence(fence);
        newFences.push_back(fence);
    }
    encoder->endEncoding();
    // This frame's work is committed before the targets are told about it. What they return is
    // stored for the next encoded frame, while the caller gets only this node's own fence.
    commitWithBuffer(commandBuffer, encoder, outputTexture_, hander);
    waitFences_ = informTargetsAboutNewFrameLocked(time, newFences, outputTexture_, hander);
    return newFences;
}
