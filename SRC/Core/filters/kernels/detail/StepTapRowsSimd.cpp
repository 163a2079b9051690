// Compiled once per SIMD target by Highway's foreach_target; the dispatcher at the end is compiled once. The
// arithmetic is the scalar loops' of BlurKernels.cpp, lane for lane.
#include "filters/kernels/detail/StepTapRows.h"

#undef HWY_TARGET_INCLUDE
// Highway's foreach_target.h includes the file named here again for each further target, so the
// path must keep resolving to this file from the include root.
#define HWY_TARGET_INCLUDE "filters/kernels/detail/StepTapRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvfilterkernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Works on whole texels as 32-bit words, so channel 1 is bits 8 to 15 and alpha the top byte.
// Writes only full vectors: with 4 lanes and n = 10 it fills 8 pixels and returns 8, and with n =
// 3 it returns 0.
size_t GreyStepRow8(const uint8_t* texels, uint32_t n, const uint32_t* tapWeights, uint8_t* out)
{
#if HWY_TARGET == HWY_SCALAR
    (void)texels, (void)n, (void)tapWeights, (void)out;
    return 0;
#else
    const hn::ScalableTag<uint32_t> du;
    const size_t lanes = hn::Lanes(du);
    const auto* rows = reinterpret_cast<const uint32_t*>(texels);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        // Half of 256, so the shift by 8 below rounds to nearest: a weighted sum of 2688 (10.5 in
        // 1/256) becomes 2816 and gives 11.
        auto acc = hn::Set(du, 128u);
        for (uint32_t k = 0; k < 9; ++k) {
            const auto green = hn::And(hn::ShiftRight<8>(hn::LoadU(du, rows + size_t(k) * n + i)), hn::Set(du, 0xFFu));
            acc = hn::Add(acc, hn::Mul(green, hn::Set(du, tapWeights[k])));
        }
        // Weights adding up to more than 256 could push the result past 255; uncapped, its upper
        // bits would spill into the neighbouring channel in the Or below.
        const auto v = hn::Min(hn::ShiftRight<8>(acc), hn::Set(du, 255u));
        const auto alpha = hn::And(hn::LoadU(du, rows + 4 * size_t(n) + i), hn::Set(du, 0xFF000000u));
        hn::StoreU(hn::Or(hn::Or(v, hn::ShiftLeft<8>(v)), hn::Or(hn::ShiftLeft<16>(v), alpha)), du,
                   reinterpret_cast<uint32_t*>(out) + i);
    }
    return i;
#endif
}

// Alpha is averaged with the same weights as the colours but plays no part in the distance.
// tapWeights[4] and beyond must both be above 0: the centre's own distance of 0 then passes the
// test and gives the division a nonzero total.
size_t BilateralRow8(const uint8_t* texels, uint32_t n, const uint32_t* tapWeights, float scale, uint32_t beyond,
                     uint8_t* out)
{
#if HWY_TARGET == HWY_SCALAR
    (void)texels, (void)n, (void)tapWeights, (void)scale, (void)beyond, (void)out;
    return 0; // one lane gains nothing over the scalar loop
#else
    const hn::ScalableTag<uint32_t> du;
    // Channel differences can be negative, so they are taken in signed lanes; the weights and sums
    // are float lanes of the same count.
    const hn::RebindToSigned<decltype(du)> di;
    const hn::RebindToFloat<decltype(du)> df;
    const size_t lanes = hn::Lanes(du);
    const auto* rows = reinterpret_cast<const uint32_t*>(texels);
    const auto byte = hn::Set(du, 0xFFu);
    const auto channel = [&](hn::Vec<decltype(du)> t, int c) {
        return hn::BitCast(di, hn::And(hn::ShiftRightSame(t, 8 * c), byte));
    };
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        const auto centre = hn::LoadU(du, rows + 4 * size_t(n) + i);
        const auto c0 = channel(centre, 0), c1 = channel(centre, 1), c2 = channel(centre, 2);
        auto total = hn::Zero(df), s0 = hn::Zero(df), s1 = hn::Zero(df), s2 = hn::Zero(df), s3 = hn::Zero(df);
        for (uint32_t k = 0; k < 9; ++k) {
            const auto t = hn::LoadU(du, rows + size_t(k) * n + i);
            const auto p0 = channel(t, 0), p1 = channel(t, 1), p2 = channel(t, 2), p3 = channel(t, 3);
            const auto d0 = hn::Sub(p0, c0), d1 = hn::Sub(p1, c1), d2 = hn::Sub(p2, c2);
            // At most 3 * 255 * 255 = 195075, which fits the lane and converts to float exactly.
            const auto distance2 = hn::Add(hn::Add(hn::Mul(d0, d0), hn::Mul(d1, d1)), hn::Mul(d2, d2));
            const auto inside = hn::Lt(hn::BitCast(du, distance2), hn::Set(du, beyond));
            // The closeness table's entry, computed (a gather per tap costs more): the same float operations.
            const auto far = hn::Min(hn::Mul(hn::Sqrt(hn::ConvertTo(df, distance2)), hn::Set(df, scale)), hn::Set(df, 1.0f));
            // For example d2 = 100 with scale 0.05 gives far = 10 * 0.05 = 0.5 and near = 0.5, so
            // a tap weight of 20 counts as 10.
            const auto near = hn::Sub(hn::Set(df, 1.0f), far);
            const auto w = hn::IfThenElseZero(hn::RebindMask(df, inside), hn::Mul(hn::Set(df, float(tapWeights[k])), near));
            total = hn::Add(total, w);
            s0 = hn::Add(s0, hn::Mul(w, hn::ConvertTo(df, p0)));
            s1 = hn::Add(s1, hn::Mul(w, hn::ConvertTo(df, p1)));
            s2 = hn::Add(s2, hn::Mul(w, hn::ConvertTo(df, p2)));
            s3 = hn::Add(s3, hn::Mul(w, hn::ConvertTo(df, p3)));
        }
        // The centre always weighs its full Gaussian weight, so total is never 0.
        const auto inv = hn::Div(hn::Set(df, 1.0f), total);
        // The conversion truncates, so adding 0.5 rounds to nearest. The cap at 255 comes before
        // packing, since a 256 would set a bit of the next channel.
        const auto round = [&](hn::Vec<decltype(df)> s) {
            return hn::BitCast(du, hn::ConvertTo(di, hn::Min(hn::Add(hn::Mul(s, inv), hn::Set(df, 0.5f)), hn::Set(df, 255.0f))));
        };
        const auto packed = hn::Or(hn::Or(round(s0), hn::ShiftLeft<8>(round(s1))),
                                   hn::Or(hn::ShiftLeft<16>(round(s2)), hn::ShiftLeft<24>(round(s3))));
        hn::StoreU(packed, du, reinterpret_cast<uint32_t*>(out) + i);
    }
    return i;
#endif
}

} // namespace qvfilterkernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvfilterkernels {

// Builds the table of per-target versions that the dispatch below picks from; the name must exist
// in each target's namespace.
HWY_EXPORT(GreyStepRow8);
HWY_EXPORT(BilateralRow8);

size_t greyStepRow8(const uint8_t* texels, uint32_t n, const uint32_t* tapWeights, uint8_t* out)
{
    return HWY_DYNAMIC_DISPATCH(GreyStepRow8)(texels, n, tapWeights, out);
}

size_t bilateralRow8(const uint8_t* texels, uint32_t n, const uint32_t* tapWeights, float scale, uint32_t beyond,
                     uint8_t* out)
{
    return HWY_DYNAMIC_DISPATCH(BilateralRow8)(texels, n, tapWeights, scale, beyond, out);
}

} // namespace qvfilterkernels
#endif
