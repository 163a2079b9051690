#pragma once

// Row helpers of the filter kernels: 4 x 8-bit pictures in their own memory layout, upsampling through
// the device's pixel layer, and float rows. Header-only, used on the device's threads; every object is per
// tile.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "gpu/KernelArguments.h"
#include "gpu/PixelRows.h"
#include "gpu/SamplerState.h"
#include "gpu/TexelAccess.h"
#include "gpu/Texture.h"
#include "metal/kernels/KernelSupport.h"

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

// Samples `picture` along output rows at normalised points that step evenly across the row (u = u0 + i * du
// on the row v), as BGRA8 texels: bilinear, clamp to edge, through the pixel layer. Made per tile.
class EvenRowSampler {
public:
    explicit EvenRowSampler(const gpu::Texture& picture)
        : picture_(picture), rows_(picture, linearClamp()),
          convert_(gpu::convertRowFunction(picture.pixelFormat(), gpu::PixelFormat::BGRA8Unorm))
    {
    }
    bool valid() const { return convert_ != nullptr && picture_.width() > 0 && picture_.height() > 0; }
    void setColumns(double u0, double du, uint32_t n)
    {
        rows_.setColumns(u0 * picture_.width(), du * picture_.width(), n);
        n_ = n;
    }
    // The columns set up, on row v; the result stays valid until the next call.
    const uint8_t* row(double v)
    {
        texels_.resize(size_t(n_) * gpu::bytesPerPixel(picture_.pixelFormat()));
        rows_.sampleRow(v * picture_.height(), texels_.data());
        if (picture_.pixelFormat() == gpu::PixelFormat::BGRA8Unorm) return texels_.data();
        bgra_.resize(size_t(n_) * 4);
        convert_(texels_.data(), bgra_.data(), n_);
        return bgra_.data();
    }
    // The same row with 16 times the code value in every channel (no rounding to whole code values).
    const uint16_t* fineRow(double v)
    {
        fine_.resize(size_t(n_) * gpu::texelLayout(picture_.pixelFormat()).channels);
        rows_.sampleRowFine(v * picture_.height(), fine_.data());
        return fine_.data();
    }

private:
    const gpu::Texture& picture_;
    gpu::RowSampler rows_;
    gpu::ConvertRowFn convert_;
    uint32_t n_ = 0;
    std::vector<uint8_t> texels_, bgra_;
    std::vector<uint16_t> fine_;
};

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

// The same for maps worked out a row at a time: rows(y, v, x0, n, u, v) fills the n normalised points that
// output pixels x0 .. x0 + n - 1 of row y (centre v) read, as floats (maps whose parts depend on the column
// or the row alone compute them once per tile or row). Returns false (nothing written) for unsupported
// textures.
template <class Rows>
bool mapPictureRows(const gpu::ComputeArguments& args, const gpu::Tile& tile, Rows&& rows)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    if (!fourByteUnorm(out) || !fourByteUnorm(in)) return false;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return true;
    const uint32_t n = s.x1 - s.x0;
    gpu::SamplerDescriptor d = linearClamp();
    d.normalizedCoordinates = true;
    gpu::RowSampler sampler(*in, d);
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(in->pixelFormat(), out->pixelFormat());
    std::vector<float> us(n), vs(n);
    std::vector<uint8_t> texels(size_t(n) * 4);
    const double H = out->height();
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        rows(y, (y + 0.5) / H, s.x0, n, us.data(), vs.data());
        sampler.samplePoints(us.data(), vs.data(), n, texels.data());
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
    // Another size: the input resampled at the output's texel centres, a row at a time.
    std::optional<gpu::RowSampler> rows;
    const gpu::LoadRowFn load = same ? nullptr : gpu::loadRowFunction(in->pixelFormat());
    std::vector<uint8_t> sampled;
    if (!same) {
        if (!load) return false;
        rows.emplace(*in, linearClamp());
        rows->setColumnsForScale(s.x0, n, out->width());
        sampled.resize(size_t(n) * gpu::bytesPerPixel(in->pixelFormat()));
    }
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        if (same) {
            gpu::loadRow(*in, s.x0, y, n, px.data());
        } else {
            rows->sampleRowForScale(y, out->height(), sampled.data());
            load(sampled.data(), px.data(), n);
        }
        for (uint32_t i = 0; i < n; ++i) shade(s.x0 + i, y, px[i]);
        gpu::storeRow(*out, s.x0, y, n, px.data());
    }
    return true;
}

} // namespace qvfilterkernels
