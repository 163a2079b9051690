// Compiled once per SIMD target by Highway's foreach_target; the dispatchers at the end are compiled once.
//
// A Float4 row is 4n consecutive floats in channel order (r, g, b, a), so a vector of floats maps to the
// bytes of RGBA texels lane for lane; BGRA swaps bytes 0 and 2 of every 32-bit texel on the way.
#include "gpu/detail/FloatRowsSimd.h"

#include "gpu/GPUTypes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "gpu/detail/FloatRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace gpu::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One-lane vectors cannot hold a texel: the scalar loops do it all.
uint32_t LoadRow(const uint8_t*, bool, Float4*, uint32_t) { return 0; }
uint32_t StoreRow(const Float4*, bool, uint8_t*, uint32_t) { return 0; }
#else

// Red and blue of 32-bit texels exchanged.
template <class D>
HWY_INLINE hn::Vec<D> SwapRedBlue(D d, hn::Vec<D> v)
{
    const auto keep = hn::And(v, hn::Set(d, 0xFF00FF00u));
    const auto low = hn::And(hn::ShiftRight<16>(v), hn::Set(d, 0xFFu));
    const auto high = hn::ShiftLeft<16>(hn::And(v, hn::Set(d, 0xFFu)));
    return hn::Or(keep, hn::Or(low, high));
}

uint32_t LoadRow(const uint8_t* HWY_RESTRICT src, bool bgr, Float4* HWY_RESTRICT out, uint32_t count)
{
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(di)> d8;         // one byte per float lane
    const hn::Repartition<uint32_t, decltype(d8)> d32;  // the same bytes as texels
    const size_t lanes = hn::Lanes(df);
    const uint32_t perVector = uint32_t(lanes / 4);
    const auto scale = hn::Set(df, 1.0f / 255.0f);
    auto* f = reinterpret_cast<float*>(out);
    uint32_t i = 0;
    for (; i + perVector <= count; i += perVector) {
        auto bytes = hn::LoadU(d8, src + 4 * size_t(i));
        if (bgr) bytes = hn::BitCast(d8, SwapRedBlue(d32, hn::BitCast(d32, bytes)));
        hn::StoreU(hn::Mul(hn::ConvertTo(df, hn::PromoteTo(di, bytes)), scale), df, f + 4 * size_t(i));
    }
    return i;
}

uint32_t StoreRow(const Float4* HWY_RESTRICT in, bool bgr, uint8_t* HWY_RESTRICT dst, uint32_t count)
{
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(di)> d8;
    const hn::Repartition<uint32_t, decltype(d8)> d32;
    const size_t lanes = hn::Lanes(df);
    const uint32_t perVector = uint32_t(lanes / 4);
    const auto zero = hn::Zero(df), one = hn::Set(df, 1.0f), scale = hn::Set(df, 255.0f);
    const auto top = hn::Set(di, 255);
    const auto* f = reinterpret_cast<const float*>(in);
    uint32_t i = 0;
    for (; i + perVector <= count; i += perVector) {
        const auto v = hn::LoadU(df, f + 4 * size_t(i));
        // The float product rounded to nearest even (the default rounding), as the scalar store does;
        // at or above 1 gives 255, at or below 0 and NaN give 0 (both comparisons are false for NaN).
        auto code = hn::NearestInt(hn::Mul(v, scale));
        code = hn::IfThenElse(hn::RebindMask(di, hn::Ge(v, one)), top, code);
        code = hn::IfThenElseZero(hn::RebindMask(di, hn::Gt(v, zero)), code);
        auto bytes = hn::DemoteTo(d8, code);
        if (bgr) bytes = hn::BitCast(d8, SwapRedBlue(d32, hn::BitCast(d32, bytes)));
        hn::StoreU(bytes, d8, dst + 4 * size_t(i));
    }
    return i;
}
#endif

} // namespace gpu::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace gpu::detail {

HWY_EXPORT(LoadRow);
HWY_EXPORT(StoreRow);

uint32_t loadRow4x8Simd(const uint8_t* src, bool bgr, Float4* out, uint32_t count)
{
    return HWY_DYNAMIC_DISPATCH(LoadRow)(src, bgr, out, count);
}

uint32_t storeRow4x8Simd(const Float4* in, bool bgr, uint8_t* dst, uint32_t count)
{
    return HWY_DYNAMIC_DISPATCH(StoreRow)(in, bgr, dst, count);
}

} // namespace gpu::detail
#endif
