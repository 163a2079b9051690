/*
 * Turns compute calls into a list of dispatches within one pass. The setters change the current
 * pipeline and bindings; both dispatch calls go through record(), which stores that state with the
 * sizes. Nothing runs here: endEncoding() moves the pass to the command buffer, if that still
 * exists, and later dispatches and fences are ignored.
 */
#include "gpu/ComputeCommandEncoder.h"

#include "gpu/CommandBuffer.h"
#include "gpu/detail/GPULog.h"
#include "gpu/detail/Passes.h"

namespace gpu {

ComputeCommandEncoder::ComputeCommandEncoder(std::shared_ptr<CommandBuffer> buffer)
    : buffer_(buffer), pass_(std::make_unique<detail::ComputePass>()),
      bindings_(std::make_unique<detail::BindingState>())
{
}

ComputeCommandEncoder::~ComputeCommandEncoder() = default;

void ComputeCommandEncoder::setComputePipelineState(std::shared_ptr<ComputePipelineState> pipeline)
{
    pipeline_ = std::move(pipeline);
}

void ComputeCommandEncoder::setTexture(std::shared_ptr<Texture> texture, uint32_t index)
{
    bindings_->setTexture(std::move(texture), index);
}

void ComputeCommandEncoder::setBuffer(std::shared_ptr<Buffer> buffer, size_t offset, uint32_t index)
{
    bindings_->setBuffer(std::move(buffer), offset, index);
}

void ComputeCommandEncoder::setBytes(const void* bytes, size_t length, uint32_t index)
{
    bindings_->setBytes(bytes, length, index);
}

void ComputeCommandEncoder::setSamplerState(std::shared_ptr<SamplerState> sampler, uint32_t index)
{
    bindings_->setSampler(std::move(sampler), index);
}

void ComputeCommandEncoder::dispatchThreadgroups(const Size& groups, const Size& perGroup)
{
    // Whole groups only: 4 x 3 groups of 8 x 8 threads give a grid of 32 x 24 positions.
    record(groups, perGroup,
           {groups.width * perGroup.width, groups.height * perGroup.height, groups.depth * perGroup.depth});
}

void ComputeCommandEncoder::dispatchThreads(const Size& threads, const Size& perGroup)
{
    // Rounds up so that a partial group covers the remainder: 100 threads at 32 per group need
    // (100 + 31) / 32 = 4 groups, while the grid stays 100, not 128. A zero group side gives zero
    // groups instead of a division by zero.
    auto groupsFor = [](uint64_t n, uint64_t per) { return per == 0 ? 0 : (n + per - 1) / per; };
    record({groupsFor(threads.width, perGroup.width), groupsFor(threads.height, perGroup.height),
            groupsFor(threads.depth, perGroup.depth)},
           perGroup, threads);
}

void ComputeCommandEncoder::record(const Size& groups, const Size& perGroup, const Size& grid)
{
    if (ended_) return;
    if (!pipeline_ || !pipeline_->kernel()) {
        qCWarning(lcGpu) << "dispatch without a compute pipeline; skipped";
        return;
    }
    // Each dispatch keeps its own snapshot and pipeline reference, so setters called later affect
    // only later dispatches.
    pass_->dispatches.push_back({pipeline_, bindings_->snapshot(), groups, perGroup, grid});
}

void ComputeCommandEncoder::waitForFence(std::shared_ptr<Fence> fence)
{
    if (!ended_ && fence) pass_->waits.push_back(std::move(fence));
}

void ComputeCommandEncoder::updateFence(std::shared_ptr<Fence> fence)
{
    if (!ended_ && fence) pass_->updates.push_back(std::move(fence));
}

void ComputeCommandEncoder::endEncoding()
{
    if (ended_) return;
    ended_ = true;
    if (auto buffer = buffer_.lock()) buffer->appendPass(std::move(pass_));
}

} // namespace gpu
