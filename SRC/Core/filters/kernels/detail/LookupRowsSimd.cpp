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

// A byte value's place on the 64 levels: the level below (at most 62) and the fraction towards the next,
// as float(v) * 63 / 255 - level.
struct Level {
    VI index;
    VF frac;
};

HWY_INLINE Level level(VI v)
{
    const DI di;
    const DF df;
    const VI p = hn::Mul(v, hn::Set(di, 63));
    // p / 255 for p < 65536
    const VI i = hn::Min(hn::ShiftRight<23>(hn::Mul(p, hn::Set(di, 32897))), hn::Set(di, 62));
    return {i, hn::Sub(hn::Div(hn::ConvertTo(df, p), hn::Set(df, 255.0f)), hn::ConvertTo(df, i))};
}

HWY_INLINE VF channel(VU texel, int shift)
{
    const DF df;
    const DI di;
    return hn::ConvertTo(df, hn::BitCast(di, hn::And(hn::ShiftRightSame(texel, shift), hn::Set(DU(), 255u))));
}

HWY_INLINE VF lerp(VF a, VF b, VF f) { return hn::Add(a, hn::Mul(hn::Sub(b, a), f)); }

// The four texels around (x, y) in one blue tile, bilinear, per channel.
struct TileColour {
    VF c[3];
};

HWY_INLINE TileColour tileColour(const LookupTableView& t, VI index, const Level& x, const Level& y)
{
    const DI di;
    const DU du;
    const VI stride = hn::Set(di, int32_t(t.stride));
    const VI tx = hn::Add(hn::ShiftLeft<6>(hn::And(index, hn::Set(di, 7))), x.index);
    const VI ty = hn::Add(hn::ShiftLeft<6>(hn::ShiftRight<3>(index)), y.index);
    const VI i00 = hn::Add(hn::Mul(ty, stride), tx);
    const VI i10 = hn::Add(i00, stride);
    const VI one = hn::Set(di, 1);
    const VU t00 = hn::GatherIndex(du, t.texels, i00);
    const VU t01 = hn::GatherIndex(du, t.texels, hn::Add(i00, one));
    const VU t10 = hn::GatherIndex(du, t.texels, i10);
    const VU t11 = hn::GatherIndex(du, t.texels, hn::Add(i10, one));
    const int shifts[3] = {t.bgr ? 16 : 0, 8, t.bgr ? 0 : 16}; // r, g, b
    TileColour out;
    for (int k = 0; k < 3; ++k) {
        const int s = shifts[k];
        const VF top = lerp(channel(t00, s), channel(t01, s), x.frac);
        const VF bottom = lerp(channel(t10, s), channel(t11, s), x.frac);
        out.c[k] = lerp(top, bottom, y.frac);
    }
    return out;
}

// The table's colour (r, g, b order, 0..255 floats) for straight colours.
HWY_INLINE TileColour tableColour(const LookupTableView& t, const Texels& px)
{
    const Level lr = level(px.r), lg = level(px.g), lb = level(px.b);
    const TileColour lo = tileColour(t, lb.index, lr, lg);
    const TileColour hi = tileColour(t, hn::Add(lb.index, hn::Set(DI(), 1)), lr, lg);
    TileColour out;
    for (int k = 0; k < 3; ++k) out.c[k] = lerp(lo.c[k], hi.c[k], lb.frac);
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

HWY_INLINE void recolour(const LookupTableView& t, const uint8_t* src, uint8_t* dst, VF k)
{
    const DF df;
    const Texels px = loadTexels(src);
    const TileColour c = tableColour(t, px);
    const VF orig[3] = {hn::ConvertTo(df, px.r), hn::ConvertTo(df, px.g), hn::ConvertTo(df, px.b)};
    VF mixed[3];
    for (int i = 0; i < 3; ++i) mixed[i] = lerp(orig[i], c.c[i], k);
    storePremultiplied(mixed, px, dst);
}

void LookupRecolourRow(const LookupTableView& t, const uint8_t* src, uint8_t* dst, uint32_t n, float intensity)
{
    const DF df;
    const size_t lanes = hn::Lanes(df);
    const VF k = hn::Set(df, intensity);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) recolour(t, src + i * 4, dst + i * 4, k);
    if (i == n) return;
    // The last texels through a vector's worth of room (transparent past the row's end).
    alignas(64) uint8_t in[kMaxLanes * 4] = {}, out[kMaxLanes * 4];
    const size_t rest = (n - i) * 4;
    std::memcpy(in, src + i * 4, rest);
    recolour(t, in, out, k);
    std::memcpy(dst + i * 4, out, rest);
}

HWY_INLINE VF luma(const uint8_t* p)
{
    const DF df;
    const DI di;
    const VI px = hn::BitCast(di, hn::LoadU(DU(), reinterpret_cast<const uint32_t*>(p)));
    const VI byte = hn::Set(di, 255);
    const VF b = hn::ConvertTo(df, hn::And(px, byte));
    const VF g = hn::ConvertTo(df, hn::And(hn::ShiftRight<8>(px), byte));
    const VF r = hn::ConvertTo(df, hn::And(hn::ShiftRight<16>(px), byte));
    const VF sum = hn::Add(hn::Add(hn::Mul(hn::Set(df, 0.11f), b), hn::Mul(hn::Set(df, 0.59f), g)),
                           hn::Mul(hn::Set(df, 0.3f), r));
    return hn::Div(sum, hn::Set(df, 255.0f));
}

// One vector of neon texels; `up`, `mid` and `down` point one texel left of the first.
HWY_INLINE void neon(const LookupTableView* t, const uint8_t* up, const uint8_t* mid, const uint8_t* down,
                     uint8_t* dst, VF k)
{
    const DF df;
    const VF two = hn::Set(df, 2.0f);
    const VF ul = luma(up), uc = luma(up + 4), ur = luma(up + 8);
    const VF ml = luma(mid), mr = luma(mid + 8);
    const VF dl = luma(down), dc = luma(down + 4), dr = luma(down + 8);
    const VF gx = hn::Sub(hn::Add(hn::Add(ur, hn::Mul(two, mr)), dr), hn::Add(hn::Add(ul, hn::Mul(two, ml)), dl));
    const VF gy = hn::Sub(hn::Add(hn::Add(dl, hn::Mul(two, dc)), dr), hn::Add(hn::Add(ul, hn::Mul(two, uc)), ur));
    const VF glow = hn::Min(hn::Set(df, 1.0f),
                            hn::Mul(hn::Sqrt(hn::Add(hn::Mul(gx, gx), hn::Mul(gy, gy))), hn::Set(df, 1.5f)));

    const Texels px = loadTexels(mid + 4);
    const VF orig[3] = {hn::ConvertTo(df, px.r), hn::ConvertTo(df, px.g), hn::ConvertTo(df, px.b)};
    TileColour col;
    if (t) {
        col = tableColour(*t, px);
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

void NeonRow(const LookupTableView* t, const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* dst,
             uint32_t n, float intensity)
{
    const DF df;
    const size_t lanes = hn::Lanes(df);
    const VF k = hn::Set(df, intensity);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) neon(t, up + i * 4, mid + i * 4, down + i * 4, dst + i * 4, k);
    if (i == n) return;
    alignas(64) uint8_t rows[3][(kMaxLanes + 2) * 4] = {}, out[kMaxLanes * 4];
    const size_t rest = (n - i + 2) * 4;
    std::memcpy(rows[0], up + i * 4, rest);
    std::memcpy(rows[1], mid + i * 4, rest);
    std::memcpy(rows[2], down + i * 4, rest);
    neon(t, rows[0], rows[1], rows[2], out, k);
    std::memcpy(dst + i * 4, out, (n - i) * 4);
}

} // namespace qvfilterkernels::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvfilterkernels::detail {

HWY_EXPORT(LookupRecolourRow);
HWY_EXPORT(NeonRow);

void lookupRecolourRow(const LookupTableView& table, const uint8_t* src, uint8_t* dst, uint32_t n, float intensity)
{
    HWY_DYNAMIC_DISPATCH(LookupRecolourRow)(table, src, dst, n, intensity);
}

void neonRow(const LookupTableView* table, const uint8_t* up, const uint8_t* mid, const uint8_t* down,
             uint8_t* dst, uint32_t n, float intensity)
{
    HWY_DYNAMIC_DISPATCH(NeonRow)(table, up, mid, down, dst, n, intensity);
}

} // namespace qvfilterkernels::detail
#endif
