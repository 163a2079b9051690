/*
 * Collects state and draws for one render pass and hands the pass to its command buffer when
 * encoding ends. The setters change only the encoder's current state; a draw puts that state into
 * a record appended to the pass, so state must be set before the draw that needs it. Fences belong
 * to the pass as a whole, wherever they come among the draws. Nothing reaches the command buffer
 * before endEncoding.
 */
#include "gpu/RenderCommandEncoder.h"

#include "gpu/CommandBuffer.h"
#include "gpu/detail/GPULog.h"
#include "gpu/detail/Passes.h"

namespace gpu {

RenderCommandEncoder::RenderCommandEncoder(std::shared_ptr<CommandBuffer> buffer, const RenderPassDescriptor& pass)
    : buffer_(buffer), pass_(std::make_unique<detail::RenderPass>()),
      vertexBindings_(std::make_unique<detail::BindingState>()),
      fragmentBindings_(std::make_unique<detail::BindingState>())
{
    pass_->descriptor = pass;
}

// Defined here because unique_ptr needs the complete detail types to destroy them. It does not end
// encoding: a pass not ended by then is dropped.
RenderCommandEncoder::~RenderCommandEncoder() = default;

void RenderCommandEncoder::setRenderPipelineState(std::shared_ptr<RenderPipelineState> pipeline)
{
    pipeline_ = std::move(pipeline);
}

void RenderCommandEncoder::setViewport(const Viewport& viewport)
{
    viewport_ = viewport;
    // Never cleared again, so every later draw carries the chosen viewport.
    viewportSet_ = true;
}

void RenderCommandEncoder::setVertexBuffer(std::shared_ptr<Buffer> buffer, size_t offset, uint32_t index)
{
    vertexBindings_->setBuffer(std::move(buffer), offset, index);
}

void RenderCommandEncoder::setVertexBytes(const void* bytes, size_t length, uint32_t index)
{
    vertexBindings_->setBytes(bytes, length, index);
}

void RenderCommandEncoder::setVertexTexture(std::shared_ptr<Texture> texture, uint32_t index)
{
    vertexBindings_->setTexture(std::move(texture), index);
}

void RenderCommandEncoder::setFragmentTexture(std::shared_ptr<Texture> texture, uint32_t index)
{
    fragmentBindings_->setTexture(std::move(texture), index);
}

void RenderCommandEncoder::setFragmentBuffer(std::shared_ptr<Buffer> buffer, size_t offset, uint32_t index)
{
    fragmentBindings_->setBuffer(std::move(buffer), offset, index);
}

void RenderCommandEncoder::setFragmentBytes(const void* bytes, size_t length, uint32_t index)
{
    fragmentBindings_->setBytes(bytes, length, index);
}

void RenderCommandEncoder::setFragmentSamplerState(std::shared_ptr<SamplerState> sampler, uint32_t index)
{
    fragmentBindings_->setSampler(std::move(sampler), index);
}

void RenderCommandEncoder::drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount)
{
    // Must precede any use of pass_, which is null once endEncoding has moved it out.
    if (ended_) return;
    if (!pipeline_ || !pipeline_->vertex() || !pipeline_->fragment()) {
        qCWarning(lcGpu) << "draw without a render pipeline; skipped";
        return;
    }
    detail::RenderPass::Draw draw;
    draw.pipeline = pipeline_;
    draw.viewport = viewport_;
    draw.viewportSet = viewportSet_;
    draw.vertexBindings = vertexBindings_->snapshot();
    draw.fragmentBindings = fragmentBindings_->snapshot();
    draw.primitive = type;
    draw.vertexStart = vertexStart;
    draw.vertexCount = vertexCount;
    pass_->draws.push_back(std::move(draw));
}

void RenderCommandEncoder::waitForFence(std::shared_ptr<Fence> fence, uint32_t)
{
    if (!ended_ && fence) pass_->waits.push_back(std::move(fence));
}

void RenderCommandEncoder::updateFence(std::shared_ptr<Fence> fence, uint32_t)
{
    if (!ended_ && fence) pass_->updates.push_back(std::move(fence));
}

void RenderCommandEncoder::endEncoding()
{
    if (ended_) return;
    // Set even when the command buffer is already gone: the pass is then not handed over, and
    // later draws and fences are still ignored.
    ended_ = true;
    if (auto buffer = buffer_.lock()) buffer->appendPass(std::move(pass_));
}

} // namespace gpu
