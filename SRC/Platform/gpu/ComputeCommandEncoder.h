#pragma once

#include <memory>

#include <QString>

#include "gpu/GPUTypes.h"

namespace gpu {

class Buffer;
class CommandBuffer;
class ComputePipelineState;
class Fence;
class SamplerState;
class Texture;

namespace detail {
class BindingState;
class ComputePass;
} // namespace detail

// Records compute dispatches into one pass of a command buffer. Bindings stay set between dispatches.
// Belongs to the encoding thread; endEncoding() hands the pass to the command buffer.
class ComputeCommandEncoder {
public:
    explicit ComputeCommandEncoder(std::shared_ptr<CommandBuffer> buffer);
    ~ComputeCommandEncoder();
    ComputeCommandEncoder(const ComputeCommandEncoder&) = delete;
    ComputeCommandEncoder& operator=(const ComputeCommandEncoder&) = delete;

    void setComputePipelineState(std::shared_ptr<ComputePipelineState> pipeline);
    void setTexture(std::shared_ptr<Texture> texture, uint32_t index);
    void setBuffer(std::shared_ptr<Buffer> buffer, size_t offset, uint32_t index);
    void setBytes(const void* bytes, size_t length, uint32_t index);
    void setSamplerState(std::shared_ptr<SamplerState> sampler, uint32_t index);

    // The grid is threadgroups x threadsPerThreadgroup positions.
    void dispatchThreadgroups(const Size& threadgroups, const Size& threadsPerThreadgroup);
    // The grid is exactly `threads` positions.
    void dispatchThreads(const Size& threads, const Size& threadsPerThreadgroup);

    // The pass starts after the fences' updating passes and updates `fence` when it has run.
    void waitForFence(std::shared_ptr<Fence> fence);
    void updateFence(std::shared_ptr<Fence> fence);
    void endEncoding();
    bool isEnded() const { return ended_; }
    QString label;

private:
    void record(const Size& threadgroups, const Size& threadsPerThreadgroup, const Size& grid);

    std::weak_ptr<CommandBuffer> buffer_;
    std::unique_ptr<detail::ComputePass> pass_;
    std::unique_ptr<detail::BindingState> bindings_;
    std::shared_ptr<ComputePipelineState> pipeline_;
    bool ended_ = false;
};

} // namespace gpu
