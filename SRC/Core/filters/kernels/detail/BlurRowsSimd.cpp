// Compiled once per SIMD target by Highway's foreach_target; the dispatchers at the end are compiled once.
//
// Rows are interleaved BGRA in 16-bit lanes, so a vector covers whole texels (4 lanes each) and the tap at
// offset o is the same vector loaded 4 o lanes away. Every multiply is a rounding Q15 multiply
// ((a w + 2^14) >> 15), the same in the vector loops and in the scalar rest, so both give the same bits.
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
    return count - count % hn::Lanes(d);
#endif
}

HWY_INLINE int32_t mulQ15(int32_t a, int32_t w)
{
    return (a * w + (1 << 14)) >> 15;
}

void WidenBytes(const uint8_t* HWY_RESTRICT src, size_t count, int16_t* HWY_RESTRICT dst)
{
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t end = vectorEnd(d16, count);
    size_t i = 0;
    for (; i < end; i += hn::Lanes(d16))
        hn::StoreU(hn::ShiftLeft<kBlurFractionBits>(hn::PromoteTo(d16, hn::LoadU(d8, src + i))), d16, dst + i);
    for (; i < count; ++i) dst[i] = int16_t(src[i] << kBlurFractionBits);
}

void BlurDownRow(const int16_t* const* HWY_RESTRICT rows, int32_t reach, size_t count, const BlurKernel16& k,
                 int16_t* HWY_RESTRICT out)
{
    const hn::ScalableTag<int16_t> d16;
    const size_t lanes = hn::Lanes(d16), end = vectorEnd(d16, count);
    const int16_t* centre = rows[reach];
    const auto w0 = hn::Set(d16, k.centre);
    size_t i = 0;
    // Two vectors at a time, each tap's weight loaded once.
    for (; i + 2 * lanes <= end; i += 2 * lanes) {
        auto a0 = hn::MulFixedPoint15(hn::LoadU(d16, centre + i), w0);
        auto a1 = hn::MulFixedPoint15(hn::LoadU(d16, centre + i + lanes), w0);
        for (size_t t = 0; t < k.tapCount; ++t) {
            const int16_t* lo = rows[reach - k.taps[t].offset] + i;
            const int16_t* hi = rows[reach + k.taps[t].offset] + i;
            const auto w = hn::Set(d16, k.taps[t].weight);
            a0 = hn::Add(a0, hn::MulFixedPoint15(hn::Add(hn::LoadU(d16, lo), hn::LoadU(d16, hi)), w));
            a1 = hn::Add(a1, hn::MulFixedPoint15(hn::Add(hn::LoadU(d16, lo + lanes), hn::LoadU(d16, hi + lanes)), w));
        }
        hn::StoreU(a0, d16, out + i);
        hn::StoreU(a1, d16, out + i + lanes);
    }
    for (; i < end; i += lanes) {
        auto acc = hn::MulFixedPoint15(hn::LoadU(d16, centre + i), w0);
        for (size_t t = 0; t < k.tapCount; ++t) {
            const auto pair = hn::Add(hn::LoadU(d16, rows[reach - k.taps[t].offset] + i),
                                      hn::LoadU(d16, rows[reach + k.taps[t].offset] + i));
            acc = hn::Add(acc, hn::MulFixedPoint15(pair, hn::Set(d16, k.taps[t].weight)));
        }
        hn::StoreU(acc, d16, out + i);
    }
    for (; i < count; ++i) {
        int32_t acc = mulQ15(centre[i], k.centre);
        for (size_t t = 0; t < k.tapCount; ++t)
            acc += mulQ15(rows[reach - k.taps[t].offset][i] + rows[reach + k.taps[t].offset][i], k.taps[t].weight);
        out[i] = int16_t(acc);
    }
}

// floor(v / 2^kBlurFractionBits + 0.5), colour at most alpha (v is never negative: the weights are not).
HWY_INLINE int32_t toCode(int32_t v)
{
    return std::min((v + (1 << (kBlurFractionBits - 1))) >> kBlurFractionBits, 255);
}

void BlurAcrossRow(const int16_t* HWY_RESTRICT c, size_t count, const BlurKernel16& k, uint8_t* HWY_RESTRICT out)
{
    const hn::ScalableTag<int16_t> d16;
    const size_t end = vectorEnd(d16, count);
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::Repartition<uint64_t, decltype(d16)> d64;
    const size_t lanes = hn::Lanes(d16);
    const auto w0 = hn::Set(d16, k.centre);
    const auto half = hn::Set(d16, int16_t(1 << (kBlurFractionBits - 1)));
    const auto store = [&](hn::Vec<decltype(d16)> acc, uint8_t* o) {
        auto code = hn::ShiftRight<kBlurFractionBits>(hn::Add(acc, half));
        // Each texel's alpha in all four of its lanes.
        auto a = hn::ShiftRight<48>(hn::BitCast(d64, code));
        a = hn::Or(a, hn::ShiftLeft<16>(a));
        a = hn::Or(a, hn::ShiftLeft<32>(a));
        hn::StoreU(hn::DemoteTo(d8, hn::Min(code, hn::BitCast(d16, a))), d8, o);
    };
    for (; i + 2 * lanes <= end; i += 2 * lanes) {
        const int16_t* p = c + i;
        auto a0 = hn::MulFixedPoint15(hn::LoadU(d16, p), w0);
        auto a1 = hn::MulFixedPoint15(hn::LoadU(d16, p + lanes), w0);
        for (size_t t = 0; t < k.tapCount; ++t) {
            const ptrdiff_t o = ptrdiff_t(k.taps[t].offset) * 4;
            const auto w = hn::Set(d16, k.taps[t].weight);
            // Sums of rounded products may pass 2^14 by a few units: pairs saturate rather than wrap.
            a0 = hn::Add(a0, hn::MulFixedPoint15(hn::SaturatedAdd(hn::LoadU(d16, p - o), hn::LoadU(d16, p + o)), w));
            a1 = hn::Add(a1, hn::MulFixedPoint15(
                                 hn::SaturatedAdd(hn::LoadU(d16, p - o + lanes), hn::LoadU(d16, p + o + lanes)), w));
        }
        store(a0, out + i);
        store(a1, out + i + lanes);
    }
    for (; i < end; i += lanes) {
        const int16_t* p = c + i;
        auto acc = hn::MulFixedPoint15(hn::LoadU(d16, p), w0);
        for (size_t t = 0; t < k.tapCount; ++t) {
            const ptrdiff_t o = ptrdiff_t(k.taps[t].offset) * 4;
            acc = hn::Add(acc, hn::MulFixedPoint15(hn::SaturatedAdd(hn::LoadU(d16, p - o), hn::LoadU(d16, p + o)),
                                                   hn::Set(d16, k.taps[t].weight)));
        }
        store(acc, out + i);
    }
#endif
    (void)end;
    for (; i < count; i += 4) {
        int32_t code[4];
        for (size_t ch = 0; ch < 4; ++ch) {
            const ptrdiff_t at = ptrdiff_t(i + ch);
            int32_t acc = mulQ15(c[at], k.centre);
            for (size_t t = 0; t < k.tapCount; ++t) {
                const ptrdiff_t o = ptrdiff_t(k.taps[t].offset) * 4;
                acc += mulQ15(std::min(c[at - o] + c[at + o], 32767), k.taps[t].weight);
            }
            code[ch] = toCode(acc);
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
HWY_EXPORT(BlurDownRow);
HWY_EXPORT(BlurAcrossRow);
HWY_EXPORT(SharpenRow);

void widenBytes(const uint8_t* src, size_t count, int16_t* dst)
{
    HWY_DYNAMIC_DISPATCH(WidenBytes)(src, count, dst);
}

void blurDownRow(const int16_t* const* rows, int32_t reach, size_t count, const BlurKernel16& k, int16_t* out)
{
    HWY_DYNAMIC_DISPATCH(BlurDownRow)(rows, reach, count, k, out);
}

void blurAcrossRow(const int16_t* c, size_t count, const BlurKernel16& k, uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(BlurAcrossRow)(c, count, k, out);
}

size_t sharpenRow(const uint8_t* c, const uint8_t* l, const uint8_t* r, const uint8_t* u, const uint8_t* d,
                  size_t count, int32_t k, uint8_t* out)
{
    return HWY_DYNAMIC_DISPATCH(SharpenRow)(c, l, r, u, d, count, k, out);
}

} // namespace qvfilterkernels::detail
#endif
