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

// Upsamples `small` (texel k covering output pixels k * factor .. (k + 1) * factor - 1) bilinearly, clamp
// to edge, into columns x0 .. x0 + count - 1 of output rows, as texels of small's format. The rows of
// small are blended vertically once per output row at small's width, then each output pixel blends two
// of those texels: both steps in 8-bit weights.
class Upsampler {
public:
    Upsampler(const gpu::Texture& small, uint32_t factor, uint32_t x0, uint32_t count)
        : small_(small), factor_(std::max(1u, factor))
    {
        const int32_t last = int32_t(small.width()) - 1;
        first_ = std::clamp(tapOf(x0).index, 0, last);
        const int32_t end = std::clamp(tapOf(x0 + count - 1).index + 1, 0, last);
        span_ = uint32_t(end - first_ + 1);
        // Output pixels that blend the same two texels form a run; their weights come in a row of their own.
        weights_.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            Tap t = tapOf(x0 + i);
            const int32_t i0 = std::clamp(t.index, 0, last), i1 = std::clamp(t.index + 1, 0, last);
            const uint32_t o0 = uint32_t(i0 - first_) * 4, o1 = uint32_t(i1 - first_) * 4;
            if (runs_.empty() || runs_.back().i0 != o0 || runs_.back().i1 != o1) runs_.push_back({o0, o1, 0});
            ++runs_.back().count;
            weights_[i] = t.weight;
        }
        blended_.resize(size_t(span_) * 4);
    }
    void row(uint32_t y, uint8_t* __restrict texels)
    {
        const Tap t = tapOf(y);
        const int32_t last = int32_t(small_.height()) - 1;
        const uint8_t* __restrict r0 = small_.rowPointer(uint32_t(std::clamp(t.index, 0, last))) + size_t(first_) * 4;
        const uint8_t* __restrict r1 = small_.rowPointer(uint32_t(std::clamp(t.index + 1, 0, last))) + size_t(first_) * 4;
        const uint32_t w1 = t.weight, w0 = 256 - w1;
        uint16_t* __restrict b = blended_.data();
        for (size_t k = 0; k < size_t(span_) * 4; ++k) b[k] = uint16_t(r0[k] * w0 + r1[k] * w1);
        const uint32_t* __restrict v = weights_.data();
        uint8_t* __restrict out = texels;
        for (const Run& run : runs_) {
            const uint32_t a0 = b[run.i0], a1 = b[run.i0 + 1], a2 = b[run.i0 + 2], a3 = b[run.i0 + 3];
            const uint32_t c0 = b[run.i1], c1 = b[run.i1 + 1], c2 = b[run.i1 + 2], c3 = b[run.i1 + 3];
            for (uint32_t i = 0; i < run.count; ++i) {
                const uint32_t v1 = v[i], v0 = 256 - v1;
                out[4 * i] = uint8_t((a0 * v0 + c0 * v1 + 32768) >> 16);
                out[4 * i + 1] = uint8_t((a1 * v0 + c1 * v1 + 32768) >> 16);
                out[4 * i + 2] = uint8_t((a2 * v0 + c2 * v1 + 32768) >> 16);
                out[4 * i + 3] = uint8_t((a3 * v0 + c3 * v1 + 32768) >> 16);
            }
            v += run.count;
            out += size_t(run.count) * 4;
        }
    }

private:
    struct Tap {
        int32_t index;
        uint32_t weight; // of index + 1, in 1/256
    };
    // Output pixels in a row that blend the texels at byte offsets i0 and i1 of the blended row.
    struct Run {
        uint32_t i0, i1, count;
    };
    // Output pixel p's centre in small's texels, (p + 0.5) / factor, as the texel left of it and the weight
    // of the one after.
    Tap tapOf(uint32_t p) const
    {
        const double s = (double(p) + 0.5) / factor_ - 0.5;
        const double f = std::floor(s);
        return {int32_t(f), uint32_t(std::lround((s - f) * 256.0))};
    }
    const gpu::Texture& small_;
    uint32_t factor_;
    int32_t first_ = 0;
    uint32_t span_ = 0;
    std::vector<Run> runs_;
    std::vector<uint32_t> weights_;
    std::vector<uint16_t> blended_;
};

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
