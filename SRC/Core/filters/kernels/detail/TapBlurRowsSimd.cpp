// Compiled once per SIMD target by Highway's foreach_target; the dispatchers at the end are compiled once.
//
// Rows are interleaved 4-channel texels in 16-bit lanes, so the tap at offset o is the same vector loaded
// 4 o lanes away. The vector loops and the scalar rest do the same integer arithmetic and give the same bits.
#include "filters/kernels/detail/TapBlurRows.h"

#include <algorithm>

#undef HWY_TARGET_INCLUDE
// The path by which foreach_target.h includes this file again for each further target; it has to
// follow the file if that moves.
#define HWY_TARGET_INCLUDE "filters/kernels/detail/TapBlurRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace qvfilterkernels::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// What MulFixedPoint15 and SaturatedAdd do to one lane.
HWY_INLINE int32_t mulQ15(int32_t a, int32_t w)
{
    // The product stays within 32 bits, as both factors fit 16. A lane of 32640 with weight 16384
    // (one half) gives 16320.
    return (a * w + (1 << 14)) >> 15;
}

// Clamps after each addition and not once at the end, as the vector code does. Once a sum has hit
// a limit the order of the taps matters, so the scalar rest must add them in the same order as the
// vector loops.
HWY_INLINE int32_t addSaturated(int32_t a, int32_t b)
{
    return std::clamp(a + b, -32768, 32767);
}

// Adds half a code value (64), drops the 7 fraction bits and clamps: 16320 becomes 16384 >> 7 =
// 128. Negative sums end at 0.
HWY_INLINE uint8_t toCode(int32_t v)
{
    return uint8_t(std::clamp(addSaturated(v, 1 << (kTapBlurFractionBits - 1)) >> kTapBlurFractionBits, 0, 255));
}

// Vectors summed at a time: each tap's weight is broadcast once for all of them.
constexpr size_t kBlock = 8;

// One lane of AverageRound, which works on unsigned lanes: 128 and 257 give 386 >> 1 = 193. Lanes
// must not be negative, because the cast would read them as large positive values.
HWY_INLINE int32_t meanOf(int32_t a, int32_t b)
{
    return int32_t((uint32_t(uint16_t(a)) + uint32_t(uint16_t(b)) + 1) >> 1);
}

// Reads and writes whole vectors while they fit in count, then finishes lane by lane, so nothing
// past count is touched by the vector loops. src and dst must not overlap.
void TapBlurWiden(const uint8_t* HWY_RESTRICT src, size_t count, bool swapRedBlue, int16_t* HWY_RESTRICT dst)
{
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<int16_t> d16;
    // A partial byte vector with as many lanes as d16, so one load takes exactly the bytes that
    // widen into one output vector.
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::Repartition<uint8_t, decltype(d16)> bytes;
    const size_t lanes = hn::Lanes(d16);
    const auto load = [&](size_t at) { return hn::ShiftLeft<kTapBlurFractionBits>(hn::PromoteTo(d16, hn::LoadU(d8, src + at))); };
    if (swapRedBlue) {
        // The bytes of lanes 2 1 0 3 of each texel, in every 128-bit block.
        alignas(16) static constexpr uint8_t kSwap[16] = {4, 5, 2, 3, 0, 1, 6, 7, 12, 13, 10, 11, 8, 9, 14, 15};
        // TableLookupBytes looks up within each 128-bit block, so the 16 indices are repeated for
        // wider vectors. Each 16-bit lane moves as two neighbouring bytes.
        const auto order = hn::LoadDup128(bytes, kSwap);
        for (; i + lanes <= count; i += lanes)
            hn::StoreU(hn::BitCast(d16, hn::TableLookupBytes(hn::BitCast(bytes, load(i)), order)), d16, dst + i);
    } else {
        for (; i + lanes <= count; i += lanes) hn::StoreU(load(i), d16, dst + i);
    }
#endif
    for (; i < count; ++i) {
        // Flipping bit 1 swaps channels 0 and 2: lane 4 reads byte 6 and lane 6 reads byte 4.
        // Channel 0 reads two bytes ahead, so with the swap count has to cover whole texels.
        const size_t from = swapRedBlue && i % 4 != 1 && i % 4 != 3 ? i ^ 2 : i;
        dst[i] = int16_t(src[from] << kTapBlurFractionBits);
    }
}

// Rows and out share the same index, so results land at out[from] onwards and not at out[0].
// Separate calls can thus fill separate ranges of one row.
void TapBlurDownRow(const DownTaps& t, size_t from, size_t count, int16_t* HWY_RESTRICT out)
{
    // From here on count is the end index, not a length.
    count += from;
    const hn::ScalableTag<int16_t> d16;
    const hn::RebindToUnsigned<decltype(d16)> du;
    const size_t lanes = hn::Lanes(d16);
    // AverageRound takes unsigned lanes, hence the casts; lanes from 0 to 32767 mean the same in
    // both types.
    const auto mean = [&](const int16_t* a, const int16_t* b) {
        return hn::BitCast(d16, hn::AverageRound(hn::BitCast(du, hn::LoadU(d16, a)), hn::BitCast(du, hn::LoadU(d16, b))));
    };
    size_t i = from;
    // kBlock vectors at a time, each tap's weight broadcast once.
    for (; i + kBlock * lanes <= count; i += kBlock * lanes) {
        hn::Vec<decltype(d16)> a[kBlock];
        for (auto& v : a) v = hn::Zero(d16);
        // Taps run in the outer loop and the block's vectors in the inner one, so the sums live in
        // a[] until the last tap is in. With 16 lanes a block is 128 lanes, or 32 texels.
        for (size_t k = 0; k < t.count; ++k) {
            const int16_t* r = t.rows[k] + i;
            const auto w = hn::Set(d16, t.weights[k]);
            for (size_t b = 0; b < kBlock; ++b)
                a[b] = hn::SaturatedAdd(a[b], hn::MulFixedPoint15(hn::LoadU(d16, r + b * lanes), w));
        }
        // Pairs follow the single taps here and in both loops below; keeping that order keeps
        // saturated sums identical across them.
        for (size_t k = 0; k < t.pairs; ++k) {
            const int16_t* lo = t.lo[k] + i;
            const int16_t* hi = t.hi[k] + i;
            const auto w = hn::Set(d16, t.pairWeights[k]);
            for (size_t b = 0; b < kBlock; ++b)
                a[b] = hn::SaturatedAdd(a[b], hn::MulFixedPoint15(mean(lo + b * lanes, hi + b * lanes), w));
        }
        for (size_t b = 0; b < kBlock; ++b) hn::StoreU(a[b], d16, out + i + b * lanes);
    }
    // Whole vectors left over from the blocks, at most kBlock - 1 of them.
    for (; i + lanes <= count; i += lanes) {
        auto acc = hn::Zero(d16);
        for (size_t k = 0; k < t.count; ++k)
            acc = hn::SaturatedAdd(acc, hn::MulFixedPoint15(hn::LoadU(d16, t.rows[k] + i), hn::Set(d16, t.weights[k])));
        for (size_t k = 0; k < t.pairs; ++k)
            acc = hn::SaturatedAdd(acc, hn::MulFixedPoint15(mean(t.lo[k] + i, t.hi[k] + i), hn::Set(d16, t.pairWeights[k])));
        hn::StoreU(acc, d16, out + i);
    }
    // The last lanes, fewer than a vector. The helpers repeat the vector arithmetic, so a pixel's
    // value does not depend on which loop produced it.
    for (; i < count; ++i) {
        int32_t acc = 0;
        for (size_t k = 0; k < t.count; ++k) acc = addSaturated(acc, mulQ15(t.rows[k][i], t.weights[k]));
        for (size_t k = 0; k < t.pairs; ++k)
            acc = addSaturated(acc, mulQ15(meanOf(t.lo[k][i], t.hi[k][i]), t.pairWeights[k]));
        out[i] = int16_t(acc);
    }
}

// c points at the lane for out[0], inside a longer row: taps with negative offsets read before it
// and others read past c + count, so the caller must supply that margin on both sides.
void TapBlurAcrossRow(const int16_t* HWY_RESTRICT c, const AcrossTaps& t, size_t count, uint8_t* HWY_RESTRICT out)
{
    const hn::ScalableTag<int16_t> d16;
    const hn::RebindToUnsigned<decltype(d16)> du;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t lanes = hn::Lanes(d16);
    const auto half = hn::Set(d16, int16_t(1 << (kTapBlurFractionBits - 1)));
    // Rounded to code values; DemoteTo clamps to 0 .. 255.
    const auto store = [&](hn::Vec<decltype(d16)> acc, uint8_t* o) {
        // The saturating add matters near the top: 32767 + 64 would wrap to a negative number and
        // come out as 0, where it now stays 32767 and gives 255.
        hn::StoreU(hn::DemoteTo(d8, hn::ShiftRight<kTapBlurFractionBits>(hn::SaturatedAdd(acc, half))), d8, o);
    };
    const auto mean = [&](const int16_t* a, const int16_t* b) {
        return hn::BitCast(d16, hn::AverageRound(hn::BitCast(du, hn::LoadU(d16, a)), hn::BitCast(du, hn::LoadU(d16, b))));
    };
    // Both terms are made signed before the sum so a negative offset steps back. Four lanes per
    // texel keep the channel: i = 5 with offset -1 reads lane 1, channel 1 of the texel before.
    const auto at = [&](size_t i, int32_t offset) { return c + ptrdiff_t(i) + ptrdiff_t(offset) * 4; };
    size_t i = 0;
    for (; i + kBlock * lanes <= count; i += kBlock * lanes) {
        hn::Vec<decltype(d16)> a[kBlock];
        for (auto& v : a) v = hn::Zero(d16);
        for (size_t k = 0; k < t.count; ++k) {
            const int16_t* p = at(i, t.singles[k].offset);
            const auto w = hn::Set(d16, t.singles[k].weight);
            for (size_t b = 0; b < kBlock; ++b)
                a[b] = hn::SaturatedAdd(a[b], hn::MulFixedPoint15(hn::LoadU(d16, p + b * lanes), w));
        }
        // The weight here is already doubled and still has to fit 16 signed bits, so each tap of a
        // pair can weigh at most 16383.
        for (size_t k = 0; k < t.pairCount; ++k) {
            const int16_t* lo = at(i, -t.pairs[k].offset);
            const int16_t* hi = at(i, t.pairs[k].offset);
            const auto w = hn::Set(d16, t.pairs[k].weight);
            for (size_t b = 0; b < kBlock; ++b)
                a[b] = hn::SaturatedAdd(a[b], hn::MulFixedPoint15(mean(lo + b * lanes, hi + b * lanes), w));
        }
        for (size_t b = 0; b < kBlock; ++b) store(a[b], out + i + b * lanes);
    }
    for (; i + lanes <= count; i += lanes) {
        auto acc = hn::Zero(d16);
        for (size_t k = 0; k < t.count; ++k)
            acc = hn::SaturatedAdd(acc, hn::MulFixedPoint15(hn::LoadU(d16, at(i, t.singles[k].offset)),
                                                            hn::Set(d16, t.singles[k].weight)));
        for (size_t k = 0; k < t.pairCount; ++k)
            acc = hn::SaturatedAdd(acc, hn::MulFixedPoint15(mean(at(i, -t.pairs[k].offset), at(i, t.pairs[k].offset)),
                                                            hn::Set(d16, t.pairs[k].weight)));
        store(acc, out + i);
    }
    // toCode rounds and clamps as store does, so the row's last lanes match the vector ones.
    for (; i < count; ++i) {
        int32_t acc = 0;
        for (size_t k = 0; k < t.count; ++k) acc = addSaturated(acc, mulQ15(*at(i, t.singles[k].offset), t.singles[k].weight));
        for (size_t k = 0; k < t.pairCount; ++k)
            acc = addSaturated(acc, mulQ15(meanOf(*at(i, -t.pairs[k].offset), *at(i, t.pairs[k].offset)), t.pairs[k].weight));
        out[i] = toCode(acc);
    }
}

} // namespace qvfilterkernels::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvfilterkernels::detail {

// Tables of the per-target versions; they belong in the part compiled once, or they would be
// defined again for each target.
HWY_EXPORT(TapBlurWiden);
HWY_EXPORT(TapBlurDownRow);
HWY_EXPORT(TapBlurAcrossRow);

void tapBlurWiden(const uint8_t* src, size_t count, bool swapRedBlue, int16_t* dst)
{
    HWY_DYNAMIC_DISPATCH(TapBlurWiden)(src, count, swapRedBlue, dst);
}

void tapBlurDownRow(const DownTaps& taps, size_t from, size_t count, int16_t* out)
{
    HWY_DYNAMIC_DISPATCH(TapBlurDownRow)(taps, from, count, out);
}

void tapBlurAcrossRow(const int16_t* c, const AcrossTaps& taps, size_t count, uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(TapBlurAcrossRow)(c, taps, count, out);
}

} // namespace qvfilterkernels::detail
#endif
