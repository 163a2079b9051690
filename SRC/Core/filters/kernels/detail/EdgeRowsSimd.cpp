// Compiled once per SIMD target by Highway's foreach_target; the dispatchers at the end are compiled once.
#include "filters/kernels/detail/EdgeRows.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each SIMD target, so the path must lead
// back to this file, and the file carries no include guard.
#define HWY_TARGET_INCLUDE "filters/kernels/detail/EdgeRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

// Gives the functions up to HWY_AFTER_NAMESPACE the current target's instruction set, which
// Highway's inlined operations need.
HWY_BEFORE_NAMESPACE();
namespace qvfilterkernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One lane gains nothing over the scalar loops, which do it all.
size_t LumaRow8(const uint8_t*, size_t, float*) { return 0; }
size_t SobelRow8(const float*, const float*, const float*, size_t, uint8_t*) { return 0; }
// The result is the next pixel to do, not a count, so having done nothing means returning `first`.
size_t SuppressRow8(const uint8_t*, const uint8_t*, const uint8_t*, size_t first, size_t, float, float, uint8_t*)
{
    return first;
}
#else
using DU = hn::ScalableTag<uint32_t>;
using DI = hn::RebindToSigned<DU>;
using DF = hn::RebindToFloat<DU>;

// Byte `c` of each texel: 0 blue, 1 green, 2 red. The mask leaves 0 .. 255, so viewing the lane as
// signed keeps its value.
HWY_INLINE hn::Vec<DI> Channel(hn::Vec<DU> t, int c)
{
    const DU du;
    return hn::BitCast(DI(), hn::And(hn::ShiftRightSame(t, 8 * c), hn::Set(du, 0xFFu)));
}

// clamp(v, 0, 1) * 255 + 0.5, truncated: a code value.
HWY_INLINE hn::Vec<DU> Unorm(hn::Vec<DF> v)
{
    const DF df;
    const auto c = hn::Min(hn::Max(v, hn::Zero(df)), hn::Set(df, 1.0f));
    // The clamp keeps each code within 8 bits, so callers can shift and OR codes together without
    // masking. For example, 0.5 gives 127.5 + 0.5 = 128.
    return hn::BitCast(DU(), hn::ConvertTo(DI(), hn::Add(hn::Mul(c, hn::Set(df, 255.0f)), hn::Set(df, 0.5f))));
}

size_t LumaRow8(const uint8_t* texels, size_t n, float* out)
{
    const DU du;
    const DF df;
    const size_t lanes = hn::Lanes(du);
    const auto* t = reinterpret_cast<const uint32_t*>(texels);
    size_t i = 0;
    // Whole vectors only: with 8 lanes and n = 20 this does 16 texels and returns 16.
    for (; i + lanes <= n; i += lanes) {
        const auto v = hn::LoadU(du, t + i);
        const auto b = hn::ConvertTo(df, Channel(v, 0)), g = hn::ConvertTo(df, Channel(v, 1)), r = hn::ConvertTo(df, Channel(v, 2));
        // Separate multiplies and adds round after each step; a fused MulAdd would round once and
        // could differ from the scalar loops in the last bit.
        const auto sum = hn::Add(hn::Add(hn::Mul(hn::Set(df, 0.11f), b), hn::Mul(hn::Set(df, 0.59f), g)), hn::Mul(hn::Set(df, 0.3f), r));
        hn::StoreU(hn::Div(sum, hn::Set(df, 255.0f)), df, out + i);
    }
    return i;
}

// Output i is centred on input column i + 1, because the rows start one column to the left. The
// last load ends at column n + 1 at most, hence the n + 2 values.
size_t SobelRow8(const float* t, const float* m, const float* b, size_t n, uint8_t* out)
{
    const DU du;
    const DF df;
    const size_t lanes = hn::Lanes(du);
    const auto two = hn::Set(df, 2.0f), half = hn::Set(df, 0.5f);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        const auto t0 = hn::LoadU(df, t + i), t1 = hn::LoadU(df, t + i + 1), t2 = hn::LoadU(df, t + i + 2);
        const auto m0 = hn::LoadU(df, m + i), m2 = hn::LoadU(df, m + i + 2);
        const auto b0 = hn::LoadU(df, b + i), b1 = hn::LoadU(df, b + i + 1), b2 = hn::LoadU(df, b + i + 2);
        // Right column minus left column; the row loads skip the centre value because both
        // gradients weight it zero.
        const auto gx = hn::Sub(hn::Add(hn::Add(t2, hn::Mul(two, m2)), b2), hn::Add(hn::Add(t0, hn::Mul(two, m0)), b0));
        const auto gy = hn::Sub(hn::Add(hn::Add(b0, hn::Mul(two, b1)), b2), hn::Add(hn::Add(t0, hn::Mul(two, t1)), t2));
        const auto size = hn::Sqrt(hn::Add(hn::Mul(gx, gx), hn::Mul(gy, gy)));
        // Flat pixels get a zero direction, which is stored as code 128 on both axes. The division
        // runs in every lane, and the mask discards its result where the size is near zero.
        const auto inv = hn::IfThenElseZero(hn::Gt(size, hn::Set(df, 1e-6f)), hn::Div(hn::Set(df, 1.0f), size));
        const auto blue = Unorm(hn::Add(hn::Mul(hn::Mul(gy, inv), half), half));
        const auto green = Unorm(hn::Add(hn::Mul(hn::Mul(gx, inv), half), half));
        // The size can exceed 1 and saturates here: a step from luma 0 to 1 across columns gives
        // gx = 4 and red 255. The direction was divided by the unclamped size, so it is
        // unaffected.
        const auto red = Unorm(size);
        const auto packed = hn::Or(hn::Or(blue, hn::ShiftLeft<8>(green)), hn::Or(hn::ShiftLeft<16>(red), hn::Set(du, 0xFF000000u)));
        hn::StoreU(packed, du, reinterpret_cast<uint32_t*>(out) + i);
    }
    return i;
}

// `x` indexes the whole row in inputs and output alike. Columns x - 1 to x + lanes are read, so
// `first` must be at least 1 and `end` at most the row width minus 1.
size_t SuppressRow8(const uint8_t* above, const uint8_t* at, const uint8_t* below, size_t first, size_t end,
                    float lower, float upper, uint8_t* out)
{
    const DU du;
    const DI di;
    const DF df;
    const size_t lanes = hn::Lanes(du);
    const uint32_t* rows[3] = {reinterpret_cast<const uint32_t*>(above), reinterpret_cast<const uint32_t*>(at),
                               reinterpret_cast<const uint32_t*>(below)};
    const auto one = hn::Set(di, 1), minusOne = hn::Set(di, -1);
    const auto halfF = hn::Set(df, 0.5f), step = hn::Set(df, 127.5f), oneF = hn::Set(df, 1.0f);
    size_t x = first;
    for (; x + lanes <= end; x += lanes) {
        // Red (the gradient's size) of the nine neighbours.
        hn::Vec<DI> red[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) red[r][c] = Channel(hn::LoadU(du, rows[r] + x + size_t(c) - 1), 2);
        const auto centre = hn::LoadU(du, rows[1] + x);
        const auto size = hn::Div(hn::ConvertTo(df, red[1][1]), hn::Set(df, 255.0f));
        // Undoes Sobel's mapping to 0..1. Code 128 gives about 0.004, which still rounds to no
        // step; 192 gives about 0.506 and steps right, while 191 does not.
        const auto dx = hn::Sub(hn::Div(hn::ConvertTo(df, Channel(centre, 1)), step), oneF);
        const auto dy = hn::Sub(hn::Div(hn::ConvertTo(df, Channel(centre, 0)), step), oneF);
        // The direction rounded to a neighbour (halves away from zero): -1, 0 or 1 on each axis.
        const auto sx = hn::Sub(hn::IfThenElseZero(hn::RebindMask(di, hn::Ge(dx, halfF)), one),
                                hn::IfThenElseZero(hn::RebindMask(di, hn::Le(dx, hn::Neg(halfF))), one));
        const auto sy = hn::Sub(hn::IfThenElseZero(hn::RebindMask(di, hn::Ge(dy, halfF)), one),
                                hn::IfThenElseZero(hn::RebindMask(di, hn::Le(dy, hn::Neg(halfF))), one));
        // Each lane has its own direction, so the neighbour is chosen by comparisons among the
        // nine loaded vectors: first the column within each row, then the row.
        const auto pick = [&](hn::Vec<DI> ox, hn::Vec<DI> oy) {
            hn::Vec<DI> byRow[3];
            for (int r = 0; r < 3; ++r)
                byRow[r] = hn::IfThenElse(hn::Eq(ox, minusOne), red[r][0], hn::IfThenElse(hn::Eq(ox, one), red[r][2], red[r][1]));
            return hn::IfThenElse(hn::Eq(oy, minusOne), byRow[0], hn::IfThenElse(hn::Eq(oy, one), byRow[2], byRow[1]));
        };
        // Where both steps are 0, as in flat pixels, these are the centre itself and the
        // comparison below cannot reject it.
        const auto ahead = pick(sx, sy), behind = pick(hn::Neg(sx), hn::Neg(sy));
        // Only a strictly larger neighbour suppresses a pixel, so equal neighbours on a ridge both
        // stay. The size must also be strictly above `lower`.
        const auto keep = hn::And(hn::RebindMask(df, hn::Not(hn::Or(hn::Lt(red[1][1], ahead), hn::Lt(red[1][1], behind)))),
                                  hn::Gt(size, hn::Set(df, lower)));
        // Ramps from 0 at `lower` to 1 at `upper`: with 0 and 0.5, red 51 is 0.2, giving level 0.4
        // and grey 102. If `upper` is not above `lower`, kept pixels are full white and the
        // division is avoided.
        const auto level = upper > lower
                               ? hn::Min(hn::Max(hn::Div(hn::Sub(size, hn::Set(df, lower)), hn::Set(df, upper - lower)), hn::Zero(df)), oneF)
                               : oneF;
        const auto v = Unorm(hn::IfThenElseZero(keep, level));
        // Suppressed pixels have v = 0 and come out as opaque black.
        const auto grey = hn::Or(hn::Or(v, hn::ShiftLeft<8>(v)), hn::Or(hn::ShiftLeft<16>(v), hn::Set(du, 0xFF000000u)));
        hn::StoreU(grey, du, reinterpret_cast<uint32_t*>(out) + x);
    }
    return x;
}
#endif

} // namespace qvfilterkernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvfilterkernels {

// Builds the table of per-target versions that the dispatchers choose from, so it belongs in the
// part compiled once.
HWY_EXPORT(LumaRow8);
HWY_EXPORT(SobelRow8);
HWY_EXPORT(SuppressRow8);

size_t lumaRow8(const uint8_t* texels, size_t n, float* out)
{
    // The vector width depends on the target chosen at run time, so the caller must continue from
    // the returned value rather than assume a fixed step.
    return HWY_DYNAMIC_DISPATCH(LumaRow8)(texels, n, out);
}

size_t sobelRow8(const float* above, const float* at, const float* below, size_t n, uint8_t* out)
{
    return HWY_DYNAMIC_DISPATCH(SobelRow8)(above, at, below, n, out);
}

size_t suppressRow8(const uint8_t* above, const uint8_t* at, const uint8_t* below, size_t first, size_t end,
                    float lower, float upper, uint8_t* out)
{
    return HWY_DYNAMIC_DISPATCH(SuppressRow8)(above, at, below, first, end, lower, upper, out);
}

} // namespace qvfilterkernels
#endif
