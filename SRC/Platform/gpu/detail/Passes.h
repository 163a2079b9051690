#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "gpu/Buffer.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Fence.h"
#include "gpu/KernelArguments.h"
#include "gpu/RenderPassDescriptor.h"
#include "gpu/RenderPipelineState.h"
#include "gpu/SamplerState.h"
#include "gpu/Texture.h"

// What encoders record and the device runs. Internal to the gpu layer.
namespace gpu::detail {

class Timeline;

// The bindings of one stage at the moment of a dispatch or draw, kept as (index, object) pairs.
struct Bindings {
    std::vector<std::pair<uint32_t, std::shared_ptr<Texture>>> textures;
    std::vector<std::pair<uint32_t, std::shared_ptr<SamplerState>>> samplers;
    struct BufferBinding {
        uint32_t index = 0;
        std::shared_ptr<Buffer> buffer;  // null for bytes set directly
        size_t offset = 0;
        std::shared_ptr<std::vector<uint8_t>> bytes; // setBytes, or the buffer's bytes copied at commit
    };
    std::vector<BufferBinding> buffers;

    // Copies every bound buffer's bytes (from its offset), so the CPU may rewrite them after commit.
    void snapshotBuffers();
    void fillTable(ResourceTable& table) const;
    void collectTextures(std::vector<const Texture*>& out) const;
};

// The binding state an encoder keeps between calls; snapshot() records it for one dispatch or draw.
class BindingState {
public:
    void setTexture(std::shared_ptr<Texture> t, uint32_t index);
    void setSampler(std::shared_ptr<SamplerState> s, uint32_t index);
    void setBuffer(std::shared_ptr<Buffer> b, size_t offset, uint32_t index);
    void setBytes(const void* bytes, size_t length, uint32_t index);
    Bindings snapshot() const;

private:
    std::vector<std::shared_ptr<Texture>> textures_ = std::vector<std::shared_ptr<Texture>>(ResourceTable::kMaxTextures);
    std::vector<std::shared_ptr<SamplerState>> samplers_ = std::vector<std::shared_ptr<SamplerState>>(ResourceTable::kMaxSamplers);
    std::vector<Bindings::BufferBinding> buffers_ = std::vector<Bindings::BufferBinding>(ResourceTable::kMaxBuffers);
};

class Pass {
public:
    virtual ~Pass() = default;
    virtual void prepareAtCommit() = 0;
    virtual void collectTextures(std::vector<const Texture*>& out) const = 0;
    virtual void execute(Timeline& timeline) = 0;

    std::vector<std::shared_ptr<Fence>> waits;
    std::vector<std::shared_ptr<Fence>> updates;
};

class ComputePass final : public Pass {
public:
    struct Dispatch {
        std::shared_ptr<ComputePipelineState> pipeline;
        Bindings bindings;
        Size threadgroups;
        Size threadsPerThreadgroup;
        Size grid;
    };
    void prepareAtCommit() override;
    void collectTextures(std::vector<const Texture*>& out) const override;
    void execute(Timeline& timeline) override;

    std::vector<Dispatch> dispatches;
};

class BlitPass final : public Pass {
public:
    void prepareAtCommit() override {}
    void collectTextures(std::vector<const Texture*>& out) const override;
    void execute(Timeline&) override {}

    std::vector<std::shared_ptr<Texture>> resources; // synchronised: CPU copies are always current here
};

class RenderPass final : public Pass {
public:
    struct Draw {
        std::shared_ptr<RenderPipelineState> pipeline;
        Viewport viewport;
        bool viewportSet = false;
        Bindings vertexBindings;
        Bindings fragmentBindings;
        PrimitiveType primitive = PrimitiveType::TriangleStrip;
        uint32_t vertexStart = 0;
        uint32_t vertexCount = 0;
    };
    void prepareAtCommit() override;
    void collectTextures(std::vector<const Texture*>& out) const override;
    void execute(Timeline& timeline) override;

    RenderPassDescriptor descriptor;
    std::vector<Draw> draws;
};

} // namespace gpu::detail
