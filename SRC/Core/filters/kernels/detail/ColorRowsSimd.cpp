// Compiled once per SIMD target by Highway's foreach_target; the dispatchers at the end are compiled once.
//
// One pixel per 32-bit lane: a vector of texels is split into float planes by shifts, worked on, and packed
// back. The last, partial vector of a row goes through a vector-sized copy.
#include "filters/kernels/detail/ColorRows.h"

#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/kernels/detail/ColorRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvfilterkernels::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DU = hn::ScalableTag<uint32_t>;
using DF = hn::Repartition<float, DU>;
using DI = hn::Repartition<int32_t, DU>;
using VU = hn::Vec<DU>;
using VF = hn::Vec<DF>;

// A vector of texels as float planes: the premultiplied codes 0 .. 255, the alpha code, and 1 / alpha
// (0 for transparent texels).
struct Texels {
    VF r, g, b, a, inv;
};

HWY_INLINE VF Channel(VU v)
{
    const DF df;
    const DI di;
    return hn::ConvertTo(df, hn::BitCast(di, hn::And(v, hn::Set(DU(), 0xFFu))));
}

HWY_INLINE Texels Unpack(VU v)
{
    const DF df;
    const DI di;
    Texels t;
    t.b = Channel(v);
    t.g = Channel(hn::ShiftRight<8>(v));
    t.r = Channel(hn::ShiftRight<16>(v));
    const DU du;
    const auto opaque = hn::Set(du, 0xFF000000u);
    if (hn::AllTrue(du, hn::Eq(hn::And(v, opaque), opaque))) {
        // Opaque texels (most pictures): the same values without the division.
        t.a = hn::Set(df, 255.0f);
        t.inv = hn::Set(df, 1.0f / 255.0f);
        return t;
    }
    t.a = hn::ConvertTo(df, hn::BitCast(di, hn::ShiftRight<24>(v)));
    const auto one = hn::Set(df, 1.0f);
    t.inv = hn::IfThenElseZero(hn::Gt(t.a, hn::Zero(df)), hn::Div(one, hn::Max(t.a, one)));
    return t;
}

// A straight channel clamped to [0, 1], premultiplied by the alpha code and rounded half up.
HWY_INLINE VU Code(VF straight, VF alpha)
{
    const DF df;
    const DU du;
    const auto clamped = hn::Min(hn::Max(straight, hn::Zero(df)), hn::Set(df, 1.0f));
    return hn::BitCast(du, hn::ConvertTo(DI(), hn::MulAdd(clamped, alpha, hn::Set(df, 0.5f))));
}

// Straight colour back into texels, with the alpha byte of `v`.
HWY_INLINE VU Pack(VU v, const Texels& t, VF r, VF g, VF b)
{
    const DU du;
    const auto alphaBits = hn::And(v, hn::Set(du, 0xFF000000u));
    return hn::Or(hn::Or(alphaBits, Code(b, t.a)),
                  hn::Or(hn::ShiftLeft<8>(Code(g, t.a)), hn::ShiftLeft<16>(Code(r, t.a))));
}

HWY_INLINE VF Luminance(VF r, VF g, VF b)
{
    const DF df;
    return hn::MulAdd(b, hn::Set(df, 0.11f), hn::MulAdd(g, hn::Set(df, 0.59f), hn::Mul(r, hn::Set(df, 0.3f))));
}

// fn(VU texels) -> VU texels over the row, the last partial vector through a copy.
template <class Fn>
HWY_INLINE void ForEachVector(const uint8_t* in, uint8_t* out, uint32_t n, const Fn& fn)
{
    const DU du;
    const size_t lanes = hn::Lanes(du);
    // Highway's unaligned loads and stores copy bytes: texel rows need no 4-byte alignment.
    const auto* src = reinterpret_cast<const uint32_t*>(in);
    auto* dst = reinterpret_cast<uint32_t*>(out);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) hn::StoreU(fn(hn::LoadU(du, src + i)), du, dst + i);
    if (i == n) return;
    HWY_ALIGN uint32_t tail[HWY_MAX_BYTES / 4] = {};
    const size_t bytes = (n - i) * 4;
    std::memcpy(tail, in + 4 * i, bytes);
    hn::Store(fn(hn::Load(du, tail)), du, tail);
    std::memcpy(out + 4 * i, tail, bytes);
}

void AffineRow(const uint8_t* in, uint8_t* out, uint32_t n, const AffineColor& map)
{
    const DF df;
    VF m[3][4];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k) m[c][k] = hn::Set(df, map.m[c][k]);
    ForEachVector(in, out, n, [&](VU v) HWY_ATTR {
        const Texels t = Unpack(v);
        // The linear part on the premultiplied codes, then one multiply by 1 / alpha per channel.
        VF o[3];
        for (int c = 0; c < 3; ++c)
            o[c] = hn::MulAdd(hn::MulAdd(t.b, m[c][2], hn::MulAdd(t.g, m[c][1], hn::Mul(t.r, m[c][0]))), t.inv,
                              m[c][3]);
        return Pack(v, t, o[0], o[1], o[2]);
    });
}

void WhiteBalanceRow(const uint8_t* in, uint8_t* out, uint32_t n, float gainR, float gainG, float gainB)
{
    const DF df;
    const auto gr = hn::Set(df, gainR), gg = hn::Set(df, gainG), gb = hn::Set(df, gainB);
    const auto tiny = hn::Set(df, 1e-6f), one = hn::Set(df, 1.0f);
    ForEachVector(in, out, n, [&](VU v) HWY_ATTR {
        const Texels t = Unpack(v);
        const auto r = hn::Mul(t.r, t.inv), g = hn::Mul(t.g, t.inv), b = hn::Mul(t.b, t.inv);
        const auto r1 = hn::Mul(r, gr), g1 = hn::Mul(g, gg), b1 = hn::Mul(b, gb);
        const auto l0 = Luminance(r, g, b), l1 = Luminance(r1, g1, b1);
        const auto bright = hn::Gt(l1, tiny);
        const auto k = hn::IfThenElse(bright, hn::Div(l0, hn::IfThenElse(bright, l1, one)), one);
        return Pack(v, t, hn::Mul(r1, k), hn::Mul(g1, k), hn::Mul(b1, k));
    });
}

void HighLightShadowRow(const uint8_t* in, uint8_t* out, uint32_t n, float shadows, float highlights)
{
    const DF df;
    const auto zero = hn::Zero(df), one = hn::Set(df, 1.0f), three = hn::Set(df, 3.0f), two = hn::Set(df, 2.0f);
    const auto lower = hn::Set(df, 0.4f), overWidth = hn::Set(df, 1.0f / 0.6f);
    const auto shadowAmount = hn::Set(df, shadows * 0.5f), highlightAmount = hn::Set(df, (highlights - 1.0f) * 0.5f);
    const auto tiny = hn::Set(df, 1e-4f);
    const auto smooth = [&](VF x) HWY_ATTR {
        const auto s = hn::Min(hn::Max(hn::Mul(x, overWidth), zero), one);
        return hn::Mul(hn::Mul(s, s), hn::NegMulAdd(two, s, three));
    };
    ForEachVector(in, out, n, [&](VU v) HWY_ATTR {
        const Texels t = Unpack(v);
        const auto r = hn::Mul(t.r, t.inv), g = hn::Mul(t.g, t.inv), b = hn::Mul(t.b, t.inv);
        const auto l = hn::Min(hn::Max(Luminance(r, g, b), zero), one);
        const auto ws = hn::Sub(one, smooth(l));
        const auto wh = smooth(hn::Sub(l, lower));
        auto target = hn::MulAdd(hn::Mul(shadowAmount, ws), hn::Sub(one, l), l);
        target = hn::MulAdd(hn::Mul(highlightAmount, wh), l, target);
        target = hn::Min(hn::Max(target, zero), one);
        // Lit pixels are scaled to the target luminance; black ones take it as grey.
        const auto lit = hn::Gt(l, tiny);
        const auto k = hn::Div(target, hn::IfThenElse(lit, l, one));
        const auto pick = [&](VF c) HWY_ATTR { return hn::IfThenElse(lit, hn::Mul(c, k), hn::Add(c, target)); };
        return Pack(v, t, pick(r), pick(g), pick(b));
    });
}

} // namespace qvfilterkernels::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvfilterkernels::detail {

HWY_EXPORT(AffineRow);
HWY_EXPORT(WhiteBalanceRow);
HWY_EXPORT(HighLightShadowRow);

void affineColorRow(const uint8_t* in, uint8_t* out, uint32_t n, const AffineColor& map)
{
    HWY_DYNAMIC_DISPATCH(AffineRow)(in, out, n, map);
}

void whiteBalanceRow(const uint8_t* in, uint8_t* out, uint32_t n, float gainR, float gainG, float gainB)
{
    HWY_DYNAMIC_DISPATCH(WhiteBalanceRow)(in, out, n, gainR, gainG, gainB);
}

void highLightShadowRow(const uint8_t* in, uint8_t* out, uint32_t n, float shadows, float highlights)
{
    HWY_DYNAMIC_DISPATCH(HighLightShadowRow)(in, out, n, shadows, highlights);
}

} // namespace qvfilterkernels::detail
#endif
