/*
 * Sharpens by drawing a quad through a render pipeline, with the picture size and the sharpness
 * passed to the vertex stage. loadRPS prepares the pipeline and the vertices; after that a frame
 * settles its input, refreshes the parameter buffers, draws into a fresh target and informs the
 * targets. The commit either returns at once or waits for the GPU, depending on isSyncCommit_.
 * Accessors and rendering share the node's lock, so a setter takes effect between frames and not
 * in the middle of one.
 */
#include "filters/QVMetalImageSharpenFilter.h"

#include "filters/detail/QVFilterBuffers.h"
#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/Device.h"
#include "gpu/Fence.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "gpu/RenderCommandEncoder.h"
#include "gpu/RenderPassDescriptor.h"
#include "gpu/RenderPipelineState.h"
#include "gpu/Texture.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"

bool QVMetalImageSharpenFilter::loadRPS()
{
    auto guard = lockNode();
    if (!defaultLibrary_) return false;
    gpu::RenderPipelineDescriptor d;
    d.label = QStringLiteral("Sharpen");
    d.vertexFunction = defaultLibrary_->newFunctionWithName(QStringLiteral("Sharpen_vertex_func"));
    d.fragmentFunction = defaultLibrary_->newFunctionWithName(QStringLiteral("Sharpen_fragment_func"));
    d.colorAttachment.pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    d.colorAttachment.blendingEnabled = true;
    d.colorAttachment.rgbBlendOperation = d.colorAttachment.alphaBlendOperation = gpu::BlendOperation::Add;
    d.colorAttachment.sourceRGBBlendFactor = d.colorAttachment.sourceAlphaBlendFactor = gpu::BlendFactor::One;
    // Source * 1 + destination * 0 writes the fragment's result as it is, alpha included, whatever
    // the target held.
    d.colorAttachment.destinationRGBBlendFactor = d.colorAttachment.destinationAlphaBlendFactor = gpu::BlendFactor::Zero;
    QString error;
    rps_ = d.vertexFunction && d.fragmentFunction ? QVMetalShared::sharedDevice()->newRenderPipelineState(d, &error)
                                                  : nullptr;
    if (!rps_) {
        qCWarning(lcMetal).noquote() << className() << "has no sharpen pipeline:" << error;
        return false;
    }
    // Called for its side effect: rendering binds vertexBuffer_ directly and does not make it. The
    // lock it asserts is the guard taken at the top.
    get_Vertex_Buffer();
    return true;
}

std::shared_ptr<gpu::Buffer> QVMetalImageSharpenFilter::get_Vertex_Buffer()
{
    assertLocked();
    // Later calls, such as a second loadRPS, reuse the same vertices, which depend on neither the
    // picture size nor the sharpness.
    if (vertexBuffer_) return vertexBuffer_;
    // Position (x, y, z, w), texture coordinate (u, v), 8 bytes unused: the top-left corner shows texel row 0.
    const float v[4][8] = {{-1, 1, 0, 1, 0, 0, 0, 0},
                           {-1, -1, 0, 1, 0, 1, 0, 0},
                           {1, 1, 0, 1, 1, 0, 0, 0},
                           {1, -1, 0, 1, 1, 1, 0, 0}};
    // 4 vertices * 8 floats * 4 bytes give 128 bytes. The two trailing floats pad each vertex to
    // the 32-byte stride.
    vertexBuffer_ = QVMetalShared::sharedDevice()->newBuffer(v, sizeof(v));
    return vertexBuffer_;
}

float QVMetalImageSharpenFilter::SharpenNess() const
{
    auto guard = lockNode();
    return sharpenNess_;
}

void QVMetalImageSharpenFilter::setSharpenNess(float sharpness)
{
    auto guard = lockNode();
    sharpenNess_ = sharpness;
}

float QVMetalImageSharpenFilter::imageWidth() const
{
    auto guard = lockNode();
    // Returns 0 until a size is set or a frame has filled it in; afterwards it can be a value
    // taken from the output.
    return imageWidth_;
}

void QVMetalImageSharpenFilter::setImageWidth(float width)
{
    auto guard = lockNode();
    imageWidth_ = width;
}

float QVMetalImageSharpenFilter::imageHeight() const
{
    auto guard = lockNode();
    return imageHeight_;
}

void QVMetalImageSharpenFilter::setImageHeight(float height)
{
    auto guard = lockNode();
    imageHeight_ = height;
}

std::shared_ptr<gpu::Buffer> QVMetalImageSharpenFilter::vertex_buffer() const
{
    auto guard = lockNode();
    return vertexBuffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageSharpenFilter::imageWidth_buffer() const
{
    auto guard = lockNode();
    return imageWidthBuffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageSharpenFilter::imageHeight_buffer() const
{
    auto guard = lockNode();
    return imageHeightBuffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageSharpenFilter::sharpenNess_buffer() const
{
    auto guard = lockNode();
    return sharpenNessBuffer_;
}

void QVMetalImageSharpenFilter::updateParams()
{
    assertLocked();
    // Each axis is filled in separately. With a width of 0 and a 1280-pixel output, 1280 is
    // stored, and it stays 1280 if the output later becomes 1920 wide. Setting the width back to 0
    // makes the next frame take it afresh.
    if (imageWidth_ == 0 && outputTexture_) imageWidth_ = float(outputTexture_->width());
    if (imageHeight_ == 0 && outputTexture_) imageHeight_ = float(outputTexture_->height());
    qvfilters::put(qvfilters::ensureBuffer(imageWidthBuffer_, 4), 0, imageWidth_);
    qvfilters::put(qvfilters::ensureBuffer(imageHeightBuffer_, 4), 0, imageHeight_);
    qvfilters::put(qvfilters::ensureBuffer(sharpenNessBuffer_, 4), 0, sharpenNess_);
}

QVFenceList QVMetalImageSharpenFilter::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                             uint64_t textureIndex, const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    if (!canRenderOneInputForTextureIndexLocked(textureIndex)) return {};
    updateTextureToRender();
    // Runs before the parameter buffers are bound, as it creates them on the first frame. It also
    // comes before the checks below, so the size can be filled in by a frame that then fails.
    updateParams();

    auto commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
    // The pointers are tested before their sizes are read. An empty input or output, or a missing
    // pipeline, ends the frame through renderFailed with no fences for the caller.
    if (!commandBuffer || !pTexture1_ || pTexture1_->width() == 0 || pTexture1_->height() == 0 || !outputTexture_
        || outputTexture_->width() == 0 || outputTexture_->height() == 0 || !rps_) {
        renderFailed(nullptr);
        return {};
    }
    auto target = takeFrameOutputTexture();
    // From here the frame works on the taken texture; the pass, the viewport, the commit and the
    // targets all use this same target.
    outputTexture_ = target;
    auto pass = std::make_shared<gpu::RenderPassDescriptor>();
    pass->colorAttachment.texture = target;
    pass->colorAttachment.loadAction = gpu::LoadAction::Clear;
    pass->colorAttachment.clearColor = {0, 0, 0, 0};
    pass->colorAttachment.storeAction = gpu::StoreAction::Store;
    rpd_ = pass;
    auto encoder = commandBuffer->renderCommandEncoder(*pass);
    if (!encoder) {
        renderFailed(nullptr);
        return {};
    }
    encoder->setRenderPipelineState(rps_);
    encoder->setViewport({0, 0, double(target->width()), double(target->height()), 0, 0});
    // Enqueuing reserves the command buffer's place in the queue now, so its execution order does
    // not depend on when it is committed.
    commandBuffer->enqueue();
    encoder->setVertexBuffer(vertexBuffer_, 0, 0);
    encoder->setVertexBuffer(imageWidthBuffer_, 0, 1);
    encoder->setVertexBuffer(imageHeightBuffer_, 0, 2);
    encoder->setVertexBuffer(sharpenNessBuffer_, 0, 3);
    encoder->setFragmentTexture(pTexture1_, 0);
    // Waiting at the vertex stage holds back the whole draw until the earlier work is done. The
    // new fence below is signalled after the fragment stage, when the target has been written.
    for (const auto& f : fences) encoder->waitForFence(f, gpu::RenderStages::Vertex);
    for (const auto& f : waitFences_) encoder->waitForFence(f, gpu::RenderStages::Vertex);
    auto fence = QVMetalShared::sharedDevice()->newFence();
    encoder->updateFence(fence, gpu::RenderStages::Fragment);
    const QVFenceList newFences{fence};
    encoder->drawPrimitives(gpu::PrimitiveType::TriangleStrip, 0, 4);
    encoder->endEncoding();
    // If a target renders automatically, the completion step gets an empty hander here; the
    // caller's own hander is still passed to informTargetsAboutNewFrameLocked below.
    if (isSyncCommit_) {
        // Waits for the drawing, but hands the frame out from the completion thread like any other node:
        // there it comes after the nodes above have finished theirs, so a caller that asks for the next
        // frame from the callback never finds them still busy (and loses that frame).
        appendCompletedBuffer(commandBuffer, std::shared_ptr<void>(encoder), target,
                              anyTargetRendersAutomatically() ? QVMetalImageHander() : hander);
        commandBuffer->commit();
        // Can only follow the commit, since a command buffer that was never committed does not
        // complete.
        commandBuffer->waitUntilCompleted();
    } else {
        commitWithBuffer(commandBuffer, std::shared_ptr<void>(encoder), target, hander);
    }
    waitFences_ = informTargetsAboutNewFrameLocked(time, newFences, target, hander);
    return newFences;
}
