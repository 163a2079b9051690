#pragma once

#include "gpu/GPUTypes.h"

namespace gpu {

struct SamplerDescriptor {
    bool normalizedCoordinates = true;
    SamplerAddressMode sAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerAddressMode rAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerMinMagFilter minFilter = SamplerMinMagFilter::Nearest;
    SamplerMinMagFilter magFilter = SamplerMinMagFilter::Nearest;
    SamplerMipFilter mipFilter = SamplerMipFilter::NotMipmapped;
};

// How a kernel reads a texture at a coordinate. Immutable; made by Device; shared; any thread.
// Only level 0 exists and kernels have no derivatives, so the magnification filter decides.
class SamplerState {
public:
    explicit SamplerState(const SamplerDescriptor& d) : desc_(d) {}
    const SamplerDescriptor& descriptor() const { return desc_; }
    bool isLinear() const { return desc_.magFilter == SamplerMinMagFilter::Linear; }

private:
    SamplerDescriptor desc_;
};

} // namespace gpu
