#pragma once

// Row helpers shared by the transition and animation kernels: a picture is read along an output row
// through an affine map of normalised coordinates (output (0..1, 0..1) to picture (0..1, 0..1)), with
// bilinear filtering and clamp-to-zero outside the picture, so that a moved, scaled or rotated picture
// leaves transparent pixels behind it with an antialiased border. Sampling itself is the device's pixel
// layer (gpu::RowSampler); these helpers only turn maps into its row calls and rows into Float4.
// Header-only; objects are per tile, used on the device's threads.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "gpu/GPUTypes.h"
#include "gpu/PixelRows.h"
#include "gpu/SamplerState.h"
#include "gpu/Texture.h"

namespace qvpicture {

using gpu::Float4;

// q = (a x + b y + c, d x + e y + f), x and y normalised.
struct Affine {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;

    static Affine translate(double dx, double dy) { return {1, 0, dx, 0, 1, dy}; }
    // Scales by (sx, sy) about (cx, cy): q = centre + (p - centre) * s.
    static Affine scaleAbout(double cx, double cy, double sx, double sy)
    {
        return {sx, 0, cx - cx * sx, 0, sy, cy - cy * sy};
    }
    // Rotates by `angle` (radians, clockwise on screen as y points down) about (cx, cy) in a frame whose
    // width is `ratio` times its height, so that a square stays square.
    static Affine rotateAbout(double cx, double cy, double angle, double ratio)
    {
        const double cs = std::cos(angle), sn = std::sin(angle);
        // In pixel-proportional units u = x * ratio, v = y: (u, v) -> R (u, v).
        Affine m;
        m.a = cs, m.b = -sn / ratio, m.d = sn * ratio, m.e = cs;
        m.c = cx - (m.a * cx + m.b * cy), m.f = cy - (m.d * cx + m.e * cy);
        return m;
    }
    // this after other: p -> this(other(p)).
    Affine after(const Affine& o) const
    {
        return {a * o.a + b * o.d, a * o.b + b * o.e, a * o.c + b * o.f + c,
                d * o.a + e * o.d, d * o.b + e * o.e, d * o.c + e * o.f + f};
    }
    bool identity() const { return a == 1 && b == 0 && c == 0 && d == 0 && e == 1 && f == 0; }
};

// Where a picture sits in the output: centre and size normalised to the output. Output point q shows
// picture point (q - centre) / size + 0.5. A zero or non-finite size hides the picture.
struct Placement {
    double cx = 0.5, cy = 0.5, w = 1, h = 1;
    bool visible() const { return std::isfinite(cx) && std::isfinite(cy) && std::isfinite(w) && std::isfinite(h) && w != 0 && h != 0; }
    Affine map() const { return {1 / w, 0, 0.5 - cx / w, 0, 1 / h, 0.5 - cy / h}; }
    bool identity() const { return cx == 0.5 && cy == 0.5 && w == 1 && h == 1; }
};

inline gpu::SamplerDescriptor clampToZeroLinear()
{
    gpu::SamplerDescriptor d;
    d.normalizedCoordinates = true;
    d.sAddressMode = d.tAddressMode = gpu::SamplerAddressMode::ClampToZero;
    d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
    return d;
}

// Reads one picture along output rows. Made per tile.
class PictureReader {
public:
    PictureReader(const gpu::Texture* picture, uint32_t outWidth, uint32_t outHeight)
        : tex_(picture), W_(outWidth), H_(outHeight)
    {
        if (tex_ && tex_->width() > 0 && tex_->height() > 0) {
            load_ = gpu::loadRowFunction(tex_->pixelFormat());
            if (load_) rows_.emplace(*tex_, clampToZeroLinear());
        }
    }
    bool valid() const { return rows_.has_value(); }
    const gpu::Texture* texture() const { return tex_; }

    // Output pixels x0 .. x0 + n - 1 of row y read through `m` (output -> picture, normalised).
    // Without a picture the row is transparent.
    void row(const Affine& m, uint32_t y, uint32_t x0, uint32_t n, Float4* out)
    {
        if (!valid()) {
            std::fill(out, out + n, Float4{});
            return;
        }
        bytes_.resize(size_t(n) * gpu::bytesPerPixel(tex_->pixelFormat()));
        rowBytes(m, y, x0, n, bytes_.data());
        load_(bytes_.data(), out, n);
    }

    // The same row in the picture's own texel layout (n texels; all zero bytes are transparent).
    void rowBytes(const Affine& m, uint32_t y, uint32_t x0, uint32_t n, uint8_t* out)
    {
        const size_t bpp = tex_ ? gpu::bytesPerPixel(tex_->pixelFormat()) : 0;
        if (!valid()) {
            std::fill(out, out + size_t(n) * bpp, uint8_t(0));
            return;
        }
        const double tw = tex_->width(), th = tex_->height();
        const double px = (double(x0) + 0.5) / W_, py = (double(y) + 0.5) / H_;
        const double X0 = tw * (m.a * px + m.b * py + m.c), Y0 = th * (m.d * px + m.e * py + m.f);
        const double dX = tw * m.a / W_, dY = th * m.d / W_;
        if (!std::isfinite(X0) || !std::isfinite(Y0) || !std::isfinite(dX) || !std::isfinite(dY)) {
            std::fill(out, out + size_t(n) * bpp, uint8_t(0));
            return;
        }
        // Only the run whose reads reach the picture is sampled; the rest is transparent (a bilinear
        // read half a texel or more outside every texel centre is zero under clamp-to-zero).
        double lo = 0, hi = double(n);
        insideRun(X0, dX, tw, lo, hi);
        insideRun(Y0, dY, th, lo, hi);
        const uint32_t a = uint32_t(std::clamp(std::floor(lo), 0.0, double(n)));
        const uint32_t b = std::max(a, uint32_t(std::clamp(std::ceil(hi), 0.0, double(n))));
        std::fill(out, out + size_t(a) * bpp, uint8_t(0));
        std::fill(out + size_t(b) * bpp, out + size_t(n) * bpp, uint8_t(0));
        if (a == b) return;
        rows_->sampleAffineRow(X0 + a * dX, Y0 + a * dY, dX, dY, b - a, out + size_t(a) * bpp);
    }

    // Pixels at arbitrary normalised picture points (u[i], v[i]).
    void points(const float* u, const float* v, uint32_t n, Float4* out)
    {
        if (!valid()) {
            std::fill(out, out + n, Float4{});
            return;
        }
        bytes_.resize(size_t(n) * gpu::bytesPerPixel(tex_->pixelFormat()));
        rows_->samplePoints(u, v, n, bytes_.data());
        load_(bytes_.data(), out, n);
    }

    // The same points in the picture's own texel layout; a reader without a picture leaves `out` alone.
    void pointsBytes(const float* u, const float* v, uint32_t n, uint8_t* out)
    {
        if (valid()) rows_->samplePoints(u, v, n, out);
    }

private:
    // Narrows [lo, hi) to the i where v0 + i * dv lies strictly inside (-0.5, size + 0.5), with a
    // one-pixel margin on each side so that rounding never drops a pixel that is partly inside.
    static void insideRun(double v0, double dv, double size, double& lo, double& hi)
    {
        const double a = -0.5, b = size + 0.5;
        if (dv == 0) {
            if (!(v0 > a && v0 < b)) hi = lo;
            return;
        }
        double i0 = (a - v0) / dv, i1 = (b - v0) / dv;
        if (i0 > i1) std::swap(i0, i1);
        lo = std::max(lo, i0 - 1);
        hi = std::min(hi, i1 + 1);
        if (hi < lo) hi = lo;
    }

    const gpu::Texture* tex_;
    uint32_t W_, H_;
    gpu::LoadRowFn load_ = nullptr;
    std::optional<gpu::RowSampler> rows_;
    std::vector<uint8_t> bytes_;
};

inline float clamp01(float v)
{
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

inline float smoothstep01(float v)
{
    v = clamp01(v);
    return v * v * (3 - 2 * v);
}

inline float luma(const Float4& c)
{
    return 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
}

inline Float4 scaled(const Float4& c, float k)
{
    return {c.x * k, c.y * k, c.z * k, c.w * k};
}

inline Float4 added(const Float4& a, const Float4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// Premultiplied source over destination.
inline Float4 over(const Float4& src, const Float4& dst)
{
    return added(src, scaled(dst, 1 - src.w));
}

} // namespace qvpicture
