#pragma once

// Row helpers of the filter kernels: the input picture as BGRA8 rows of the output's size, the store of a
// BGRA8 row into the output's format, and planar float rows of straight (not premultiplied) colour for the
// colour kernels. Header-only; objects are per tile, used on the device's threads.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gpu/KernelArguments.h"
#include "gpu/PixelRows.h"
#include "gpu/SamplerState.h"
#include "gpu/Texture.h"

namespace qvfilterkernels {

// The part of a tile that lies inside a w x h output.
struct Span {
    uint32_t x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    uint32_t width() const { return x1 - x0; }
};

inline Span clip(const gpu::Tile& t, uint32_t w, uint32_t h)
{
    return {t.x0, t.y0, std::min(t.x1, w), std::min(t.y1, h)};
}

// The input as whole BGRA8 rows at the output's size: the input's own rows when size and format match,
// else converted or resampled (bilinear, clamp to edge, at the output's texel centres) into rows kept for
// the tile. Rows outside the picture clamp to its edge, as the sampler does.
class InputRows {
public:
    InputRows(const gpu::Texture& in, uint32_t outWidth, uint32_t outHeight) : in_(in), w_(outWidth), h_(outHeight)
    {
        direct_ = in.pixelFormat() == gpu::PixelFormat::BGRA8Unorm && in.width() == w_ && in.height() == h_;
        if (direct_) return;
        sameSize_ = in.width() == w_ && in.height() == h_;
        convert_ = gpu::convertRowFunction(in.pixelFormat(), gpu::PixelFormat::BGRA8Unorm);
        rows_.resize(h_);
    }
    bool valid() const { return w_ > 0 && h_ > 0 && (direct_ || convert_ != nullptr); }
    uint32_t width() const { return w_; }
    uint32_t height() const { return h_; }
    // Row y (clamped into the picture) of width() BGRA8 texels.
    const uint8_t* row(int64_t y)
    {
        const uint32_t yy = uint32_t(std::clamp<int64_t>(y, 0, int64_t(h_) - 1));
        if (direct_) return in_.rowPointer(yy);
        std::vector<uint8_t>& r = rows_[yy];
        if (r.empty()) fill(yy, r);
        return r.data();
    }

private:
    void fill(uint32_t y, std::vector<uint8_t>& r)
    {
        r.resize(size_t(w_) * 4);
        if (sameSize_) {
            convert_(in_.rowPointer(y), r.data(), w_);
            return;
        }
        if (!sampler_) {
            gpu::SamplerDescriptor d;
            d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
            sampler_ = std::make_unique<gpu::RowSampler>(in_, d);
            sampler_->setColumnsForScale(0, w_, w_);
        }
        texels_.resize(size_t(w_) * gpu::bytesPerPixel(in_.pixelFormat()));
        sampler_->sampleRowForScale(y, h_, texels_.data());
        convert_(texels_.data(), r.data(), w_);
    }

    const gpu::Texture& in_;
    uint32_t w_, h_;
    bool direct_ = false;
    bool sameSize_ = false;
    gpu::ConvertRowFn convert_ = nullptr;
    std::unique_ptr<gpu::RowSampler> sampler_;
    std::vector<std::vector<uint8_t>> rows_;
    std::vector<uint8_t> texels_;
};

// Writes BGRA8 texels into a row of the output, converting to its format when needed.
class OutputRows {
public:
    explicit OutputRows(gpu::Texture& out)
        : out_(out), bpp_(gpu::bytesPerPixel(out.pixelFormat())),
          convert_(out.pixelFormat() == gpu::PixelFormat::BGRA8Unorm
                       ? nullptr
                       : gpu::convertRowFunction(gpu::PixelFormat::BGRA8Unorm, out.pixelFormat()))
    {
    }
    bool valid() const { return out_.pixelFormat() == gpu::PixelFormat::BGRA8Unorm || convert_ != nullptr; }
    // Where the BGRA8 texels for (x0, y) .. (x0 + n - 1, y) go; commit() afterwards.
    uint8_t* begin(uint32_t x0, uint32_t y, uint32_t n)
    {
        if (!convert_) return out_.rowPointer(y) + size_t(x0) * 4;
        scratch_.resize(size_t(n) * 4);
        return scratch_.data();
    }
    void commit(uint32_t x0, uint32_t y, uint32_t n)
    {
        if (convert_) convert_(scratch_.data(), out_.rowPointer(y) + size_t(x0) * bpp_, n);
    }

private:
    gpu::Texture& out_;
    size_t bpp_;
    gpu::ConvertRowFn convert_;
    std::vector<uint8_t> scratch_;
};

// One row of colours as straight (unpremultiplied) floats 0..1 in four planes.
struct ColorRow {
    std::vector<float> r, g, b, a;
    void resize(uint32_t n) { r.resize(n), g.resize(n), b.resize(n), a.resize(n); }
};

// BGRA8 premultiplied texels to straight colour (transparent texels give black).
inline void loadStraight(const uint8_t* bgra, uint32_t n, ColorRow& row)
{
    float* R = row.r.data();
    float* G = row.g.data();
    float* B = row.b.data();
    float* A = row.a.data();
    for (uint32_t i = 0; i < n; ++i) {
        const float a = float(bgra[4 * i + 3]);
        const float inv = a > 0 ? 1.0f / a : 0.0f;
        B[i] = float(bgra[4 * i]) * inv;
        G[i] = float(bgra[4 * i + 1]) * inv;
        R[i] = float(bgra[4 * i + 2]) * inv;
        A[i] = a * (1.0f / 255.0f);
    }
}

// Straight colour back to BGRA8 premultiplied texels, each channel clamped to 0..1 and rounded.
inline void storePremultiplied(const ColorRow& row, uint32_t n, uint8_t* bgra)
{
    const float* R = row.r.data();
    const float* G = row.g.data();
    const float* B = row.b.data();
    const float* A = row.a.data();
    for (uint32_t i = 0; i < n; ++i) {
        const float a = std::clamp(A[i], 0.0f, 1.0f) * 255.0f;
        bgra[4 * i] = uint8_t(std::clamp(B[i], 0.0f, 1.0f) * a + 0.5f);
        bgra[4 * i + 1] = uint8_t(std::clamp(G[i], 0.0f, 1.0f) * a + 0.5f);
        bgra[4 * i + 2] = uint8_t(std::clamp(R[i], 0.0f, 1.0f) * a + 0.5f);
        bgra[4 * i + 3] = uint8_t(a + 0.5f);
    }
}

// A parameter that may come from a document: within [lo, hi], `neutral` for NaN.
inline float sane(float v, float lo, float hi, float neutral)
{
    if (std::isnan(v)) return neutral;
    return std::clamp(v, lo, hi);
}

// The float at `offset` of buffer `index`; `fallback` when it is not bound.
inline float param(const gpu::ResourceTable& args, size_t index, float fallback, size_t offset = 0)
{
    float v = fallback;
    args.read(index, v, offset);
    return v;
}

// The common start of a kernel over one tile: output at texture 0, input at texture 1, the tile clipped to
// the output, and rows of both. Calls fn(span, input, output, out) when there is something to write.
template <class Fn>
void withTileRows(const gpu::ComputeArguments& args, const gpu::Tile& tile, Fn&& fn)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    if (!out || !in) return;
    const Span s = clip(tile, out->width(), out->height());
    if (s.empty()) return;
    InputRows input(*in, out->width(), out->height());
    OutputRows output(*out);
    if (!input.valid() || !output.valid()) return;
    fn(s, input, output, *out);
}

// Runs a straight-colour operation over the tile: op(ColorRow& row, uint32_t x0, uint32_t y, uint32_t n)
// changes the row's colours in place. Output at texture 0, input at texture 1.
template <class Op>
void forEachColorRow(const gpu::ComputeArguments& args, const gpu::Tile& tile, Op&& op)
{
    withTileRows(args, tile, [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture&) {
        const uint32_t n = s.width();
        thread_local ColorRow row;
        row.resize(n);
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            loadStraight(input.row(y) + size_t(s.x0) * 4, n, row);
            op(row, s.x0, y, n);
            storePremultiplied(row, n, output.begin(s.x0, y, n));
            output.commit(s.x0, y, n);
        }
    });
}

} // namespace qvfilterkernels
