// The clip animation kernels: the clip picture (texture 1) drawn at the animation state of `progress`
// (buffer 0, one f32) into texture 0. Entrance and exit kernels read progress -1 .. 0 .. 1 (-1 the first
// frame of the entrance, 1 the last of the exit, both fully animated); cycle kernels read 0 .. 1 per
// cycle and draw the same picture at 0 and 1; every kernel draws the picture unchanged at 0.
//
// Each kernel is a state made once per tile (an affine map of the picture, an opacity, a visible window,
// a brightening) and the same row loop. The two blur kernels read a tap table (buffer 1: x, y offsets in
// pixels and a weight per 16 bytes; buffer 2: the tap count): a table that is a grid of separable weights
// (what the nodes write) runs as a vertical and a horizontal pass, on 16-bit fixed-point rows for 4 x 8-bit
// textures and on Float4 rows for the other formats; any other table tap by tap.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters/kernels/detail/PictureRows.h"
#include "filters/kernels/detail/TapBlurRows.h"
#include "foundation/MathConstants.h"
#include "gpu/KernelRegistry.h"
#include "gpu/PixelRows.h"
#include "metal/kernels/KernelSupport.h"

namespace {

using qvpicture::Affine;
using qvpicture::clamp01;
using qvpicture::Float4;
using qvpicture::PictureReader;

constexpr double kTurn = 2 * kPi;

struct State {
    Affine map;            // output -> picture, normalised
    float alpha = 1;       // opacity
    double x0 = 0, x1 = 1; // visible window, normalised output coordinates
    double y0 = 0, y1 = 1;
    float light = 0; // brightening towards white, 0..1
    bool hidden = false;
};

float readProgress(const gpu::ComputeArguments& args)
{
    float p = 0;
    if (!args.read(0, p) || !std::isfinite(p)) return 0;
    return p;
}

// The phase within its cycle: 1 and 0 are the same state.
double cyclePhase(float p)
{
    return double(p) - std::floor(double(p));
}

State zoomed(double z, float alpha)
{
    State s;
    if (!(z > 1e-4)) {
        s.hidden = true;
        return s;
    }
    s.map = Affine::scaleAbout(0.5, 0.5, 1 / z, 1 / z);
    s.alpha = alpha;
    return s;
}

State stretched(double sx, double sy)
{
    State s;
    if (std::fabs(sx) < 1e-3 || std::fabs(sy) < 1e-3) {
        s.hidden = true;
        return s;
    }
    s.map = Affine::scaleAbout(0.5, 0.5, 1 / sx, 1 / sy);
    return s;
}

State turned(double cx, double cy, double angle, double ratio)
{
    State s;
    s.map = Affine::rotateAbout(cx, cy, -angle, ratio);
    return s;
}

State sAlpha(float p, double) { State s; s.alpha = 1 - clamp01(std::fabs(p)); return s; }
State sToRight(float p, double) { State s; s.map = Affine::translate(-p, 0); return s; }
State sToLeft(float p, double) { State s; s.map = Affine::translate(p, 0); return s; }
State sToUp(float p, double) { State s; s.map = Affine::translate(0, p); return s; }
State sToDown(float p, double) { State s; s.map = Affine::translate(0, -p); return s; }
// Grows from nothing on entrance, on past full size while it fades on exit.
State sEnlarge(float p, double) { return zoomed(1.0 + p, p > 0 ? 1 - clamp01(p) : 1); }
// Shrinks from twice its size while it appears on entrance, to nothing on exit.
State sShrink(float p, double) { return zoomed(1.0 - p, p < 0 ? 1 - clamp01(-p) : 1); }
// The picture is uncovered (entrance) and covered (exit) in the direction of the scroll.
State sScrollRight(float p, double) { State s; (p <= 0 ? s.x1 : s.x0) = p <= 0 ? 1.0 + p : p; return s; }
State sScrollLeft(float p, double) { State s; (p <= 0 ? s.x0 : s.x1) = p <= 0 ? -p : 1.0 - p; return s; }
State sScrollUp(float p, double) { State s; (p <= 0 ? s.y0 : s.y1) = p <= 0 ? -p : 1.0 - p; return s; }
State sScrollDown(float p, double) { State s; (p <= 0 ? s.y1 : s.y0) = p <= 0 ? 1.0 + p : p; return s; }
State sJumpUp(float p, double) { State s; s.map = Affine::translate(0, 0.12 * std::fabs(std::sin(kPi * cyclePhase(p)))); return s; }
State sPositiveRotateZ(float p, double r) { return turned(0.5, 0.5, kTurn * cyclePhase(p), r); }
State sReverseRotateZ(float p, double r) { return turned(0.5, 0.5, -kTurn * cyclePhase(p), r); }
State sRotateY(float p, double) { return stretched(std::cos(kTurn * cyclePhase(p)), 1); }
State sRotateX(float p, double) { return stretched(1, std::cos(kTurn * cyclePhase(p))); }
State sSeesaw(float p, double r) { return turned(0.5, 0.5, 0.15 * std::sin(kTurn * cyclePhase(p)), r); }
State sShake(float p, double) { State s; s.map = Affine::translate(0.04 * std::sin(4 * kTurn * cyclePhase(p)), 0); return s; }
// Two beats a cycle.
State sHeartbeat(float p, double) { const double b = std::sin(kTurn * cyclePhase(p)); return zoomed(1 + 0.12 * b * b, 1); }
// A pendulum hung from the top edge.
State sSwing(float p, double r) { return turned(0.5, 0.0, 0.25 * std::sin(kTurn * cyclePhase(p)), r); }
State sLight(float p, double) { State s; s.light = 0.6f * clamp01(p); return s; }
// Typed out from the left; complete before it starts and once it has ended.
State sPrinter(float p, double) { State s; if (p > 0 && p < 1) s.x1 = p; return s; }

float coverage(double d, double pixels)
{
    return clamp01(float(d * pixels + 0.5));
}

template <State (*Animate)(float, double)>
void animationKernel(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    if (!out || !in) return;
    const qvkernels::Span2D span = qvkernels::clip(tile, out->width(), out->height());
    if (span.empty()) return;
    const gpu::StoreRowFn store = gpu::storeRowFunction(out->pixelFormat());
    if (!store) return;
    const uint32_t W = out->width(), H = out->height(), n = span.x1 - span.x0;
    const State s = Animate(readProgress(args), double(W) / double(H));
    const size_t bpp = gpu::bytesPerPixel(out->pixelFormat());
    thread_local std::vector<Float4> row;
    row.resize(n);
    if (s.hidden || !(s.alpha > 0)) {
        std::fill(row.begin(), row.end(), Float4{});
        for (uint32_t y = span.y0; y < span.y1; ++y) store(row.data(), out->rowPointer(y) + span.x0 * bpp, n);
        return;
    }
    PictureReader reader(in, W, H);
    const bool windowed = s.x0 > 0 || s.x1 < 1 || s.y0 > 0 || s.y1 < 1;
    for (uint32_t y = span.y0; y < span.y1; ++y) {
        reader.row(s.map, y, span.x0, n, row.data());
        const double yy = (double(y) + 0.5) / H;
        const float rowCover = windowed ? std::min(coverage(yy - s.y0, H), coverage(s.y1 - yy, H)) : 1.0f;
        for (uint32_t i = 0; i < n; ++i) {
            Float4& c = row[i];
            float k = s.alpha * rowCover;
            if (windowed) {
                const double xx = (double(span.x0 + i) + 0.5) / W;
                k *= std::min(coverage(xx - s.x0, W), coverage(s.x1 - xx, W));
            }
            if (s.light > 0) {
                c.x += (c.w - c.x) * s.light, c.y += (c.w - c.y) * s.light, c.z += (c.w - c.z) * s.light;
            }
            if (k != 1) c = qvpicture::scaled(c, k);
        }
        store(row.data(), out->rowPointer(y) + span.x0 * bpp, n);
    }
}

// ---- blur

struct Tap {
    float x, y, w;
};

constexpr size_t kMaxTaps = 10000;

void readTaps(const gpu::ComputeArguments& args, std::vector<Tap>& taps)
{
    int32_t count = 0;
    taps.clear();
    if (!args.read(2, count) || count <= 0) return;
    const size_t n = std::min({size_t(count), args.bufferLength(1) / 16, kMaxTaps});
    taps.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        float v[3];
        if (!args.read(1, v, 16 * k)) break;
        if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) taps.push_back({v[0], v[1], v[2]});
    }
}

// The table as x taps times y taps (x outer, y inner) of weights wx[i] * wy[j]; false when it is not one.
bool separable(const std::vector<Tap>& taps, std::vector<Tap>& xs, std::vector<Tap>& ys)
{
    size_t ny = 0;
    while (ny < taps.size() && taps[ny].x == taps[0].x) ++ny;
    if (ny == 0 || taps.size() % ny != 0) return false;
    const size_t nx = taps.size() / ny;
    xs.assign(nx, {0, 0, 0});
    ys.assign(ny, {0, 0, 0});
    for (size_t i = 0; i < nx; ++i)
        for (size_t j = 0; j < ny; ++j) {
            const Tap& t = taps[i * ny + j];
            if (t.x != taps[i * ny].x || t.y != taps[j].y) return false;
            xs[i].x = t.x, xs[i].w += t.w;
            ys[j].x = t.y, ys[j].w += t.w;
        }
    for (size_t i = 0; i < nx; ++i)
        for (size_t j = 0; j < ny; ++j) {
            const float w = taps[i * ny + j].w, prod = xs[i].w * ys[j].w;
            if (std::fabs(w - prod) > 1e-6f + 1e-3f * std::fabs(w)) return false;
        }
    return true;
}

// Taps as whole-pixel offsets: a fractional offset becomes its two neighbours, weighed as a bilinear
// read would weigh them.
struct IntTap {
    int32_t offset;
    float w;
};

std::vector<IntTap> wholeTaps(const std::vector<Tap>& taps, int32_t& reach)
{
    std::vector<IntTap> out;
    reach = 0;
    for (const Tap& t : taps) {
        const double fl = std::floor(double(t.x));
        const float fr = float(double(t.x) - fl);
        const int32_t o = int32_t(std::clamp(fl, -1e6, 1e6));
        out.push_back({o, t.w * (1 - fr)});
        if (fr > 0) out.push_back({o + 1, t.w * fr});
        reach = std::max({reach, std::abs(o), std::abs(o + 1)});
    }
    return out;
}

// ---- 16-bit rows of a separable table over 4 x 8-bit texels

using qvfilterkernels::detail::TapQ15;

// One direction's whole taps as offsets within +-limit (a farther tap reads the edge texel, as the limit
// does) with the weights of equal offsets merged, scaled by `gain` and made Q15; taps that round to nothing
// are left out. False when a weight is negative or the weights add up to more than 1 (the 16-bit sums would
// overflow): such tables take the Float4 rows.
bool fixedTaps(const std::vector<IntTap>& taps, int32_t limit, float gain, std::vector<TapQ15>& out, int32_t& reach)
{
    thread_local std::vector<std::pair<int32_t, double>> byOffset;
    byOffset.clear();
    double sum = 0;
    for (const IntTap& t : taps) {
        if (!(t.w >= 0)) return false;
        byOffset.push_back({std::clamp(t.offset, -limit, limit), double(t.w) * gain});
        sum += byOffset.back().second;
    }
    if (!(sum <= 1.001)) return false;
    std::sort(byOffset.begin(), byOffset.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.clear();
    reach = 0;
    for (size_t k = 0; k < byOffset.size();) {
        const int32_t o = byOffset[k].first;
        double w = 0;
        for (; k < byOffset.size() && byOffset[k].first == o; ++k) w += byOffset[k].second;
        const long q = std::min(std::lround(w * 32768), 32767L);
        if (q <= 0) continue;
        out.push_back({o, int16_t(q)});
        reach = std::max(reach, std::abs(o));
    }
    return true;
}

// One direction's taps (sorted, one per offset) as single taps and pairs at -o and +o of one weight
// (stored as offset o with twice the weight: one multiply reads both).
void pairUp(const std::vector<TapQ15>& taps, std::vector<TapQ15>& singles, std::vector<TapQ15>& pairs)
{
    thread_local std::vector<char> paired;
    paired.assign(taps.size(), 0);
    singles.clear();
    pairs.clear();
    for (size_t k = 0; k < taps.size(); ++k) {
        if (paired[k]) continue;
        const TapQ15& t = taps[k];
        if (t.offset < 0 && 2 * int32_t(t.weight) <= 32767) {
            const auto mirror = std::lower_bound(taps.begin() + ptrdiff_t(k), taps.end(), -t.offset,
                                                 [](const TapQ15& a, int32_t o) { return a.offset < o; });
            if (mirror != taps.end() && mirror->offset == -t.offset && mirror->weight == t.weight) {
                paired[size_t(mirror - taps.begin())] = 1;
                pairs.push_back({-t.offset, int16_t(2 * t.weight)});
                continue;
            }
        }
        singles.push_back(t);
    }
}

// The rows of one tile of a 16-bit blur: padded rows (texel p is column x0 - reach + p, the columns outside
// the picture repeating its edge) that the horizontal pass reads, filled from widened source rows.
class PaddedRows {
public:
    PaddedRows(const gpu::Texture& in, gpu::Texture& out, const qvkernels::Span2D& span, int32_t reach, uint32_t rows)
        : in_(in), out_(out), span_(span), reach_(reach), swap_(in.pixelFormat() != out.pixelFormat()), rows_(storage())
    {
        const int64_t first = int64_t(span.x0) - reach;
        c0_ = std::max<int64_t>(0, first);
        inner_ = size_t(std::min<int64_t>(in.width(), int64_t(span.x1) + reach) - c0_);
        lead_ = size_t(c0_ - first);
        texels_ = size_t(span.x1 - span.x0) + 2 * size_t(reach);
        rows_.resize(rows * texels_ * 4);
    }
    // Lanes of a widened source row: the columns of the picture the horizontal taps reach.
    size_t lanes() const { return inner_ * 4; }
    // Source row r widened (in the output's channel order: a blur treats the channels alike).
    void widen(int64_t r, int16_t* dst) const
    {
        qvfilterkernels::detail::tapBlurWiden(in_.rowPointer(uint32_t(r)) + c0_ * 4, lanes(), swap_, dst);
    }
    // Where padded row j's columns of the picture go.
    int16_t* middle(uint32_t j) { return rows_.data() + j * texels_ * 4 + lead_ * 4; }
    // Pads row j and writes its horizontal pass to output row y.
    void across(uint32_t j, uint32_t y, const qvfilterkernels::detail::AcrossTaps& taps)
    {
        int16_t* row = rows_.data() + j * texels_ * 4;
        for (size_t p = 0; p < lead_; ++p) std::memcpy(row + p * 4, row + lead_ * 4, 4 * sizeof(int16_t));
        for (size_t p = lead_ + inner_; p < texels_; ++p)
            std::memcpy(row + p * 4, row + (lead_ + inner_ - 1) * 4, 4 * sizeof(int16_t));
        const uint32_t n = span_.x1 - span_.x0;
        qvfilterkernels::detail::tapBlurAcrossRow(row + size_t(reach_) * 4, taps, size_t(n) * 4,
                                                  out_.rowPointer(y) + size_t(span_.x0) * 4);
    }

private:
    const gpu::Texture& in_;
    gpu::Texture& out_;
    qvkernels::Span2D span_;
    int32_t reach_;
    bool swap_;
    int64_t c0_ = 0;
    size_t inner_ = 0, lead_ = 0, texels_ = 0;
    std::vector<int16_t>& rows_;
    // The rows' memory: one per thread, reused from tile to tile.
    static std::vector<int16_t>& storage()
    {
        thread_local std::vector<int16_t> rows;
        return rows;
    }
};

// Output rows go in blocks: the vertical pass runs over a block in column strips (the rows a strip reaches
// stay in the L1 cache from one output row to the next), then the horizontal pass row by row.
constexpr uint32_t kBlockRows = 16;
constexpr size_t kStripLanes = 512; // 31 rows of a strip (the nodes' largest reach) in 31 KB

// The vertical pass of the tile's rows into `rows`, block by block, each followed by the horizontal pass.
// Source rows are widened once each into a ring: row r in slot r % slots (the rows one block reaches are
// consecutive, so they never share a slot).
void blurBlocks8(PaddedRows& rows, const gpu::Texture& in, const qvkernels::Span2D& span,
                 const std::vector<TapQ15>& singles, const std::vector<TapQ15>& pairs, int32_t reach,
                 const qvfilterkernels::detail::AcrossTaps& acrossTaps)
{
    const int64_t H = in.height();
    const size_t lanes = rows.lanes(), slots = size_t(std::min<int64_t>(kBlockRows + 2 * int64_t(reach), H));
    thread_local std::vector<int16_t> ring, weights, pairWeights;
    thread_local std::vector<int64_t> held;
    // Per row of a block: the rows of its single taps, then the low and the high rows of its pairs.
    thread_local std::vector<const int16_t*> sources;
    const size_t perRow = singles.size() + 2 * pairs.size();
    ring.resize(slots * lanes);
    held.assign(slots, -1);
    sources.resize(kBlockRows * perRow);
    weights.resize(singles.size());
    pairWeights.resize(pairs.size());
    for (size_t k = 0; k < singles.size(); ++k) weights[k] = singles[k].weight;
    for (size_t k = 0; k < pairs.size(); ++k) pairWeights[k] = pairs[k].weight;
    auto sourceRow = [&](int64_t y, int32_t offset) -> const int16_t* {
        const int64_t r = std::clamp<int64_t>(y + offset, 0, H - 1);
        const size_t slot = size_t(r) % slots;
        int16_t* row = ring.data() + slot * lanes;
        if (held[slot] != r) {
            rows.widen(r, row);
            held[slot] = r;
        }
        return row;
    };
    for (uint32_t y0 = span.y0; y0 < span.y1; y0 += kBlockRows) {
        const uint32_t block = std::min(kBlockRows, span.y1 - y0);
        for (uint32_t j = 0; j < block; ++j) {
            const int16_t** p = sources.data() + j * perRow;
            for (const TapQ15& t : singles) *p++ = sourceRow(y0 + j, t.offset);
            for (const TapQ15& t : pairs) *p++ = sourceRow(y0 + j, -t.offset);
            for (const TapQ15& t : pairs) *p++ = sourceRow(y0 + j, t.offset);
        }
        for (size_t s = 0; s < lanes; s += kStripLanes) {
            const size_t strip = std::min(kStripLanes, lanes - s);
            for (uint32_t j = 0; j < block; ++j) {
                const int16_t* const* p = sources.data() + j * perRow;
                const qvfilterkernels::detail::DownTaps taps{p,          weights.data(),
                                                             singles.size(), p + singles.size(),
                                                             p + singles.size() + pairs.size(),
                                                             pairWeights.data(), pairs.size()};
                qvfilterkernels::detail::tapBlurDownRow(taps, s, strip, rows.middle(j));
            }
        }
        for (uint32_t j = 0; j < block; ++j) rows.across(j, y0 + j, acrossTaps);
    }
}

// A separable table over a BGRA8 or RGBA8 input of the output's size (either of the two) on 16-bit rows:
// the vertical pass first, over the columns the horizontal taps reach, then the horizontal pass. A tile
// reads only the source rows its output needs and passes none of them twice. False (nothing written)
// when the formats or the weights do not suit 16-bit sums.
bool blurTile8(const gpu::Texture& in, gpu::Texture& out, const qvkernels::Span2D& span, const std::vector<Tap>& xs,
               const std::vector<Tap>& ys, bool horizontalOnly, float fade)
{
    const auto eightBit = [](gpu::PixelFormat f) {
        return f == gpu::PixelFormat::BGRA8Unorm || f == gpu::PixelFormat::RGBA8Unorm;
    };
    if (!eightBit(in.pixelFormat()) || !eightBit(out.pixelFormat())) return false;
    if (!(fade >= 0 && fade <= 1)) return false;
    thread_local std::vector<TapQ15> hx, vy, hSingles, hPairs, vSingles, vPairs;
    int32_t reachX = 0, reachY = 0, whole = 0;
    if (!fixedTaps(wholeTaps(xs, whole), int32_t(in.width()), fade, hx, reachX)) return false;
    if (!horizontalOnly && !fixedTaps(wholeTaps(ys, whole), int32_t(in.height()), 1, vy, reachY)) return false;
    pairUp(hx, hSingles, hPairs);
    const qvfilterkernels::detail::AcrossTaps acrossTaps{hSingles.data(), hSingles.size(), hPairs.data(), hPairs.size()};
    PaddedRows rows(in, out, span, reachX, horizontalOnly ? 1 : kBlockRows);
    if (horizontalOnly) {
        for (uint32_t y = span.y0; y < span.y1; ++y) {
            rows.widen(y, rows.middle(0));
            rows.across(0, y, acrossTaps);
        }
        return true;
    }
    pairUp(vy, vSingles, vPairs);
    blurBlocks8(rows, in, span, vSingles, vPairs, reachY, acrossTaps);
    return true;
}

// acc[0 .. count) += w * src[0 .. count), over floats (written for the vectoriser).
void accumulate(float* acc, const float* src, float w, size_t count)
{
    for (size_t j = 0; j < count; ++j) acc[j] += w * src[j];
}

void loadSourceRow(const gpu::Texture& in, gpu::LoadRowFn load, uint32_t y, std::vector<Float4>& row)
{
    row.resize(in.width());
    load(in.rowPointer(y), row.data(), in.width());
}

// Blurs the tile; `horizontalOnly` uses only the x spread of the table. `fade` scales the result.
void blurTile(const gpu::ComputeArguments& args, const gpu::Tile& tile, bool horizontalOnly, float fade)
{
    gpu::Texture* out = args.texture(0);
    const gpu::Texture* in = args.texture(1);
    if (!out || !in || in->width() == 0 || in->height() == 0) return;
    const qvkernels::Span2D span = qvkernels::clip(tile, out->width(), out->height());
    if (span.empty()) return;
    const gpu::StoreRowFn store = gpu::storeRowFunction(out->pixelFormat());
    const gpu::LoadRowFn load = gpu::loadRowFunction(in->pixelFormat());
    if (!store || !load) return;
    const uint32_t n = span.x1 - span.x0;
    const size_t bpp = gpu::bytesPerPixel(out->pixelFormat());
    thread_local std::vector<Float4> result, line;
    result.resize(n);
    thread_local std::vector<Tap> taps, xs, ys;
    readTaps(args, taps);
    const bool sameSize = in->width() == out->width() && in->height() == out->height();
    const bool grid = sameSize && !taps.empty() && separable(taps, xs, ys);
    auto finish = [&](uint32_t y) {
        if (fade != 1)
            for (auto& c : result) c = qvpicture::scaled(c, fade);
        store(result.data(), out->rowPointer(y) + span.x0 * bpp, n);
    };
    if (taps.empty()) {
        // No taps (a negative radius): the picture as it is.
        PictureReader reader(in, out->width(), out->height());
        for (uint32_t y = span.y0; y < span.y1; ++y) {
            reader.row(Affine{}, y, span.x0, n, result.data());
            finish(y);
        }
        return;
    }
    if (grid && blurTile8(*in, *out, span, xs, ys, horizontalOnly, fade)) return;
    if (grid) {
        const uint32_t W = in->width(), H = in->height();
        int32_t reachX = 0, reachY = 0;
        const std::vector<IntTap> hx = wholeTaps(xs, reachX), vy = wholeTaps(ys, reachY);
        // One source row with its edge pixels repeated `reachX` times on each side.
        thread_local std::vector<Float4> padded;
        auto horizontal = [&](uint32_t y, Float4* dst) {
            loadSourceRow(*in, load, y, line);
            padded.resize(size_t(W) + 2 * size_t(reachX));
            std::fill(padded.begin(), padded.begin() + reachX, line.front());
            std::copy(line.begin(), line.end(), padded.begin() + reachX);
            std::fill(padded.begin() + reachX + W, padded.end(), line.back());
            std::fill(dst, dst + n, Float4{});
            for (const IntTap& t : hx)
                accumulate(&dst->x, &padded[size_t(int64_t(span.x0) + t.offset + reachX)].x, t.w, size_t(n) * 4);
        };
        if (horizontalOnly) {
            for (uint32_t y = span.y0; y < span.y1; ++y) {
                horizontal(y, result.data());
                finish(y);
            }
            return;
        }
        // Horizontal pass over every source row the tile's vertical taps reach, then the vertical pass.
        const int64_t r0 = std::max<int64_t>(0, int64_t(span.y0) - reachY);
        const int64_t r1 = std::min<int64_t>(int64_t(H) - 1, int64_t(span.y1) - 1 + reachY);
        const uint32_t rows = uint32_t(r1 - r0 + 1);
        thread_local std::vector<Float4> passed;
        passed.resize(size_t(rows) * n);
        for (uint32_t k = 0; k < rows; ++k) horizontal(uint32_t(r0 + k), passed.data() + size_t(k) * n);
        for (uint32_t y = span.y0; y < span.y1; ++y) {
            std::fill(result.begin(), result.end(), Float4{});
            for (const IntTap& t : vy) {
                const int64_t row = std::clamp<int64_t>(int64_t(y) + t.offset, 0, int64_t(H) - 1) - r0;
                accumulate(&result[0].x, &passed[size_t(row) * n].x, t.w, size_t(n) * 4);
            }
            finish(y);
        }
        return;
    }
    // Any other table: tap by tap, each a shifted read of the picture (clamp to edge).
    gpu::SamplerDescriptor edge;
    edge.minFilter = edge.magFilter = gpu::SamplerMinMagFilter::Linear;
    gpu::RowSampler rows(*in, edge);
    const double sx = double(in->width()) / out->width(), sy = double(in->height()) / out->height();
    thread_local std::vector<uint8_t> bytes;
    thread_local std::vector<Float4> tapRow;
    bytes.resize(size_t(n) * gpu::bytesPerPixel(in->pixelFormat()));
    tapRow.resize(n);
    for (uint32_t y = span.y0; y < span.y1; ++y) {
        std::fill(result.begin(), result.end(), Float4{});
        for (const Tap& t : taps) {
            const float ty = horizontalOnly ? 0.0f : t.y;
            rows.sampleAffineRow((span.x0 + 0.5 + t.x) * sx, (y + 0.5 + ty) * sy, sx, 0, n, bytes.data());
            load(bytes.data(), tapRow.data(), n);
            for (uint32_t i = 0; i < n; ++i) result[i] = qvpicture::added(result[i], qvpicture::scaled(tapRow[i], t.w));
        }
        finish(y);
    }
}

void blurAnimation(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    blurTile(args, tile, false, 1);
}

// Blurred along rows, fading out towards the ends of the animation.
void horizontalBlurAnimation(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    blurTile(args, tile, true, 1 - clamp01(std::fabs(readProgress(args))));
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageAlphaAnimationFilter", animationKernel<sAlpha>)
GPU_REGISTER_KERNEL("MetalImageToRightAnimationFilter", animationKernel<sToRight>)
GPU_REGISTER_KERNEL("MetalImageToLeftAnimationFilter", animationKernel<sToLeft>)
GPU_REGISTER_KERNEL("MetalImageToUpAnimationFilter", animationKernel<sToUp>)
GPU_REGISTER_KERNEL("MetalImageToDownAnimationFilter", animationKernel<sToDown>)
GPU_REGISTER_KERNEL("MetalImageEnlargeAnimationFilter", animationKernel<sEnlarge>)
GPU_REGISTER_KERNEL("MetalImageShrinkAnimationFilter", animationKernel<sShrink>)
GPU_REGISTER_KERNEL("MetalImageScrollRightAnimationFilter", animationKernel<sScrollRight>)
GPU_REGISTER_KERNEL("MetalImageScrollLeftAnimationFilter", animationKernel<sScrollLeft>)
GPU_REGISTER_KERNEL("MetalImageScrollUpAnimationFilter", animationKernel<sScrollUp>)
GPU_REGISTER_KERNEL("MetalImageScrollDownAnimationFilter", animationKernel<sScrollDown>)
GPU_REGISTER_KERNEL("MetalImageBlurAnimationFilter", blurAnimation)
GPU_REGISTER_KERNEL("MetalImageHorizentalBlurAnimationFilter", horizontalBlurAnimation)
GPU_REGISTER_KERNEL("MetalImageJumpUpAnimationFilter", animationKernel<sJumpUp>)
GPU_REGISTER_KERNEL("MetalImagePositiveRotateZAnimationFilter", animationKernel<sPositiveRotateZ>)
GPU_REGISTER_KERNEL("MetalImageReverseRotateZAnimationFilter", animationKernel<sReverseRotateZ>)
GPU_REGISTER_KERNEL("MetalImageRotateYAnimationFilter", animationKernel<sRotateY>)
GPU_REGISTER_KERNEL("MetalImageRotateXAnimationFilter", animationKernel<sRotateX>)
GPU_REGISTER_KERNEL("MetalImageSeesawAnimationFilter", animationKernel<sSeesaw>)
GPU_REGISTER_KERNEL("MetalImageShakeAnimationFilter", animationKernel<sShake>)
GPU_REGISTER_KERNEL("MetalImageHeartbeatAnimationFilter", animationKernel<sHeartbeat>)
GPU_REGISTER_KERNEL("MetalImageSwingAnimationFilter", animationKernel<sSwing>)
GPU_REGISTER_KERNEL("MetalImageLightAnimationFilter", animationKernel<sLight>)
GPU_REGISTER_KERNEL("MetalImagePrinterAnimationFilter", animationKernel<sPrinter>)
