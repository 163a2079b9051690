// The blur kernels. The large Gaussians run downsampled (filters/detail/DownsampledBlur): the internal
// passes here average the input region down, blur the small picture along rows and then columns with
// fixed-point weights, and each node's final kernel upsamples the result. The one-direction passes of the
// mask and beautify chains run at full size with their own taps.
//
// Bindings: output at texture 0, input at texture 1, sampler 0, parameter buffers as each node records
// them; the downsampled picture of a final pass at texture 5 with its factor in buffer 5.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "filters/kernels/detail/StepTapRows.h"
#include "filters/kernels/BlurPassParams.h"
#include "filters/kernels/detail/FilterKernelSupport.h"
#include "filters/kernels/detail/FinalBlurRows.h"
#include "gpu/SampleRowsSimd.h"
#include "gpu/KernelRegistry.h"

namespace {

using qvfilterkernels::fourByteUnorm;
using qvfilterkernels::Span2D;

// ---- internal passes of the downsampled blurs

// Sub-sample centres of a footprint row as texel indices of an axis of `size` texels: sub-sample k of
// texel i sits at (origin + (i + (k + 0.5) / sub) * step) * size, clamped to the edge.
void subSampleIndices(double origin, double step, uint32_t first, uint32_t count, uint32_t sub, uint32_t size,
                      std::vector<uint32_t>& out)
{
    out.resize(size_t(count) * sub);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < sub; ++k) {
            const double t = (origin + (double(first + i) + (k + 0.5) / sub) * step) * size;
            const double c = std::isfinite(t) ? std::clamp(std::floor(t), 0.0, double(size - 1)) : 0.0;
            out[size_t(i) * sub + k] = uint32_t(c);
        }
}

// Each scratch texel is the mean of the sub x sub input texels under its sub-sample centres (a box
// filter over its footprint; the Gaussian that follows hides the rest). Per row of the scratch picture the
// sub input rows are first summed over the columns the row reaches (16-bit lanes, whole rows that vectorise),
// then each texel adds its sub columns of that sum.
void blurDownsample(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    qvblur::DownsampleParams p;
    if (!fourByteUnorm(out) || !fourByteUnorm(in) || !args.read(0, p) || p.sub == 0 || p.sub > 64) return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    const uint32_t n = s.x1 - s.x0, sub = p.sub;
    thread_local std::vector<uint32_t> columns, rows, acc;
    thread_local std::vector<uint16_t> down; // at most 64 x 255 a lane
    thread_local std::vector<uint8_t> packed;
    subSampleIndices(p.u0, p.du, s.x0, n, sub, in->width(), columns);
    subSampleIndices(p.v0, p.dv, s.y0, s.y1 - s.y0, sub, in->height(), rows);
    const auto [lo, hi] = std::minmax_element(columns.begin(), columns.end());
    const uint32_t first = *lo, span = *hi - *lo + 1;
    for (uint32_t& c : columns) c = (c - first) * 4;
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(in->pixelFormat(), out->pixelFormat());
    packed.resize(size_t(n) * 4);
    acc.resize(size_t(n) * 4);
    down.resize(size_t(span) * 4);
    const uint32_t count = sub * sub, half = count / 2;
    for (uint32_t j = s.y0; j < s.y1; ++j) {
        uint16_t* __restrict d = down.data();
        std::fill(down.begin(), down.end(), uint16_t(0));
        for (uint32_t t = 0; t < sub; ++t) {
            const uint8_t* __restrict src = in->rowPointer(rows[size_t(j - s.y0) * sub + t]) + size_t(first) * 4;
            for (size_t k = 0; k < size_t(span) * 4; ++k) d[k] = uint16_t(d[k] + src[k]);
        }
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
            for (uint32_t k = 0; k < sub; ++k) {
                const uint16_t* q = d + columns[size_t(i) * sub + k];
                a0 += q[0], a1 += q[1], a2 += q[2], a3 += q[3];
            }
            uint8_t* o = &packed[size_t(i) * 4];
            o[0] = uint8_t((a0 + half) / count), o[1] = uint8_t((a1 + half) / count);
            o[2] = uint8_t((a2 + half) / count), o[3] = uint8_t((a3 + half) / count);
        }
        convert(packed.data(), out->rowPointer(j) + size_t(s.x0) * 4, n);
    }
}

bool gaussianPass(const gpu::ComputeArguments& args, qvblur::GaussianParams& g, gpu::Texture*& out,
                  const gpu::Texture*& in)
{
    out = args.texture(0);
    in = args.texture(1);
    return fourByteUnorm(out) && fourByteUnorm(in) && in->pixelFormat() == out->pixelFormat()
           && in->width() == out->width() && in->height() == out->height() && args.read(0, g) && g.radius >= 0
           && g.radius <= qvblur::GaussianParams::kMaxRadius;
}

// acc[i] += w * src[i] over n values; separate pointers so that the loop vectorises.
inline void multiplyAdd(uint32_t* __restrict acc, const uint8_t* __restrict src, uint32_t w, size_t n)
{
    for (size_t i = 0; i < n; ++i) acc[i] += w * src[i];
}

inline void storeFixed(uint8_t* __restrict dst, const uint32_t* __restrict acc, size_t n)
{
    for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(std::min<uint32_t>((acc[i] + 32768) >> 16, 255));
}

void blurGaussianRows(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvblur::GaussianParams g;
    gpu::Texture* out;
    const gpu::Texture* in;
    if (!gaussianPass(args, g, out, in)) return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    const int32_t r = g.radius, w = int32_t(in->width());
    const uint32_t n = s.x1 - s.x0;
    const size_t bytes = size_t(n) * 4;
    std::vector<uint8_t> padded((size_t(n) + 2 * r) * 4);
    std::vector<uint32_t> acc(bytes);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const uint8_t* src = in->rowPointer(y);
        // The row's span with r texels of clamped edge on each side.
        const int32_t lo = int32_t(s.x0) - r, hi = int32_t(s.x1) + r;
        const int32_t inLo = std::max(lo, 0), inHi = std::min(hi, w);
        for (int32_t x = lo; x < inLo; ++x) std::memcpy(&padded[size_t(x - lo) * 4], src, 4);
        std::memcpy(&padded[size_t(inLo - lo) * 4], src + size_t(inLo) * 4, size_t(inHi - inLo) * 4);
        for (int32_t x = inHi; x < hi; ++x) std::memcpy(&padded[size_t(x - lo) * 4], src + size_t(w - 1) * 4, 4);
        std::fill(acc.begin(), acc.end(), 0u);
        for (int32_t k = 0; k <= 2 * r; ++k) multiplyAdd(acc.data(), &padded[size_t(k) * 4], g.weights[k], bytes);
        storeFixed(out->rowPointer(y) + size_t(s.x0) * 4, acc.data(), bytes);
    }
}

void blurGaussianColumns(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvblur::GaussianParams g;
    gpu::Texture* out;
    const gpu::Texture* in;
    if (!gaussianPass(args, g, out, in)) return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    const int32_t r = g.radius, h = int32_t(in->height());
    const size_t bytes = size_t(s.x1 - s.x0) * 4;
    std::vector<uint32_t> acc(bytes);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        std::fill(acc.begin(), acc.end(), 0u);
        for (int32_t k = -r; k <= r; ++k)
            multiplyAdd(acc.data(), in->rowPointer(uint32_t(std::clamp(int32_t(y) + k, 0, h - 1))) + size_t(s.x0) * 4,
                        g.weights[k + r], bytes);
        storeFixed(out->rowPointer(y) + size_t(s.x0) * 4, acc.data(), bytes);
    }
}

// ---- final passes that read the downsampled picture

// Upsamples texture 5 into the span of texture 0 and hands each row (in the output's layout) to `shade`,
// with the row's coordinate, before it is stored: bilinear, clamp to edge, in 8-bit weights on SIMD rows
// (detail/FinalBlurRows): the taps of the tile's columns once, then per row a vertical pass over the small
// picture's span and a horizontal one from it.
namespace upsample {

struct Scratch {
    std::vector<uint32_t> idx0, idx1, v0, v1, even, odd;
    std::vector<uint8_t> texels;
};

// Output pixel p's centre in the small picture's texels, (p + 0.5) / factor, as the texel left of it and the
// weight of the one after (in 1/256).
struct Tap {
    int32_t index;
    uint32_t weight;
};
Tap tapOf(uint32_t p, uint32_t factor)
{
    const double s = (double(p) + 0.5) / factor - 0.5;
    const double f = std::floor(s);
    return {int32_t(f), uint32_t(std::lround((s - f) * 256.0))};
}

} // namespace upsample

template <class Shade>
void upsampleInto(const gpu::ComputeArguments& args, const gpu::Tile& tile, Shade&& shade)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* small = args.texture(qvblur::kBlurredTextureIndex);
    uint32_t factor = 1;
    if (!fourByteUnorm(out) || !fourByteUnorm(small) || !args.read(qvblur::kFactorBufferIndex, factor) || factor == 0)
        return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    const uint32_t n = s.x1 - s.x0;
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(small->pixelFormat(), out->pixelFormat());
    thread_local upsample::Scratch scratch;
    upsample::Scratch& t = scratch;
    t.texels.resize(size_t(n) * 4);
    if (factor == 1) {
        // Texel for texel, clamped into the small picture.
        const int32_t lastX = int32_t(small->width()) - 1, lastY = int32_t(small->height()) - 1;
        const uint32_t inside = uint32_t(std::clamp(lastX + 1 - int32_t(s.x0), 0, int32_t(n)));
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            const uint8_t* src = small->rowPointer(uint32_t(std::min(int32_t(y), lastY)));
            uint8_t* dst = out->rowPointer(y) + size_t(s.x0) * 4;
            std::memcpy(t.texels.data(), src + size_t(s.x0) * 4, size_t(inside) * 4);
            for (uint32_t i = inside; i < n; ++i) std::memcpy(&t.texels[size_t(i) * 4], src + size_t(lastX) * 4, 4);
            convert(t.texels.data(), dst, n);
            shade(y, s.x0, n, dst);
        }
        return;
    }
    constexpr uint32_t kBlock = qvfilterkernels::kUpsampleBlock;
    const int32_t last = int32_t(small->width()) - 1, lastRow = int32_t(small->height()) - 1;
    const int32_t first = std::clamp(upsample::tapOf(s.x0, factor).index, 0, last);
    const int32_t end = std::clamp(upsample::tapOf(s.x1 - 1, factor).index + 1, 0, last);
    const uint32_t span = uint32_t(end - first + 1);
    const uint32_t padded = (n + kBlock - 1) / kBlock * kBlock;
    t.idx0.resize(padded), t.idx1.resize(padded), t.v0.resize(padded), t.v1.resize(padded);
    for (uint32_t i = 0; i < padded; ++i) {
        const upsample::Tap tap = upsample::tapOf(s.x0 + std::min(i, n - 1), factor); // padding repeats the last
        t.idx0[i] = uint32_t(std::clamp(tap.index, 0, last) - first);
        t.idx1[i] = uint32_t(std::clamp(tap.index + 1, 0, last) - first);
        t.v1[i] = tap.weight, t.v0[i] = 256 - tap.weight;
    }
    // Whole vectors of words, and one more block that the horizontal pass may read past the span.
    t.even.resize(size_t(span) + 2 * kBlock);
    t.odd.resize(size_t(span) + 2 * kBlock);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const upsample::Tap ty = upsample::tapOf(y, factor);
        const uint8_t* r0 = small->rowPointer(uint32_t(std::clamp(ty.index, 0, lastRow))) + size_t(first) * 4;
        const uint8_t* r1 = small->rowPointer(uint32_t(std::clamp(ty.index + 1, 0, lastRow))) + size_t(first) * 4;
        qvfilterkernels::upsampleDown4x8(r0, r1, 256 - ty.weight, ty.weight, span, t.even.data(), t.odd.data());
        uint8_t* dst = out->rowPointer(y) + size_t(s.x0) * 4;
        const bool direct = small->pixelFormat() == out->pixelFormat();
        uint8_t* texels = direct ? dst : t.texels.data();
        qvfilterkernels::upsampleAcross4x8(t.even.data(), t.odd.data(), t.idx0.data(), t.idx1.data(), t.v0.data(),
                                           t.v1.data(), n, texels);
        if (!direct) convert(texels, dst, n);
        shade(y, s.x0, n, dst);
    }
}

void gaussianBlurFilter2(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    upsampleInto(args, tile, [](uint32_t, uint32_t, uint32_t, uint8_t*) {});
}

// Channel offsets of red, green, blue in a 4 x 8-bit layout.
struct Rgb {
    uint32_t r, g, b;
};
Rgb channelsOf(const gpu::Texture& t)
{
    return t.pixelFormat() == gpu::PixelFormat::BGRA8Unorm ? Rgb{2, 1, 0} : Rgb{0, 1, 2};
}

// Frosted glass: the blurred picture with its saturation reduced and its luminance pulled towards the
// middle by the range reduction factor. Buffer 0: the 24-byte record of the node.
void iosBlurFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    struct Record {
        int32_t radius;
        float sigma, spacingX, spacingY, saturation, rangeReduction;
    } rec{};
    if (!args.read(0, rec) || !args.texture(0)) return;
    const Rgb c = channelsOf(*args.texture(0));
    const float sat = std::isfinite(rec.saturation) ? rec.saturation : 1.0f;
    const float range = std::isfinite(rec.rangeReduction) ? rec.rangeReduction : 0.0f;
    upsampleInto(args, tile, [&](uint32_t, uint32_t, uint32_t n, uint8_t* row) { qvfilterkernels::frostRow8(row, n, c.r, sat, range); });
}

// Columns i in [0, n) where |a + b i| < limit, widened by `grow` columns on each side (narrowed when negative):
// the pixels of a row that may lie within `limit` of a line or a centre, for a distance linear in the column.
std::pair<uint32_t, uint32_t> columnsWithin(double a, double b, double limit, uint32_t n, double grow)
{
    if (!(limit > 0)) return {0, 0};
    if (b == 0) return std::abs(a) < limit ? std::pair{0u, n} : std::pair{0u, 0u}; // the same distance across the row
    double lo = (-limit - a) / b, hi = (limit - a) / b;
    if (lo > hi) std::swap(lo, hi);
    lo = std::ceil(lo - grow), hi = std::floor(hi + grow) + 1;
    const uint32_t first = uint32_t(std::clamp(lo, 0.0, double(n))), end = uint32_t(std::clamp(hi, 0.0, double(n)));
    return {first, std::max(first, end)};
}

// A sharp band through a centre, the picture blurred outside it: buffers 0 centre (two floats,
// normalised), 1 width (the band's full width as a fraction of the picture height), 2 angle (degrees),
// 3 strength (int32); the blurred picture at texture 5. Pixels surely in the band's core take the sharp
// row and those surely outside its soft edge keep the blurred one; only the rest are mixed.
void linearBlurFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const gpu::Texture* in = args.texture(1);
    gpu::Texture* out = args.texture(0);
    float centre[2] = {0.5f, 0.5f}, width = 0, angle = 0;
    args.read(0, centre);
    args.read(1, width);
    args.read(2, angle);
    if (!fourByteUnorm(in) || !fourByteUnorm(out) || in->width() != out->width() || in->height() != out->height())
        return;
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(in->pixelFormat(), out->pixelFormat());
    const bool sameFormat = in->pixelFormat() == out->pixelFormat();
    const double radians = std::isfinite(angle) ? angle * M_PI / 180.0 : 0.0;
    // Distance from the band's centre line in picture-height units.
    const float nx = float(-std::sin(radians)), ny = float(std::cos(radians));
    const float aspect = float(out->width()) / float(out->height());
    const float halfBand = std::isfinite(width) ? std::max(0.0f, width) * 0.5f : 0.0f;
    const float cx = std::isfinite(centre[0]) ? centre[0] : 0.5f, cy = std::isfinite(centre[1]) ? centre[1] : 0.5f;
    const float W = float(out->width()), H = float(out->height());
    const float e0 = halfBand, e1 = halfBand + 0.15f;
    // The zones hold for moderate geometry; elsewhere every pixel is mixed by its own weight.
    const bool zones = halfBand <= 16.0f && std::abs(cx) <= 16.0f && std::abs(cy) <= 16.0f && e1 > e0;
    struct Scratch {
        std::vector<float> across;
        std::vector<uint32_t> mask;
        std::vector<uint8_t> sharp;
    };
    thread_local Scratch scratch;
    Scratch& t = scratch;
    {
        // The column part of each pixel's distance, as the per-pixel rule computes it.
        const Span2D s = qvkernels::clip(tile, out->width(), out->height());
        const uint32_t n = s.empty() ? 0 : s.x1 - s.x0;
        t.across.resize(n), t.mask.resize(n);
        for (uint32_t i = 0; i < n; ++i) t.across[i] = ((s.x0 + i + 0.5f) / W - cx) * aspect * nx;
    }
    upsampleInto(args, tile, [&](uint32_t y, uint32_t x0, uint32_t n, uint8_t* row) {
        const float dy = ((y + 0.5f) / H - cy) * ny;
        uint32_t lo = 0, hi = n, coreLo = 0, coreHi = 0;
        if (zones) {
            const double a = (double(x0) + 0.5) / W - cx, b = 1.0 / W, k = double(aspect) * nx;
            const double grow = 2.0, pad = 1e-5;
            std::tie(lo, hi) = columnsWithin((a * k + dy), b * k, double(e1) * (1 + pad) + 1e-6, n, grow);
            std::tie(coreLo, coreHi) = columnsWithin((a * k + dy), b * k, double(e0) * (1 - pad) - 1e-6, n, -grow);
            coreLo = std::clamp(coreLo, lo, hi), coreHi = std::clamp(coreHi, coreLo, hi);
        }
        if (lo == hi) return; // all blurred
        const uint8_t* sharp = in->rowPointer(y) + size_t(x0) * 4;
        if (!sameFormat) {
            t.sharp.resize(size_t(n) * 4);
            convert(sharp, t.sharp.data(), n);
            sharp = t.sharp.data();
        }
        std::fill(t.mask.data() + coreLo, t.mask.data() + coreHi, 0u);
        const auto weigh = [&](uint32_t from, uint32_t to) {
            if (!zones) {
                for (uint32_t i = from; i < to; ++i)
                    t.mask[i] = uint32_t(qvfilterkernels::smoothstep(e0, e1, std::abs(t.across[i] + dy)) * 256.0f + 0.5f) * 0x10001u;
                return;
            }
            // smoothstep with e1 > e0, written so that the compiler vectorises it.
            for (uint32_t i = from; i < to; ++i) {
                float v = (std::abs(t.across[i] + dy) - e0) / (e1 - e0);
                v = v < 0.0f ? 0.0f : (1.0f < v ? 1.0f : v);
                t.mask[i] = uint32_t(v * v * (3 - 2 * v) * 256.0f + 0.5f) * 0x10001u;
            }
        };
        weigh(lo, coreLo);
        weigh(coreHi, hi);
        qvfilterkernels::mixRow8(row + size_t(lo) * 4, sharp + size_t(lo) * 4, &t.mask[lo], hi - lo, row + size_t(lo) * 4);
    });
}

// ---- full-size passes

// Zoom blur towards a centre: the picture averaged over copies scaled about the centre by up to
// strength / 100 * 0.25, kept sharp within `radius` of it. Buffers 0 centre (normalised), 1 radius
// (normalised, in picture-height units), 2 strength (int32, percent).
//
// Copy k reads the input at centre + (p - centre) * (1 - amount * k / 11), bilinear with clamp to edge: a zoom
// is axis-aligned, so each copy's columns are set up once per tile and its horizontal rows (kept two at a
// time, as consecutive output rows mostly share them) are summed down in 16-bit lanes (detail/FinalBlurRows).
// Copy 0 is the input itself when the sizes agree. Rows wholly within the sharp disc skip the copies.
namespace radial {

constexpr uint32_t kCopies = qvfilterkernels::kRadialCopies;
constexpr uint32_t kBlock = gpu::detail::kSampleBlock;

// One bilinear clamp-to-edge tap of the pixel layer: texel coordinate s (centres at k + 0.5) on an axis of
// `size` texels, weights in 1/256.
struct EdgeTap {
    int32_t i0, i1;
    uint32_t w0, w1;
};
EdgeTap edgeTap(double s, uint32_t size)
{
    const double lim = double(size) + 2.0;
    s = s > -2.0 ? (s < lim ? s : lim) : -2.0;
    const double xs = s - 0.5, f = std::floor(xs);
    const long w = std::lround((xs - f) * 256.0);
    const uint32_t w1 = uint32_t(std::clamp(w, 0L, 256L));
    const int32_t last = int32_t(size) - 1, i = int32_t(f);
    EdgeTap t{std::clamp(i, 0, last), std::clamp(i + 1, 0, last), 256 - w1, w1};
    if (t.w1 == 0) t.i1 = t.i0;
    return t;
}

// A scaled copy's columns and the two horizontal rows last passed. Steps of up to one texel (the copies shrink
// the picture) take radialAcrossRow, which needs no gathers; larger ones the pixel layer's rows.
struct Copy {
    std::vector<int32_t> off0, off1; // byte offsets of the taps, for the pixel layer's rows
    std::vector<uint32_t> i0, i1, w0, w1; // the taps' texels (from their window's start when local), weights
    std::vector<uint32_t> starts;         // each window's first texel
    std::vector<uint32_t> rows[2];
    int32_t rowOf[2] = {-1, -1};
    bool local = false;

    void setColumns(double x0, double dx, uint32_t count, uint32_t padded, uint32_t width)
    {
        local = dx <= 1.0 && width >= kBlock;
        i0.resize(padded), i1.resize(padded), w0.resize(padded), w1.resize(padded);
        off0.resize(local ? 0 : padded), off1.resize(local ? 0 : padded);
        for (uint32_t i = 0; i < padded; ++i) {
            const EdgeTap t = edgeTap(x0 + double(std::min(i, count - 1)) * dx, width); // the padding repeats the last
            i0[i] = uint32_t(t.i0), i1[i] = uint32_t(t.i1);
            if (local) {
                w0[i] = t.w0 * 0x10001u, w1[i] = t.w1 * 0x10001u;
            } else {
                off0[i] = t.i0 * 4, off1[i] = t.i1 * 4, w0[i] = t.w0, w1[i] = t.w1;
            }
        }
        if (local) {
            // Windows of 2 G texels from each group of G columns' first tap (kept inside the row): G columns
            // stepping at most a texel reach at most G texels further.
            const uint32_t g = qvfilterkernels::radialWindowColumns(), window = 2 * g;
            starts.resize(padded / g);
            for (uint32_t k = 0; k < padded; k += g) {
                const uint32_t start = starts[k / g] = std::min(i0[k], width - window);
                for (uint32_t i = k; i < k + g; ++i)
                    i0[i] = std::min(i0[i] - start, window - 1), i1[i] = std::min(i1[i] - start, window - 1);
            }
        }
        for (auto& r : rows) r.resize(2 * size_t(padded));
        rowOf[0] = rowOf[1] = -1;
    }
    const uint32_t* row(const gpu::Texture& in, int32_t y, int32_t keep)
    {
        for (int k = 0; k < 2; ++k)
            if (rowOf[k] == y) return rows[k].data();
        const int k = rowOf[0] == keep ? 1 : 0;
        const uint8_t* src = in.rowPointer(uint32_t(y));
        const uint32_t count = uint32_t(i0.size());
        if (local)
            qvfilterkernels::radialAcrossRow(src, starts.data(), i0.data(), i1.data(), w0.data(), w1.data(), count, rows[k].data());
        else
            gpu::detail::horizontalRow4x8Simd(src, in.width(), off0.data(), off1.data(), w0.data(), w1.data(), count,
                                              rows[k].data());
        rowOf[k] = y;
        return rows[k].data();
    }
};

// What the copies' columns are made from.
struct ColumnsKey {
    uint32_t x0, count, width, window;
    double amount, sx, cx;
    bool operator==(const ColumnsKey&) const = default;
};

// Per worker thread, reused by every tile (sized on first use).
struct Scratch {
    Copy copies[kCopies - 1];
    std::optional<ColumnsKey> columnsKey; // of the copies' columns
    std::vector<float> dx2;
    std::vector<uint32_t> mask;
    std::vector<uint8_t> sharp, line;
};

// The blend weight of the blurred copy, in 1/256, at squared distances dx2 + dy2 from the centre.
inline uint32_t blurWeight(float rad, float dx2, float dy2)
{
    return uint32_t(qvfilterkernels::smoothstep(rad, rad + 0.1f, std::sqrt(dx2 + dy2)) * 256.0f + 0.5f);
}

// mask[i] (both halves) for the row's n pixels; returns false when every one is 0 (the row stays sharp).
// Pixels surely outside the soft ring (by a margin of two pixels) take 0 or 256 without a square root.
bool maskRow(const float* dx2, uint32_t n, float dy, float rad, double cxn, double aspect, double W, uint32_t x0,
             uint32_t* mask)
{
    const float dy2 = dy * dy;
    uint32_t lo = 0, hi = n, innerLo = 0, innerHi = 0;
    // The zones hold for moderate geometry; far-off centres and huge radii compute every pixel.
    if (rad <= 16.0f && std::abs(cxn) <= 16.0 && std::abs(double(dy)) <= 16.0) {
        // Pixel i's dx is ((x0 + i + 0.5) / W - cxn) * aspect; within r of the centre where |dx| < sqrt(r^2 - dy^2).
        const double a = ((x0 + 0.5) / W - cxn) * aspect, b = aspect / W;
        const auto within = [&](double r, double grow) {
            const double h2 = r * r - double(dy2);
            return r > 0 && h2 > 0 ? columnsWithin(a, b, std::sqrt(h2), n, grow) : std::pair{0u, 0u};
        };
        std::tie(lo, hi) = within(double(rad + 0.1f) * (1 + 1e-5) + 1e-6, 2.0);
        std::tie(innerLo, innerHi) = within(double(rad) * (1 - 1e-5) - 1e-6, -2.0);
        innerLo = std::clamp(innerLo, lo, hi), innerHi = std::clamp(innerHi, innerLo, hi);
    }
    bool any = lo > 0 || hi < n;
    for (uint32_t i = 0; i < lo; ++i) mask[i] = 0x01000100u;
    for (uint32_t i = hi; i < n; ++i) mask[i] = 0x01000100u;
    for (uint32_t i = innerLo; i < innerHi; ++i) mask[i] = 0;
    for (uint32_t i = lo; i < innerLo; ++i) any |= (mask[i] = blurWeight(rad, dx2[i], dy2) * 0x10001u) != 0;
    for (uint32_t i = innerHi; i < hi; ++i) any |= (mask[i] = blurWeight(rad, dx2[i], dy2) * 0x10001u) != 0;
    return any;
}

} // namespace radial

void radialBlurFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    using namespace radial;
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    float centre[2] = {0.5f, 0.5f}, radius = 0;
    int32_t strength = 0;
    args.read(0, centre);
    args.read(1, radius);
    args.read(2, strength);
    if (!fourByteUnorm(out) || !fourByteUnorm(in)) return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(in->pixelFormat(), out->pixelFormat());
    const bool sameFormat = in->pixelFormat() == out->pixelFormat();
    const double amount = std::clamp(double(strength), 0.0, 100.0) / 100.0 * 0.25;
    const double W = out->width(), H = out->height();
    const double sx = double(in->width()) / W, sy = double(in->height()) / H;
    const double cx = (std::isfinite(centre[0]) ? centre[0] : 0.5) * in->width();
    const double cy = (std::isfinite(centre[1]) ? centre[1] : 0.5) * in->height();
    const uint32_t n = s.x1 - s.x0;
    const uint32_t padded = (n + kBlock - 1) / kBlock * kBlock;
    const float rad = std::isfinite(radius) ? std::max(0.0f, radius) : 0.0f;
    const float aspect = float(W / H);
    const double cxn = cx / in->width();

    thread_local Scratch scratch;
    Scratch& t = scratch;
    t.dx2.resize(n);
    t.mask.resize(padded);
    t.line.resize(size_t(n) * 4);
    for (uint32_t i = 0; i < n; ++i) {
        const float dx = float((s.x0 + i + 0.5) / W - cxn) * aspect;
        t.dx2[i] = dx * dx;
    }
    // Copy 0 (scale 1): the input's own texels when the sizes agree, else sampled.
    const bool identity = in->width() == out->width() && in->height() == out->height();
    std::optional<gpu::RowSampler> copy0;
    if (!identity) {
        t.sharp.resize(size_t(n) * 4);
        copy0.emplace(*in, qvfilterkernels::linearClamp());
        copy0->setColumns((s.x0 + 0.5) * sx, sx, n);
    }
    const bool blurs = amount > 0;
    // The columns of the copies depend on the geometry only: the tiles of a dispatch (whole rows) that a thread
    // runs one after another share them.
    const ColumnsKey key{s.x0, n, in->width(), qvfilterkernels::radialWindowColumns(), amount, sx, cx};
    if (blurs && !(t.columnsKey && *t.columnsKey == key)) {
        for (uint32_t k = 1; k < kCopies; ++k) {
            const double scale = 1.0 - amount * k / (kCopies - 1);
            t.copies[k - 1].setColumns(cx + ((s.x0 + 0.5) * sx - cx) * scale, sx * scale, n, padded, in->width());
        }
        t.columnsKey = key;
    }
    for (Copy& c : t.copies) c.rowOf[0] = c.rowOf[1] = -1; // another input, or other rows
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const double yin = (y + 0.5) * sy;
        const uint8_t* sharp;
        if (identity) {
            sharp = in->rowPointer(y) + size_t(s.x0) * 4;
        } else {
            copy0->sampleRow(yin, t.sharp.data());
            sharp = t.sharp.data();
        }
        uint8_t* dst = out->rowPointer(y) + size_t(s.x0) * 4;
        const float dy = float((y + 0.5) / H - cy / in->height());
        if (!blurs || !maskRow(t.dx2.data(), n, dy, rad, cxn, aspect, W, s.x0, t.mask.data())) {
            convert(sharp, dst, n);
            continue;
        }
        const uint32_t* upper[kCopies - 1];
        const uint32_t* lower[kCopies - 1];
        uint32_t wUpper[kCopies - 1], wLower[kCopies - 1];
        for (uint32_t k = 1; k < kCopies; ++k) {
            const double scale = 1.0 - amount * k / (kCopies - 1);
            const EdgeTap ty = edgeTap(cy + (yin - cy) * scale, in->height());
            Copy& c = t.copies[k - 1];
            upper[k - 1] = c.row(*in, ty.i0, ty.i1);
            lower[k - 1] = ty.i1 == ty.i0 ? upper[k - 1] : c.row(*in, ty.i1, ty.i0);
            wUpper[k - 1] = ty.w0, wLower[k - 1] = ty.w1;
        }
        uint8_t* target = sameFormat ? dst : t.line.data();
        qvfilterkernels::radialFinishRow(upper, lower, wUpper, wLower, sharp, t.mask.data(), n, target);
        if (!sameFormat) convert(target, dst, n);
    }
}


// One direction of the mask's soft edge: buffer 0 is the node's 208-byte record (50 weights, the tap
// radius, the direction flag). The weights up to the last non-zero one are the taps, centred on the
// pixel; weights of damaged records (negative, NaN) count as 0. An output of another size than the input
// reads the input texel under each output texel centre.
void gaussianLinearBlurFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    float weights[50];
    uint8_t horizontal = 1;
    if (!args.read(0, weights) || !args.read(0, horizontal, 204)) return;
    if (!fourByteUnorm(out) || !fourByteUnorm(in)) return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    uint32_t fixed[50], taps = 0, total = 0;
    for (uint32_t k = 0; k < 50; ++k) {
        const float w = std::isfinite(weights[k]) ? std::clamp(weights[k], 0.0f, 1.0f) : 0.0f;
        total += fixed[k] = uint32_t(std::lround(w * 65536.0f));
        if (fixed[k]) taps = k + 1;
    }
    if (taps == 0 || total > 2 * 65536) return; // nothing to blur with, or not a normalised table
    const int32_t first = -int32_t(taps - 1) / 2;
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(in->pixelFormat(), out->pixelFormat());
    const uint32_t n = s.x1 - s.x0;
    const int32_t w = int32_t(in->width()), h = int32_t(in->height());
    thread_local std::vector<uint8_t> line, padded;
    thread_local std::vector<uint32_t> acc;
    thread_local std::vector<int32_t> columns;
    line.resize(size_t(n) * 4);
    columns.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        columns[i] = std::min(int32_t((s.x0 + i + 0.5) * w / out->width()), w - 1);
    const bool sameColumns = uint32_t(w) == out->width();
    const uint8_t* sources[50];
    // Input columns x0 + first .. x1 + first + taps - 2 of a row, edge texels repeated: tap k of the row
    // starts k texels in.
    const auto padRow = [&](const uint8_t* row) {
        padded.resize((size_t(n) + taps - 1) * 4);
        for (uint32_t j = 0; j < n + taps - 1; ++j) {
            const int32_t x = std::clamp(int32_t(s.x0) + first + int32_t(j), 0, w - 1);
            std::memcpy(&padded[size_t(j) * 4], row + size_t(x) * 4, 4);
        }
        for (uint32_t k = 0; k < taps; ++k) sources[k] = padded.data() + size_t(k) * 4;
    };
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const int32_t ys = std::min(int32_t((y + 0.5) * h / out->height()), h - 1);
        if (sameColumns) {
            if (horizontal) {
                padRow(in->rowPointer(uint32_t(ys)));
            } else {
                for (uint32_t k = 0; k < taps; ++k)
                    sources[k] = in->rowPointer(uint32_t(std::clamp(ys + first + int32_t(k), 0, h - 1))) + size_t(s.x0) * 4;
            }
            gpu::weightedSumRows8(sources, fixed, taps, size_t(n) * 4, line.data());
        } else {
            // Another size: the input texel under each output texel centre, tap by tap.
            acc.assign(size_t(n) * 4, 0u);
            for (uint32_t k = 0; k < taps; ++k) {
                const int32_t d = first + int32_t(k);
                const uint8_t* src = in->rowPointer(uint32_t(horizontal ? ys : std::clamp(ys + d, 0, h - 1)));
                for (uint32_t i = 0; i < n; ++i) {
                    const int32_t x = horizontal ? std::clamp(columns[i] + d, 0, w - 1) : columns[i];
                    for (uint32_t c = 0; c < 4; ++c) acc[i * 4 + c] += fixed[k] * src[size_t(x) * 4 + c];
                }
            }
            for (size_t i = 0; i < acc.size(); ++i) line[i] = uint8_t(std::min<uint32_t>((acc[i] + 32768) >> 16, 255));
        }
        convert(line.data(), out->rowPointer(y) + size_t(s.x0) * 4, n);
    }
}

// The taps of stepTaps when the step is (dx, dy) whole texels and input and output share size and format:
// tap k of the row is the input's row clamped into the picture, shifted by k * dx texels with the edge texel
// repeated beyond the picture (what the clamping sampler reads there).
template <int32_t Reach, class CombineRow>
void wholeTexelTaps(const gpu::Texture& in, gpu::Texture& out, const Span2D& s, int32_t dx, int32_t dy, CombineRow&& combine)
{
    constexpr int32_t kTaps = 2 * Reach + 1;
    const int32_t w = int32_t(in.width()), h = int32_t(in.height());
    const uint32_t n = s.x1 - s.x0;
    // Columns x0 - pad .. x1 + pad of a row, edge texels repeated.
    const int32_t pad = std::abs(dx) * Reach; // |dx| is at most the width
    thread_local std::vector<uint8_t> texels, line, padded;
    texels.resize(size_t(n) * 4 * kTaps);
    line.resize(size_t(n) * 4);
    padded.resize((size_t(n) + 2 * size_t(pad)) * 4);
    const auto paddedRow = [&](const uint8_t* row) {
        const int32_t first = int32_t(s.x0) - pad;
        const int32_t lo = std::clamp(first, 0, w), hi = std::clamp(int32_t(s.x1) + pad, 0, w);
        uint8_t* p = padded.data();
        for (int32_t x = first; x < lo; ++x, p += 4) std::memcpy(p, row, 4);
        std::memcpy(p, row + size_t(lo) * 4, size_t(hi - lo) * 4);
        p += size_t(hi - lo) * 4;
        for (int32_t x = std::max(hi, lo); x < int32_t(s.x1) + pad; ++x, p += 4) std::memcpy(p, row + size_t(w - 1) * 4, 4);
    };
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        if (dx == 0) {
            for (int32_t k = -Reach; k <= Reach; ++k) {
                const int32_t yy = std::clamp(int32_t(y) + k * dy, 0, h - 1);
                std::memcpy(&texels[size_t(k + Reach) * n * 4], in.rowPointer(uint32_t(yy)) + size_t(s.x0) * 4, size_t(n) * 4);
            }
        } else {
            if (dy == 0) paddedRow(in.rowPointer(y));
            for (int32_t k = -Reach; k <= Reach; ++k) {
                if (dy != 0) paddedRow(in.rowPointer(uint32_t(std::clamp(int32_t(y) + k * dy, 0, h - 1))));
                std::memcpy(&texels[size_t(k + Reach) * n * 4], padded.data() + size_t(pad + k * dx) * 4, size_t(n) * 4);
            }
        }
        combine(texels.data(), n, line.data());
        std::memcpy(out.rowPointer(y) + size_t(s.x0) * 4, line.data(), size_t(n) * 4);
    }
}

// Nine taps k * step (k = -4 .. 4) of the input along one direction; buffer 0 the step in normalised
// coordinates. Calls `combine(texels, n, line)` for each output row with the row's n texels of each tap, tap
// after tap (source layout), to write the row's n texels into `line`.
template <class CombineRow>
void stepTaps(const gpu::ComputeArguments& args, const gpu::Tile& tile, CombineRow&& combine)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    float step[2] = {0, 0};
    if (!fourByteUnorm(out) || !fourByteUnorm(in) || !args.read(0, step)) return;
    const Span2D s = qvkernels::clip(tile, out->width(), out->height());
    if (s.empty()) return;
    constexpr int32_t kReach = 4;
    const uint32_t n = s.x1 - s.x0;
    const double sx = double(in->width()) / out->width(), sy = double(in->height()) / out->height();
    // Steps beyond the picture read its edge texels; NaN reads no offset.
    const double stepX = std::isfinite(step[0]) ? std::clamp(double(step[0]), -1.0, 1.0) * in->width() : 0.0;
    const double stepY = std::isfinite(step[1]) ? std::clamp(double(step[1]), -1.0, 1.0) * in->height() : 0.0;
    // The common case: the picture at its own size and a step of whole texels (the chains step 1 or 4
    // texels). Every tap is then a texel of the picture, so the taps are copied, not sampled.
    const double wholeX = std::nearbyint(stepX), wholeY = std::nearbyint(stepY);
    if (in->width() == out->width() && in->height() == out->height() && in->pixelFormat() == out->pixelFormat()
        && std::abs(stepX - wholeX) < 1e-3 && std::abs(stepY - wholeY) < 1e-3) {
        wholeTexelTaps<kReach>(*in, *out, s, int32_t(wholeX), int32_t(wholeY), combine);
        return;
    }
    std::vector<gpu::RowSampler> taps;
    taps.reserve(2 * kReach + 1);
    for (int32_t k = -kReach; k <= kReach; ++k) {
        taps.emplace_back(*in, qvfilterkernels::linearClamp());
        taps.back().setColumns((s.x0 + 0.5) * sx + k * stepX, sx, n);
    }
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(in->pixelFormat(), out->pixelFormat());
    thread_local std::vector<uint8_t> texels, line;
    texels.resize(size_t(n) * 4 * (2 * kReach + 1));
    line.resize(size_t(n) * 4);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        for (int32_t k = -kReach; k <= kReach; ++k)
            taps[size_t(k + kReach)].sampleRow((y + 0.5) * sy + k * stepY, &texels[size_t(k + kReach) * n * 4]);
        combine(texels.data(), n, line.data());
        convert(line.data(), out->rowPointer(y) + size_t(s.x0) * 4, n);
    }
}

// Gaussian weights of the nine step taps (sigma 2 taps), in 1/256.
constexpr uint32_t kStepWeights[9] = {7, 16, 31, 46, 56, 46, 31, 16, 7};

// Blurs the first channel of a grey picture along the step: every colour channel receives it, alpha is
// the centre's.
void singleComponentGaussianBlur(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    stepTaps(args, tile, [](const uint8_t* texels, uint32_t n, uint8_t* line) {
        for (size_t i = qvfilterkernels::greyStepRow8(texels, n, kStepWeights, line); i < n; ++i) {
            uint32_t acc = 128;
            for (uint32_t k = 0; k < 9; ++k) acc += kStepWeights[k] * texels[(size_t(k) * n + i) * 4 + 1];
            const uint8_t v = uint8_t(std::min<uint32_t>(acc >> 8, 255));
            uint8_t* out = line + size_t(i) * 4;
            out[0] = out[1] = out[2] = v;
            out[3] = texels[(size_t(4) * n + i) * 4 + 3];
        }
    });
}

// 1 - min(1, sqrt(d2) * scale) for every squared colour distance d2 below the first that weighs nothing;
// kept per worker thread for the last scale (a dispatch uses one).
const std::vector<float>& closenessTable(float scale)
{
    thread_local std::vector<float> table;
    thread_local float tableScale = -1.0f;
    if (scale != tableScale) {
        constexpr uint32_t kMaxDistance2 = 3u * 255u * 255u;
        const uint32_t size = scale > 0 ? std::min<uint32_t>(kMaxDistance2, uint32_t(std::ceil(1.0 / (double(scale) * scale)))) + 1
                                        : kMaxDistance2 + 1;
        table.resize(size);
        for (uint32_t d2 = 0; d2 < size; ++d2) table[d2] = 1.0f - std::min(std::sqrt(float(d2)) * scale, 1.0f);
        tableScale = scale;
    }
    return table;
}

void bilateralPixel(const uint8_t* texels, uint32_t n, uint32_t i, const float* closeness, uint32_t beyond, uint8_t* out);

// Edge-preserving blur along the step: each tap's Gaussian weight is reduced by its colour distance from
// the centre times `distanceFactor` (buffer 1), so taps across an edge count little or nothing.
void bilateralFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    float factor = 2.0f;
    args.read(1, factor);
    if (!std::isfinite(factor) || factor < 0) factor = 0;
    const float scale = factor / 255.0f;
    const std::vector<float>& table = closenessTable(scale);
    const float* closeness = table.data();
    const uint32_t beyond = uint32_t(table.size()); // distances from here on weigh nothing
    stepTaps(args, tile, [closeness, scale, beyond](const uint8_t* texels, uint32_t n, uint8_t* line) {
        // Whole vectors of pixels on SIMD, the rest here.
        for (size_t i = qvfilterkernels::bilateralRow8(texels, n, kStepWeights, scale, beyond, line); i < n; ++i)
            bilateralPixel(texels, n, uint32_t(i), closeness, beyond, line + i * 4);
    });
}

// One pixel of bilateralFilter: tap k of pixel i at texels[(k n + i) * 4].
void bilateralPixel(const uint8_t* texels, uint32_t n, uint32_t i, const float* closeness, uint32_t beyond, uint8_t* out)
{
    const uint8_t* c = &texels[(size_t(4) * n + i) * 4];
    float sum[4] = {0, 0, 0, 0}, total = 0;
    for (uint32_t k = 0; k < 9; ++k) {
        const uint8_t* p = &texels[(size_t(k) * n + i) * 4];
        const int32_t d0 = int32_t(p[0]) - c[0], d1 = int32_t(p[1]) - c[1], d2 = int32_t(p[2]) - c[2];
        const uint32_t distance2 = uint32_t(d0 * d0 + d1 * d1 + d2 * d2);
        if (distance2 >= beyond) continue;
        const float w = float(kStepWeights[k]) * closeness[distance2];
        total += w;
        for (uint32_t ch = 0; ch < 4; ++ch) sum[ch] += w * p[ch];
    }
    // The centre always weighs its full Gaussian weight, so total is never 0.
    const float inv = 1.0f / total;
    for (uint32_t ch = 0; ch < 4; ++ch) out[ch] = uint8_t(std::min(sum[ch] * inv + 0.5f, 255.0f));
}

} // namespace

GPU_REGISTER_KERNEL(qvblur::kDownsampleKernel, blurDownsample)
GPU_REGISTER_KERNEL(qvblur::kRowsKernel, blurGaussianRows)
GPU_REGISTER_KERNEL(qvblur::kColumnsKernel, blurGaussianColumns)
GPU_REGISTER_KERNEL("MetalImageGaussianBlurFilter2", gaussianBlurFilter2)
GPU_REGISTER_KERNEL("MetalImageiOSBlurFilter", iosBlurFilter)
GPU_REGISTER_KERNEL("MetalImageLinearBlueFilter", linearBlurFilter)
GPU_REGISTER_KERNEL("MetalImageRadiaBlurFilter", radialBlurFilter)
GPU_REGISTER_KERNEL("MetalImageGaussianLinearBlurFilter", gaussianLinearBlurFilter)
GPU_REGISTER_KERNEL("kSingleComponentGaussianBlurFilter", singleComponentGaussianBlur)
GPU_REGISTER_KERNEL("kBilateralFilter", bilateralFilter)
