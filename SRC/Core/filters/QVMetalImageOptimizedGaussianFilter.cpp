/*
 * Renders one blurred picture per frame with a draw call where other nodes run a compute kernel.
 * loadRPS has to succeed first, since it makes both the pipeline and the vertex buffer that
 * renderToTextureAtTime binds. A frame settles its input, takes a target texture, writes the blur
 * offset to its buffer, encodes one quad, commits it and then informs the targets, passing them a
 * fence for the drawing. The node's lock guards the settings and buffers, and a render holds it
 * from start to end.
 */
#include "filters/QVMetalImageOptimizedGaussianFilter.h"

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

bool QVMetalImageOptimizedGaussianFilter::loadRPS()
{
    auto guard = lockNode();
    if (!defaultLibrary_) return false;
    gpu::RenderPipelineDescriptor d;
    d.label = QStringLiteral("Gaussian");
    d.vertexFunction = defaultLibrary_->newFunctionWithName(QStringLiteral("Gaussian_vertex_func"));
    d.fragmentFunction = defaultLibrary_->newFunctionWithName(QStringLiteral("Gaussian_fragment_func"));
    d.colorAttachment.pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    d.colorAttachment.blendingEnabled = true;
    d.colorAttachment.rgbBlendOperation = d.colorAttachment.alphaBlendOperation = gpu::BlendOperation::Add;
    d.colorAttachment.sourceRGBBlendFactor = d.colorAttachment.sourceAlphaBlendFactor = gpu::BlendFactor::One;
    // Both colour and alpha become source + destination * (1 - source alpha). The target is
    // cleared to 0 before the draw, so a premultiplied 0.5 with alpha 0.5 lands as 0.5 + 0 * 0.5 =
    // 0.5, unchanged.
    d.colorAttachment.destinationRGBBlendFactor = d.colorAttachment.destinationAlphaBlendFactor =
        gpu::BlendFactor::OneMinusSourceAlpha;
    QString error;
    // With either function missing the device is not asked at all: rps_ becomes null and the
    // warning below has an empty error text.
    rps_ = d.vertexFunction && d.fragmentFunction ? QVMetalShared::sharedDevice()->newRenderPipelineState(d, &error)
                                                  : nullptr;
    if (!rps_) {
        qCWarning(lcMetal).noquote() << className() << "has no Gaussian pipeline:" << error;
        return false;
    }
    update_Vertex_Buffer();
    return true;
}

void QVMetalImageOptimizedGaussianFilter::update_Vertex_Buffer()
{
    assertLocked();
    if (vertexBuffer_) return;
    // Position (x, y, z, w), texture coordinate (u, v), 56 bytes of 0: texture coordinate (0, 0) top left.
    float v[4][20] = {};
    // The order is top left, bottom left, top right, bottom right, so the two triangles of the
    // strip cover the whole clip square. Clip y grows upwards while v grows downwards, hence y = 1
    // goes with v = 0; changing only one of them turns the picture upside down.
    const float corners[4][6] = {{-1, 1, 0, 1, 0, 0}, {-1, -1, 0, 1, 0, 1}, {1, 1, 0, 1, 1, 0}, {1, -1, 0, 1, 1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 6; ++k) v[i][k] = corners[i][k];
    // 4 vertices * 20 floats * 4 bytes = 320, a stride of 80 bytes that the vertex function has to
    // share.
    static_assert(sizeof(v) == 320);
    vertexBuffer_ = QVMetalShared::sharedDevice()->newBuffer(v, sizeof(v));
}

QRectF QVMetalImageOptimizedGaussianFilter::blurRadiusOffset() const
{
    auto guard = lockNode();
    return blurRadiusOffset_;
}

void QVMetalImageOptimizedGaussianFilter::setBlurRadiusOffset(QRectF offset)
{
    auto guard = lockNode();
    blurRadiusOffset_ = offset;
}

std::shared_ptr<gpu::Buffer> QVMetalImageOptimizedGaussianFilter::vertex_buffer() const
{
    auto guard = lockNode();
    return vertexBuffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageOptimizedGaussianFilter::blurOffset_Buffer() const
{
    auto guard = lockNode();
    return blurOffsetBuffer_;
}

void QVMetalImageOptimizedGaussianFilter::updateParams()
{
    assertLocked();
    gpu::Buffer& b = qvfilters::ensureBuffer(blurOffsetBuffer_, 16);
    const QRectF& r = blurRadiusOffset_;
    const float v[4] = {float(r.x()), float(r.y()), float(r.width()), float(r.height())};
    for (size_t i = 0; i < 4; ++i) qvfilters::put(b, i * 4, v[i]);
}

QVFenceList QVMetalImageOptimizedGaussianFilter::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                                       uint64_t textureIndex, const QVMetalImageHander& hander)
{
    auto guard = lockNode();
    // A refused index returns no fences and does not call renderFailed, unlike the failures
    // further down.
    if (!canRenderOneInputForTextureIndexLocked(textureIndex)) return {};
    updateTextureToRender();

    auto commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
    if (!commandBuffer || !pTexture1_ || pTexture1_->width() == 0 || pTexture1_->height() == 0 || !outputTexture_
        || outputTexture_->width() == 0 || outputTexture_->height() == 0 || !rps_) {
        renderFailed(nullptr);
        return {};
    }
    auto target = takeFrameOutputTexture();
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
    commandBuffer->enqueue();
    // Has to run before buffer 1 is bound, because on the first frame blurOffsetBuffer_ is still
    // null until updateParams has made it.
    updateParams();
    encoder->setVertexBuffer(vertexBuffer_, 0, 0);
    encoder->setVertexBuffer(blurOffsetBuffer_, 0, 1);
    encoder->setFragmentTexture(pTexture1_, 0);
    // The input is sampled in the fragment stage, so the wait is placed there and the vertex stage
    // need not be held back.
    for (const auto& f : fences) encoder->waitForFence(f, gpu::RenderStages::Fragment);
    for (const auto& f : waitFences_) encoder->waitForFence(f, gpu::RenderStages::Fragment);
    auto fence = QVMetalShared::sharedDevice()->newFence();
    encoder->updateFence(fence, gpu::RenderStages::Fragment);
    const QVFenceList newFences{fence};
    encoder->drawPrimitives(gpu::PrimitiveType::TriangleStrip, 0, 4);
    encoder->endEncoding();
    commitWithBuffer(commandBuffer, std::shared_ptr<void>(encoder), target, hander);
    // The fences the targets give back are kept for the next frame, whose draw waits for them
    // together with the caller's.
    waitFences_ = informTargetsAboutNewFrameLocked(time, newFences, target, hander);
    return newFences;
}
