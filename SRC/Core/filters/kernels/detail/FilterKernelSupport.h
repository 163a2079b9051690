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

// Float rows of a span: load `count` texels of row y from column x0 (inside the texture).
inline void loadSpan(const gpu::Texture& t, uint32_t x0, uint32_t y, uint32_t count, std::vector<gpu::Float4>& out)
{
    out.resize(count);
    gpu::loadRow(t, x0, y, count, out.data());
}

} // namespace qvfilterkernels

namespace qvfilterkernels {

// Output pixel (x, y) of `out` reads `in` at the normalised point map(u, v) gives for its own normalised
// centre (u, v), bilinear, clamp to edge. `aspect` (width / height) lets a map work in square units.
// Returns false (nothing written) for unsupported textures.
template <class Map>
bool mapPicture(const gpu::ComputeArguments& args, const gpu::Tile& tile, Map&& map)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    if (!fourByteUnorm(out) || !fourByteUnorm(in)) return false;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return true;
    const uint32_t n = s.x1 - s.x0;
    gpu::SamplerDescriptor d = linearClamp();
    d.normalizedCoordinates = true;
    gpu::RowSampler rows(*in, d);
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(in->pixelFormat(), out->pixelFormat());
    std::vector<float> us(n), vs(n);
    std::vector<uint8_t> texels(size_t(n) * 4);
    const double W = out->width(), H = out->height(), aspect = W / H;
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const double v = (y + 0.5) / H;
        for (uint32_t i = 0; i < n; ++i) {
            double su = (s.x0 + i + 0.5) / W, sv = v;
            map(su, sv, aspect);
            us[i] = std::isfinite(su) ? float(su) : 0.0f;
            vs[i] = std::isfinite(sv) ? float(sv) : 0.0f;
        }
        rows.samplePoints(us.data(), vs.data(), n, texels.data());
        convert(texels.data(), out->rowPointer(y) + size_t(s.x0) * 4, n);
    }
    return true;
}

// The same with a colour step after sampling: shade(x, y, rgba) on each output pixel as floats 0..1
// (straight from the texel, red first), written back after.
template <class Shade>
bool shadePicture(const gpu::ComputeArguments& args, const gpu::Tile& tile, Shade&& shade)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    if (!out || !in || gpu::bytesPerPixel(out->pixelFormat()) == 0 || gpu::bytesPerPixel(in->pixelFormat()) == 0)
        return false;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return true;
    const uint32_t n = s.x1 - s.x0;
    std::vector<gpu::Float4> px(n);
    const bool same = in->width() == out->width() && in->height() == out->height();
    gpu::SamplerDescriptor d = linearClamp();
    d.normalizedCoordinates = false;
    const gpu::SamplerState sampler(d);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        if (same) {
            gpu::loadRow(*in, s.x0, y, n, px.data());
        } else {
            for (uint32_t i = 0; i < n; ++i)
                px[i] = gpu::sample(*in, sampler, float((s.x0 + i + 0.5) * in->width() / out->width()),
                                    float((y + 0.5) * in->height() / out->height()));
        }
        for (uint32_t i = 0; i < n; ++i) shade(s.x0 + i, y, px[i]);
        gpu::storeRow(*out, s.x0, y, n, px.data());
    }
    return true;
}

} // namespace qvfilterkernels
