#pragma once

#include <memory>

#include "gpu/GPUTypes.h"

namespace gpu {

class Texture;

struct RenderPassColorAttachmentDescriptor {
    std::shared_ptr<Texture> texture;
    LoadAction loadAction = LoadAction::DontCare;
    StoreAction storeAction = StoreAction::Store;
    ClearColor clearColor{0, 0, 0, 1};
};

struct RenderPassDepthAttachmentDescriptor {
    std::shared_ptr<Texture> texture;
    LoadAction loadAction = LoadAction::DontCare;
    double clearDepth = 1.0;
};

struct RenderPassStencilAttachmentDescriptor {
    std::shared_ptr<Texture> texture;
    LoadAction loadAction = LoadAction::DontCare;
    uint32_t clearStencil = 0;
};

// Where a render pass draws: one colour attachment, and optionally a depth/stencil texture that the
// pass only clears (drawing here runs no depth or stencil test).
struct RenderPassDescriptor {
    RenderPassColorAttachmentDescriptor colorAttachment;
    RenderPassDepthAttachmentDescriptor depthAttachment;
    RenderPassStencilAttachmentDescriptor stencilAttachment;
};

} // namespace gpu
