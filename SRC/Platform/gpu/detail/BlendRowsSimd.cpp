// Compiled once per SIMD target by Highway's foreach_target; the dispatcher at the end is compiled once.
#include "gpu/detail/BlendRowsSimd.h"

#include <algorithm>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "gpu/detail/BlendRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace gpu::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// `under` may be `dst` (blending in place); src never overlaps either.
void OverRow(const uint8_t* HWY_RESTRICT src, const uint8_t* under, uint8_t* dst, uint32_t count)
{
    const size_t bytes = size_t(count) * 4;
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR // one-lane vectors cannot hold a texel: the loop below does it all
    // Bytes two to a 16-bit lane, the even and odd channels multiplied apart: no widening across lanes.
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint16_t, decltype(d8)> d16;
    const hn::Repartition<uint32_t, decltype(d8)> d32;
    const size_t step = hn::Lanes(d8);
    const auto low = hn::Set(d16, 0xff), half = hn::Set(d16, 128), div255 = hn::Set(d16, 257);
    for (; i + step <= bytes; i += step) {
        const auto s8 = hn::LoadU(d8, src + i);
        const auto t16 = hn::BitCast(d16, hn::LoadU(d8, under + i));
        const auto ia32 = hn::Xor(hn::ShiftRight<24>(hn::BitCast(d32, s8)), hn::Set(d32, 255u));
        const auto inverse = hn::BitCast(d16, hn::Or(ia32, hn::ShiftLeft<16>(ia32))); // 255 - alpha per lane
        // (t * ia + 128) * 257 >> 16 is t * ia / 255, rounded.
        const auto even = hn::MulHigh(hn::Add(hn::Mul(hn::And(t16, low), inverse), half), div255);
        const auto odd = hn::MulHigh(hn::Add(hn::Mul(hn::ShiftRight<8>(t16), inverse), half), div255);
        const auto q8 = hn::BitCast(d8, hn::Or(even, hn::ShiftLeft<8>(odd)));
        hn::StoreU(hn::SaturatedAdd(s8, q8), d8, dst + i);
    }
#endif
    for (; i < bytes; i += 4) {
        const uint32_t ia = 255u - src[i + 3];
        for (int c = 0; c < 4; ++c) {
            const uint32_t x = under[i + c] * ia + 128u;
            const uint32_t v = src[i + c] + ((x + (x >> 8)) >> 8);
            dst[i + c] = uint8_t(v > 255 ? 255 : v);
        }
    }
}

void WeightedSumRows8(const uint8_t* const* sources, const uint32_t* weights, uint32_t count, size_t n, uint8_t* out)
{
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint32_t> d32;
    const hn::RebindToSigned<decltype(d32)> di32;
    const hn::Rebind<uint8_t, decltype(d32)> d8; // one byte per 32-bit lane
    const size_t step = hn::Lanes(d32);
    const auto half = hn::Set(d32, 32768u), top = hn::Set(d32, 255u);
    for (; i + step <= n; i += step) {
        auto acc = half;
        for (uint32_t k = 0; k < count; ++k)
            acc = hn::Add(acc, hn::Mul(hn::PromoteTo(d32, hn::LoadU(d8, sources[k] + i)), hn::Set(d32, weights[k])));
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di32, hn::Min(hn::ShiftRight<16>(acc), top))), d8, out + i);
    }
#endif
    for (; i < n; ++i) {
        uint32_t acc = 32768;
        for (uint32_t k = 0; k < count; ++k) acc += weights[k] * sources[k][i];
        out[i] = uint8_t(std::min<uint32_t>(acc >> 16, 255));
    }
}

} // namespace gpu::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace gpu::detail {

HWY_EXPORT(OverRow);
HWY_EXPORT(WeightedSumRows8);

void weightedSumRows8(const uint8_t* const* sources, const uint32_t* weights, uint32_t count, size_t n, uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(WeightedSumRows8)(sources, weights, count, n, out);
}

void blendPremultipliedOver8(const uint8_t* src, const uint8_t* under, uint8_t* dst, uint32_t count)
{
    HWY_DYNAMIC_DISPATCH(OverRow)(src, under, dst, count);
}

} // namespace gpu::detail
#endif
