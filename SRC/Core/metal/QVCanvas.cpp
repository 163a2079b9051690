/*
 * Collects drawings on an enlarged GPU texture and resolves them into an output texture of the
 * canvas size. prepareRender adds passes to one pending command buffer, each loading what earlier
 * ones stored; commit appends the compute pass that writes the output, then waits for the GPU. New
 * drawings therefore reach the output only through commit. The enlarged texture keeps its content
 * afterwards, so pictures build up until clear wipes both.
 */
#include "metal/QVCanvas.h"

#include <cmath>

#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "gpu/RenderCommandEncoder.h"
#include "gpu/Texture.h"
#include "metal/QVDrawObject.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"

namespace {

constexpr uint32_t kUsage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;

std::shared_ptr<gpu::Texture> newTexture(uint32_t w, uint32_t h, gpu::StorageMode storage)
{
    auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, w, h, false);
    d.usage = kUsage;
    d.storageMode = storage;
    return QVMetalShared::sharedDevice()->newTexture(d);
}

// Sides are judged after truncation, so 0.9 counts as 0 and fails. The upper limit applies to the
// enlarged texture, not to the canvas side.
bool usableSide(double v)
{
    return std::isfinite(v) && std::trunc(v) >= 1 && std::trunc(v) * QVCanvas::kSamplesPerSide <= gpu::kMaxTextureSide;
}

} // namespace

std::shared_ptr<QVCanvas> QVCanvas::initWithSize(QSizeF size)
{
    if (!usableSide(size.width()) || !usableSide(size.height())) return nullptr;
    // The canvas must be held by a shared_ptr, because drawWithTexture calls shared_from_this().
    auto canvas = std::make_shared<QVCanvas>(size);
    return canvas->made() ? canvas : nullptr;
}

QVCanvas::QVCanvas(QSizeF size)
{
    if (!usableSide(size.width()) || !usableSide(size.height())) return;
    size_ = QSizeF(std::trunc(size.width()), std::trunc(size.height()));
    const auto w = uint32_t(size_.width()), h = uint32_t(size_.height());
    // Each canvas pixel gets kSamplesPerSide texels in both directions.
    texture_ = newTexture(w * kSamplesPerSide, h * kSamplesPerSide, gpu::StorageMode::Private);
    renderDescr_.colorAttachment.texture = texture_;
    commandQueue_ = QVMetalShared::sharedDevice()->newCommandQueue();
    auto library = QVMetalShared::sharedLibrary();
    QString error;
    resolve_ = QVMetalShared::sharedDevice()->newComputePipelineState(
        library ? library->newFunctionWithName(QStringLiteral("QVCanvasResolve")) : nullptr, &error);
    // Not fatal: drawing still works, but commit then skips the pass that fills outputTexture_.
    if (!resolve_) qCWarning(lcMetal).noquote() << "QVCanvas has no resolve:" << error;
    // Comes last, as clear() returns early without a texture and a queue; this first call creates
    // outputTexture_.
    clear();
}

QVCanvas::~QVCanvas() = default;

void QVCanvas::clear()
{
    if (!texture_ || !commandQueue_) return;
    if (!outputTexture_) {
        // A new texture is zero-filled: transparent black, as is the new multisample target.
        outputTexture_ = newTexture(uint32_t(size_.width()), uint32_t(size_.height()), gpu::StorageMode::Managed);
        return;
    }
    // A separate buffer, committed at once, so draws still pending in commandBuffer_ are submitted
    // after the wipe.
    auto buffer = commandQueue_->commandBuffer();
    for (const auto& target : {texture_, outputTexture_}) {
        // The pass draws nothing; its Clear load action does the wiping.
        gpu::RenderPassDescriptor pass;
        pass.colorAttachment.texture = target;
        pass.colorAttachment.loadAction = gpu::LoadAction::Clear;
        pass.colorAttachment.storeAction = gpu::StoreAction::Store;
        pass.colorAttachment.clearColor = {0, 0, 0, 0};
        pass.depthAttachment.loadAction = pass.stencilAttachment.loadAction = gpu::LoadAction::Clear;
        auto encoder = buffer->renderCommandEncoder(pass);
        encoder->setViewport({0, 0, double(target->width()), double(target->height()), 0, 0});
        encoder->endEncoding();
    }
    buffer->commit();
}

std::shared_ptr<gpu::RenderCommandEncoder> QVCanvas::prepareRender()
{
    if (!made()) return nullptr;
    if (!commandBuffer_) commandBuffer_ = commandQueue_->commandBuffer();
    renderDescr_.colorAttachment.texture = texture_;
    renderDescr_.colorAttachment.storeAction = gpu::StoreAction::Store;
    renderDescr_.colorAttachment.loadAction = gpu::LoadAction::Load; // earlier draws stay
    // Nothing here ends the encoder, so the code that draws with it has to, before the next pass
    // or commit.
    encoder_ = commandBuffer_->renderCommandEncoder(renderDescr_);
    encoder_->setViewport({0, 0, double(texture_->width()), double(texture_->height()), -1, 1});
    return encoder_;
}

void QVCanvas::drawWithTexture(const std::shared_ptr<gpu::Texture>& texture, QPointF anchor, QRectF frame, float rotate,
                               float alpha, int64_t mirrorType, bool isFill)
{
    QVDrawObject draw;
    draw.setTexture(texture);
    draw.setCanvas(shared_from_this());
    draw.setIsFill(isFill);
    draw.setAnchor(anchor);
    draw.setFrame(frame);
    draw.setRotate(rotate);
    draw.setAlpha(alpha);
    draw.setMirrorType(mirrorType);
    draw.render();
}

void QVCanvas::commit()
{
    if (!commandBuffer_) return;
    if (resolve_) {
        // Encoded behind the draws in the same buffer, so it reads their finished result.
        auto resolve = commandBuffer_->computeCommandEncoder();
        resolve->setComputePipelineState(resolve_);
        resolve->setTexture(outputTexture_, 0);
        resolve->setTexture(texture_, 1);
        // Group counts round up so the edges are covered. With w = 32 and a limit of 1024 threads,
        // h is 32; an output of 1000 x 700 takes 32 x 22 groups, spanning 1024 x 704.
        const uint64_t w = resolve_->threadExecutionWidth();
        const uint64_t h = resolve_->maxTotalThreadsPerThreadgroup() / w;
        resolve->dispatchThreadgroups({(outputTexture_->width() + w - 1) / w, (outputTexture_->height() + h - 1) / h, 1},
                                      {w, h, 1});
        resolve->endEncoding();
    }
    commandBuffer_->commit();
    // Blocks the calling thread, so outputTexture_ can be read once commit returns.
    commandBuffer_->waitUntilCompleted();
    // Makes the next prepareRender open a new buffer, as a committed one takes no more passes.
    commandBuffer_.reset();
    encoder_.reset();
}
