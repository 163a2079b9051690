// Compiled once per SIMD target by Highway's foreach_target; the dispatchers at the end are compiled once.
//
// A texel is one 32-bit lane. Its four 8-bit channels are split into two words of 16-bit halves
// (channels 0 and 2, channels 1 and 3), so that a weight in 1/256 multiplies two channels at once
// without a carry between them (255 x 256 < 2^16); the vertical step widens each channel to a whole
// lane, where the products of both weights stay exact.
#include "gpu/SampleRowsSimd.h"

#include <algorithm>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "gpu/SampleRowsSimd.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace gpu::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D32 = hn::CappedTag<uint32_t, kSampleBlock>;
using V32 = hn::Vec<D32>;

// Texels a and b weighted w0 : w1, into the two words of 16-bit halves (code values x 256).
HWY_INLINE void Horizontal(D32 d, V32 a, V32 b, V32 w0, V32 w1, V32& even, V32& odd)
{
    const V32 m = hn::Set(d, 0x00FF00FFu);
    even = hn::Add(hn::Mul(hn::And(a, m), w0), hn::Mul(hn::And(b, m), w1));
    odd = hn::Add(hn::Mul(hn::And(hn::ShiftRight<8>(a), m), w0), hn::Mul(hn::And(hn::ShiftRight<8>(b), m), w1));
}

// Two horizontal results blended wa : wb and rounded back to texels.
HWY_INLINE V32 Vertical(D32 d, V32 aEven, V32 aOdd, V32 bEven, V32 bOdd, V32 wa, V32 wb)
{
    const V32 low = hn::Set(d, 0xFFFFu), half = hn::Set(d, 32768u);
    const auto channel = [&](V32 a, V32 b) {
        return hn::ShiftRight<16>(hn::Add(hn::Add(hn::Mul(a, wa), hn::Mul(b, wb)), half));
    };
    const V32 c0 = channel(hn::And(aEven, low), hn::And(bEven, low));
    const V32 c2 = channel(hn::ShiftRight<16>(aEven), hn::ShiftRight<16>(bEven));
    const V32 c1 = channel(hn::And(aOdd, low), hn::And(bOdd, low));
    const V32 c3 = channel(hn::ShiftRight<16>(aOdd), hn::ShiftRight<16>(bOdd));
    return hn::Or(hn::Or(c0, hn::ShiftLeft<8>(c1)), hn::Or(hn::ShiftLeft<16>(c2), hn::ShiftLeft<24>(c3)));
}

// The rounded 1/256 weight of a 32-bit fraction (256 when it rounds up to the next texel).
HWY_INLINE V32 Weight(D32 d, V32 fraction)
{
    return hn::Add(hn::ShiftRight<24>(fraction), hn::And(hn::ShiftRight<23>(fraction), hn::Set(d, 1u)));
}

// One coordinate of N lanes in 32.32 fixed point: integer part and fraction, stepped by N texels.
struct Stepper {
    V32 whole, fraction, stepWhole, stepFraction;

    Stepper(D32 d, int64_t p, int64_t dp)
    {
        const size_t n = hn::Lanes(d);
        HWY_ALIGN uint32_t w[kSampleBlock], f[kSampleBlock];
        for (size_t l = 0; l < n; ++l) {
            const int64_t v = p + int64_t(l) * dp;
            w[l] = uint32_t(v >> 32), f[l] = uint32_t(v);
        }
        whole = hn::Load(d, w), fraction = hn::Load(d, f);
        const int64_t step = int64_t(n) * dp;
        stepWhole = hn::Set(d, uint32_t(step >> 32)), stepFraction = hn::Set(d, uint32_t(step));
    }
    void advance(D32 d)
    {
        const V32 next = hn::Add(fraction, stepFraction);
        const auto carry = hn::Lt(next, fraction);
        whole = hn::Sub(hn::Add(whole, stepWhole), hn::VecFromMask(d, carry)); // all ones: minus -1
        fraction = next;
    }
};

// Texels staged per block: plain 64-bit loads of each pixel's texel pair in its upper and lower source row.
// Hardware gathers wait on every lane's cache miss in turn: even on AVX-512 they cost three times these loads
// over a turned picture (which misses the first-level cache at every few pixels), and a pixel's right-hand
// texel is the next four bytes of the same load.
constexpr uint32_t kStage = 4 * kSampleBlock;

// Pixel i's pairs at base + offsets[i] and one row below, for m pixels, two a step; the lanes of the last
// vector past m hold zero texels. With `ahead`, the cache lines beside each pair are asked for: the next rows
// of a turned picture read each source row a few texels further to one side, and no hardware prefetcher
// follows hundreds of rows at once (neighbouring pixels share their lines: the first of each two asks).
HWY_INLINE void StagePairs(const uint8_t* base, size_t stride, const uint32_t* offsets, uint32_t m, size_t lanes,
                           bool ahead, uint32_t* top, uint32_t* bottom)
{
    const uint32_t pairs = m & ~1u;
    for (uint32_t i = 0; i < pairs; i += 2) {
        const uint8_t* p = base + offsets[i];
        const uint8_t* q = base + offsets[i + 1];
        std::memcpy(top + 2 * i, p, 8);
        std::memcpy(bottom + 2 * i, p + stride, 8);
        std::memcpy(top + 2 * i + 2, q, 8);
        std::memcpy(bottom + 2 * i + 2, q + stride, 8);
        if (ahead) {
            hwy::Prefetch(p + 64);
            hwy::Prefetch(p - 64);
        }
    }
    if (pairs < m) {
        const uint8_t* p = base + offsets[pairs];
        std::memcpy(top + 2 * pairs, p, 8);
        std::memcpy(bottom + 2 * pairs, p + stride, 8);
    }
    const uint32_t padded = uint32_t((m + lanes - 1) / lanes * lanes);
    std::fill(top + 2 * m, top + 2 * padded, 0u);
    std::fill(bottom + 2 * m, bottom + 2 * padded, 0u);
}

// The staged pairs of m pixels blended left : right by wx0 : wx1 and upper : lower by wy0 : wy1 (in 1/256),
// rounded once and written as m texels at o.
HWY_INLINE void BlendStaged(D32 d, const uint32_t* top, const uint32_t* bottom, const uint32_t* wx0,
                            const uint32_t* wx1, const uint32_t* wy0, const uint32_t* wy1, uint32_t m, uint32_t* o)
{
    const size_t n = hn::Lanes(d);
    for (uint32_t j = 0; j < m; j += uint32_t(n)) {
        V32 topLeft, topRight, bottomLeft, bottomRight;
        hn::LoadInterleaved2(d, top + 2 * j, topLeft, topRight);
        hn::LoadInterleaved2(d, bottom + 2 * j, bottomLeft, bottomRight);
        const V32 a = hn::Load(d, wx0 + j), b = hn::Load(d, wx1 + j);
        V32 topEven, topOdd, bottomEven, bottomOdd;
        Horizontal(d, topLeft, topRight, a, b, topEven, topOdd);
        Horizontal(d, bottomLeft, bottomRight, a, b, bottomEven, bottomOdd);
        const V32 v = Vertical(d, topEven, topOdd, bottomEven, bottomOdd, hn::Load(d, wy0 + j), hn::Load(d, wy1 + j));
        if (j + n <= m) {
            hn::StoreU(v, d, o + j);
        } else {
            HWY_ALIGN uint32_t last[kSampleBlock];
            hn::Store(v, d, last);
            std::memcpy(o + j, last, 4 * size_t(m - j));
        }
    }
}

uint32_t AffineRun4x8(const uint8_t* base, size_t stride, int64_t x, int64_t y, int64_t dx, int64_t dy,
                      uint32_t count, bool linear, uint8_t* out)
{
    if (count == 0) return 0;
    if (!linear) {
        // One texel per pixel: copied as it is.
        for (uint32_t i = 0; i < count; ++i, x += dx, y += dy)
            std::memcpy(out + 4 * size_t(i), base + size_t(y >> 32) * stride + size_t(x >> 32) * 4, 4);
        return count;
    }
    const D32 d;
    const size_t n = hn::Lanes(d);
    Stepper sx(d, x, dx), sy(d, y, dy);
    auto* o = reinterpret_cast<uint32_t*>(out);
    const V32 full = hn::Set(d, 256u), rowBytes = hn::Set(d, uint32_t(stride));
    HWY_ALIGN uint32_t offsets[kStage], wx0[kStage], wx1[kStage], wy0[kStage], wy1[kStage];
    HWY_ALIGN uint32_t top[2 * kStage], bottom[2 * kStage];
    for (uint32_t done = 0; done < count;) {
        const uint32_t m = std::min(kStage, count - done);
        // Addresses and weights a vector at a time (lanes past the run are computed and never read
        // through), then the texels by plain loads, then the arithmetic.
        for (uint32_t j = 0; j < m; j += uint32_t(n)) {
            hn::Store(hn::Add(hn::Mul(sy.whole, rowBytes), hn::ShiftLeft<2>(sx.whole)), d, offsets + j);
            const V32 wx = Weight(d, sx.fraction), wy = Weight(d, sy.fraction);
            hn::Store(hn::Sub(full, wx), d, wx0 + j);
            hn::Store(wx, d, wx1 + j);
            hn::Store(hn::Sub(full, wy), d, wy0 + j);
            hn::Store(wy, d, wy1 + j);
            sx.advance(d);
            sy.advance(d);
        }
        StagePairs(base, stride, offsets, m, n, true, top, bottom);
        BlendStaged(d, top, bottom, wx0, wx1, wy0, wy1, m, o + done);
        done += m;
    }
    return count;
}

// One axis of bilinear points: coordinates (times `scale`, less the half texel) to the first texel of the
// pair that holds both taps (0 .. size - 2) and the weights of that texel and the next. Taps outside the
// texture move onto the edge texel, or weigh nothing with `zero`; NaN reads like a coordinate far outside.
HWY_INLINE void PointAxis(D32 d, hn::Vec<hn::Rebind<float, D32>> coord, float scale, uint32_t size, bool zero,
                          V32& first, V32& w0, V32& w1)
{
    const hn::Rebind<float, D32> df;
    const hn::RebindToSigned<D32> di;
    auto x = hn::Sub(hn::Mul(coord, hn::Set(df, scale)), hn::Set(df, 0.5f));
    x = hn::IfThenElse(hn::Eq(x, x), x, hn::Set(df, -2.5f));
    // Past one texel outside, both taps lie outside: the clamp keeps the integers small and changes nothing.
    x = hn::Min(hn::Max(x, hn::Set(df, -2.5f)), hn::Set(df, float(size) + 1.5f));
    const auto f = hn::Floor(x);
    const auto i = hn::ConvertTo(di, f);
    const auto w = hn::ConvertTo(di, hn::Floor(hn::MulAdd(hn::Sub(x, f), hn::Set(df, 256.0f), hn::Set(df, 0.5f))));
    const auto last = hn::Set(di, int32_t(size) - 1), zeroI = hn::Zero(di), one = hn::Set(di, 1);
    const auto i1 = hn::Add(i, one);
    auto wa = hn::Sub(hn::Set(di, 256), w), wb = w;
    if (zero) {
        wa = hn::IfThenZeroElse(hn::Or(hn::Lt(i, zeroI), hn::Gt(i, last)), wa);
        wb = hn::IfThenZeroElse(hn::Or(hn::Lt(i1, zeroI), hn::Gt(i1, last)), wb);
    }
    const auto p = hn::Min(hn::Max(i, zeroI), hn::Sub(last, one));
    const auto c0 = hn::Min(hn::Max(i, zeroI), last), c1 = hn::Min(hn::Max(i1, zeroI), last);
    const auto a = hn::Add(hn::IfThenElseZero(hn::Eq(c0, p), wa), hn::IfThenElseZero(hn::Eq(c1, p), wb));
    first = hn::BitCast(d, p);
    w0 = hn::BitCast(d, a);
    w1 = hn::BitCast(d, hn::Sub(hn::Add(wa, wb), a));
}

uint32_t SamplePoints4x8(const uint8_t* base, size_t stride, uint32_t width, uint32_t height, bool normalized,
                         bool zeroX, bool zeroY, const float* u, const float* v, uint32_t count, uint8_t* out)
{
    const D32 d;
    const hn::Rebind<float, D32> df;
    const size_t n = hn::Lanes(d);
    const float sx = normalized ? float(width) : 1.0f, sy = normalized ? float(height) : 1.0f;
    const V32 rowBytes = hn::Set(d, uint32_t(stride));
    auto* o = reinterpret_cast<uint32_t*>(out);
    HWY_ALIGN uint32_t offsets[kStage], wx0[kStage], wx1[kStage], wy0[kStage], wy1[kStage];
    HWY_ALIGN uint32_t top[2 * kStage], bottom[2 * kStage];
    HWY_ALIGN float tailU[kSampleBlock], tailV[kSampleBlock];
    for (uint32_t done = 0; done < count;) {
        const uint32_t m = std::min(kStage, count - done);
        for (uint32_t j = 0; j < m; j += uint32_t(n)) {
            const float* pu = u + done + j;
            const float* pv = v + done + j;
            if (j + n > m) { // the last vector in part: the lanes past the points read at 0, 0
                std::fill(tailU, tailU + n, 0.0f);
                std::fill(tailV, tailV + n, 0.0f);
                std::copy(pu, pu + (m - j), tailU);
                std::copy(pv, pv + (m - j), tailV);
                pu = tailU, pv = tailV;
            }
            V32 px, py, a, b;
            PointAxis(d, hn::LoadU(df, pu), sx, width, zeroX, px, a, b);
            hn::Store(a, d, wx0 + j);
            hn::Store(b, d, wx1 + j);
            PointAxis(d, hn::LoadU(df, pv), sy, height, zeroY, py, a, b);
            hn::Store(a, d, wy0 + j);
            hn::Store(b, d, wy1 + j);
            hn::Store(hn::Add(hn::Mul(py, rowBytes), hn::ShiftLeft<2>(px)), d, offsets + j);
        }
        StagePairs(base, stride, offsets, m, n, false, top, bottom);
        BlendStaged(d, top, bottom, wx0, wx1, wy0, wy1, m, o + done);
        done += m;
    }
    return count;
}

void HorizontalRow4x8(const uint8_t* row, uint32_t rowTexels, const int32_t* off0, const int32_t* off1,
                      const uint32_t* w0, const uint32_t* w1, uint32_t count, uint32_t* out)
{
    const D32 d;
    const hn::RebindToSigned<D32> di;
    const size_t n = hn::Lanes(d);
    const auto* texels = reinterpret_cast<const uint32_t*>(row);
    // A vector's taps usually lie within one vector of texels (enlarging, or shrinking a little): one load and
    // two lane permutations instead of two gathers, which cost a micro-op per lane on some CPUs.
    const int32_t window = int32_t(4 * n);
    const int32_t lastStart = int32_t(rowTexels) * 4 - window; // the last load that stays inside the row
    for (uint32_t block = 0; block < count; block += kSampleBlock) {
        uint32_t* even = out + 2 * size_t(block);
        uint32_t* odd = even + kSampleBlock;
        for (size_t j = 0; j < kSampleBlock; j += n) {
            const size_t k = block + j;
            const auto o0 = hn::LoadU(di, off0 + k), o1 = hn::LoadU(di, off1 + k);
            V32 a, b;
            const int32_t start = std::min(off0[k], lastStart);
            bool local = start >= 0;
            if (local) {
                const auto first = hn::Set(di, start);
                const V32 limit = hn::Set(d, uint32_t(window));
                const V32 r0 = hn::BitCast(d, hn::Sub(o0, first)), r1 = hn::BitCast(d, hn::Sub(o1, first));
                local = hn::AllTrue(d, hn::Lt(r0, limit)) && hn::AllTrue(d, hn::Lt(r1, limit));
                if (local) {
                    const V32 v = hn::LoadU(d, texels + start / 4);
                    a = hn::TableLookupLanes(v, hn::IndicesFromVec(d, hn::ShiftRight<2>(r0)));
                    b = hn::TableLookupLanes(v, hn::IndicesFromVec(d, hn::ShiftRight<2>(r1)));
                }
            }
            if (!local) {
                a = hn::GatherOffset(d, texels, o0);
                b = hn::GatherOffset(d, texels, o1);
            }
            V32 e, o;
            Horizontal(d, a, b, hn::LoadU(d, w0 + k), hn::LoadU(d, w1 + k), e, o);
            hn::StoreU(e, d, even + j);
            hn::StoreU(o, d, odd + j);
        }
    }
}

void VerticalRow4x8(const uint32_t* a, const uint32_t* b, uint32_t wa, uint32_t wb, uint32_t count, uint8_t* out)
{
    const D32 d;
    const size_t n = hn::Lanes(d);
    const V32 va = hn::Set(d, wa), vb = hn::Set(d, wb);
    auto* o = reinterpret_cast<uint32_t*>(out);
    for (uint32_t k = 0; k < count; k += uint32_t(n)) {
        const size_t block = k / kSampleBlock * kSampleBlock, j = k % kSampleBlock;
        const uint32_t* pa = a + 2 * block + j;
        const uint32_t* pb = b + 2 * block + j;
        const V32 v = Vertical(d, hn::LoadU(d, pa), hn::LoadU(d, pa + kSampleBlock), hn::LoadU(d, pb),
                               hn::LoadU(d, pb + kSampleBlock), va, vb);
        if (k + n <= count) {
            hn::StoreU(v, d, o + k);
        } else {
            HWY_ALIGN uint32_t last[kSampleBlock];
            hn::Store(v, d, last);
            std::memcpy(out + 4 * size_t(k), last, 4 * size_t(count - k));
        }
    }
}

#if HWY_TARGET == HWY_SCALAR
// One lane gains nothing over the scalar loops, which do it all.
size_t QuarterRow8(const uint8_t*, const uint8_t*, uint32_t, uint32_t, size_t, uint16_t*) { return 0; }
size_t DoubleQuarters16(const uint16_t*, size_t, uint32_t, uint16_t*) { return 0; }
#else
size_t QuarterRow8(const uint8_t* HWY_RESTRICT a, const uint8_t* HWY_RESTRICT b, uint32_t qa, uint32_t qb, size_t n,
                   uint16_t* HWY_RESTRICT q)
{
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t lanes = hn::Lanes(d16);
    const auto wa = hn::Set(d16, uint16_t(qa)), wb = hn::Set(d16, uint16_t(qb));
    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU(hn::Add(hn::Mul(hn::PromoteTo(d16, hn::LoadU(d8, a + i)), wa),
                           hn::Mul(hn::PromoteTo(d16, hn::LoadU(d8, b + i)), wb)),
                   d16, q + i);
    return i;
}

size_t DoubleQuarters16(const uint16_t* HWY_RESTRICT q, size_t texels, uint32_t channels, uint16_t* HWY_RESTRICT out)
{
    const hn::ScalableTag<uint16_t> d16;
    const hn::Repartition<uint32_t, decltype(d16)> d32; // two-channel texels as one lane
    const size_t lanes = hn::Lanes(d16), step = lanes / channels;
    size_t j = 0;
    for (; j + step <= texels; j += step) {
        const auto q0 = hn::LoadU(d16, q + j * channels), q1 = hn::LoadU(d16, q + (j + 1) * channels);
        const auto q2 = hn::LoadU(d16, q + (j + 2) * channels);
        const auto mid = hn::Add(q1, hn::Add(q1, q1));
        const auto even = hn::Add(q0, mid), odd = hn::Add(mid, q2);
        if (channels == 1) hn::StoreInterleaved2(even, odd, d16, out + 2 * j);
        else hn::StoreInterleaved2(hn::BitCast(d32, even), hn::BitCast(d32, odd), d32, reinterpret_cast<uint32_t*>(out + 4 * j));
    }
    return j;
}
#endif

} // namespace gpu::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace gpu::detail {

HWY_EXPORT(AffineRun4x8);
HWY_EXPORT(SamplePoints4x8);
HWY_EXPORT(HorizontalRow4x8);
HWY_EXPORT(VerticalRow4x8);
HWY_EXPORT(QuarterRow8);
HWY_EXPORT(DoubleQuarters16);

size_t quarterRow8Simd(const uint8_t* a, const uint8_t* b, uint32_t qa, uint32_t qb, size_t n, uint16_t* q)
{
    return HWY_DYNAMIC_DISPATCH(QuarterRow8)(a, b, qa, qb, n, q);
}

size_t doubleQuarters16Simd(const uint16_t* q, size_t texels, uint32_t channels, uint16_t* out)
{
    return HWY_DYNAMIC_DISPATCH(DoubleQuarters16)(q, texels, channels, out);
}

uint32_t affineRun4x8Simd(const uint8_t* base, size_t stride, int64_t x, int64_t y, int64_t dx, int64_t dy,
                          uint32_t count, bool linear, uint8_t* out)
{
    return HWY_DYNAMIC_DISPATCH(AffineRun4x8)(base, stride, x, y, dx, dy, count, linear, out);
}

uint32_t samplePoints4x8Simd(const uint8_t* base, size_t stride, uint32_t width, uint32_t height, bool normalized,
                             bool zeroX, bool zeroY, const float* u, const float* v, uint32_t count, uint8_t* out)
{
    if (count == 0 || width < 2 || height < 2) return 0;
    return HWY_DYNAMIC_DISPATCH(SamplePoints4x8)(base, stride, width, height, normalized, zeroX, zeroY, u, v, count, out);
}

void horizontalRow4x8Simd(const uint8_t* row, uint32_t rowTexels, const int32_t* off0, const int32_t* off1,
                          const uint32_t* w0, const uint32_t* w1, uint32_t count, uint32_t* out)
{
    HWY_DYNAMIC_DISPATCH(HorizontalRow4x8)(row, rowTexels, off0, off1, w0, w1, count, out);
}

void verticalRow4x8Simd(const uint32_t* a, const uint32_t* b, uint32_t wa, uint32_t wb, uint32_t count, uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(VerticalRow4x8)(a, b, wa, wb, count, out);
}

} // namespace gpu::detail
#endif
