// Compiled once per SIMD target by Highway's foreach_target; the dispatchers at the end are compiled once.
//
// Rows are interleaved 4-channel texels in 16-bit lanes, so the tap at offset o is the same vector loaded
// 4 o lanes away. The vector loops and the scalar rest do the same integer arithmetic and give the same bits.
#include "filters/kernels/detail/TapBlurRows.h"

#include <algorithm>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/kernels/detail/TapBlurRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvfilterkernels::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// What MulFixedPoint15 and SaturatedAdd do to one lane.
HWY_INLINE int32_t mulQ15(int32_t a, int32_t w)
{
    return (a * w + (1 << 14)) >> 15;
}

HWY_INLINE int32_t addSaturated(int32_t a, int32_t b)
{
    return std::clamp(a + b, -32768, 32767);
}

HWY_INLINE uint8_t toCode(int32_t v)
{
    return uint8_t(std::clamp(addSaturated(v, 1 << (kTapBlurFractionBits - 1)) >> kTapBlurFractionBits, 0, 255));
}

void TapBlurWiden(const uint8_t* HWY_RESTRICT src, size_t count, int16_t* HWY_RESTRICT dst)
{
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t lanes = hn::Lanes(d16);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        hn::StoreU(hn::ShiftLeft<kTapBlurFractionBits>(hn::PromoteTo(d16, hn::LoadU(d8, src + i))), d16, dst + i);
    for (; i < count; ++i) dst[i] = int16_t(src[i] << kTapBlurFractionBits);
}

void TapBlurDownRow(const int16_t* const* HWY_RESTRICT rows, const int16_t* HWY_RESTRICT weights, size_t tapCount,
                    size_t count, int16_t* HWY_RESTRICT out)
{
    const hn::ScalableTag<int16_t> d16;
    const size_t lanes = hn::Lanes(d16);
    size_t i = 0;
    // Four vectors at a time, each tap's weight broadcast once.
    for (; i + 4 * lanes <= count; i += 4 * lanes) {
        auto a0 = hn::Zero(d16), a1 = a0, a2 = a0, a3 = a0;
        for (size_t k = 0; k < tapCount; ++k) {
            const int16_t* r = rows[k] + i;
            const auto w = hn::Set(d16, weights[k]);
            a0 = hn::SaturatedAdd(a0, hn::MulFixedPoint15(hn::LoadU(d16, r), w));
            a1 = hn::SaturatedAdd(a1, hn::MulFixedPoint15(hn::LoadU(d16, r + lanes), w));
            a2 = hn::SaturatedAdd(a2, hn::MulFixedPoint15(hn::LoadU(d16, r + 2 * lanes), w));
            a3 = hn::SaturatedAdd(a3, hn::MulFixedPoint15(hn::LoadU(d16, r + 3 * lanes), w));
        }
        hn::StoreU(a0, d16, out + i);
        hn::StoreU(a1, d16, out + i + lanes);
        hn::StoreU(a2, d16, out + i + 2 * lanes);
        hn::StoreU(a3, d16, out + i + 3 * lanes);
    }
    for (; i + lanes <= count; i += lanes) {
        auto acc = hn::Zero(d16);
        for (size_t k = 0; k < tapCount; ++k)
            acc = hn::SaturatedAdd(acc, hn::MulFixedPoint15(hn::LoadU(d16, rows[k] + i), hn::Set(d16, weights[k])));
        hn::StoreU(acc, d16, out + i);
    }
    for (; i < count; ++i) {
        int32_t acc = 0;
        for (size_t k = 0; k < tapCount; ++k) acc = addSaturated(acc, mulQ15(rows[k][i], weights[k]));
        out[i] = int16_t(acc);
    }
}

void TapBlurAcrossRow(const int16_t* HWY_RESTRICT c, const TapQ15* HWY_RESTRICT taps, size_t tapCount, size_t count,
                      uint8_t* HWY_RESTRICT out)
{
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t lanes = hn::Lanes(d16);
    const auto half = hn::Set(d16, int16_t(1 << (kTapBlurFractionBits - 1)));
    // Rounded to code values; DemoteTo clamps to 0 .. 255.
    const auto store = [&](hn::Vec<decltype(d16)> acc, uint8_t* o) {
        hn::StoreU(hn::DemoteTo(d8, hn::ShiftRight<kTapBlurFractionBits>(hn::SaturatedAdd(acc, half))), d8, o);
    };
    size_t i = 0;
    for (; i + 4 * lanes <= count; i += 4 * lanes) {
        auto a0 = hn::Zero(d16), a1 = a0, a2 = a0, a3 = a0;
        for (size_t k = 0; k < tapCount; ++k) {
            const int16_t* p = c + ptrdiff_t(i) + ptrdiff_t(taps[k].offset) * 4;
            const auto w = hn::Set(d16, taps[k].weight);
            a0 = hn::SaturatedAdd(a0, hn::MulFixedPoint15(hn::LoadU(d16, p), w));
            a1 = hn::SaturatedAdd(a1, hn::MulFixedPoint15(hn::LoadU(d16, p + lanes), w));
            a2 = hn::SaturatedAdd(a2, hn::MulFixedPoint15(hn::LoadU(d16, p + 2 * lanes), w));
            a3 = hn::SaturatedAdd(a3, hn::MulFixedPoint15(hn::LoadU(d16, p + 3 * lanes), w));
        }
        store(a0, out + i);
        store(a1, out + i + lanes);
        store(a2, out + i + 2 * lanes);
        store(a3, out + i + 3 * lanes);
    }
    for (; i + lanes <= count; i += lanes) {
        auto acc = hn::Zero(d16);
        for (size_t k = 0; k < tapCount; ++k) {
            const int16_t* p = c + ptrdiff_t(i) + ptrdiff_t(taps[k].offset) * 4;
            acc = hn::SaturatedAdd(acc, hn::MulFixedPoint15(hn::LoadU(d16, p), hn::Set(d16, taps[k].weight)));
        }
        store(acc, out + i);
    }
    for (; i < count; ++i) {
        int32_t acc = 0;
        for (size_t k = 0; k < tapCount; ++k)
            acc = addSaturated(acc, mulQ15(c[ptrdiff_t(i) + ptrdiff_t(taps[k].offset) * 4], taps[k].weight));
        out[i] = toCode(acc);
    }
}

} // namespace qvfilterkernels::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvfilterkernels::detail {

HWY_EXPORT(TapBlurWiden);
HWY_EXPORT(TapBlurDownRow);
HWY_EXPORT(TapBlurAcrossRow);

void tapBlurWiden(const uint8_t* src, size_t count, int16_t* dst)
{
    HWY_DYNAMIC_DISPATCH(TapBlurWiden)(src, count, dst);
}

void tapBlurDownRow(const int16_t* const* rows, const int16_t* weights, size_t tapCount, size_t count, int16_t* out)
{
    HWY_DYNAMIC_DISPATCH(TapBlurDownRow)(rows, weights, tapCount, count, out);
}

void tapBlurAcrossRow(const int16_t* c, const TapQ15* taps, size_t tapCount, size_t count, uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(TapBlurAcrossRow)(c, taps, tapCount, count, out);
}

} // namespace qvfilterkernels::detail
#endif
