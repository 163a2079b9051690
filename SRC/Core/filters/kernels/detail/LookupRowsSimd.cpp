// Compiled once per SIMD target by Highway's foreach_target; the dispatcher at the end is compiled once.
#include "filters/kernels/detail/LookupRowsSimd.h"

#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/kernels/detail/LookupRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvfilterkernels::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;
using DU = hn::RebindToUnsigned<DF>;
using VF = hn::Vec<DF>;
using VI = hn::Vec<DI>;
using VU = hn::Vec<DU>;

// Room for the widest vector of 32-bit lanes any target has.
constexpr size_t kMaxLanes = 64;

// A vector of texels taken apart: straight colour as integers 0..255, alpha, and whether every texel is
// opaque (then the straight colour is the texel's own).
struct Texels {
    VI r, g, b, a;
    bool opaque;
};

// v * 255 / a rounded to nearest and capped at 255; 0 where a is 0. The float quotient is within one of
// the exact one, and the two compares put it right.
HWY_INLINE VI straightChannel(VI v, VI a, VF af)
{
    const DI di;
    const DF df;
    const VI num = hn::Add(hn::Mul(v, hn::Set(di, 255)), hn::ShiftRight<1>(a));
    VI q = hn::ConvertTo(di, hn::Div(hn::ConvertTo(df, num), af));
    q = hn::IfThenElse(hn::Gt(hn::Mul(hn::Add(q, hn::Set(di, 1)), a), num), q, hn::Add(q, hn::Set(di, 1)));
    q = hn::IfThenElse(hn::Gt(hn::Mul(q, a), num), hn::Sub(q, hn::Set(di, 1)), q);
    return hn::IfThenZeroElse(hn::Eq(a, hn::Zero(di)), hn::Min(q, hn::Set(di, 255)));
}

HWY_INLINE Texels loadTexels(const uint8_t* p)
{
    const DI di;
    const DF df;
    const VI px = hn::BitCast(di, hn::LoadU(DU(), reinterpret_cast<const uint32_t*>(p)));
    const VI byte = hn::Set(di, 255);
    Texels t;
    t.b = hn::And(px, byte);
    t.g = hn::And(hn::ShiftRight<8>(px), byte);
    t.r = hn::And(hn::ShiftRight<16>(px), byte);
    t.a = hn::And(hn::ShiftRight<24>(px), byte);
    t.opaque = hn::AllTrue(di, hn::Eq(t.a, byte));
    if (!t.opaque) {
        const VF af = hn::ConvertTo(df, hn::Max(t.a, hn::Set(di, 1)));
        t.r = straightChannel(t.r, t.a, af);
        t.g = straightChannel(t.g, t.a, af);
        t.b = straightChannel(t.b, t.a, af);
    }
    return t;
}

// A byte value's place on the 64 levels: the level below (at most 62) and the step towards the next,
// v * 63 - 255 * level (0..255), as a fraction and as the weights 255 - step and step in both 16-bit halves.
struct Level {
    VI index;
    VF frac;
    VU below, above;
};

HWY_INLINE Level level(VI v)
{
    const DI di;
    const DF df;
    const VI p = hn::Mul(v, hn::Set(di, 63));
    // p / 255 for p < 65536
    const VI i = hn::Min(hn::ShiftRight<23>(hn::Mul(p, hn::Set(di, 32897))), hn::Set(di, 62));
    const VI step = hn::Sub(p, hn::Mul(i, hn::Set(di, 255)));
    const VI both = hn::Set(di, 0x10001);
    return {i, hn::Mul(hn::ConvertTo(df, step), hn::Set(df, 1.0f / 255.0f)),
            hn::BitCast(DU(), hn::Mul(hn::Sub(hn::Set(di, 255), step), both)), hn::BitCast(DU(), hn::Mul(step, both))};
}

HWY_INLINE VF lerp(VF a, VF b, VF f) { return hn::Add(a, hn::Mul(hn::Sub(b, a), f)); }

// The texels around every lane's colour: in each of the two blue tiles, texels (x, y), (x + 1, y),
// (x, y + 1) and (x + 1, y + 1). Each pair side by side is one 64-bit load; plain loads beat the
// hardware's gathers here.
struct Corners {
    VU t[2][4]; // [tile][00, 01, 10, 11]
};

HWY_INLINE Corners corners(const LookupTableView& t, VI lo, VI hi)
{
    const DU du;
    const DI di;
    const size_t n = hn::Lanes(di);
    alignas(64) int32_t at[2][kMaxLanes];
    alignas(64) uint32_t pairs[4][2 * kMaxLanes];
    hn::Store(lo, di, at[0]);
    hn::Store(hi, di, at[1]);
    const uint32_t* base = t.texels;
    const size_t stride = t.stride;
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(&pairs[0][2 * i], base + at[0][i], 8);
        std::memcpy(&pairs[1][2 * i], base + at[0][i] + stride, 8);
        std::memcpy(&pairs[2][2 * i], base + at[1][i], 8);
        std::memcpy(&pairs[3][2 * i], base + at[1][i] + stride, 8);
    }
    Corners c;
    for (int k = 0; k < 4; ++k) {
        VU& first = c.t[k / 2][(k % 2) * 2];
        VU& second = c.t[k / 2][(k % 2) * 2 + 1];
#if HWY_TARGET == HWY_SCALAR
        first = hn::Load(du, pairs[k]);
        second = hn::Load(du, pairs[k] + 1);
#else
        const VU a = hn::Load(du, pairs[k]), b = hn::Load(du, pairs[k] + n);
        first = hn::ConcatEven(du, b, a);
        second = hn::ConcatOdd(du, b, a);
#endif
    }
    return c;
}

// Colours (r, g, b order, 0..255 floats).
struct Colour {
    VF c[3];
};

// Texels t0 and t1 mixed by the weights of x, exactly and 255 times over: bytes 0 and 2 in the 16-bit halves
// of `even`, bytes 1 and 3 in those of `odd` (255 * 255 at most: no carry from one half into the other).
HWY_INLINE void mixPair(VU t0, VU t1, const Level& x, VU& even, VU& odd)
{
    const VU m = hn::Set(DU(), 0x00ff00ffu);
#if HWY_TARGET == HWY_SCALAR
    auto mul = [](VU a, VU w) { return hn::Mul(a, hn::ShiftRight<16>(w)); };
#else
    const hn::Repartition<uint16_t, DU> d16;
    auto mul = [&](VU a, VU w) { return hn::BitCast(DU(), hn::Mul(hn::BitCast(d16, a), hn::BitCast(d16, w))); };
#endif
    even = hn::Add(mul(hn::And(t0, m), x.below), mul(hn::And(t1, m), x.above));
    odd = hn::Add(mul(hn::And(hn::ShiftRight<8>(t0), m), x.below), mul(hn::And(hn::ShiftRight<8>(t1), m), x.above));
}

HWY_INLINE VF lowHalf(VU v) { return hn::ConvertTo(DF(), hn::BitCast(DI(), hn::And(v, hn::Set(DU(), 0xffffu)))); }
HWY_INLINE VF highHalf(VU v) { return hn::ConvertTo(DF(), hn::BitCast(DI(), hn::ShiftRight<16>(v))); }

// One blue tile's colour, 255 times over, bilinear in its corners.
template <bool kBgr>
HWY_INLINE Colour bilinear(const VU (&t)[4], const Level& x, const Level& y)
{
    VU topEven, topOdd, bottomEven, bottomOdd;
    mixPair(t[0], t[1], x, topEven, topOdd);
    mixPair(t[2], t[3], x, bottomEven, bottomOdd);
    const VF byte0 = lerp(lowHalf(topEven), lowHalf(bottomEven), y.frac);
    const VF byte2 = lerp(highHalf(topEven), highHalf(bottomEven), y.frac);
    const VF g = lerp(lowHalf(topOdd), lowHalf(bottomOdd), y.frac);
    return kBgr ? Colour{{byte2, g, byte0}} : Colour{{byte0, g, byte2}};
}

// Where texel (x, y) of blue tile `level` lies in the table.
HWY_INLINE VI texelIndex(const LookupTableView& t, VI level, const Level& x, const Level& y)
{
    const DI di;
    const VI tx = hn::Add(hn::ShiftLeft<6>(hn::And(level, hn::Set(di, 7))), x.index);
    const VI ty = hn::Add(hn::ShiftLeft<6>(hn::ShiftRight<3>(level)), y.index);
    return hn::Add(hn::Mul(ty, hn::Set(di, int32_t(t.stride))), tx);
}

// The table's colour for straight colours.
template <bool kBgr>
HWY_INLINE Colour tableColour(const LookupTableView& t, const Texels& px)
{
    const Level lr = level(px.r), lg = level(px.g), lb = level(px.b);
    const Corners c = corners(t, texelIndex(t, lb.index, lr, lg),
                              texelIndex(t, hn::Add(lb.index, hn::Set(DI(), 1)), lr, lg));
    const Colour lo = bilinear<kBgr>(c.t[0], lr, lg), hi = bilinear<kBgr>(c.t[1], lr, lg);
    const VF scale = hn::Set(DF(), 1.0f / 255.0f);
    Colour out;
    for (int k = 0; k < 3; ++k) out.c[k] = hn::Mul(lerp(lo.c[k], hi.c[k], lb.frac), scale);
    return out;
}

// Straight 0..255 colours (r, g, b) back to premultiplied BGRA8 texels, stored at `p`.
HWY_INLINE void storePremultiplied(const VF (&c)[3], const Texels& px, uint8_t* p)
{
    const DF df;
    const DI di;
    const VF zero = hn::Zero(df), top = hn::Set(df, 255.0f), half = hn::Set(df, 0.5f);
    VI out[3];
    if (px.opaque) {
        for (int k = 0; k < 3; ++k) out[k] = hn::ConvertTo(di, hn::Add(hn::Min(hn::Max(c[k], zero), top), half));
    } else {
        const VF af = hn::ConvertTo(df, px.a);
        const auto opaque = hn::RebindMask(df, hn::Eq(px.a, hn::Set(di, 255)));
        for (int k = 0; k < 3; ++k) {
            const VF v = hn::Min(hn::Max(c[k], zero), top);
            const VF scaled = hn::Div(hn::Mul(v, af), top);
            out[k] = hn::ConvertTo(di, hn::Add(hn::IfThenElse(opaque, v, scaled), half));
        }
    }
    const VI texel = hn::Or(hn::Or(out[2], hn::ShiftLeft<8>(out[1])),
                            hn::Or(hn::ShiftLeft<16>(out[0]), hn::ShiftLeft<24>(px.a)));
    hn::StoreU(hn::BitCast(DU(), texel), DU(), reinterpret_cast<uint32_t*>(p));
}

template <bool kBgr>
HWY_INLINE void recolour(const LookupTableView& t, const uint8_t* src, uint8_t* dst, VF k)
{
    const DF df;
    const Texels px = loadTexels(src);
    const Colour c = tableColour<kBgr>(t, px);
    const VF orig[3] = {hn::ConvertTo(df, px.r), hn::ConvertTo(df, px.g), hn::ConvertTo(df, px.b)};
    VF mixed[3];
    for (int i = 0; i < 3; ++i) mixed[i] = lerp(orig[i], c.c[i], k);
    storePremultiplied(mixed, px, dst);
}

template <bool kBgr>
void recolourRow(const LookupTableView& t, const uint8_t* src, uint8_t* dst, uint32_t n, float intensity)
{
    const DF df;
    const size_t lanes = hn::Lanes(df);
    const VF k = hn::Set(df, intensity);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) recolour<kBgr>(t, src + i * 4, dst + i * 4, k);
    if (i == n) return;
    // The last texels through a vector's worth of room (transparent past the row's end).
    alignas(64) uint8_t in[kMaxLanes * 4] = {}, out[kMaxLanes * 4];
    const size_t rest = (n - i) * 4;
    std::memcpy(in, src + i * 4, rest);
    recolour<kBgr>(t, in, out, k);
    std::memcpy(dst + i * 4, out, rest);
}

void LookupRecolourRow(const LookupTableView& t, const uint8_t* src, uint8_t* dst, uint32_t n, float intensity)
{
    if (t.bgr) return recolourRow<true>(t, src, dst, n, intensity);
    recolourRow<false>(t, src, dst, n, intensity);
}

void NeonLumaRow(const uint8_t* bgra, uint32_t n, float* luma)
{
    const DF df;
    const DI di;
    const size_t lanes = hn::Lanes(df);
    const VI byte = hn::Set(di, 255);
    const VF kb = hn::Set(df, 0.11f), kg = hn::Set(df, 0.59f), kr = hn::Set(df, 0.3f), full = hn::Set(df, 255.0f);
    auto one = [&](const uint8_t* p, float* out) {
        const VI px = hn::BitCast(di, hn::LoadU(DU(), reinterpret_cast<const uint32_t*>(p)));
        const VF b = hn::ConvertTo(df, hn::And(px, byte));
        const VF g = hn::ConvertTo(df, hn::And(hn::ShiftRight<8>(px), byte));
        const VF r = hn::ConvertTo(df, hn::And(hn::ShiftRight<16>(px), byte));
        hn::StoreU(hn::Div(hn::Add(hn::Add(hn::Mul(kb, b), hn::Mul(kg, g)), hn::Mul(kr, r)), full), df, out);
    };
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) one(bgra + i * 4, luma + i);
    if (i == n) return;
    alignas(64) uint8_t in[kMaxLanes * 4] = {};
    alignas(64) float out[kMaxLanes];
    std::memcpy(in, bgra + i * 4, (n - i) * 4);
    one(in, out);
    std::memcpy(luma + i, out, (n - i) * sizeof(float));
}

// One vector of neon texels; the luma rows start one texel left of the first.
template <bool kBgr>
HWY_INLINE void neon(const LookupTableView* t, const float* up, const float* mid, const float* down,
                     const uint8_t* src, uint8_t* dst, VF k)
{
    const DF df;
    const VF two = hn::Set(df, 2.0f);
    const VF ul = hn::LoadU(df, up), uc = hn::LoadU(df, up + 1), ur = hn::LoadU(df, up + 2);
    const VF ml = hn::LoadU(df, mid), mr = hn::LoadU(df, mid + 2);
    const VF dl = hn::LoadU(df, down), dc = hn::LoadU(df, down + 1), dr = hn::LoadU(df, down + 2);
    const VF gx = hn::Sub(hn::Add(hn::Add(ur, hn::Mul(two, mr)), dr), hn::Add(hn::Add(ul, hn::Mul(two, ml)), dl));
    const VF gy = hn::Sub(hn::Add(hn::Add(dl, hn::Mul(two, dc)), dr), hn::Add(hn::Add(ul, hn::Mul(two, uc)), ur));
    const VF glow = hn::Min(hn::Set(df, 1.0f),
                            hn::Mul(hn::Sqrt(hn::Add(hn::Mul(gx, gx), hn::Mul(gy, gy))), hn::Set(df, 1.5f)));

    const Texels px = loadTexels(src);
    const VF orig[3] = {hn::ConvertTo(df, px.r), hn::ConvertTo(df, px.g), hn::ConvertTo(df, px.b)};
    Colour col;
    if (t) {
        col = tableColour<kBgr>(*t, px);
    } else {
        for (int i = 0; i < 3; ++i) col.c[i] = orig[i];
    }
    const VF peak = hn::Max(hn::Max(col.c[0], col.c[1]), hn::Max(col.c[2], hn::Set(df, 1.0f)));
    const VF stretch = hn::Div(hn::Set(df, 255.0f), peak);
    VF mixed[3];
    for (int i = 0; i < 3; ++i) {
        const VF line = hn::Add(hn::Mul(orig[i], hn::Set(df, 0.15f)), hn::Mul(hn::Mul(col.c[i], stretch), glow));
        mixed[i] = lerp(orig[i], line, k);
    }
    storePremultiplied(mixed, px, dst);
}

template <bool kBgr>
void neonRows(const LookupTableView* t, const float* up, const float* mid, const float* down, const uint8_t* src,
              uint8_t* dst, uint32_t n, float intensity)
{
    const DF df;
    const size_t lanes = hn::Lanes(df);
    const VF k = hn::Set(df, intensity);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) neon<kBgr>(t, up + i, mid + i, down + i, src + i * 4, dst + i * 4, k);
    if (i == n) return;
    alignas(64) float rows[3][kMaxLanes + 2] = {};
    alignas(64) uint8_t in[kMaxLanes * 4] = {}, out[kMaxLanes * 4];
    const size_t rest = n - i;
    std::memcpy(rows[0], up + i, (rest + 2) * sizeof(float));
    std::memcpy(rows[1], mid + i, (rest + 2) * sizeof(float));
    std::memcpy(rows[2], down + i, (rest + 2) * sizeof(float));
    std::memcpy(in, src + i * 4, rest * 4);
    neon<kBgr>(t, rows[0], rows[1], rows[2], in, out, k);
    std::memcpy(dst + i * 4, out, rest * 4);
}

void NeonRow(const LookupTableView* t, const float* up, const float* mid, const float* down, const uint8_t* src,
             uint8_t* dst, uint32_t n, float intensity)
{
    if (t && t->bgr) return neonRows<true>(t, up, mid, down, src, dst, n, intensity);
    neonRows<false>(t, up, mid, down, src, dst, n, intensity);
}

} // namespace qvfilterkernels::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvfilterkernels::detail {

HWY_EXPORT(LookupRecolourRow);
HWY_EXPORT(NeonLumaRow);
HWY_EXPORT(NeonRow);

void lookupRecolourRow(const LookupTableView& table, const uint8_t* src, uint8_t* dst, uint32_t n, float intensity)
{
    HWY_DYNAMIC_DISPATCH(LookupRecolourRow)(table, src, dst, n, intensity);
}

void neonLumaRow(const uint8_t* bgra, uint32_t n, float* luma)
{
    HWY_DYNAMIC_DISPATCH(NeonLumaRow)(bgra, n, luma);
}

void neonRow(const LookupTableView* table, const float* up, const float* mid, const float* down, const uint8_t* src,
             uint8_t* dst, uint32_t n, float intensity)
{
    HWY_DYNAMIC_DISPATCH(NeonRow)(table, up, mid, down, src, dst, n, intensity);
}

} // namespace qvfilterkernels::detail
#endif
