#pragma once

// Row helpers of the filter kernels: 4 x 8-bit pictures in their own memory layout, upsampling through
// the device's pixel layer, and float rows. Header-only, used on the device's threads; every object is per
// tile.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "gpu/KernelArguments.h"
#include "gpu/PixelRows.h"
#include "gpu/SamplerState.h"
#include "gpu/TexelAccess.h"
#include "gpu/Texture.h"
#include "metal/kernels/detail/KernelSupport.h"

namespace qvfilterkernels {

using qvkernels::Span2D;

inline bool fourByteUnorm(const gpu::Texture* t)
{
    return t && (t->pixelFormat() == gpu::PixelFormat::BGRA8Unorm || t->pixelFormat() == gpu::PixelFormat::RGBA8Unorm);
}

// The bilinear clamp-to-edge sampler every filter kernel samples with when its own sampler is not bound.
inline gpu::SamplerDescriptor linearClamp()
{
    gpu::SamplerDescriptor d;
    d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
    d.sAddressMode = d.tAddressMode = gpu::SamplerAddressMode::ClampToEdge;
    return d;
}

inline float smoothstep(float e0, float e1, float x)
{
    if (!(e1 > e0)) return x < e0 ? 0.0f : 1.0f;
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Upsamples `small` (texel k covering output pixels k * factor .. (k + 1) * factor - 1) bilinearly into
// the span of row y of `out`, as texels of small's format in `texels` (n * 4 bytes).
class Upsampler {
public:
    Upsampler(const gpu::Texture& small, uint32_t factor, uint32_t x0, uint32_t count)
        : rows_(small, linearClamp()), factor_(std::max(1u, factor))
    {
        rows_.setColumns((double(x0) + 0.5) / factor_, 1.0 / factor_, count);
    }
    void row(uint32_t y, uint8_t* texels) { rows_.sampleRow((double(y) + 0.5) / factor_, texels); }

private:
    gpu::RowSampler rows_;
    uint32_t factor_;
};

// Float rows of a span: load `count` texels of row y from column x0 (inside the texture).
inline void loadSpan(const gpu::Texture& t, uint32_t x0, uint32_t y, uint32_t count, std::vector<gpu::Float4>& out)
{
    out.resize(count);
    gpu::loadRow(t, x0, y, count, out.data());
}

} // namespace qvfilterkernels
