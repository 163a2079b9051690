// "MetalImageTransitionFilter": one frame of a transition from the first picture (texture 1) to the second
// (texture 2) at progress `aspect` (buffer 0: type i32, aspect f32, 8 unused bytes, then the centre and
// size of each picture, normalised to the output). Texture 3 (optional) is drawn beneath the result, so a
// blurred background fills whatever the pictures leave uncovered; texture 4 (optional) cuts the result
// to its shape (the luma of its premultiplied colour); texture 5 is the mask that shapes types 47, 48 and 49.
//
// Every design is a plan made once per tile: how each picture is read (affine maps of the output, averaged
// over a few taps for the blurred designs), how the two are weighed per pixel (a wipe field, a fade, or one
// drawn over the other) and which colour a fade passes through. Progress 0 is the first picture and 1 the
// second exactly, whatever the design; types without a design of their own (out of range) cross-dissolve.
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include "filters/kernels/detail/FinalBlurRows.h"
#include "filters/kernels/detail/PictureRows.h"
#include "filters/kernels/detail/TransitionRows.h"
#include "foundation/MathConstants.h"
#include "gpu/KernelRegistry.h"
#include "gpu/PixelRows.h"
#include "metal/kernels/KernelSupport.h"

namespace {

using qvpicture::Affine;
using qvpicture::clamp01;
using qvpicture::Float4;
using qvpicture::PictureReader;
using qvpicture::Placement;
using qvpicture::smoothstep01;


struct Record {
    int32_t type;
    float aspect;
    uint8_t unused[8];
    float firstCenter[2], firstSize[2], secondCenter[2], secondSize[2];
};
static_assert(sizeof(Record) == 48);

constexpr int kMaxTransitionTaps = 9;
// Maps of output points to the points a picture is read at (before its placement), averaged.
struct TapSet {
    int n = 1;
    std::array<Affine, kMaxTransitionTaps> m{};
};

struct Segment {
    uint32_t x0 = 0, x1 = 0;
    TapSet taps;
};
struct Segments {
    int n = 1;
    std::array<Segment, 2> s{};
};

enum class Combine { Mix, AOverB, BOverA };

struct Frame {
    int32_t type = 0;
    float t = 0; // progress, 0..1
    float s = 0; // eased progress
    uint32_t W = 1, H = 1;
    double ratio = 1; // width / height
};

struct Plan;
// Per-pixel weights of the first picture, the second and the plan's colour for one row. `field` holds
// the row of the type's mask picture (luma), or is null.
using WeightsFn = void (*)(const Frame&, const Plan&, uint32_t y, uint32_t x0, uint32_t n, const float* field,
                           float* aw, float* bw, float* cw);
using RowTapsFn = void (*)(const Frame&, const Plan&, uint32_t y, Segments& a, Segments& b);
// Per-pixel output points both pictures are read at (normalised), for designs that are not affine.
using WarpFn = void (*)(const Frame&, const Plan&, uint32_t y, uint32_t x0, uint32_t n, float* u, float* v);

struct Plan {
    Combine combine = Combine::Mix;
    Float4 colour{};
    TapSet a, b;
    bool useA = true, useB = true;
    bool needsField = false; // weights read the type's mask picture
    WeightsFn weights = nullptr; // null: 1 for both pictures, 0 for the colour
    RowTapsFn rowTaps = nullptr;
    WarpFn warp = nullptr;
    float edge = 0.04f; // width of a wipe's soft edge, in field units
    bool wipes = false;  // `weights` give the second picture m and the first 1 - m at every pixel
    double k[4] = {0, 0, 0, 0}; // design constants of the frame
};

// ---- fields: a value in 0..1 per output point; a wipe reveals the second picture where it is below
// the progress, with a soft edge.

double cx(const Frame& f, double x)
{
    return (x - 0.5) * f.ratio;
}

double maxRadius(const Frame& f)
{
    return std::hypot(0.5 * f.ratio, 0.5);
}

// Clockwise angle from twelve o'clock, in turns (0..1).
double turns(const Frame& f, double x, double y)
{
    double a = std::atan2(cx(f, x), -(y - 0.5)) / (2 * kPi);
    return a < 0 ? a + 1 : a;
}

double fract(double v)
{
    return v - std::floor(v);
}

// Square cells: columns across the width, rows to match.
void cellGrid(const Frame& f, int columns, int& nx, int& ny)
{
    nx = columns;
    ny = std::max(1, int(std::lround(columns / f.ratio)));
}

uint32_t hash2(uint32_t x, uint32_t y)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

float fRadial(const Frame& f, double x, double y) { return float(turns(f, x, y)); }
float fCircle(const Frame& f, double x, double y) { return float(std::hypot(cx(f, x), y - 0.5) / maxRadius(f)); }
float fSector(const Frame& f, double x, double y)
{
    return float(std::fabs(std::atan2(cx(f, x), -(y - 0.5))) / kPi);
}
float fColMerge(const Frame&, double x, double) { return float(1 - std::fabs(x - 0.5) * 2); }
float fColSplit(const Frame&, double x, double) { return float(std::fabs(x - 0.5) * 2); }
float fColWhisk(const Frame&, double x, double) { return float(fract(x * 8)); }
float fCrossWhisk(const Frame& f, double x, double y)
{
    int nx, ny;
    cellGrid(f, 8, nx, ny);
    return float((fract(x * nx) + fract(y * ny)) / 2);
}
float fCrossShutter1(const Frame&, double x, double y)
{
    return float(int(std::floor(y * 8)) % 2 == 0 ? x : 1 - x);
}
float fCrossShutter2(const Frame&, double x, double y)
{
    return float(int(std::floor(x * 8)) % 2 == 0 ? y : 1 - y);
}
float cellChebyshev(const Frame& f, double x, double y)
{
    int nx, ny;
    cellGrid(f, 6, nx, ny);
    const double u = fract(x * nx) * 2 - 1, v = fract(y * ny) * 2 - 1;
    return float(std::max(std::fabs(u), std::fabs(v)));
}
float fGridZoomIn(const Frame& f, double x, double y) { return cellChebyshev(f, x, y); }
float fGridZoomOut(const Frame& f, double x, double y) { return 1 - cellChebyshev(f, x, y); }
float fBoxFromCentre(const Frame&, double x, double y)
{
    return float(std::max(std::fabs(x - 0.5), std::fabs(y - 0.5)) * 2);
}
float fBoxFromCorner(const Frame&, double x, double y) { return float(std::max(x, y)); }
float fPinWheel(const Frame& f, double x, double y) { return float(fract(turns(f, x, y) * 4)); }
float fToLeft(const Frame&, double x, double) { return float(1 - x); }
float fDown(const Frame&, double, double y) { return float(y); }
float fToRight(const Frame&, double x, double) { return float(x); }
float fUp(const Frame&, double, double y) { return float(1 - y); }
float fSkewLeftMerge(const Frame&, double x, double y) { return float(1 - std::fabs(x + y - 1)); }
float fSkewLeftSplit(const Frame&, double x, double y) { return float(std::fabs(x + y - 1)); }
float fSkewRightMerge(const Frame&, double x, double y) { return float(1 - std::fabs(x - y)); }
float fSkewRightSplit(const Frame&, double x, double y) { return float(std::fabs(x - y)); }
float fRowMerge(const Frame&, double, double y) { return float(1 - std::fabs(y - 0.5) * 2); }
float fRowSplit(const Frame&, double, double y) { return float(std::fabs(y - 0.5) * 2); }
float fRowWhisk(const Frame&, double, double y) { return float(fract(y * 8)); }
float plusDistance(const Frame& f, double x, double y)
{
    return float(std::min(std::fabs(cx(f, x)), std::fabs(y - 0.5)) / 0.5);
}
float xDistance(const Frame& f, double x, double y)
{
    const double u = cx(f, x), v = y - 0.5;
    return float(std::min(std::fabs(u + v), std::fabs(u - v)) / std::sqrt(2.0) / (0.5 * std::min(f.ratio, 1.0)));
}
float fPlusGrows(const Frame& f, double x, double y) { return plusDistance(f, x, y); }
float fXGrows(const Frame& f, double x, double y) { return xDistance(f, x, y); }
float fPlusShrinks(const Frame& f, double x, double y) { return 1 - clamp01(plusDistance(f, x, y)); }
float fXShrinks(const Frame& f, double x, double y) { return 1 - clamp01(xDistance(f, x, y)); }
float fSquares(const Frame& f, double x, double y)
{
    int nx, ny;
    cellGrid(f, 16, nx, ny);
    return float(hash2(uint32_t(x * nx), uint32_t(y * ny)) >> 8) / float(1 << 24);
}
// Cells in the order of a spiral from the outer ring inwards, clockwise from the top-left corner.
float fSquareSpiral(const Frame& f, double x, double y)
{
    int nx, ny;
    cellGrid(f, 10, nx, ny);
    const int i = std::clamp(int(x * nx), 0, nx - 1), j = std::clamp(int(y * ny), 0, ny - 1);
    const int ring = std::min({i, j, nx - 1 - i, ny - 1 - j});
    const int w = nx - 2 * ring, h = ny - 2 * ring;
    const int before = nx * ny - w * h;
    const int li = i - ring, lj = j - ring;
    int pos;
    if (w == 1 || h == 1) pos = li + lj;
    else if (lj == 0) pos = li;
    else if (li == w - 1) pos = (w - 1) + lj;
    else if (lj == h - 1) pos = (w - 1) + (h - 1) + (w - 1 - li);
    else pos = 2 * (w - 1) + (h - 1) + (h - 1 - lj);
    return float(before + pos) / float(nx * ny);
}
// Without a mask picture the masked types dissolve through blocks of noise.
float fNoise(const Frame&, double x, double y)
{
    return float(hash2(uint32_t(x * 2048) / 6, uint32_t(y * 2048) / 6) >> 8) / float(1 << 24);
}

float reveal(float field, float lead, float edge)
{
    return clamp01((lead - clamp01(field)) / edge);
}

template <float (*Field)(const Frame&, double, double)>
void wipe(const Frame& f, const Plan& p, uint32_t y, uint32_t x0, uint32_t n, const float*, float* aw, float* bw,
          float* cw)
{
    const double yy = (double(y) + 0.5) / f.H, toX = 1.0 / f.W;
    const float lead = f.t * (1 + p.edge), perEdge = 1 / p.edge;
    for (uint32_t i = 0; i < n; ++i) {
        const float m = clamp01((lead - clamp01(Field(f, (double(x0 + i) + 0.5) * toX, yy))) * perEdge);
        aw[i] = 1 - m, bw[i] = m, cw[i] = 0;
    }
}

// The type's mask picture decides the order; without one, noise does.
void maskWipe(const Frame& f, const Plan& p, uint32_t y, uint32_t x0, uint32_t n, const float* field, float* aw,
              float* bw, float* cw)
{
    if (!field) return wipe<fNoise>(f, p, y, x0, n, field, aw, bw, cw);
    const float lead = f.t * (1 + p.edge);
    for (uint32_t i = 0; i < n; ++i) {
        const float m = reveal(field[i], lead, p.edge);
        aw[i] = 1 - m, bw[i] = m, cw[i] = 0;
    }
}

void constant(uint32_t n, float* w, float v)
{
    std::fill(w, w + n, v);
}

void crossWeights(const Frame& f, const Plan&, uint32_t, uint32_t, uint32_t n, const float*, float* aw, float* bw, float* cw)
{
    constant(n, aw, 1 - f.t), constant(n, bw, f.t), constant(n, cw, 0);
}

// First picture to the plan's colour in the first half, colour to the second picture in the second.
void throughColour(const Frame& f, const Plan&, uint32_t, uint32_t, uint32_t n, const float*, float* aw, float* bw,
                   float* cw)
{
    const float t = f.t;
    constant(n, aw, clamp01(1 - 2 * t)), constant(n, bw, clamp01(2 * t - 1));
    constant(n, cw, t < 0.5f ? 2 * t : 2 - 2 * t);
}

// Antialiased coverage of a half-plane whose signed distance from its edge is d (normalised units).
float cover(double d, double pixels)
{
    return clamp01(float(d * pixels + 0.5));
}

// The halves of the first picture move apart; `k[0]` is how far each has gone.
void splitColumns(const Frame& f, const Plan& p, uint32_t, uint32_t x0, uint32_t n, const float*, float* aw, float* bw,
                  float* cw)
{
    for (uint32_t i = 0; i < n; ++i) {
        const double x = (double(x0 + i) + 0.5) / f.W;
        aw[i] = x < 0.5 ? cover(0.5 - p.k[0] - x, f.W) : cover(x - 0.5 - p.k[0], f.W);
    }
    constant(n, bw, 1), constant(n, cw, 0);
}

void splitRows(const Frame& f, const Plan& p, uint32_t y, uint32_t, uint32_t n, const float*, float* aw, float* bw,
               float* cw)
{
    const double yy = (double(y) + 0.5) / f.H;
    constant(n, aw, yy < 0.5 ? cover(0.5 - p.k[0] - yy, f.H) : cover(yy - 0.5 - p.k[0], f.H));
    constant(n, bw, 1), constant(n, cw, 0);
}

// A disc about the centre of radius k[0] (height units) holds the upper picture.
template <bool FirstOnTop>
void disc(const Frame& f, const Plan& p, uint32_t y, uint32_t x0, uint32_t n, const float*, float* aw, float* bw,
          float* cw)
{
    const double yy = (double(y) + 0.5) / f.H - 0.5;
    float* top = FirstOnTop ? aw : bw;
    for (uint32_t i = 0; i < n; ++i) {
        const double r = std::hypot(cx(f, (double(x0 + i) + 0.5) / f.W), yy);
        top[i] = cover(p.k[0] - r, f.H);
    }
    constant(n, FirstOnTop ? bw : aw, 1), constant(n, cw, 0);
}

void columnsSplitTaps(const Frame& f, const Plan& p, uint32_t, Segments& a, Segments&)
{
    // Output column x belongs to the left half while its centre lies left of the middle.
    const uint32_t middle = uint32_t(std::ceil((double(f.W) - 1) / 2));
    const uint32_t x0 = a.s[0].x0, x1 = a.s[0].x1;
    a.n = 2;
    a.s[0] = {x0, std::clamp(middle, x0, x1), {}};
    a.s[0].taps.m[0] = Affine::translate(p.k[0], 0);
    a.s[1] = {std::clamp(middle, x0, x1), x1, {}};
    a.s[1].taps.m[0] = Affine::translate(-p.k[0], 0);
}

void rowsSplitTaps(const Frame& f, const Plan& p, uint32_t y, Segments& a, Segments&)
{
    const double yy = (double(y) + 0.5) / f.H;
    a.s[0].taps.m[0] = Affine::translate(0, yy < 0.5 ? p.k[0] : -p.k[0]);
}

// Ten bands of the second picture slide in, alternately from the left and the right, one after the other.
void barTaps(const Frame& f, const Plan&, uint32_t y, Segments&, Segments& b)
{
    constexpr int kBands = 10;
    const int band = std::clamp(int((double(y) + 0.5) / f.H * kBands), 0, kBands - 1);
    const float delay = 0.3f * float(band) / float(kBands - 1);
    const double left = 1 - smoothstep01((f.t - delay) / 0.7f);
    b.s[0].taps.m[0] = Affine::translate(band % 2 == 0 ? left : -left, 0);
}

void ripple(const Frame& f, const Plan& p, uint32_t y, uint32_t x0, uint32_t n, float* u, float* v)
{
    qvtransition::ripplePoints(x0, n, f.W, f.ratio, (double(y) + 0.5) / f.H, p.k[0], double(f.t) * 25, u, v);
}

// ---- plans

TapSet one(const Affine& m)
{
    TapSet t;
    t.m[0] = m;
    return t;
}

// Taps spread evenly along (dx, dy) about `m`.
TapSet streak(const Affine& m, double dx, double dy, int n)
{
    TapSet t;
    t.n = n;
    for (int k = 0; k < n; ++k) {
        const double o = n > 1 ? double(k) / (n - 1) - 0.5 : 0;
        t.m[size_t(k)] = Affine::translate(dx * o, dy * o).after(m);
    }
    return t;
}

// A picture turned by `angle` about the centre and zoomed by `zoom`, with taps over `spread` radians.
TapSet spin(const Frame& f, double angle, double zoom, double spread, int n)
{
    TapSet t;
    t.n = n;
    for (int k = 0; k < n; ++k) {
        const double o = n > 1 ? double(k) / (n - 1) - 0.5 : 0;
        t.m[size_t(k)] = Affine::rotateAbout(0.5, 0.5, -(angle + spread * o), f.ratio)
                             .after(Affine::scaleAbout(0.5, 0.5, 1 / zoom, 1 / zoom));
    }
    return t;
}

template <float (*Field)(const Frame&, double, double)>
void planWipe(const Frame&, Plan& p, float edge)
{
    p.weights = wipe<Field>;
    p.edge = edge;
    p.wipes = true;
}

void planPush(const Frame& f, Plan& p, double dx, double dy, double blur, int taps, double zoomDip)
{
    const double s = f.s, hump = std::sin(kPi * f.t);
    // Magnified towards the middle, so that the moving pictures never uncover the frame's edges.
    const double z = 1 + zoomDip * hump;
    const Affine zoom = zoomDip > 0 ? Affine::scaleAbout(0.5, 0.5, 1 / z, 1 / z) : Affine{};
    const Affine a = Affine::translate(dx * s, dy * s).after(zoom);
    const Affine b = Affine::translate(dx * (s - 1), dy * (s - 1)).after(zoom);
    const double len = blur * hump;
    p.a = streak(a, dx * len / f.ratio, dy * len, taps);
    p.b = streak(b, dx * len / f.ratio, dy * len, taps);
}

Plan makePlan(const Frame& f)
{
    Plan p;
    const double s = f.s, hump = std::sin(kPi * f.t);
    switch (f.type) {
    case 0: p.useB = false; break;
    case 1: p.colour = {1, 1, 1, 1}, p.weights = throughColour; break;
    case 2: p.colour = {0, 0, 0, 1}, p.weights = throughColour; break;
    case 3: p.weights = crossWeights; break;
    case 4: planWipe<fRadial>(f, p, 0.02f); break;
    case 5: p.combine = Combine::BOverA, p.b = one(Affine::translate(-(1 - s), 0)); break;
    case 6: p.combine = Combine::BOverA, p.b = one(Affine::translate(1 - s, 0)); break;
    case 7: planPush(f, p, 1, 0, 0.12, 7, 0); break;
    case 8: planPush(f, p, 0, 1, 0.12, 7, 0); break;
    case 9: {
        p.weights = crossWeights;
        const double r = 0.012 * hump;
        for (TapSet* set : {&p.a, &p.b}) {
            set->n = 9;
            for (int k = 0; k < 9; ++k)
                set->m[size_t(k)] = Affine::translate((k % 3 - 1) * r / f.ratio, (k / 3 - 1) * r);
        }
        break;
    }
    case 10: planWipe<fCircle>(f, p, 0.03f); break;
    case 11: planWipe<fSector>(f, p, 0.02f); break;
    case 12: p.weights = crossWeights, p.warp = ripple, p.k[0] = 0.012 * hump; break;
    case 13:
        p.weights = crossWeights;
        p.a = spin(f, s * kPi / 2, 1 + 0.5 * hump, 0.3 * hump, 5);
        p.b = spin(f, (s - 1) * kPi / 2, 1 + 0.5 * hump, 0.3 * hump, 5);
        break;
    case 14: planWipe<fPlusGrows>(f, p, 0.25f); break;
    case 15: planWipe<fXGrows>(f, p, 0.25f); break;
    case 16: planWipe<fPlusShrinks>(f, p, 0.25f); break;
    case 17: planWipe<fXShrinks>(f, p, 0.25f); break;
    case 18: planPush(f, p, 1, 0, 0.08, 5, 0.25); break;
    case 19: planPush(f, p, -1, 0, 0.08, 5, 0.25); break;
    case 20: planPush(f, p, 0, 1, 0.08, 5, 0.25); break;
    case 21: planPush(f, p, 0, -1, 0.08, 5, 0.25); break;
    case 22: planWipe<fColMerge>(f, p, 0.03f); break;
    case 23: planWipe<fColSplit>(f, p, 0.03f); break;
    case 24:
        p.combine = Combine::AOverB, p.weights = splitColumns, p.rowTaps = columnsSplitTaps, p.k[0] = 0.5 * s;
        break;
    case 25: planWipe<fColWhisk>(f, p, 0.05f); break;
    case 26: planWipe<fCrossWhisk>(f, p, 0.05f); break;
    case 27: planWipe<fCrossShutter1>(f, p, 0.03f); break;
    case 28: planWipe<fCrossShutter2>(f, p, 0.03f); break;
    case 29: planWipe<fGridZoomIn>(f, p, 0.03f); break;
    case 30: planWipe<fGridZoomOut>(f, p, 0.03f); break;
    case 31: planWipe<fBoxFromCentre>(f, p, 0.01f); break;
    case 32: planWipe<fBoxFromCorner>(f, p, 0.01f); break;
    case 33: planWipe<fPinWheel>(f, p, 0.03f); break;
    case 34: planWipe<fToLeft>(f, p, 0.01f); break;
    case 35: planWipe<fDown>(f, p, 0.01f); break;
    case 36: planWipe<fToRight>(f, p, 0.01f); break;
    case 37: planWipe<fSkewLeftMerge>(f, p, 0.02f); break;
    case 38: planWipe<fSkewLeftSplit>(f, p, 0.02f); break;
    case 39: planWipe<fSkewRightMerge>(f, p, 0.02f); break;
    case 40: planWipe<fSkewRightSplit>(f, p, 0.02f); break;
    case 41: planWipe<fRowMerge>(f, p, 0.03f); break;
    case 42: planWipe<fRowSplit>(f, p, 0.03f); break;
    case 43: p.combine = Combine::AOverB, p.weights = splitRows, p.rowTaps = rowsSplitTaps, p.k[0] = 0.5 * s; break;
    case 44: planWipe<fRowWhisk>(f, p, 0.05f); break;
    case 45: // swings away about its bottom-right corner, anticlockwise
        p.combine = Combine::AOverB, p.a = one(Affine::rotateAbout(1, 1, s * kPi / 2, f.ratio));
        break;
    case 46: // swings away about its bottom-left corner, clockwise
        p.combine = Combine::AOverB, p.a = one(Affine::rotateAbout(0, 1, -s * kPi / 2, f.ratio));
        break;
    case 47:
    case 48:
    case 49: p.weights = maskWipe, p.needsField = true, p.edge = 0.12f; break;
    case 50: planPush(f, p, 1, 0, 0, 1, 0); break;
    case 51: planPush(f, p, 0, -1, 0, 1, 0); break;
    case 52: planWipe<fSquares>(f, p, 0.002f); break;
    case 53: planWipe<fSquareSpiral>(f, p, 0.002f); break;
    case 54: { // an iris closes on the first picture, which zooms in as it goes
        const double z = 1 + s;
        p.combine = Combine::AOverB, p.weights = disc<true>, p.k[0] = (maxRadius(f) + 0.01) * (1 - s);
        p.a = one(Affine::scaleAbout(0.5, 0.5, 1 / z, 1 / z));
        break;
    }
    case 55: { // an iris opens on the second picture, which settles from twice its size
        const double z = 2 - s;
        p.combine = Combine::BOverA, p.weights = disc<false>, p.k[0] = (maxRadius(f) + 0.01) * s;
        p.b = one(Affine::scaleAbout(0.5, 0.5, 1 / z, 1 / z));
        break;
    }
    case 56: p.weights = throughColour, p.colour = {0, 0, 0, 0}; break; // through transparent
    case 57: planWipe<fUp>(f, p, 0.15f); break;
    case 58: p.combine = Combine::BOverA, p.rowTaps = barTaps; break;
    default: p.weights = crossWeights; break;
    }
    return p;
}

// ---- the kernel

struct Scratch {
    std::vector<Float4> a, b, tap, extra, out;
    std::vector<float> aw, bw, cw, field, u, v, pu, pv;
    // The 8-bit path: both pictures' tap sums, the per-column sums of the separable taps, sampled bytes.
    std::vector<uint32_t> sumA, sumB, columns;
    std::vector<uint8_t> tapBytes, mixed, turned, under, second;
    std::vector<uint32_t> mask; // a wipe's weights of the second picture, in 1/256 in both 16-bit halves
    void resize(uint32_t n)
    {
        for (auto* r : {&a, &b, &tap, &extra, &out}) r->resize(n);
        for (auto* r : {&aw, &bw, &cw, &field, &u, &v, &pu, &pv}) r->resize(n);
    }
    void resizeBytes(uint32_t n)
    {
        sumA.resize(size_t(n) * 4), sumB.resize(size_t(n) * 4);
        columns.resize(size_t(2 * n + 1) * 4);
        for (auto* r : {&tapBytes, &mixed, &turned, &under, &second}) r->resize(size_t(n) * 4);
        mask.resize(n);
    }
};

// One picture over a row: every segment, the average of its taps, each composed with the placement.
void readPicture(PictureReader& reader, const Placement& place, const Segments& segs, uint32_t y, uint32_t x0,
                 Scratch& w, std::vector<Float4>& out)
{
    const Affine toPicture = place.map();
    for (int si = 0; si < segs.n; ++si) {
        const Segment& seg = segs.s[size_t(si)];
        if (seg.x1 <= seg.x0) continue;
        const uint32_t n = seg.x1 - seg.x0;
        Float4* dst = out.data() + (seg.x0 - x0);
        reader.row(toPicture.after(seg.taps.m[0]), y, seg.x0, n, dst);
        for (int k = 1; k < seg.taps.n; ++k) {
            reader.row(toPicture.after(seg.taps.m[size_t(k)]), y, seg.x0, n, w.tap.data());
            for (uint32_t i = 0; i < n; ++i) dst[i] = qvpicture::added(dst[i], w.tap[i]);
        }
        if (seg.taps.n > 1) {
            const float inv = 1.0f / float(seg.taps.n);
            for (uint32_t i = 0; i < n; ++i) dst[i] = qvpicture::scaled(dst[i], inv);
        }
    }
}

void readWarped(PictureReader& reader, const Placement& place, uint32_t n, Scratch& w, std::vector<Float4>& out)
{
    const Affine m = place.map();
    for (uint32_t i = 0; i < n; ++i) {
        w.pu[i] = float(m.a * w.u[i] + m.b * w.v[i] + m.c);
        w.pv[i] = float(m.d * w.u[i] + m.e * w.v[i] + m.f);
    }
    reader.points(w.pu.data(), w.pv.data(), n, out.data());
}

// ---- the 8-bit path: designs that add their pictures' taps, one weight a picture (cross-fades, pushes, the
// blurred, turned and warped designs), on 4 x 8-bit pictures in the output's layout. Each picture's row is
// summed over its taps in 1/65536 of a code value and rounded once, where the general path rounds every tap.

// The 1/256 weight of the next texel at coordinate s (texel units, centres at k + 0.5) and the first texel,
// as the sampler's fixed-point rows take them. False where s is too far out to matter or not finite.
bool texelPair(double s, int64_t& first, uint32_t& w1)
{
    if (!(std::fabs(s) < 1e9)) return false;
    const int64_t q = std::llround((s - 0.5) * 4294967296.0);
    const auto fraction = uint32_t(uint64_t(q) & 0xffffffffu);
    first = q >> 32; // arithmetic: the floor
    w1 = (fraction >> 24) + ((fraction >> 23) & 1u);
    return true;
}

// Row samplers of one picture's scaled taps, made on a tile's first row (their columns hold for every row).
using TapSamplers = std::array<std::optional<gpu::RowSampler>, kMaxTransitionTaps>;

// One picture's taps summed over output pixels x0 .. x0 + n - 1 of row y into `sum` (4 n lanes). Taps that
// neither turn nor scale the picture along the row (its texel step is one texel) are read separably: each
// column phase's rows are blended vertically into one row of sums, which is then filtered horizontally (taps
// on a grid, as the nine-tap blur's, share one row of sums). Taps scaled along the row go through the
// sampler's resampling rows, turned ones through its affine rows, tap by tap.
void sumTaps(PictureReader& reader, const Affine& toPicture, const TapSet& taps, const Frame& f, uint32_t y,
             uint32_t x0, uint32_t n, Scratch& w, TapSamplers& samplers, uint32_t* sum)
{
    const size_t lanes = size_t(n) * 4;
    if (!reader.valid()) return std::fill(sum, sum + lanes, 0u);
    // The first tap sampled, or the first filter of the separable taps, writes the sum; the others add to it.
    bool written = false;
    const auto clear = [&] {
        if (!written) std::fill(sum, sum + lanes, 0u);
        written = true;
    };
    const auto addTap = [&] {
        (written ? qvtransition::addBytes8 : qvtransition::setBytes8)(w.tapBytes.data(), lanes, sum);
        written = true;
    };
    const gpu::Texture& tex = *reader.texture();
    const int64_t tw = tex.width(), th = tex.height();
    const double px = (double(x0) + 0.5) / f.W, py = (double(y) + 0.5) / f.H;
    struct RowTap {
        int64_t row;
        uint32_t w1;
        bool operator==(const RowTap&) const = default;
    };
    struct Column {
        int64_t first; // source texels first .. first + n
        uint32_t w1;
        int rows = 0;
        std::array<RowTap, kMaxTransitionTaps> row{};
    };
    std::array<Column, kMaxTransitionTaps> columns{};
    int used = 0;
    for (int k = 0; k < taps.n; ++k) {
        const Affine m = toPicture.after(taps.m[size_t(k)]);
        const double dX = double(tw) * m.a / f.W;
        const bool upright = m.b == 0 && m.d == 0, unitStep = std::fabs(dX - 1) * n < 1.0 / (1 << 20);
        if (upright && !unitStep && std::isfinite(dX) && std::isfinite(m.c) && std::isfinite(m.e) && std::isfinite(m.f)) {
            std::optional<gpu::RowSampler>& rows = samplers[size_t(k)];
            if (!rows) {
                rows.emplace(tex, qvpicture::clampToZeroLinear());
                rows->setColumns(double(tw) * (m.a * px + m.c), dX, n);
            }
            rows->sampleRow(double(th) * (m.e * py + m.f), w.tapBytes.data());
            addTap();
            continue;
        }
        if (!upright || !unitStep) {
            reader.rowBytes(m, y, x0, n, w.tapBytes.data());
            addTap();
            continue;
        }
        int64_t first, row;
        uint32_t wx, wy;
        if (!texelPair(double(tw) * (m.a * px + m.c), first, wx) || !texelPair(double(th) * (m.e * py + m.f), row, wy))
            continue;
        if (first >= tw || first + int64_t(n) < 0 || row >= th || row < -1) continue; // reads nothing inside
        int c = 0;
        while (c < used && (columns[size_t(c)].first != first || columns[size_t(c)].w1 != wx)) ++c;
        if (c == used) columns[size_t(used++)] = {first, wx};
        Column& col = columns[size_t(c)];
        col.row[size_t(col.rows++)] = {row, wy};
    }
    if (used == 0) return clear();
    // Source texels lo .. lo + count blended over the column's rows into s (texel lo at s[0]; texels outside
    // the picture are zero).
    const auto blendRows = [&](const Column& col, int64_t lo, int64_t count, uint32_t* s) {
        const int64_t a = std::max<int64_t>(lo, 0), b = std::max(a - 1, std::min<int64_t>(lo + count, tw - 1));
        std::fill(s, s + size_t(a - lo) * 4, 0u);
        std::fill(s + size_t(b + 1 - lo) * 4, s + size_t(count + 1) * 4, 0u);
        if (a > b) return;
        uint32_t* dst = s + size_t(a - lo) * 4;
        const size_t bytes = size_t(b - a + 1) * 4;
        bool first = true;
        for (int r = 0; r < col.rows; ++r) {
            const auto [row, wy] = col.row[size_t(r)];
            const uint8_t* upper = row >= 0 && wy < 256 ? tex.rowPointer(uint32_t(row)) + size_t(a) * 4 : nullptr;
            const uint8_t* lower = row + 1 < th && wy > 0 ? tex.rowPointer(uint32_t(row + 1)) + size_t(a) * 4 : nullptr;
            if (!upper && !lower) continue;
            const auto pair = first ? qvtransition::setRowPair8 : qvtransition::addRowPair8;
            if (upper && lower) pair(upper, lower, 256 - wy, wy, bytes, dst);
            else if (upper) pair(upper, nullptr, 256 - wy, 0, bytes, dst);
            else pair(lower, nullptr, wy, 0, bytes, dst);
            first = false;
        }
        if (first) std::fill(dst, dst + bytes, 0u);
    };
    const auto filter = [&](const uint32_t* s, uint32_t w1) {
        (written ? qvtransition::addTexelPair32 : qvtransition::setTexelPair32)(s, 256 - w1, w1, lanes, sum);
        written = true;
    };
    bool grid = true;
    int64_t lo = columns[0].first, hi = columns[0].first;
    for (int c = 1; c < used; ++c) {
        const Column& col = columns[size_t(c)];
        grid = grid && col.rows == columns[0].rows
               && std::equal(col.row.begin(), col.row.begin() + col.rows, columns[0].row.begin());
        lo = std::min(lo, col.first), hi = std::max(hi, col.first);
    }
    if (grid && hi - lo <= int64_t(n)) {
        w.columns.resize(std::max(w.columns.size(), size_t(hi - lo + n + 1) * 4));
        blendRows(columns[0], lo, hi - lo + n, w.columns.data());
        for (int c = 0; c < used; ++c)
            filter(w.columns.data() + size_t(columns[size_t(c)].first - lo) * 4, columns[size_t(c)].w1);
        return;
    }
    for (int c = 0; c < used; ++c) {
        blendRows(columns[size_t(c)], columns[size_t(c)].first, n, w.columns.data());
        filter(w.columns.data(), columns[size_t(c)].w1);
    }
}

bool bytesFormat(gpu::PixelFormat f)
{
    return f == gpu::PixelFormat::BGRA8Unorm || f == gpu::PixelFormat::RGBA8Unorm;
}

// Whether the frame can take the 8-bit path: every picture it reads and the output 4 x 8-bit (RGBA or BGRA),
// and a design that weighs each picture by one number and draws no colour.
bool bytePathApplies(const Plan& p, gpu::PixelFormat outFormat, const PictureReader& a, const PictureReader& b,
                     const PictureReader& below, const PictureReader& shape)
{
    const auto fits = [&](const PictureReader& r) { return !r.valid() || bytesFormat(r.texture()->pixelFormat()); };
    const bool wipe = p.wipes && p.useA && p.useB && p.a.n == 1 && p.b.n == 1 && !p.warp;
    return bytesFormat(outFormat) && p.combine == Combine::Mix && (!p.weights || p.weights == crossWeights || wipe)
           && !p.needsField && !p.rowTaps && !shape.valid() && (!p.useA || fits(a)) && (!p.useB || fits(b))
           && fits(below);
}

// The mixed row laid over the row of the picture beneath (in the output's layout) into `out`.
void overBelow8(PictureReader& below, gpu::PixelFormat outFormat, uint32_t y, uint32_t x0, uint32_t n, Scratch& w,
                const uint8_t* mixed, uint8_t* out)
{
    const gpu::PixelFormat belowFormat = below.texture()->pixelFormat();
    below.rowBytes(Affine{}, y, x0, n, belowFormat == outFormat ? w.under.data() : w.tapBytes.data());
    if (belowFormat != outFormat) gpu::convertRowFunction(belowFormat, outFormat)(w.tapBytes.data(), w.under.data(), n);
    gpu::blendOverRow8(mixed, w.under.data(), out, n);
}

void bytePathRow(const Frame& f, const Plan& p, const Placement& first, const Placement& second, PictureReader& ra,
                 PictureReader& rb, PictureReader& below, gpu::PixelFormat outFormat, uint32_t y, uint32_t x0,
                 uint32_t n, Scratch& w, TapSamplers& samplersA, TapSamplers& samplersB, uint8_t* out)
{
    if (p.wipes) {
        // Both pictures read once each and mixed per pixel: m (1/256) of the second, 256 - m of the first.
        p.weights(f, p, y, x0, n, nullptr, w.aw.data(), w.bw.data(), w.cw.data());
        for (uint32_t i = 0; i < n; ++i) w.mask[i] = uint32_t(clamp01(w.bw[i]) * 256.0f + 0.5f) * 0x10001u;
        const auto read = [&](PictureReader& r, const Placement& place, const TapSet& taps, uint8_t* bytes,
                              uint8_t* converted) {
            r.rowBytes(place.map().after(taps.m[0]), y, x0, n, bytes);
            const gpu::PixelFormat format = r.valid() ? r.texture()->pixelFormat() : outFormat;
            if (format == outFormat) return bytes;
            gpu::convertRowFunction(format, outFormat)(bytes, converted, n);
            return converted;
        };
        const uint8_t* rowA = read(ra, first, p.a, w.tapBytes.data(), w.turned.data());
        const uint8_t* rowB = read(rb, second, p.b, w.second.data(), w.under.data());
        uint8_t* mixed = below.valid() ? w.mixed.data() : out;
        qvfilterkernels::mixRow8(rowB, rowA, w.mask.data(), n, mixed);
        if (below.valid()) overBelow8(below, outFormat, y, x0, n, w, mixed, out);
        return;
    }
    const bool cross = p.weights == crossWeights;
    const float aw = p.useA ? (cross ? 1 - f.t : 1.0f) : 0.0f, bw = p.useB ? (cross ? f.t : 1.0f) : 0.0f;
    const size_t lanes = size_t(n) * 4;
    int na = p.a.n, nb = p.b.n;
    if (p.warp) {
        p.warp(f, p, y, x0, n, w.u.data(), w.v.data());
        na = nb = 1;
        for (auto [reader, place, sum] : {std::tuple{&ra, &first, &w.sumA}, std::tuple{&rb, &second, &w.sumB}}) {
            if (reader == &ra ? aw <= 0 : bw <= 0) continue;
            std::fill(sum->begin(), sum->begin() + lanes, 0u);
            if (!reader->valid()) continue;
            const float *u = w.u.data(), *v = w.v.data();
            if (!place->identity()) {
                const Affine m = place->map();
                for (uint32_t i = 0; i < n; ++i) {
                    w.pu[i] = float(m.a * w.u[i] + m.b * w.v[i] + m.c);
                    w.pv[i] = float(m.d * w.u[i] + m.e * w.v[i] + m.f);
                }
                u = w.pu.data(), v = w.pv.data();
            }
            reader->pointsBytes(u, v, n, w.tapBytes.data());
            qvtransition::addBytes8(w.tapBytes.data(), lanes, sum->data());
        }
    } else {
        if (aw > 0) sumTaps(ra, first.map(), p.a, f, y, x0, n, w, samplersA, w.sumA.data());
        if (bw > 0) sumTaps(rb, second.map(), p.b, f, y, x0, n, w, samplersB, w.sumB.data());
    }
    // The sums are in the layout of the first picture read; a second picture whose red and blue lie the other
    // way round has its sums turned to match, and the mixed row is turned to the output's layout at the end.
    const PictureReader* lead = aw > 0 && ra.valid() ? &ra : (bw > 0 && rb.valid() ? &rb : nullptr);
    const gpu::PixelFormat sumFormat = lead ? lead->texture()->pixelFormat() : outFormat;
    if (lead == &ra && bw > 0 && rb.valid() && rb.texture()->pixelFormat() != sumFormat) {
        uint32_t* q = w.sumB.data();
        for (uint32_t i = 0; i < n; ++i) std::swap(q[4 * i], q[4 * i + 2]);
    }
    uint8_t* mixed = sumFormat == outFormat && !below.valid() ? out : w.mixed.data();
    qvtransition::finishRow8(aw > 0 ? w.sumA.data() : nullptr, aw / (float(na) * 65536.0f),
                             bw > 0 ? w.sumB.data() : nullptr, bw / (float(nb) * 65536.0f), lanes, mixed);
    if (sumFormat != outFormat) {
        uint8_t* turned = below.valid() ? w.turned.data() : out;
        gpu::convertRowFunction(sumFormat, outFormat)(mixed, turned, n);
        mixed = turned;
    }
    if (below.valid()) overBelow8(below, outFormat, y, x0, n, w, mixed, out);
}

Placement placement(const float* centre, const float* size)
{
    return {centre[0], centre[1], size[0], size[1]};
}

void metalImageTransitionFilter(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    if (!out) return;
    const qvkernels::Span2D span = qvkernels::clip(tile, out->width(), out->height());
    if (span.empty()) return;
    const gpu::StoreRowFn store = gpu::storeRowFunction(out->pixelFormat());
    if (!store) return;

    Record r{};
    Frame f;
    Placement first, second;
    if (args.read(0, r)) {
        f.type = r.type;
        f.t = std::isfinite(r.aspect) ? clamp01(r.aspect) : 0.0f;
        first = placement(r.firstCenter, r.firstSize);
        second = placement(r.secondCenter, r.secondSize);
    }
    f.W = out->width(), f.H = out->height();
    f.ratio = double(f.W) / double(f.H);
    f.s = smoothstep01(f.t);
    // The ends of every design are its two pictures; type 0 is the first picture throughout.
    if (f.t <= 0) f.type = 0;
    Plan plan = makePlan(f);
    if (f.t >= 1 && f.type != 0) {
        plan = Plan{};
        plan.useA = false;
    }
    plan.useA = plan.useA && first.visible();
    plan.useB = plan.useB && second.visible();

    PictureReader ra(args.texture(1), f.W, f.H), rb(args.texture(2), f.W, f.H);
    PictureReader below(args.texture(3), f.W, f.H), shape(args.texture(4), f.W, f.H);
    PictureReader mask(plan.needsField ? args.texture(5) : nullptr, f.W, f.H);
    const uint32_t x0 = span.x0, n = span.x1 - span.x0;
    thread_local Scratch w;
    w.resize(n);

    if (bytePathApplies(plan, out->pixelFormat(), ra, rb, below, shape)) {
        w.resizeBytes(n);
        TapSamplers samplersA, samplersB;
        for (uint32_t y = span.y0; y < span.y1; ++y)
            bytePathRow(f, plan, first, second, ra, rb, below, out->pixelFormat(), y, x0, n, w, samplersA, samplersB,
                        out->rowPointer(y) + size_t(x0) * 4);
        return;
    }

    Segments segA, segB;
    segA.s[0] = {x0, span.x1, plan.a};
    segB.s[0] = {x0, span.x1, plan.b};
    for (uint32_t y = span.y0; y < span.y1; ++y) {
        Segments sa = segA, sb = segB;
        if (plan.rowTaps) plan.rowTaps(f, plan, y, sa, sb);
        if (plan.warp) plan.warp(f, plan, y, x0, n, w.u.data(), w.v.data());
        if (plan.useA) {
            if (plan.warp) readWarped(ra, first, n, w, w.a);
            else readPicture(ra, first, sa, y, x0, w, w.a);
        }
        if (plan.useB) {
            if (plan.warp) readWarped(rb, second, n, w, w.b);
            else readPicture(rb, second, sb, y, x0, w, w.b);
        }
        const float* field = nullptr;
        if (plan.needsField && mask.valid()) {
            mask.row(Affine{}, y, x0, n, w.extra.data());
            for (uint32_t i = 0; i < n; ++i) w.field[i] = qvpicture::luma(w.extra[i]);
            field = w.field.data();
        }
        if (plan.weights) {
            plan.weights(f, plan, y, x0, n, field, w.aw.data(), w.bw.data(), w.cw.data());
        } else {
            constant(n, w.aw.data(), 1), constant(n, w.bw.data(), 1), constant(n, w.cw.data(), 0);
        }
        if (!plan.useA) constant(n, w.aw.data(), 0);
        if (!plan.useB) constant(n, w.bw.data(), 0);
        for (uint32_t i = 0; i < n; ++i) {
            const Float4 a = w.aw[i] > 0 ? qvpicture::scaled(w.a[i], w.aw[i]) : Float4{};
            const Float4 b = w.bw[i] > 0 ? qvpicture::scaled(w.b[i], w.bw[i]) : Float4{};
            switch (plan.combine) {
            case Combine::Mix: w.out[i] = qvpicture::added(qvpicture::added(a, b), qvpicture::scaled(plan.colour, w.cw[i])); break;
            case Combine::AOverB: w.out[i] = qvpicture::over(a, b); break;
            case Combine::BOverA: w.out[i] = qvpicture::over(b, a); break;
            }
        }
        if (below.valid()) {
            below.row(Affine{}, y, x0, n, w.extra.data());
            for (uint32_t i = 0; i < n; ++i) w.out[i] = qvpicture::over(w.out[i], w.extra[i]);
        }
        if (shape.valid()) {
            shape.row(Affine{}, y, x0, n, w.extra.data());
            for (uint32_t i = 0; i < n; ++i) w.out[i] = qvpicture::scaled(w.out[i], clamp01(qvpicture::luma(w.extra[i])));
        }
        store(w.out.data(), out->rowPointer(y) + size_t(x0) * gpu::bytesPerPixel(out->pixelFormat()), n);
    }
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageTransitionFilter", metalImageTransitionFilter)
