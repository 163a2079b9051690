// "MetalTailoringFilter": crop, upright turn and mask. Output at texture 0, input at 1, an optional mask at
// 4, sampler 0; buffer 0 the crop region (x, top, width, height as fractions of the picture, y from the top),
// buffer 1 the auto-fit byte, buffer 2 the orientation code (int32).
//
// The crop region is chosen on the upright picture. With auto-fit the region is stretched over the whole
// output; without it the region stays in place and the rest is transparent. Orientation codes say how the
// decoded picture lies: 2 turned 180 degrees, 3 turned 90 degrees (shown turned clockwise), 4 turned 270
// degrees; the output keeps the input's size, so a quarter turn maps the upright picture onto the input's
// unswapped sides. Where a mask is bound it is stretched over the output and its premultiplied luminance
// (0 for transparent or black, 1 for opaque white) scales the result.
//
// Every output row samples the input along one straight line, so rows go through the pixel layer's affine
// path; the untouched case (whole region, upright, no mask, same size) copies rows.
#include <cmath>
#include <vector>

#include "gpu/KernelRegistry.h"
#include "gpu/PixelRows.h"
#include "gpu/SamplerState.h"
#include "metal/kernels/KernelSupport.h"

namespace {

using qvkernels::Span2D;

struct Crop {
    double x = 0, top = 0, w = 1, h = 1;
};

Crop cropOf(const gpu::ResourceTable& args)
{
    float c[4] = {0, 0, 1, 1};
    Crop crop;
    if (!args.read(0, c)) return crop;
    for (float v : c)
        if (!std::isfinite(v)) return crop;
    return {c[0], c[1], c[2], c[3]};
}

// Upright-picture fractions (u, v) to the input's fractions for an orientation code.
void turn(int32_t code, double u, double v, double& su, double& sv)
{
    switch (code) {
    case 2: su = 1 - u, sv = 1 - v; return;
    case 3: su = v, sv = 1 - u; return;
    case 4: su = 1 - v, sv = u; return;
    default: su = u, sv = v; return;
    }
}

// Scales each pixel of a row by the mask's premultiplied luminance.
void applyMask(const gpu::Texture& mask, const gpu::SamplerDescriptor& d, gpu::PixelFormat f, uint32_t x0, uint32_t n,
               uint32_t y, uint32_t outW, uint32_t outH, uint8_t* row)
{
    const gpu::LoadRowFn loadMask = gpu::loadRowFunction(mask.pixelFormat());
    const gpu::LoadRowFn load = gpu::loadRowFunction(f);
    const gpu::StoreRowFn store = gpu::storeRowFunction(f);
    if (!loadMask || !load || !store) return;
    gpu::RowSampler rows(mask, d);
    rows.setColumnsForScale(x0, n, outW);
    thread_local std::vector<uint8_t> texels;
    thread_local std::vector<gpu::Float4> m, px;
    texels.resize(size_t(n) * gpu::bytesPerPixel(mask.pixelFormat()));
    m.resize(n), px.resize(n);
    rows.sampleRowForScale(y, outH, texels.data());
    loadMask(texels.data(), m.data(), n);
    load(row, px.data(), n);
    for (uint32_t i = 0; i < n; ++i) {
        const float k = std::clamp(0.299f * m[i].x + 0.587f * m[i].y + 0.114f * m[i].z, 0.0f, 1.0f);
        px[i] = {px[i].x * k, px[i].y * k, px[i].z * k, px[i].w * k};
    }
    store(px.data(), row, n);
}

void tailoring(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    const gpu::Texture* mask = args.texture(4);
    if (!out || !in || in->width() == 0 || in->height() == 0) return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(in->pixelFormat(), out->pixelFormat());
    if (!convert) return;
    const Crop crop = cropOf(args);
    uint8_t fit = 0;
    args.read(1, fit);
    int32_t code = 1;
    args.read(2, code);
    const bool autoFit = fit != 0;
    const size_t inBpp = gpu::bytesPerPixel(in->pixelFormat()), outBpp = gpu::bytesPerPixel(out->pixelFormat());
    const uint32_t W = out->width(), H = out->height(), n = s.x1 - s.x0;
    const bool whole = crop.x <= 0 && crop.top <= 0 && crop.x + crop.w >= 1 && crop.top + crop.h >= 1
                       && (!autoFit || (crop.x == 0 && crop.top == 0 && crop.w == 1 && crop.h == 1));
    const bool upright = code < 2 || code > 4;
    const gpu::SamplerState* bound = args.sampler(0);
    gpu::SamplerDescriptor d;
    d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
    if (bound) d = bound->descriptor();

    if (whole && upright && !mask && in->width() == W && in->height() == H) {
        for (uint32_t y = s.y0; y < s.y1; ++y) convert(in->rowPointer(y) + s.x0 * inBpp, out->rowPointer(y) + s.x0 * outBpp, n);
        return;
    }
    // Output fractions to input texel coordinates.
    auto map = [&](double ox, double oy, double& sx, double& sy) {
        double u = ox / W, v = oy / H;
        if (autoFit) u = crop.x + u * crop.w, v = crop.top + v * crop.h;
        double su, sv;
        turn(code, u, v, su, sv);
        sx = su * in->width(), sy = sv * in->height();
    };
    // Without auto-fit only the pixel centres inside the region are drawn.
    int64_t visX0 = 0, visX1 = W;
    if (!autoFit) {
        visX0 = std::max<int64_t>(0, int64_t(std::ceil(crop.x * W - 0.5)));
        visX1 = std::min<int64_t>(W, int64_t(std::floor((crop.x + crop.w) * W - 0.5)) + 1);
    }
    const bool sameFormat = in->pixelFormat() == out->pixelFormat();
    gpu::RowSampler rows(*in, d);
    thread_local std::vector<uint8_t> texels;
    texels.resize(size_t(n) * inBpp);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        uint8_t* dst = out->rowPointer(y) + s.x0 * outBpp;
        const double vo = (y + 0.5) / H;
        const bool rowVisible = autoFit || (vo >= crop.top && vo <= crop.top + crop.h);
        const int64_t a = rowVisible ? std::clamp<int64_t>(visX0, s.x0, s.x1) : s.x1;
        const int64_t b = rowVisible ? std::clamp<int64_t>(visX1, a, s.x1) : s.x1;
        std::memset(dst, 0, size_t(a - s.x0) * outBpp);
        std::memset(out->rowPointer(y) + size_t(b) * outBpp, 0, size_t(s.x1 - b) * outBpp);
        if (a >= b) continue;
        const uint32_t count = uint32_t(b - a);
        double sx0, sy0, sx1, sy1;
        map(double(a) + 0.5, y + 0.5, sx0, sy0);
        map(double(a) + 1.5, y + 0.5, sx1, sy1);
        uint8_t* target = out->rowPointer(y) + size_t(a) * outBpp;
        uint8_t* sampled = sameFormat ? target : texels.data();
        rows.sampleAffineRow(sx0, sy0, sx1 - sx0, sy1 - sy0, count, sampled);
        if (!sameFormat) convert(sampled, target, count);
    }
    if (mask)
        for (uint32_t y = s.y0; y < s.y1; ++y)
            applyMask(*mask, d, out->pixelFormat(), s.x0, n, y, W, H, out->rowPointer(y) + s.x0 * outBpp);
}

} // namespace

GPU_REGISTER_KERNEL("MetalTailoringFilter", tailoring)
