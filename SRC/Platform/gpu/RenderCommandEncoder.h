#pragma once

#include <memory>

#include <QString>

#include "gpu/GPUTypes.h"

namespace gpu {

class Buffer;
class CommandBuffer;
class Fence;
class RenderPipelineState;
class SamplerState;
class Texture;
struct RenderPassDescriptor;

namespace detail {
class BindingState;
class RenderPass;
} // namespace detail

// Records draws into one render pass: the pass first applies its load actions (clear), then runs the
// draws in order. The viewport defaults to the whole colour attachment and also bounds drawing.
// Belongs to the encoding thread.
class RenderCommandEncoder {
public:
    RenderCommandEncoder(std::shared_ptr<CommandBuffer> buffer, const RenderPassDescriptor& pass);
    ~RenderCommandEncoder();
    RenderCommandEncoder(const RenderCommandEncoder&) = delete;
    RenderCommandEncoder& operator=(const RenderCommandEncoder&) = delete;

    void setRenderPipelineState(std::shared_ptr<RenderPipelineState> pipeline);
    void setViewport(const Viewport& viewport);
    void setVertexBuffer(std::shared_ptr<Buffer> buffer, size_t offset, uint32_t index);
    void setVertexBytes(const void* bytes, size_t length, uint32_t index);
    void setVertexTexture(std::shared_ptr<Texture> texture, uint32_t index);
    void setFragmentTexture(std::shared_ptr<Texture> texture, uint32_t index);
    void setFragmentBuffer(std::shared_ptr<Buffer> buffer, size_t offset, uint32_t index);
    void setFragmentBytes(const void* bytes, size_t length, uint32_t index);
    void setFragmentSamplerState(std::shared_ptr<SamplerState> sampler, uint32_t index);

    void drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount);

    // The whole pass is ordered by its fences; the stage arguments are accepted for the record.
    void waitForFence(std::shared_ptr<Fence> fence, uint32_t beforeStages);
    void updateFence(std::shared_ptr<Fence> fence, uint32_t afterStages);
    void endEncoding();
    QString label;

private:
    std::weak_ptr<CommandBuffer> buffer_;
    std::unique_ptr<detail::RenderPass> pass_;
    std::unique_ptr<detail::BindingState> vertexBindings_;
    std::unique_ptr<detail::BindingState> fragmentBindings_;
    std::shared_ptr<RenderPipelineState> pipeline_;
    Viewport viewport_;
    bool viewportSet_ = false;
    bool ended_ = false;
};

} // namespace gpu
