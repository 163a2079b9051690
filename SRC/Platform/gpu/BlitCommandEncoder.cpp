/*
 * Collects textures and fences into a blit pass and moves it to the command buffer when encoding
 * ends. Null arguments and calls after the end are dropped. The buffer is held weakly, so a pass
 * ended after the buffer has died goes nowhere.
 */
#include "gpu/BlitCommandEncoder.h"

#include "gpu/CommandBuffer.h"
#include "gpu/detail/Passes.h"

namespace gpu {

BlitCommandEncoder::BlitCommandEncoder(std::shared_ptr<CommandBuffer> buffer)
    : buffer_(buffer), pass_(std::make_unique<detail::BlitPass>())
{
}

BlitCommandEncoder::~BlitCommandEncoder() = default;

void BlitCommandEncoder::synchronizeResource(std::shared_ptr<Texture> texture)
{
    if (!ended_ && texture) pass_->resources.push_back(std::move(texture));
}

void BlitCommandEncoder::synchronizeTexture(std::shared_ptr<Texture> texture, uint32_t, uint32_t)
{
    synchronizeResource(std::move(texture));
}

void BlitCommandEncoder::waitForFence(std::shared_ptr<Fence> fence)
{
    if (!ended_ && fence) pass_->waits.push_back(std::move(fence));
}

void BlitCommandEncoder::updateFence(std::shared_ptr<Fence> fence)
{
    if (!ended_ && fence) pass_->updates.push_back(std::move(fence));
}

void BlitCommandEncoder::endEncoding()
{
    if (ended_) return;
    // Set before the move: pass_ is null afterwards, and the recording methods would dereference
    // it.
    ended_ = true;
    if (auto buffer = buffer_.lock()) buffer->appendPass(std::move(pass_));
}

} // namespace gpu
