// "MetalImageGaussianBlurFilter": a Gaussian of sigma (buffer 0 at 4) with taps out to the sample radius
// (int32 at 0) on each side, `spacing` texels apart (floats at 8 and 12: across and down), run as two
// separable passes over strips of columns of each tile: every row of the strip (and of the reach above and
// below) goes once into a ring of rows in 16-bit fixed point, and each output row sums its window of the
// ring down, then that sum across.
// A tap between texels splits its weight between the two, which is what linear sampling at that point
// gives. Premultiplied texels are blurred as they are, so edges against transparency stay clean.
//
// "Sharpen_vertex_func" / "Sharpen_fragment_func": the full-picture quad of the sharpen node. The vertex
// function reads its 32-byte vertices from vertex buffer 0 and the picture width, height and sharpness from
// vertex buffers 1 to 3, and hands the fragment function the texture coordinate, the neighbour steps and the
// sharpness as varyings. The fragment function subtracts the four neighbours from the centre
// (c (1 + 4 k) - k (n + s + e + w)): a sharper edge, and flat areas unchanged.
//
// "Gaussian_vertex_func" / "Gaussian_fragment_func": the full-picture quad of the render-pipeline Gaussian
// node (80-byte vertices in vertex buffer 0, the footprint's extra spacing in vertex buffer 1), a 5 x 5
// binomial footprint per pixel: on upright spans as 25 sampled rows summed, elsewhere per pixel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters/kernels/detail/BlurRowsSimd.h"
#include "filters/kernels/detail/FilterKernelSupport.h"
#include "filters/kernels/detail/FilterRows.h"
#include "gpu/KernelRegistry.h"
#include "gpu/SamplerState.h"
#include "gpu/TexelAccess.h"

namespace {

using qvfilterkernels::InputRows;
using qvfilterkernels::OutputRows;
using qvfilterkernels::Span;
using qvfilterkernels::detail::BlurKernel16;
using qvfilterkernels::detail::BlurTap16;

// Limits of what a parameter buffer can ask for: the sample radius, the spacing and so the reach in texels.
constexpr int32_t kMaxSampleRadius = 64;
constexpr float kMaxSpacing = 8.0f;

// A 1-D kernel over whole texel offsets -reach .. reach.
struct Taps {
    int32_t reach = 0;
    std::vector<float> weights; // index offset + reach
};

Taps gaussianTaps(int32_t radius, float sigma, float spacing)
{
    Taps t;
    radius = std::clamp(radius, 0, kMaxSampleRadius);
    if (!std::isfinite(sigma) || sigma <= 0) radius = 0;
    if (!std::isfinite(spacing)) spacing = 1.0f;
    spacing = std::clamp(std::fabs(spacing), 0.0f, kMaxSpacing);
    t.reach = int32_t(std::ceil(float(radius) * spacing));
    t.weights.assign(size_t(2 * t.reach + 1), 0.0f);
    double sum = 0;
    for (int32_t k = -radius; k <= radius; ++k) {
        const double w = std::exp(-double(k) * k / (2.0 * double(sigma) * sigma));
        const double at = double(k) * spacing;
        const double lo = std::floor(at);
        const double f = at - lo;
        const int32_t i = int32_t(lo) + t.reach;
        t.weights[size_t(std::clamp(i, 0, 2 * t.reach))] += float(w * (1 - f));
        if (f > 0) t.weights[size_t(std::clamp(i + 1, 0, 2 * t.reach))] += float(w * f);
        sum += w;
    }
    if (radius == 0 || sum <= 0) {
        t.reach = 0;
        t.weights = {1.0f};
        return t;
    }
    for (float& w : t.weights) w = float(w / sum);
    return t;
}

// Columns per strip: the strip's ring of rows and its row summed down stay in the core's cache.
constexpr uint32_t kStripTexels = 256;

// The kernel in the row loops' form: Q15 weights of the nonzero pairs, and the centre taking what is left
// of 1.0 so the weights still sum to exactly one (a flat picture stays flat).
struct RowKernel {
    int32_t reach = 0;
    int16_t centre = 32767;
    std::vector<BlurTap16> taps;
    BlurKernel16 view() const { return {centre, taps.data(), taps.size()}; }
};

RowKernel rowKernel(const Taps& t)
{
    RowKernel k;
    k.reach = t.reach;
    int32_t sides = 0;
    for (int32_t o = 1; o <= t.reach; ++o) {
        const int32_t q = int32_t(std::lrint(double(t.weights[size_t(t.reach + o)]) * 32768.0));
        if (q <= 0) continue;
        k.taps.push_back({o, int16_t(std::min(q, 32767))});
        sides += 2 * k.taps.back().weight;
    }
    k.centre = int16_t(std::clamp(32768 - sides, 0, 32767));
    return k;
}

// Rows of T whose starts are on cache lines.
template <class T>
struct AlignedRows {
    static constexpr size_t kLine = 64 / sizeof(T);
    std::vector<T> store;
    T* base = nullptr;
    size_t stride = 0;
    void resize(size_t rowCount, size_t rowLength)
    {
        // One cache line more than the row between rows: rows a power of two apart would fall into the same
        // cache sets, and a window of more rows than the cache's ways would miss on every load.
        stride = (rowLength + kLine - 1) / kLine * kLine + kLine;
        store.resize(rowCount * stride + kLine);
        const size_t misalign = (reinterpret_cast<uintptr_t>(store.data()) / sizeof(T)) % kLine;
        base = store.data() + (kLine - misalign) % kLine;
    }
    T* row(size_t i) { return base + i * stride; }
};

// Per-thread rows of one strip: the source row with its clamped reach across, a ring of such rows in
// fixed point (one per row of the reach down), and the ring's window summed down.
struct StripRows {
    std::vector<uint8_t> padded;
    AlignedRows<int16_t> ring;
    AlignedRows<int16_t> summed;
    std::vector<const int16_t*> window;
};

// Source row y, columns x0 - reach .. x0 + n + reach - 1 (clamped into the row), into `out` in fixed point.
void loadStripRow(InputRows& input, int64_t y, uint32_t x0, uint32_t n, int32_t reach, StripRows& rows, int16_t* out)
{
    const uint8_t* src = input.row(y);
    const int32_t w = int32_t(input.width());
    const uint32_t span = n + 2 * uint32_t(reach);
    // Texels inside the row are read in place; only a reach past either edge is padded with the edge texel.
    const int32_t first = int32_t(x0) - reach, last = int32_t(x0 + n) + reach; // [first, last)
    if (first >= 0 && last <= w) {
        qvfilterkernels::detail::widenBytes(src + size_t(first) * 4, size_t(span) * 4, out);
        return;
    }
    rows.padded.resize(size_t(span) * 4);
    const int32_t inLo = std::max(first, 0), inHi = std::min(last, w);
    uint8_t* p = rows.padded.data();
    for (int32_t x = first; x < inLo; ++x) std::memcpy(p + size_t(x - first) * 4, src, 4);
    if (inHi > inLo) std::memcpy(p + size_t(inLo - first) * 4, src + size_t(inLo) * 4, size_t(inHi - inLo) * 4);
    for (int32_t x = std::max(inHi, first); x < last; ++x)
        std::memcpy(p + size_t(x - first) * 4, src + size_t(w - 1) * 4, 4);
    qvfilterkernels::detail::widenBytes(p, size_t(span) * 4, out);
}

// Columns x0 .. x0 + n - 1 of rows y0 .. y1 - 1: each source row (with the reach across) goes once into a
// ring of 2 reach + 1 rows; each output row sums its window of the ring down, then that row across.
void blurStrip(InputRows& input, OutputRows& output, uint32_t x0, uint32_t n, uint32_t y0, uint32_t y1,
               const RowKernel& across, const RowKernel& down, StripRows& rows)
{
    const int32_t r = down.reach, rx = across.reach;
    const size_t ringRows = size_t(2 * r + 1), lanes = size_t(n + 2 * uint32_t(rx)) * 4;
    rows.ring.resize(ringRows, lanes);
    rows.summed.resize(1, lanes);
    rows.window.resize(ringRows);
    const auto slot = [&](int64_t y) {
        const int64_t m = int64_t(ringRows);
        return rows.ring.row(size_t(((y % m) + m) % m));
    };
    const BlurKernel16 downK = down.view(), acrossK = across.view();
    for (int64_t y = int64_t(y0) - r; y < int64_t(y0) + r; ++y) loadStripRow(input, y, x0, n, rx, rows, slot(y));
    for (uint32_t y = y0; y < y1; ++y) {
        // The strip's part of the next source row is fetched while this one is summed.
        if (y + 1 < y1 && int64_t(y) + r + 1 < int64_t(input.height())) {
            const uint8_t* next = input.row(int64_t(y) + r + 1);
            const size_t lo = size_t(std::max(int32_t(x0) - rx, 0)) * 4;
            const size_t hi = size_t(std::min(int32_t(x0 + n) + rx, int32_t(input.width()))) * 4;
            for (size_t b = lo; b < hi; b += 64) __builtin_prefetch(next + b);
        }
        loadStripRow(input, int64_t(y) + r, x0, n, rx, rows, slot(int64_t(y) + r));
        for (int32_t j = -r; j <= r; ++j) rows.window[size_t(j + r)] = slot(int64_t(y) + j);
        int16_t* summed = rows.summed.row(0);
        qvfilterkernels::detail::blurDownRow(rows.window.data(), r, lanes, downK, summed);
        qvfilterkernels::detail::blurAcrossRow(summed + size_t(rx) * 4, size_t(n) * 4, acrossK, output.begin(x0, y, n));
        output.commit(x0, y, n);
    }
}

void gaussianBlur(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, InputRows& input, OutputRows& output, gpu::Texture&) {
        int32_t radius = 0;
        float sigma = 0, spacingX = 1, spacingY = 1;
        args.read(0, radius, 0);
        args.read(0, sigma, 4);
        args.read(0, spacingX, 8);
        args.read(0, spacingY, 12);
        const RowKernel across = rowKernel(gaussianTaps(radius, sigma, spacingX));
        const RowKernel down = rowKernel(gaussianTaps(radius, sigma, spacingY));
        thread_local StripRows rows;
        // Strips at least as wide as the reach, so the padding stays a fraction of the work.
        const uint32_t strip = std::max(kStripTexels, 2 * uint32_t(across.reach));
        for (uint32_t x = s.x0; x < s.x1; x += strip)
            blurStrip(input, output, x, std::min(strip, s.x1 - x), s.y0, s.y1, across, down, rows);
    });
}

// ---- sharpen

// Varyings: 0, 1 texture coordinate; 2, 3 neighbour step across and down (normalised); 4 sharpness.
constexpr uint32_t kSharpenVaryings = 5;
constexpr float kMaxSharpness = 4.0f;

void sharpenVertex(const gpu::ResourceTable& args, uint32_t id, gpu::VertexOutput& out)
{
    float v[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    args.read(0, v, size_t(id) * sizeof(v));
    float width = 0, height = 0, sharpness = 0;
    args.read(1, width);
    args.read(2, height);
    args.read(3, sharpness);
    out.position = {v[0], v[1], v[2], v[3]};
    out.varyings[0] = v[4];
    out.varyings[1] = v[5];
    out.varyings[2] = std::isfinite(width) && width >= 1 ? 1.0f / width : 0.0f;
    out.varyings[3] = std::isfinite(height) && height >= 1 ? 1.0f / height : 0.0f;
    out.varyings[4] = qvfilterkernels::sane(sharpness, -kMaxSharpness, kMaxSharpness, 0.0f);
}

const gpu::SamplerState& linearClamp()
{
    static const gpu::SamplerState sampler([] {
        gpu::SamplerDescriptor d;
        d.normalizedCoordinates = true;
        d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
        return d;
    }());
    return sampler;
}

void sharpenFragment(const gpu::ResourceTable& args, const gpu::FragmentSpan& span, gpu::Float4* out)
{
    const gpu::Texture* picture = args.texture(0);
    if (!picture || span.varyingCount < kSharpenVaryings) {
        for (uint32_t i = 0; i < span.count; ++i) out[i] = {0, 0, 0, 0};
        return;
    }
    const gpu::SamplerState& s = linearClamp();
    for (uint32_t i = 0; i < span.count; ++i) {
        const float u = span.varying(0)[i], v = span.varying(1)[i];
        const float du = span.varying(2)[i], dv = span.varying(3)[i], k = span.varying(4)[i];
        const gpu::Float4 c = gpu::sample(*picture, s, u, v);
        const gpu::Float4 l = gpu::sample(*picture, s, u - du, v), r = gpu::sample(*picture, s, u + du, v);
        const gpu::Float4 t = gpu::sample(*picture, s, u, v - dv), b = gpu::sample(*picture, s, u, v + dv);
        const auto mixc = [&](float cc, float a, float bb, float d, float e) {
            return cc * (1 + 4 * k) - k * (a + bb + d + e);
        };
        gpu::Float4 o;
        o.w = c.w;
        o.x = std::clamp(mixc(c.x, l.x, r.x, t.x, b.x), 0.0f, o.w);
        o.y = std::clamp(mixc(c.y, l.y, r.y, t.y, b.y), 0.0f, o.w);
        o.z = std::clamp(mixc(c.z, l.z, r.z, t.z, b.z), 0.0f, o.w);
        out[i] = o;
    }
}

// The texel form: an upright quad over a BGRA8 picture of the target's size, texel centre to texel centre,
// with neighbours a whole number of texels away (the usual case: the picture's own size). Integer maths
// with the sharpness in 1/2048 steps: c + k d / 2048 for the difference d = 4 c - (n + s + e + w), rounded.
bool sharpenFragmentRows(const gpu::ResourceTable& args, const gpu::FragmentSpan& span, gpu::PixelFormat target,
                         uint8_t* out)
{
    const gpu::Texture* picture = args.texture(0);
    if (!picture || target != gpu::PixelFormat::BGRA8Unorm || picture->pixelFormat() != gpu::PixelFormat::BGRA8Unorm)
        return false;
    if (!span.affine || span.varyingCount < kSharpenVaryings || span.step[1] != 0 || span.step[2] != 0
        || span.step[3] != 0 || span.step[4] != 0)
        return false;
    const double W = picture->width(), H = picture->height();
    const double x0 = double(span.start[0]) * W - 0.5, y = double(span.start[1]) * H - 0.5;
    const double dx = double(span.step[0]) * W;
    const double du = double(span.start[2]) * W, dv = double(span.start[3]) * H;
    const auto whole = [](double v) { return std::fabs(v - std::nearbyint(v)) < 1e-3; };
    if (!whole(x0) || !whole(y) || std::fabs(dx - 1.0) > 1e-6 || !whole(du) || !whole(dv)) return false;
    const int32_t cx = int32_t(std::nearbyint(x0)), cy = int32_t(std::nearbyint(y));
    if (cx < 0 || cy < 0 || cy >= int32_t(H) || cx + int64_t(span.count) > int64_t(W)) return false;
    const int32_t ox = int32_t(std::nearbyint(du)), oy = int32_t(std::nearbyint(dv));
    const int32_t k = std::clamp(int32_t(std::lrint(span.start[4] * 2048.0f)), -8192, 8192);
    const int32_t w = int32_t(W), h = int32_t(H);
    const uint8_t* row = picture->rowPointer(uint32_t(cy));
    const uint8_t* up = picture->rowPointer(uint32_t(std::clamp(cy - oy, 0, h - 1)));
    const uint8_t* down = picture->rowPointer(uint32_t(std::clamp(cy + oy, 0, h - 1)));
    // One texel with its side neighbours clamped into the row.
    const auto edgeTexel = [&](int32_t x, uint8_t* o) {
        const int32_t xl = std::clamp(x - ox, 0, w - 1), xr = std::clamp(x + ox, 0, w - 1);
        const uint8_t* c = row + size_t(x) * 4;
        for (int ch = 0; ch < 3; ++ch) {
            const int32_t sum = row[size_t(xl) * 4 + ch] + row[size_t(xr) * 4 + ch] + up[size_t(x) * 4 + ch]
                                + down[size_t(x) * 4 + ch];
            o[ch] = uint8_t(std::clamp(c[ch] + ((k * (4 * c[ch] - sum) + 1024) >> 11), 0, int32_t(c[3])));
        }
        o[3] = c[3];
    };
    // The run whose side neighbours lie inside the row: whole vectors in 16-bit lanes, then every byte
    // of the rest at once (alpha too, put back after).
    const int32_t first = std::max(cx, ox), last = std::min(cx + int32_t(span.count), w - ox);
    for (int32_t x = cx; x < std::min(first, cx + int32_t(span.count)); ++x) edgeTexel(x, out + size_t(x - cx) * 4);
    if (first < last) {
        const size_t n = size_t(last - first) * 4, start = size_t(first) * 4, side = size_t(ox) * 4;
        const uint8_t* c = row + start;
        const uint8_t* l = row + start - side;
        const uint8_t* r = row + start + side;
        const uint8_t* u = up + start;
        const uint8_t* d = down + start;
        uint8_t* o = out + size_t(first - cx) * 4;
        const size_t done = qvfilterkernels::detail::sharpenRow(c, l, r, u, d, n, k, o);
        for (size_t j = done; j < n; ++j) {
            const int32_t e = 4 * int32_t(c[j]) - (int32_t(l[j]) + r[j] + u[j] + d[j]);
            const int32_t v = c[j] + ((k * e + 1024) >> 11);
            o[j] = uint8_t(std::clamp(v, 0, 255));
        }
        for (size_t j = done; j < n; j += 4) {
            const uint8_t a = c[j + 3];
            o[j] = std::min(o[j], a), o[j + 1] = std::min(o[j + 1], a), o[j + 2] = std::min(o[j + 2], a);
            o[j + 3] = a;
        }
    }
    for (int32_t x = std::max(last, first); x < cx + int32_t(span.count); ++x) edgeTexel(x, out + size_t(x - cx) * 4);
    return true;
}

// ---- the render-pipeline Gaussian

// Varyings: 0, 1 texture coordinate; 2, 3 the footprint's extra spacing across and down (texels).
constexpr uint32_t kGaussianVaryings = 4;
// Extra spacing beyond this many texels reads nothing sensible from a picture.
constexpr float kMaxGaussianSpacing = 256.0f;

void gaussianVertex(const gpu::ResourceTable& args, uint32_t id, gpu::VertexOutput& out)
{
    float v[20] = {0, 0, 0, 1};
    args.read(0, v, size_t(id) * sizeof(v));
    float offset[4] = {0, 0, 0, 0};
    args.read(1, offset);
    out.position = {v[0], v[1], v[2], v[3]};
    out.varyings[0] = v[4];
    out.varyings[1] = v[5];
    out.varyings[2] = qvfilterkernels::sane(offset[0], 0.0f, kMaxGaussianSpacing, 0.0f);
    out.varyings[3] = qvfilterkernels::sane(offset[1], 0.0f, kMaxGaussianSpacing, 0.0f);
}

// A 5 x 5 binomial footprint (1 4 6 4 1 on each axis), its taps 1 + spacing texels apart.
void gaussianFragment(const gpu::ResourceTable& args, const gpu::FragmentSpan& span, gpu::Float4* out)
{
    const gpu::Texture* picture = args.texture(0);
    if (!picture || picture->width() == 0 || picture->height() == 0 || span.varyingCount < kGaussianVaryings) {
        for (uint32_t i = 0; i < span.count; ++i) out[i] = {0, 0, 0, 0};
        return;
    }
    static constexpr float kBinomial[5] = {1 / 16.0f, 4 / 16.0f, 6 / 16.0f, 4 / 16.0f, 1 / 16.0f};
    const gpu::SamplerState& s = linearClamp();
    const float W = float(picture->width()), H = float(picture->height());
    for (uint32_t i = 0; i < span.count; ++i) {
        const float u = span.varying(0)[i], v = span.varying(1)[i];
        const float du = (1 + span.varying(2)[i]) / W, dv = (1 + span.varying(3)[i]) / H;
        gpu::Float4 sum{0, 0, 0, 0};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                const float w = kBinomial[x] * kBinomial[y];
                const gpu::Float4 c = gpu::sample(*picture, s, u + float(x - 2) * du, v + float(y - 2) * dv);
                sum.x += w * c.x, sum.y += w * c.y, sum.z += w * c.z, sum.w += w * c.w;
            }
        out[i] = sum;
    }
}

// The row form: along an upright span over a 4 x 8-bit picture each of the 25 taps steps evenly, so every
// tap is one row of the pixel layer's sampler, and the rows are summed with the binomial weights in 1/65536.
bool gaussianFragmentRows(const gpu::ResourceTable& args, const gpu::FragmentSpan& span, gpu::PixelFormat target,
                          uint8_t* out)
{
    const gpu::Texture* picture = args.texture(0);
    if (!picture || target != gpu::PixelFormat::BGRA8Unorm || picture->width() == 0 || picture->height() == 0
        || gpu::texelLayout(picture->pixelFormat()).channels != 4 || gpu::texelLayout(picture->pixelFormat()).bytesPerChannel != 1)
        return false;
    if (!span.affine || span.varyingCount < kGaussianVaryings || span.step[1] != 0 || span.step[2] != 0 || span.step[3] != 0)
        return false;
    static constexpr uint32_t kBinomial[5] = {1, 4, 6, 4, 1};
    const double W = picture->width(), H = picture->height();
    const double du = (1 + double(span.start[2])) / W, dv = (1 + double(span.start[3])) / H;
    std::vector<qvfilterkernels::EvenRowSampler> columns;
    columns.reserve(5);
    for (int x = 0; x < 5; ++x) {
        columns.emplace_back(*picture);
        columns.back().setColumns(double(span.start[0]) + (x - 2) * du, double(span.step[0]), span.count);
    }
    // Each sampled row is kept until the sum: 25 rows of the span.
    std::vector<std::vector<uint8_t>> rows(25);
    const uint8_t* sources[25];
    uint32_t weights[25];
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const int k = y * 5 + x;
            const uint8_t* row = columns[size_t(x)].row(double(span.start[1]) + (y - 2) * dv);
            rows[size_t(k)].assign(row, row + size_t(span.count) * 4);
            sources[k] = rows[size_t(k)].data();
            weights[k] = kBinomial[x] * kBinomial[y] * 256; // of 65536
        }
    gpu::weightedSumRows8(sources, weights, 25, size_t(span.count) * 4, out);
    return true;
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageGaussianBlurFilter", gaussianBlur)
GPU_REGISTER_VERTEX_FUNCTION("Sharpen_vertex_func", sharpenVertex, kSharpenVaryings)
GPU_REGISTER_FRAGMENT_FUNCTION_ROWS("Sharpen_fragment_func", sharpenFragment, sharpenFragmentRows)
GPU_REGISTER_VERTEX_FUNCTION("Gaussian_vertex_func", gaussianVertex, kGaussianVaryings)
GPU_REGISTER_FRAGMENT_FUNCTION_ROWS("Gaussian_fragment_func", gaussianFragment, gaussianFragmentRows)
