#pragma once

#include <memory>

#include <QString>

#include "gpu/KernelArguments.h"

namespace gpu {

class Function;

struct RenderPipelineColorAttachmentDescriptor {
    PixelFormat pixelFormat = PixelFormat::Invalid;
    bool blendingEnabled = false;
    BlendOperation rgbBlendOperation = BlendOperation::Add;
    BlendOperation alphaBlendOperation = BlendOperation::Add;
    BlendFactor sourceRGBBlendFactor = BlendFactor::One;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::One;
    BlendFactor destinationRGBBlendFactor = BlendFactor::Zero;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::Zero;
};

struct RenderPipelineDescriptor {
    QString label;
    std::shared_ptr<Function> vertexFunction;
    std::shared_ptr<Function> fragmentFunction;
    // Only single-sampled drawing exists here; other counts give no pipeline.
    uint32_t sampleCount = 1;
    RenderPipelineColorAttachmentDescriptor colorAttachment;
    PixelFormat depthAttachmentPixelFormat = PixelFormat::Invalid;
    PixelFormat stencilAttachmentPixelFormat = PixelFormat::Invalid;
};

// A render pipeline: a vertex and a fragment function with the colour attachment's format and blending.
// Immutable; made by Device; shared; any thread.
class RenderPipelineState {
public:
    explicit RenderPipelineState(const RenderPipelineDescriptor& d);
    const RenderPipelineDescriptor& descriptor() const { return desc_; }
    const QString& label() const { return desc_.label; }
    VertexFunction vertex() const { return vertex_; }
    FragmentFunction fragment() const { return fragment_; }
    FragmentRowFunction fragmentRows() const { return fragmentRows_; }
    uint32_t varyingCount() const { return varyingCount_; }

private:
    RenderPipelineDescriptor desc_;
    VertexFunction vertex_ = nullptr;
    FragmentFunction fragment_ = nullptr;
    FragmentRowFunction fragmentRows_ = nullptr;
    uint32_t varyingCount_ = 0;
};

} // namespace gpu
