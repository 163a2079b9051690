// Two-picture kernels of the merge filters; output at texture 0, sampler 0.
// "MetalImageTwoMergeFilter": the picture at texture 2 laid over the picture at texture 1 with its
// transparency (premultiplied source-over), and an optional third picture at texture 3 laid over both.
// "MetalImageAlphaBlendFilter": texture 1 and texture 2 mixed by buffer 0's factor (0 gives texture 1,
// 1 texture 2), every channel alpha included.
// Pictures of the output's size are read row by row; others are resampled to the output's texel centres.
// A missing picture reads as transparent. A row of a 4 x 8-bit picture that is opaque all along covers what
// lies under it: it is copied, and the pictures under it are not read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "gpu/KernelRegistry.h"
#include "gpu/PixelRows.h"
#include "gpu/SamplerState.h"
#include "metal/kernels/KernelSupport.h"

namespace {

using qvkernels::Span2D;

// Rows of one picture in the output's format, for columns [x0, x0 + n) of a tile.
class OutputRows {
public:
    OutputRows(const gpu::Texture* pic, const gpu::Texture& out, uint32_t x0, uint32_t n)
        : pic_(pic), out_(out), x0_(x0), n_(n), format_(out.pixelFormat())
    {
        if (!pic_) return;
        convert_ = gpu::convertRowFunction(pic->pixelFormat(), format_);
        direct_ = pic->width() == out.width() && pic->height() == out.height();
        if (!direct_) {
            gpu::SamplerDescriptor d;
            d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
            sampler_.emplace(*pic, d);
            sampler_->setColumnsForScale(x0, n, out.width());
            texels_.resize(size_t(n) * gpu::bytesPerPixel(pic->pixelFormat()));
        }
        row_.resize(size_t(n) * gpu::bytesPerPixel(format_));
    }
    bool present() const { return pic_ && convert_; }
    // Row y in the output's format; the pointer stays valid until the next call.
    const uint8_t* row(uint32_t y)
    {
        const size_t inBpp = gpu::bytesPerPixel(pic_->pixelFormat());
        const uint8_t* src;
        if (direct_) {
            src = pic_->rowPointer(y) + size_t(x0_) * inBpp;
            if (pic_->pixelFormat() == format_) return src;
        } else {
            sampler_->sampleRowForScale(y, out_.height(), texels_.data());
            src = texels_.data();
        }
        convert_(src, row_.data(), n_);
        return row_.data();
    }

private:
    const gpu::Texture* pic_;
    const gpu::Texture& out_;
    uint32_t x0_, n_;
    gpu::PixelFormat format_;
    gpu::ConvertRowFn convert_ = nullptr;
    bool direct_ = false;
    std::optional<gpu::RowSampler> sampler_;
    std::vector<uint8_t> texels_, row_;
};

// True when every texel of a row of `n` 4 x 8-bit texels has alpha 255.
bool opaqueRow8(const uint8_t* row, uint32_t n)
{
    constexpr uint64_t kAlpha = 0xff000000ff000000ull;
    uint64_t all = kAlpha;
    uint32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uint64_t pair;
        std::memcpy(&pair, row + size_t(i) * 4, 8);
        all &= pair;
    }
    if (i < n && row[size_t(i) * 4 + 3] != 255) return false;
    return (all & kAlpha) == kAlpha;
}

gpu::BlendState sourceOver(gpu::PixelFormat f)
{
    gpu::BlendState b;
    b.pixelFormat = f;
    b.blendingEnabled = true;
    b.sourceRGBBlendFactor = b.sourceAlphaBlendFactor = gpu::BlendFactor::One;
    b.destinationRGBBlendFactor = b.destinationAlphaBlendFactor = gpu::BlendFactor::OneMinusSourceAlpha;
    return b;
}

void twoMerge(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    if (!out) return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    const gpu::PixelFormat f = out->pixelFormat();
    const gpu::BlendState over = sourceOver(f);
    const gpu::BlendRowFn blend = gpu::blendRowFunction(over, f);
    if (!blend) return;
    const size_t bpp = gpu::bytesPerPixel(f);
    const uint32_t n = s.x1 - s.x0;
    OutputRows lower(args.texture(1), *out, s.x0, n), upper(args.texture(2), *out, s.x0, n),
        third(args.texture(3), *out, s.x0, n);
    const gpu::TexelLayout layout = gpu::texelLayout(f);
    const bool alpha8 = layout.channels == 4 && layout.bytesPerChannel == 1 && layout.unorm;
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        uint8_t* dst = out->rowPointer(y) + s.x0 * bpp;
        const uint8_t* top = third.present() ? third.row(y) : nullptr;
        if (top && alpha8 && opaqueRow8(top, n)) {
            std::memcpy(dst, top, size_t(n) * bpp);
            continue;
        }
        const uint8_t* middle = upper.present() ? upper.row(y) : nullptr;
        if (middle && alpha8 && opaqueRow8(middle, n)) {
            std::memcpy(dst, middle, size_t(n) * bpp);
        } else {
            if (lower.present()) std::memcpy(dst, lower.row(y), size_t(n) * bpp);
            else std::memset(dst, 0, size_t(n) * bpp);
            if (middle) blend(over, middle, dst, n);
        }
        if (top) blend(over, top, dst, n);
    }
}

void alphaBlend(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    if (!out) return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    const gpu::PixelFormat f = out->pixelFormat();
    const size_t bpp = gpu::bytesPerPixel(f);
    const gpu::LoadRowFn load = gpu::loadRowFunction(f);
    const gpu::StoreRowFn store = gpu::storeRowFunction(f);
    if (s.empty() || !load || !store) return;
    float mix = 0;
    args.read(0, mix);
    if (!std::isfinite(mix)) mix = 0;
    mix = std::clamp(mix, 0.0f, 1.0f);
    const uint32_t n = s.x1 - s.x0;
    OutputRows first(args.texture(1), *out, s.x0, n), second(args.texture(2), *out, s.x0, n);
    // 8-bit texels mix in 1/256 steps of the factor with rounding: within one code value of the exact mix.
    const bool eightBit = gpu::texelLayout(f).bytesPerChannel == 1 && gpu::texelLayout(f).unorm;
    const uint32_t k = uint32_t(std::lrint(mix * 65536.0f));
    thread_local std::vector<gpu::Float4> a, b;
    thread_local std::vector<uint8_t> zeros;
    zeros.assign(size_t(n) * bpp, 0);
    a.resize(n), b.resize(n);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        uint8_t* dst = out->rowPointer(y) + s.x0 * bpp;
        const uint8_t* p = first.present() ? first.row(y) : zeros.data();
        if (eightBit) {
            std::memcpy(dst, p, size_t(n) * bpp);
            const uint8_t* q = second.present() ? second.row(y) : zeros.data();
            for (size_t i = 0; i < size_t(n) * bpp; ++i)
                dst[i] = uint8_t((dst[i] * (65536u - k) + q[i] * k + 32768u) >> 16);
            continue;
        }
        load(p, a.data(), n);
        load(second.present() ? second.row(y) : zeros.data(), b.data(), n);
        for (uint32_t i = 0; i < n; ++i)
            a[i] = {a[i].x + (b[i].x - a[i].x) * mix, a[i].y + (b[i].y - a[i].y) * mix, a[i].z + (b[i].z - a[i].z) * mix,
                    a[i].w + (b[i].w - a[i].w) * mix};
        store(a.data(), dst, n);
    }
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageTwoMergeFilter", twoMerge)
GPU_REGISTER_KERNEL("MetalImageAlphaBlendFilter", alphaBlend)
