// Compiled once per SIMD target by Highway's foreach_target; the dispatchers at the end are compiled once.
// Every function has a scalar tail with the same arithmetic, lane for lane.
#include "filters/kernels/detail/TransitionRows.h"

#include <algorithm>
#include <cmath>

#undef HWY_TARGET_INCLUDE
// Names this file for foreach_target.h, which includes it once more per extra target; the path has
// to match the file's place.
#define HWY_TARGET_INCLUDE "filters/kernels/detail/TransitionRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

HWY_BEFORE_NAMESPACE();
namespace qvtransition::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// a * b + c on 32-bit integer lanes.
template <class V>
HWY_INLINE V MulAddU(V a, V b, V c)
{
    // Lanes wrap at 32 bits. With tap weights adding up to 65536 a finished sum peaks at 255 *
    // 65536 = 16711680, far below the limit, and also below 2^31, which FinishRow8 needs for its
    // signed conversion.
    return hn::Add(hn::Mul(a, b), c);
}

// acc = (kAdd ? acc : 0) + w0 * r0 + w1 * r1 (r1 not read when w1 is 0).
template <bool kAdd>
HWY_INLINE void RowPair8(const uint8_t* r0, const uint8_t* r1, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc)
{
    size_t i = 0;
    const hn::ScalableTag<uint32_t> d32;
    const hn::Rebind<uint8_t, decltype(d32)> d8; // one byte per 32-bit lane
    const size_t step = hn::Lanes(d32);
    const auto a = hn::Set(d32, w0), b = hn::Set(d32, w1);
    // With kAdd false acc is never read, so the Set versions can be given an uninitialised buffer.
    const auto start = [&](size_t j) { return kAdd ? hn::LoadU(d32, acc + j) : hn::Zero(d32); };
    // Leaves before any access to r1, so the caller may pass a pointer that cannot be read, such
    // as one past the last row, when w1 is 0.
    if (w1 == 0) {
        for (; i + step <= n; i += step)
            hn::StoreU(MulAddU(hn::PromoteTo(d32, hn::LoadU(d8, r0 + i)), a, start(i)), d32, acc + i);
        for (; i < n; ++i) acc[i] = (kAdd ? acc[i] : 0u) + w0 * r0[i];
        return;
    }
    // Adds the r0 product to the starting value first, then the r1 product. With weights 192 and
    // 64, bytes 100 and 200 give 32000, which is 125 * 256.
    for (; i + step <= n; i += step) {
        const auto s = MulAddU(hn::PromoteTo(d32, hn::LoadU(d8, r0 + i)), a, start(i));
        hn::StoreU(MulAddU(hn::PromoteTo(d32, hn::LoadU(d8, r1 + i)), b, s), d32, acc + i);
    }
    for (; i < n; ++i) acc[i] = (kAdd ? acc[i] : 0u) + w0 * r0[i] + w1 * r1[i];
}

void AddRowPair8(const uint8_t* r0, const uint8_t* r1, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc)
{
    RowPair8<true>(r0, r1, w0, w1, n, acc);
}

void SetRowPair8(const uint8_t* r0, const uint8_t* r1, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc)
{
    RowPair8<false>(r0, r1, w0, w1, n, acc);
}

// acc = (kAdd ? acc : 0) + w0 * s[j] + w1 * s[j + 4].
template <bool kAdd>
HWY_INLINE void TexelPair32(const uint32_t* s, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc)
{
    // Four lanes on is the same channel of the next texel. The second load happens even when w1 is
    // 0, so s must have n + 4 readable lanes. Continuing a row pass with weights adding up to 256,
    // sums 25600 and 51200 under weights 192 and 64 give 8192000 = 125 * 65536.
    size_t i = 0;
    const hn::ScalableTag<uint32_t> d32;
    const size_t step = hn::Lanes(d32);
    const auto a = hn::Set(d32, w0), b = hn::Set(d32, w1);
    for (; i + step <= n; i += step) {
        const auto t = MulAddU(hn::LoadU(d32, s + i), a, kAdd ? hn::LoadU(d32, acc + i) : hn::Zero(d32));
        hn::StoreU(MulAddU(hn::LoadU(d32, s + i + 4), b, t), d32, acc + i);
    }
    for (; i < n; ++i) acc[i] = (kAdd ? acc[i] : 0u) + w0 * s[i] + w1 * s[i + 4];
}

void AddTexelPair32(const uint32_t* s, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc)
{
    TexelPair32<true>(s, w0, w1, n, acc);
}

void SetTexelPair32(const uint32_t* s, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc)
{
    TexelPair32<false>(s, w0, w1, n, acc);
}

// The shift by 16 is a weight of 65536, the full weight of a tap, so these sums share a scale with
// the filtered ones: a byte of 200 becomes 13107200.
template <bool kAdd>
HWY_INLINE void Bytes8(const uint8_t* bytes, size_t n, uint32_t* acc)
{
    size_t i = 0;
    const hn::ScalableTag<uint32_t> d32;
    const hn::Rebind<uint8_t, decltype(d32)> d8;
    const size_t step = hn::Lanes(d32);
    for (; i + step <= n; i += step) {
        const auto v = hn::ShiftLeft<16>(hn::PromoteTo(d32, hn::LoadU(d8, bytes + i)));
        hn::StoreU(kAdd ? hn::Add(v, hn::LoadU(d32, acc + i)) : v, d32, acc + i);
    }
    for (; i < n; ++i) acc[i] = (kAdd ? acc[i] : 0u) + (uint32_t(bytes[i]) << 16);
}

void AddBytes8(const uint8_t* bytes, size_t n, uint32_t* acc)
{
    Bytes8<true>(bytes, n, acc);
}

void SetBytes8(const uint8_t* bytes, size_t n, uint32_t* acc)
{
    Bytes8<false>(bytes, n, acc);
}

void FinishRow8(const uint32_t* a, float ka, const uint32_t* b, float kb, size_t n, uint8_t* out)
{
    // A missing row weighs nothing: it reads as the other (or a) with a zero weight.
    if (!a) a = b, ka = 0;
    // Runs after the line above, so a null a has already been replaced by b. Only when both rows
    // are null is a still null below, and the output is then all zero.
    if (!b) b = a, kb = 0;
    if (!a) {
        std::fill(out, out + n, uint8_t(0));
        return;
    }
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint32_t> d32;
    const hn::Rebind<float, decltype(d32)> df;
    const hn::RebindToSigned<decltype(d32)> di;
    const hn::Rebind<uint8_t, decltype(d32)> d8;
    const size_t step = hn::Lanes(d32);
    const auto fa = hn::Set(df, ka), fb = hn::Set(df, kb), half = hn::Set(df, 0.5f), top = hn::Set(df, 255.0f);
    for (; i + step <= n; i += step) {
        // Read as signed for the conversion to float. Full-weight sums stay below 2^24, so they
        // convert exactly.
        const auto va = hn::ConvertTo(df, hn::BitCast(di, hn::LoadU(d32, a + i)));
        const auto vb = hn::ConvertTo(df, hn::BitCast(di, hn::LoadU(d32, b + i)));
        // The factors carry the 1/65536 scale: sums for 200 and 100 with ka = kb = 0.5 / 65536
        // give 100 + 50 + 0.5, stored as 150. The cap comes before the narrowing to bytes.
        const auto v = hn::Min(hn::MulAdd(vb, fb, hn::MulAdd(va, fa, half)), top);
        hn::StoreU(hn::DemoteTo(d8, hn::ConvertTo(di, v)), d8, out + i); // truncation of v >= 0.5 is the floor
    }
#endif
    for (; i < n; ++i) {
        // Nested in the same order as the vector line; std::fma rounds once, like MulAdd on
        // targets with fused multiply-add, where a separate multiply and add could differ in the
        // last bit.
        const float v = std::min(std::fma(float(int32_t(b[i])), kb, std::fma(float(int32_t(a[i])), ka, 0.5f)), 255.0f);
        out[i] = uint8_t(int32_t(v));
    }
}

// Distances are measured in height units: the horizontal part is scaled by ratio on the way in and
// by its inverse on the way out. width and ratio must not be 0, as both are divided by.
void RipplePoints(uint32_t x0, uint32_t n, uint32_t width, double ratio, double yy, double k, double phase, float* u,
                  float* v)
{
    // The vertical distance is the same for the whole row, so it is worked out once, in double
    // before narrowing.
    const float dv = float(yy - 0.5), fyy = float(yy), kf = float(k), ph = float(phase);
    const float invW = float(1.0 / width), fratio = float(ratio), invRatio = float(1.0 / ratio);
    uint32_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> df;
    const size_t step = hn::Lanes(df);
    // Starts at 0.5 to sample pixel centres: pixel 0 of a 100 wide row lies at 0.005.
    const auto lane = hn::Iota(df, 0.5f), vdv = hn::Set(df, dv), zero = hn::Zero(df);
    for (; i + step <= n; i += uint32_t(step)) {
        const auto xx = hn::Mul(hn::Add(hn::Set(df, float(x0 + i)), lane), hn::Set(df, invW));
        const auto du = hn::Mul(hn::Sub(xx, hn::Set(df, 0.5f)), hn::Set(df, fratio));
        const auto r = hn::Sqrt(hn::MulAdd(du, du, hn::Mul(vdv, vdv)));
        const auto wave = hn::Mul(hn::Set(df, kf), hn::Sin(df, hn::MulSub(r, hn::Set(df, 60.0f), hn::Set(df, ph))));
        // At the exact centre r is 0 and there is no direction to move in. Those lanes divide by 1
        // and are then zeroed, so the point stays where it is and no NaN arises.
        const auto inside = hn::Gt(r, zero);
        // Dividing by r here makes s * du and s * dv the wave along the unit direction: du = 0.3,
        // dv = 0.4 and a wave of 0.01 give s = 0.02 and a shift of (0.006, 0.008), of length 0.01.
        const auto s = hn::IfThenElseZero(inside, hn::Div(wave, hn::IfThenElse(inside, r, hn::Set(df, 1.0f))));
        // The horizontal shift goes back from height units to the 0 to 1 range of u; v needs no
        // such step.
        hn::StoreU(hn::MulAdd(hn::Mul(s, du), hn::Set(df, invRatio), xx), df, u + i);
        hn::StoreU(hn::MulAdd(s, vdv, hn::Set(df, fyy)), df, v + i);
    }
#endif
    // The pixels after the last whole vector, with the same zero shift at r = 0.
    for (; i < n; ++i) {
        const float xx = (float(x0 + i) + 0.5f) * invW;
        const float du = (xx - 0.5f) * fratio;
        const float r = std::sqrt(du * du + dv * dv);
        const float s = r > 0 ? kf * std::sin(r * 60.0f - ph) / r : 0.0f;
        u[i] = s * du * invRatio + xx;
        v[i] = s * dv + fyy;
    }
}

} // namespace qvtransition::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvtransition {

// One dispatch table for each row function; a new function needs its entry here as well as a
// wrapper below.
HWY_EXPORT(AddRowPair8);
HWY_EXPORT(SetRowPair8);
HWY_EXPORT(AddTexelPair32);
HWY_EXPORT(SetTexelPair32);
HWY_EXPORT(AddBytes8);
HWY_EXPORT(SetBytes8);
HWY_EXPORT(FinishRow8);
HWY_EXPORT(RipplePoints);

void addRowPair8(const uint8_t* r0, const uint8_t* r1, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc)
{
    HWY_DYNAMIC_DISPATCH(AddRowPair8)(r0, r1, w0, w1, n, acc);
}

void addTexelPair32(const uint32_t* s, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc)
{
    HWY_DYNAMIC_DISPATCH(AddTexelPair32)(s, w0, w1, n, acc);
}

void setRowPair8(const uint8_t* r0, const uint8_t* r1, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc)
{
    HWY_DYNAMIC_DISPATCH(SetRowPair8)(r0, r1, w0, w1, n, acc);
}

void setTexelPair32(const uint32_t* s, uint32_t w0, uint32_t w1, size_t n, uint32_t* acc)
{
    HWY_DYNAMIC_DISPATCH(SetTexelPair32)(s, w0, w1, n, acc);
}

void addBytes8(const uint8_t* bytes, size_t n, uint32_t* acc)
{
    HWY_DYNAMIC_DISPATCH(AddBytes8)(bytes, n, acc);
}

void setBytes8(const uint8_t* bytes, size_t n, uint32_t* acc)
{
    HWY_DYNAMIC_DISPATCH(SetBytes8)(bytes, n, acc);
}

void finishRow8(const uint32_t* a, float ka, const uint32_t* b, float kb, size_t n, uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(FinishRow8)(a, ka, b, kb, n, out);
}

void ripplePoints(uint32_t x0, uint32_t n, uint32_t width, double ratio, double yy, double k, double phase, float* u,
                  float* v)
{
    HWY_DYNAMIC_DISPATCH(RipplePoints)(x0, n, width, ratio, yy, k, phase, u, v);
}

} // namespace qvtransition
#endif
