// Compiled once per SIMD target by Highway's foreach_target; the dispatchers at the end are compiled once.
//
// A vector of floats covers whole BGRA texels (4 lanes each, the lanes of one 128-bit block), so the tap at
// offset o is the same vector loaded 4 o floats away, and a texel's alpha is lane 3 of its block.
#include "filters/kernels/detail/BlurRowsSimd.h"

#include <algorithm>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/kernels/detail/BlurRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvfilterkernels::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Where the vector loops stop: one-lane vectors cannot hold a texel, so the scalar target does it all.
template <class D>
HWY_INLINE size_t vectorEnd(D d, size_t count)
{
#if HWY_TARGET == HWY_SCALAR
    (void)d;
    (void)count;
    return 0;
#else
    const size_t lanes = hn::Lanes(d);
    return count - count % lanes;
#endif
}

void WidenBytes(const uint8_t* HWY_RESTRICT src, size_t count, float* HWY_RESTRICT dst)
{
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(di)> d8;
    const size_t lanes = hn::Lanes(df);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        hn::StoreU(hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, src + i))), df, dst + i);
    for (; i < count; ++i) dst[i] = float(src[i]);
}

// The texels of the row starting at texel p, as floats: phases[p % 4] holds the row from texel p % 4 on,
// so the pointer is on the same alignment as phases[0] for every p.
HWY_INLINE const float* AtTexel(const float* const* phases, size_t p)
{
    return phases[p & 3] + 4 * (p & ~size_t(3));
}

void BlurAcrossRow(const float* const* HWY_RESTRICT phases, size_t origin, size_t count, float centreWeight,
                   const BlurTap* HWY_RESTRICT taps, size_t tapCount, float* HWY_RESTRICT out)
{
    const hn::ScalableTag<float> df;
    const size_t end = vectorEnd(df, count);
    const size_t lanes = hn::Lanes(df);
    const auto w0 = hn::Set(df, centreWeight);
    const float* c = AtTexel(phases, origin);
    size_t i = 0;
    // Four vectors at a time: four independent chains of multiply-adds, each tap's weight loaded once.
    for (; i + 4 * lanes <= end; i += 4 * lanes) {
        const float* p = c + i;
        auto a0 = hn::Mul(w0, hn::LoadU(df, p)), a1 = hn::Mul(w0, hn::LoadU(df, p + lanes));
        auto a2 = hn::Mul(w0, hn::LoadU(df, p + 2 * lanes)), a3 = hn::Mul(w0, hn::LoadU(df, p + 3 * lanes));
        for (size_t t = 0; t < tapCount; ++t) {
            const size_t o = size_t(taps[t].offset);
            const float* lo = AtTexel(phases, origin - o) + i;
            const float* hi = AtTexel(phases, origin + o) + i;
            const auto w = hn::Set(df, taps[t].weight);
            a0 = hn::MulAdd(w, hn::Add(hn::LoadU(df, lo), hn::LoadU(df, hi)), a0);
            a1 = hn::MulAdd(w, hn::Add(hn::LoadU(df, lo + lanes), hn::LoadU(df, hi + lanes)), a1);
            a2 = hn::MulAdd(w, hn::Add(hn::LoadU(df, lo + 2 * lanes), hn::LoadU(df, hi + 2 * lanes)), a2);
            a3 = hn::MulAdd(w, hn::Add(hn::LoadU(df, lo + 3 * lanes), hn::LoadU(df, hi + 3 * lanes)), a3);
        }
        hn::StoreU(a0, df, out + i);
        hn::StoreU(a1, df, out + i + lanes);
        hn::StoreU(a2, df, out + i + 2 * lanes);
        hn::StoreU(a3, df, out + i + 3 * lanes);
    }
    for (; i < end; i += lanes) {
        auto acc = hn::Mul(w0, hn::LoadU(df, c + i));
        for (size_t t = 0; t < tapCount; ++t) {
            const size_t o = size_t(taps[t].offset);
            const auto pair =
                hn::Add(hn::LoadU(df, AtTexel(phases, origin - o) + i), hn::LoadU(df, AtTexel(phases, origin + o) + i));
            acc = hn::MulAdd(hn::Set(df, taps[t].weight), pair, acc);
        }
        hn::StoreU(acc, df, out + i);
    }
    const float* row = phases[0];
    for (; i < count; ++i) {
        const size_t at = 4 * origin + i;
        float acc = centreWeight * row[at];
        for (size_t t = 0; t < tapCount; ++t) {
            const size_t o = size_t(taps[t].offset) * 4;
            acc += taps[t].weight * (row[at - o] + row[at + o]);
        }
        out[i] = acc;
    }
}

void BlurDownRow(const float* const* HWY_RESTRICT rows, int32_t reach, size_t count, float centreWeight,
                 const BlurTap* HWY_RESTRICT taps, size_t tapCount, uint8_t* HWY_RESTRICT out)
{
    const hn::ScalableTag<float> df;
    const float* centre = rows[reach];
    const size_t end = vectorEnd(df, count);
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(di)> d8;
    const auto w0 = hn::Set(df, centreWeight);
    const auto half = hn::Set(df, 0.5f), zero = hn::Zero(df), top = hn::Set(df, 255.0f);
    const size_t lanes = hn::Lanes(df);
    // floor(v + 0.5) within 0..255 (truncation of a non-negative value), then colour at most alpha.
    const auto store = [&](hn::Vec<decltype(df)> acc, uint8_t* o) {
        auto code = hn::ConvertTo(di, hn::Min(hn::Max(hn::Add(acc, half), zero), top));
        code = hn::Min(code, hn::Broadcast<3>(code));
        hn::StoreU(hn::DemoteTo(d8, code), d8, o);
    };
    // Four vectors at a time, as across.
    for (; i + 4 * lanes <= end; i += 4 * lanes) {
        const float* p = centre + i;
        auto a0 = hn::Mul(w0, hn::LoadU(df, p)), a1 = hn::Mul(w0, hn::LoadU(df, p + lanes));
        auto a2 = hn::Mul(w0, hn::LoadU(df, p + 2 * lanes)), a3 = hn::Mul(w0, hn::LoadU(df, p + 3 * lanes));
        for (size_t t = 0; t < tapCount; ++t) {
            const int32_t o = taps[t].offset;
            const float* lo = rows[reach - o] + i;
            const float* hi = rows[reach + o] + i;
            const auto w = hn::Set(df, taps[t].weight);
            a0 = hn::MulAdd(w, hn::Add(hn::LoadU(df, lo), hn::LoadU(df, hi)), a0);
            a1 = hn::MulAdd(w, hn::Add(hn::LoadU(df, lo + lanes), hn::LoadU(df, hi + lanes)), a1);
            a2 = hn::MulAdd(w, hn::Add(hn::LoadU(df, lo + 2 * lanes), hn::LoadU(df, hi + 2 * lanes)), a2);
            a3 = hn::MulAdd(w, hn::Add(hn::LoadU(df, lo + 3 * lanes), hn::LoadU(df, hi + 3 * lanes)), a3);
        }
        store(a0, out + i);
        store(a1, out + i + lanes);
        store(a2, out + i + 2 * lanes);
        store(a3, out + i + 3 * lanes);
    }
    for (; i < end; i += lanes) {
        auto acc = hn::Mul(w0, hn::LoadU(df, centre + i));
        for (size_t t = 0; t < tapCount; ++t) {
            const int32_t o = taps[t].offset;
            const auto pair = hn::Add(hn::LoadU(df, rows[reach - o] + i), hn::LoadU(df, rows[reach + o] + i));
            acc = hn::MulAdd(hn::Set(df, taps[t].weight), pair, acc);
        }
        store(acc, out + i);
    }
#endif
    (void)end;
    for (; i < count; i += 4) {
        int32_t code[4];
        for (size_t ch = 0; ch < 4; ++ch) {
            float acc = centreWeight * centre[i + ch];
            for (size_t t = 0; t < tapCount; ++t) {
                const int32_t o = taps[t].offset;
                acc += taps[t].weight * (rows[reach - o][i + ch] + rows[reach + o][i + ch]);
            }
            code[ch] = int32_t(std::clamp(acc + 0.5f, 0.0f, 255.0f));
        }
        for (size_t ch = 0; ch < 4; ++ch) out[i + ch] = uint8_t(std::min(code[ch], code[3]));
    }
}

size_t SharpenRow(const uint8_t* HWY_RESTRICT c, const uint8_t* HWY_RESTRICT l, const uint8_t* HWY_RESTRICT r,
                  const uint8_t* HWY_RESTRICT u, const uint8_t* HWY_RESTRICT d, size_t count, int32_t k,
                  uint8_t* HWY_RESTRICT out)
{
#if HWY_TARGET == HWY_SCALAR
    (void)c, (void)l, (void)r, (void)u, (void)d, (void)count, (void)k, (void)out;
    return 0;
#else
    const hn::ScalableTag<int16_t> d16;
    const hn::RebindToUnsigned<decltype(d16)> du16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::Repartition<uint64_t, decltype(d16)> d64;
    const size_t lanes = hn::Lanes(d16);
    // (k e + 1024) >> 11 for the edge term e = 4 c - (l + r + u + d) in one rounding multiply:
    // ((16 e) k + 2^14) >> 15. |16 e| <= 16320 and |k| <= 8192 fit 16-bit lanes.
    const auto kv = hn::Set(d16, int16_t(k));
    const auto zero = hn::Zero(d16);
    const auto alphaLane = hn::RebindMask(d16, hn::Eq(hn::And(hn::Iota(du16, 0), hn::Set(du16, 3)), hn::Set(du16, 3)));
    const auto load = [&](const uint8_t* p) { return hn::PromoteTo(d16, hn::LoadU(d8, p)); };
    size_t j = 0;
    for (; j + lanes <= count; j += lanes) {
        const auto cv = load(c + j);
        const auto sum = hn::Add(hn::Add(load(l + j), load(r + j)), hn::Add(load(u + j), load(d + j)));
        const auto edge = hn::Sub(hn::ShiftLeft<2>(cv), sum);
        auto v = hn::Add(cv, hn::MulFixedPoint15(hn::ShiftLeft<4>(edge), kv));
        // Each texel's alpha in all four of its lanes: colour at most alpha (and so at most 255).
        auto a = hn::ShiftRight<48>(hn::BitCast(d64, cv));
        a = hn::Or(a, hn::ShiftLeft<16>(a));
        a = hn::Or(a, hn::ShiftLeft<32>(a));
        v = hn::Min(hn::Max(v, zero), hn::BitCast(d16, a));
        v = hn::IfThenElse(alphaLane, cv, v);
        hn::StoreU(hn::DemoteTo(d8, v), d8, out + j);
    }
    return j;
#endif
}

} // namespace qvfilterkernels::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvfilterkernels::detail {

HWY_EXPORT(WidenBytes);
HWY_EXPORT(BlurAcrossRow);
HWY_EXPORT(BlurDownRow);
HWY_EXPORT(SharpenRow);

void widenBytes(const uint8_t* src, size_t count, float* dst)
{
    HWY_DYNAMIC_DISPATCH(WidenBytes)(src, count, dst);
}

void blurAcrossRow(const float* const* phases, size_t origin, size_t count, float centreWeight, const BlurTap* taps,
                   size_t tapCount, float* out)
{
    HWY_DYNAMIC_DISPATCH(BlurAcrossRow)(phases, origin, count, centreWeight, taps, tapCount, out);
}

void blurDownRow(const float* const* rows, int32_t reach, size_t count, float centreWeight, const BlurTap* taps,
                 size_t tapCount, uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(BlurDownRow)(rows, reach, count, centreWeight, taps, tapCount, out);
}

size_t sharpenRow(const uint8_t* c, const uint8_t* l, const uint8_t* r, const uint8_t* u, const uint8_t* d,
                  size_t count, int32_t k, uint8_t* out)
{
    return HWY_DYNAMIC_DISPATCH(SharpenRow)(c, l, r, u, d, count, k, out);
}

} // namespace qvfilterkernels::detail
#endif
