// Compiled once per SIMD target by Highway's foreach_target; the dispatchers at the end are compiled once.
//
// The vertical pass of a zoomed copy works on the 16-bit halves of the horizontal rows lane by lane:
// (a wa + b wb) / 4096 is MulHigh(a, wa << 4) + MulHigh(b, wb << 4), a sixteenth of a code value, at most
// 4080 per copy, so eleven copies and the unscaled one (x 16) stay below 2^16.
#include "filters/kernels/detail/RadialRows.h"

#include <cstring>

#include "gpu/detail/SampleRowsSimd.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filters/kernels/detail/RadialRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#ifndef QV_RADIAL_ROWS_ONCE
#define QV_RADIAL_ROWS_ONCE
namespace qvfilterkernels::radialdetail {

using gpu::detail::kSampleBlock;

// Added before the mean is rounded, in sixteenths: half of the twelve copies' 192 (rounding to nearest) and the
// eleven summed copies' truncations (two products each, half a sixteenth each on average).
constexpr uint32_t kRoundingBias = 96 + 11;
// floor(q / 3) = MulHigh(q, 43691) >> 1 for every q below 2^16.
constexpr uint32_t kThird = 43691;

// One channel of one texel, as the vector loop computes it: acc16 holds the summed copies in sixteenths.
inline uint8_t finishChannel(uint32_t acc16, uint32_t sharp, uint32_t m)
{
    const uint32_t q = (acc16 + (sharp << 4) + kRoundingBias) >> 6;
    const uint32_t blurred = ((q * kThird) >> 16) >> 1;
    return uint8_t((blurred * m + sharp * (256 - m) + 128) >> 8);
}

} // namespace qvfilterkernels::radialdetail
#endif

HWY_BEFORE_NAMESPACE();
namespace qvfilterkernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace radialdetail;

void RadialAddRow(const uint32_t* HWY_RESTRICT a, const uint32_t* HWY_RESTRICT b, uint32_t wa, uint32_t wb,
                  uint32_t texels, bool first, uint16_t* HWY_RESTRICT acc)
{
    const hn::ScalableTag<uint16_t> d;
    const size_t n = hn::Lanes(d), lanes = size_t(texels) * 4;
    const auto* pa = reinterpret_cast<const uint16_t*>(a);
    const auto* pb = reinterpret_cast<const uint16_t*>(b);
    const auto va = hn::Set(d, uint16_t(wa << 4)), vb = hn::Set(d, uint16_t(wb << 4));
    for (size_t j = 0; j < lanes; j += n) {
        auto v = hn::Add(hn::MulHigh(hn::LoadU(d, pa + j), va), hn::MulHigh(hn::LoadU(d, pb + j), vb));
        if (!first) v = hn::Add(v, hn::LoadU(d, acc + j));
        hn::StoreU(v, d, acc + j);
    }
}

#if HWY_TARGET == HWY_SCALAR
// One lane cannot hold a texel's two halves: the plain loop.
void RadialFinishRow(const uint16_t* acc, const uint8_t* sharp, const uint32_t* mask, uint32_t count, uint8_t* out)
{
    static constexpr uint32_t kHalf[4] = {0, 0, 1, 1}, kWord[4] = {0, 1, 0, 1}; // channel c: word (even/odd), half
    for (uint32_t i = 0; i < count; ++i) {
        const size_t block = i / kSampleBlock * kSampleBlock, j = i % kSampleBlock;
        for (uint32_t c = 0; c < 4; ++c) {
            const size_t word = 2 * block + kWord[c] * kSampleBlock + j;
            out[4 * i + c] = finishChannel(acc[2 * word + kHalf[c]], sharp[4 * i + c], mask[i] & 0xFFFFu);
        }
    }
}
#else
void RadialFinishRow(const uint16_t* acc, const uint8_t* sharp, const uint32_t* mask, uint32_t count, uint8_t* out)
{
    using D32 = hn::CappedTag<uint32_t, kSampleBlock>;
    const D32 d;
    const hn::Repartition<uint16_t, D32> d16;
    const size_t n = hn::Lanes(d);
    const auto low = hn::Set(d, 0x00FF00FFu);
    const auto bias = hn::Set(d16, uint16_t(kRoundingBias)), third = hn::Set(d16, uint16_t(kThird));
    const auto full = hn::Set(d16, uint16_t(256)), half = hn::Set(d16, uint16_t(128));
    HWY_ALIGN uint32_t tail[kSampleBlock];
    for (uint32_t k = 0; k < count; k += uint32_t(n)) {
        const size_t block = k / kSampleBlock * kSampleBlock, j = k % kSampleBlock;
        const bool whole = k + n <= count;
        if (!whole) {
            std::memset(tail, 0, sizeof(tail));
            std::memcpy(tail, sharp + 4 * size_t(k), 4 * size_t(count - k));
        }
        const auto p = whole ? hn::LoadU(d, reinterpret_cast<const uint32_t*>(sharp) + k) : hn::Load(d, tail);
        const auto m = hn::BitCast(d16, hn::LoadU(d, mask + k));
        const auto channels = [&](hn::Vec<D32> p32, const uint16_t* a) {
            const auto s = hn::BitCast(d16, p32);
            const auto sum = hn::Add(hn::Add(hn::LoadU(d16, a), hn::ShiftLeft<4>(s)), bias);
            const auto blurred = hn::ShiftRight<1>(hn::MulHigh(hn::ShiftRight<6>(sum), third));
            return hn::BitCast(d, hn::ShiftRight<8>(hn::Add(hn::Add(hn::Mul(blurred, m), hn::Mul(s, hn::Sub(full, m))), half)));
        };
        const auto even = channels(hn::And(p, low), acc + 2 * (2 * block + j));
        const auto odd = channels(hn::And(hn::ShiftRight<8>(p), low), acc + 2 * (2 * block + kSampleBlock + j));
        const auto t = hn::Or(even, hn::ShiftLeft<8>(odd));
        if (whole) {
            hn::StoreU(t, d, reinterpret_cast<uint32_t*>(out) + k);
        } else {
            hn::Store(t, d, tail);
            std::memcpy(out + 4 * size_t(k), tail, 4 * size_t(count - k));
        }
    }
}
#endif

} // namespace qvfilterkernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvfilterkernels {

HWY_EXPORT(RadialAddRow);
HWY_EXPORT(RadialFinishRow);

void radialAddRow(const uint32_t* a, const uint32_t* b, uint32_t wa, uint32_t wb, uint32_t texels, bool first,
                  uint16_t* acc)
{
    HWY_DYNAMIC_DISPATCH(RadialAddRow)(a, b, wa, wb, texels, first, acc);
}

void radialFinishRow(const uint16_t* acc, const uint8_t* sharp, const uint32_t* mask, uint32_t count, uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(RadialFinishRow)(acc, sharp, mask, count, out);
}

} // namespace qvfilterkernels
#endif
