// The render pass: load actions, vertex shading, and a scan-line rasteriser with perspective-correct
// varyings, the top-left fill rule, a fragment call per covered run of a row, and blending.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gpu/PixelRows.h"
#include "gpu/TexelAccess.h"
#include "gpu/detail/GPULog.h"
#include "gpu/detail/Passes.h"
#include "gpu/detail/Timeline.h"

namespace gpu::detail {

namespace {

constexpr uint32_t kMinBandRows = 8;
constexpr uint32_t kBandsPerWorker = 4;
// Columns of one block of a band (see rasterizeBand).
constexpr int32_t kBlockColumns = 256;
// How many rows ahead a blended draw asks for the target's memory.
constexpr int32_t kPrefetchRows = 2;
constexpr size_t kPlanes = VertexOutput::kMaxVaryings + 1; // varyings / w, then 1 / w

struct Vec2 {
    double x, y;
};

// One edge in canonical order (so two triangles sharing it solve it identically), with the side that
// is inside and whether pixel centres exactly on it belong to this triangle.
struct Edge {
    Vec2 p, q;
    int side;      // +1 or -1: inside where side * E(x, y) > 0
    bool inclusive; // top-left edge
};

struct Plane {
    double f0, dx, dy; // value at the first vertex and its screen derivatives
};

struct Triangle {
    Edge edges[3];
    Vec2 v0;
    Plane planes[kPlanes];
    int32_t rowBegin, rowEnd; // rows to scan
};

struct ShadedDraw {
    const RenderPass::Draw* draw;
    ResourceTable fragmentTable;
    std::vector<Triangle> triangles;
    int32_t clipX0, clipX1, clipY0, clipY1;
    uint32_t varyings;
};

bool edgeIsTopLeft(const Vec2& a, const Vec2& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dy < 0 || (dy == 0 && dx > 0);
}

double edgeValue(const Vec2& p, const Vec2& q, double x, double y)
{
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
}

Edge makeEdge(const Vec2& a, const Vec2& b)
{
    Edge e;
    const bool forward = a.y < b.y || (a.y == b.y && a.x < b.x);
    e.p = forward ? a : b;
    e.q = forward ? b : a;
    e.side = forward ? 1 : -1; // the directed edge a -> b is positive inside
    e.inclusive = edgeIsTopLeft(a, b);
    return e;
}

Plane makePlane(const Vec2 v[3], const double f[3])
{
    const double x1 = v[1].x - v[0].x, y1 = v[1].y - v[0].y;
    const double x2 = v[2].x - v[0].x, y2 = v[2].y - v[0].y;
    const double det = x1 * y2 - x2 * y1;
    const double f1 = f[1] - f[0], f2 = f[2] - f[0];
    return {f[0], (f1 * y2 - f2 * y1) / det, (x1 * f2 - x2 * f1) / det};
}

bool setUpTriangle(const VertexOutput* in[3], const Viewport& vp, uint32_t varyings, int32_t y0, int32_t y1,
                   Triangle& t)
{
    Vec2 v[3];
    double invW[3];
    for (int i = 0; i < 3; ++i) {
        const Float4& p = in[i]->position;
        if (!(p.w > 1e-12f) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.w)) return false;
        invW[i] = 1.0 / double(p.w);
        const double nx = double(p.x) * invW[i], ny = double(p.y) * invW[i];
        v[i] = {(nx + 1.0) * 0.5 * vp.width + vp.originX, (1.0 - ny) * 0.5 * vp.height + vp.originY};
    }
    double area = edgeValue(v[0], v[1], v[2].x, v[2].y);
    if (area == 0 || !std::isfinite(area)) return false;
    int order[3] = {0, 1, 2};
    if (area < 0) std::swap(order[1], order[2]);
    const Vec2 a = v[order[0]], b = v[order[1]], c = v[order[2]];
    t.edges[0] = makeEdge(a, b);
    t.edges[1] = makeEdge(b, c);
    t.edges[2] = makeEdge(c, a);
    t.v0 = v[0];
    for (uint32_t k = 0; k <= varyings; ++k) {
        double f[3];
        for (int i = 0; i < 3; ++i) f[i] = (k < varyings ? double(in[i]->varyings[k]) : 1.0) * invW[i];
        t.planes[k == varyings ? kPlanes - 1 : k] = makePlane(v, f);
    }
    const double top = std::min({v[0].y, v[1].y, v[2].y}), bottom = std::max({v[0].y, v[1].y, v[2].y});
    t.rowBegin = std::max(y0, int32_t(std::clamp(std::floor(top - 0.5), -1.0, 1e9)));
    t.rowEnd = std::min(y1, int32_t(std::clamp(std::ceil(bottom + 0.5), -1.0, 1e9)));
    return t.rowBegin < t.rowEnd;
}

// Columns [lo, hi) of row y whose centres lie inside the triangle.
bool spanOfRow(const Triangle& t, int32_t row, int32_t clipX0, int32_t clipX1, int32_t& lo, int32_t& hi)
{
    const double yc = row + 0.5;
    double minI = clipX0, maxI = clipX1 - 1;
    for (const Edge& e : t.edges) {
        const double d = e.q.y - e.p.y;
        const double k = (e.q.x - e.p.x) * (yc - e.p.y) + d * e.p.x; // E = k - d * x
        if (d == 0) {
            const double s = e.side * k;
            if (s > 0 || (s == 0 && e.inclusive)) continue;
            return false;
        }
        const double xs = k / d - 0.5; // crossing, in pixel-index units
        if (e.side * d > 0) {           // inside for x < crossing
            maxI = std::min(maxI, e.inclusive ? std::floor(xs) : std::ceil(xs) - 1);
        } else {
            minI = std::max(minI, e.inclusive ? std::ceil(xs) : std::floor(xs) + 1);
        }
    }
    if (!(minI <= maxI)) return false;
    lo = int32_t(minI);
    hi = int32_t(maxI) + 1;
    return true;
}

struct Scratch {
    std::vector<float> varyings;
    std::vector<Float4> colors;
    std::vector<uint8_t> texels;
    std::vector<int32_t> spans; // per row of the band: first and end column (empty when equal)
};

// True when some varying changes along both axes (a turned or sheared mapping): its texture reads then run
// along diagonals, and the band is drawn in column blocks (see rasterizeBand).
bool turned(const Triangle& t, uint32_t varyings)
{
    for (uint32_t k = 0; k < varyings; ++k) {
        const double a = std::fabs(t.planes[k].dx), b = std::fabs(t.planes[k].dy);
        if (std::min(a, b) > 1e-6 * std::max(a, b)) return true; // not just rounding left by the plane set-up
    }
    return false;
}

void rasterizeBand(const ShadedDraw& sd, Texture& target, int32_t y0, int32_t y1, Scratch& s)
{
    const RenderPipelineState& pipeline = *sd.draw->pipeline;
    // Row functions for the whole draw: the texel form of the fragment function when it has one, the
    // store of the target's format, and the blend of the attachment's factors.
    const PixelFormat format = target.pixelFormat();
    const size_t bpp = bytesPerPixel(format);
    const BlendState& blend = pipeline.descriptor().colorAttachment;
    const BlendRowFn blendRow = blendRowFunction(blend, format);
    const StoreRowFn store = storeRowFunction(format);
    const FragmentRowFunction rows = pipeline.fragmentRows();
    const uint32_t n = sd.varyings;
    const size_t width = size_t(std::max(0, sd.clipX1 - sd.clipX0));
    s.varyings.resize(width * std::max<uint32_t>(n, 1));
    s.colors.resize(width);
    s.texels.resize(width * bpp);
    for (const Triangle& t : sd.triangles) {
        const int32_t rb = std::max(t.rowBegin, y0), re = std::min(t.rowEnd, y1);
        if (rb >= re) continue;
        // Each row's covered columns, once for all the blocks below.
        s.spans.resize(2 * size_t(re - rb));
        for (int32_t row = rb; row < re; ++row) {
            int32_t* span = s.spans.data() + 2 * size_t(row - rb);
            if (!spanOfRow(t, row, sd.clipX0, sd.clipX1, span[0], span[1])) span[0] = span[1] = 0;
        }
        // Column blocks of the band, one after another: a turned picture is read along a diagonal, and a
        // block keeps what its rows read within the caches (and the page table's cache) of one core. Rows of
        // an upright mapping are read along their own rows and are drawn whole.
        const int32_t blockColumns = turned(t, n) ? kBlockColumns : std::max<int32_t>(1, sd.clipX1 - sd.clipX0);
        for (int32_t cx = sd.clipX0; cx < sd.clipX1; cx += blockColumns)
        for (int32_t row = rb; row < re; ++row) {
            const int32_t* covered = s.spans.data() + 2 * size_t(row - rb);
            const int32_t lo = std::max(covered[0], cx), hi = std::min(covered[1], cx + blockColumns);
            if (lo >= hi) continue;
            const uint32_t count = uint32_t(hi - lo);
            const double ox = lo + 0.5 - t.v0.x, oy = row + 0.5 - t.v0.y;
            const Plane& qp = t.planes[kPlanes - 1];
            const double q0 = qp.f0 + qp.dx * ox + qp.dy * oy;
            FragmentSpan span;
            span.y = uint32_t(row);
            span.x0 = uint32_t(lo);
            span.count = count;
            span.varyingCount = n;
            // With the same w at every vertex (flat quads) 1 / w is constant and the varyings are affine:
            // the row form reads their start and step, and the per-pixel values are made only when the
            // Float4 form needs them.
            const bool affine = qp.dx == 0 && qp.dy == 0;
            span.affine = affine;
            const auto fillVaryings = [&] {
                for (uint32_t k = 0; k < n; ++k) {
                    const Plane& p = t.planes[k];
                    const double f0 = p.f0 + p.dx * ox + p.dy * oy;
                    float* out = s.varyings.data() + size_t(k) * width;
                    if (affine) {
                        for (uint32_t i = 0; i < count; ++i) out[i] = span.start[k] + span.step[k] * float(i);
                    } else {
                        for (uint32_t i = 0; i < count; ++i) out[i] = float((f0 + p.dx * i) / (q0 + qp.dx * i));
                    }
                    span.varyings[k] = out;
                }
            };
            if (affine) {
                const double inv = 1.0 / q0;
                for (uint32_t k = 0; k < n; ++k) {
                    const Plane& p = t.planes[k];
                    span.start[k] = float((p.f0 + p.dx * ox + p.dy * oy) * inv);
                    span.step[k] = float(p.dx * inv);
                }
            } else {
                fillVaryings();
            }
            uint8_t* dst = target.rowPointer(span.y) + size_t(span.x0) * bpp;
            // A block's rows are short runs a row apart, too short for the hardware to stream: the
            // target's next rows are asked for while this one is drawn.
            if (blendRow && row + kPrefetchRows < re) {
                const uint8_t* ahead = target.rowPointer(uint32_t(row + kPrefetchRows)) + size_t(span.x0) * bpp;
                for (size_t b = 0; b < size_t(count) * bpp; b += 64) __builtin_prefetch(ahead + b, 1);
            }
            uint8_t* texels = blendRow ? s.texels.data() : dst;
            if (!rows || !rows(sd.fragmentTable, span, format, texels)) {
                if (affine) fillVaryings();
                pipeline.fragment()(sd.fragmentTable, span, s.colors.data());
                store(s.colors.data(), texels, count);
            }
            if (blendRow) blendRow(blend, texels, dst, count);
        }
    }
}

void clearAttachments(const RenderPassDescriptor& d, Timeline& timeline)
{
    const auto& ca = d.colorAttachment;
    if (ca.loadAction == LoadAction::Clear && isColorFormat(ca.texture->pixelFormat())) {
        Texture& t = *ca.texture;
        const size_t bpp = bytesPerPixel(t.pixelFormat());
        uint8_t px[8];
        encodeTexel(t.pixelFormat(), px,
                    {float(ca.clearColor.red), float(ca.clearColor.green), float(ca.clearColor.blue),
                     float(ca.clearColor.alpha)});
        // One row of the colour, copied into every row (a zero colour is a plain memset).
        const size_t rowBytes = size_t(t.width()) * bpp;
        const bool zero = std::all_of(px, px + bpp, [](uint8_t b) { return b == 0; });
        std::vector<uint8_t> pattern(zero ? 0 : rowBytes);
        for (size_t x = 0; x < pattern.size(); x += bpp) std::memcpy(pattern.data() + x, px, bpp);
        timeline.parallelFor(t.height(), [&](uint32_t y) {
            if (zero) std::memset(t.rowPointer(y), 0, rowBytes);
            else std::memcpy(t.rowPointer(y), pattern.data(), rowBytes);
        });
    }
    Texture* depth = d.depthAttachment.texture.get();
    Texture* stencil = d.stencilAttachment.texture.get();
    for (Texture* t : {depth, stencil}) {
        if (!t || t->pixelFormat() != PixelFormat::Depth32Float_Stencil8) continue;
        const bool clearDepth = t == depth && d.depthAttachment.loadAction == LoadAction::Clear;
        const bool clearStencil = t == stencil && d.stencilAttachment.loadAction == LoadAction::Clear;
        if (!clearDepth && !clearStencil) continue;
        const float z = float(d.depthAttachment.clearDepth);
        const uint8_t st = uint8_t(d.stencilAttachment.clearStencil & 0xff);
        timeline.parallelFor(t->height(), [&](uint32_t y) {
            uint8_t* row = t->rowPointer(y);
            for (uint32_t x = 0; x < t->width(); ++x) {
                if (clearDepth) std::memcpy(row + x * 8, &z, 4);
                if (clearStencil) row[x * 8 + 4] = st;
            }
        });
    }
}

} // namespace

void RenderPass::execute(Timeline& timeline)
{
    Texture* target = descriptor.colorAttachment.texture.get();
    if (!target) return;
    clearAttachments(descriptor, timeline);
    if (!isColorFormat(target->pixelFormat())) return;

    std::vector<ShadedDraw> shaded;
    shaded.reserve(draws.size());
    std::vector<VertexOutput> vertices;
    for (const Draw& draw : draws) {
        ShadedDraw sd;
        sd.draw = &draw;
        draw.fragmentBindings.fillTable(sd.fragmentTable);
        sd.varyings = draw.pipeline->varyingCount();
        const Viewport vp = draw.viewportSet ? draw.viewport
                                             : Viewport{0, 0, double(target->width()), double(target->height()), 0, 1};
        sd.clipX0 = int32_t(std::clamp(std::floor(vp.originX), 0.0, double(target->width())));
        sd.clipX1 = int32_t(std::clamp(std::ceil(vp.originX + vp.width), 0.0, double(target->width())));
        sd.clipY0 = int32_t(std::clamp(std::floor(vp.originY), 0.0, double(target->height())));
        sd.clipY1 = int32_t(std::clamp(std::ceil(vp.originY + vp.height), 0.0, double(target->height())));
        ResourceTable vt;
        draw.vertexBindings.fillTable(vt);
        vertices.assign(draw.vertexCount, VertexOutput{});
        for (uint32_t i = 0; i < draw.vertexCount; ++i) draw.pipeline->vertex()(vt, draw.vertexStart + i, vertices[i]);
        const bool strip = draw.primitive == PrimitiveType::TriangleStrip;
        const uint32_t triangles =
            strip ? (draw.vertexCount >= 3 ? draw.vertexCount - 2 : 0) : draw.vertexCount / 3;
        for (uint32_t i = 0; i < triangles; ++i) {
            const VertexOutput* tri[3];
            if (strip) {
                // Odd triangles of a strip swap their first two vertices to keep the winding.
                tri[0] = &vertices[(i & 1) ? i + 1 : i];
                tri[1] = &vertices[(i & 1) ? i : i + 1];
                tri[2] = &vertices[i + 2];
            } else {
                tri[0] = &vertices[3 * i];
                tri[1] = &vertices[3 * i + 1];
                tri[2] = &vertices[3 * i + 2];
            }
            Triangle t;
            if (setUpTriangle(tri, vp, sd.varyings, sd.clipY0, sd.clipY1, t)) sd.triangles.push_back(t);
        }
        if (!sd.triangles.empty() && sd.clipX0 < sd.clipX1) shaded.push_back(std::move(sd));
    }
    if (shaded.empty()) return;

    const uint32_t h = target->height();
    const uint32_t wanted = timeline.workerCount() * kBandsPerWorker;
    const uint32_t rows = std::max(kMinBandRows, (h + wanted - 1) / wanted);
    const uint32_t bands = (h + rows - 1) / rows;
    timeline.parallelFor(bands, [&](uint32_t b) {
        thread_local Scratch scratch;
        const int32_t y0 = int32_t(b * rows), y1 = int32_t(std::min(h, (b + 1) * rows));
        for (const ShadedDraw& sd : shaded) rasterizeBand(sd, *target, y0, y1, scratch);
    });
}

} // namespace gpu::detail
