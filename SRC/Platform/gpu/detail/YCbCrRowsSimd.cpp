// Compiled once per SIMD target by Highway's foreach_target; the dispatcher at the end is compiled once.
#include "gpu/YCbCrRows.h"

#include <algorithm>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "gpu/detail/YCbCrRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace gpu::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <bool Bgr, uint32_t Step>
uint32_t RowOf(const YCbCrFixed& f, const uint8_t* luma8, const uint16_t* luma16, const uint16_t* cb,
               const uint16_t* cr, uint32_t n, uint8_t* out)
{
    const hn::CappedTag<int32_t, 16> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const hn::Rebind<uint16_t, decltype(d)> d16;
    using V = hn::Vec<decltype(d)>;
    const size_t lanes = hn::Lanes(d);
    constexpr int kShift = YCbCrFixed::kShift + 4;
    const V round = hn::Set(d, 1 << (kShift - 1)), zero = hn::Zero(d), top = hn::Set(d, 255);
    const V yo = hn::Set(d, f.yOffset * 16), co = hn::Set(d, f.cOffset * 16);
    V m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m[r][k] = hn::Set(d, f.m[r][k]);
    const auto alpha = hn::Set(du, 0xff000000u);
    auto* o = reinterpret_cast<uint32_t*>(out);
    uint32_t i = 0;
    for (; i + lanes <= n; i += uint32_t(lanes)) {
        const V y = hn::Sub(luma8 ? hn::ShiftLeft<4>(hn::PromoteTo(d, hn::LoadU(d8, luma8 + i)))
                                  : hn::PromoteTo(d, hn::LoadU(d16, luma16 + i)),
                            yo);
        V u, v;
        if constexpr (Step == 2) {
            // (Cb, Cr) pairs as one 32-bit lane each.
            const auto pairs = hn::LoadU(du, reinterpret_cast<const uint32_t*>(cb + 2 * size_t(i)));
            u = hn::BitCast(d, hn::And(pairs, hn::Set(du, 0xFFFFu)));
            v = hn::BitCast(d, hn::ShiftRight<16>(pairs));
        } else {
            u = hn::PromoteTo(d, hn::LoadU(d16, cb + i));
            v = hn::PromoteTo(d, hn::LoadU(d16, cr + i));
        }
        u = hn::Sub(u, co), v = hn::Sub(v, co);
        V c[3];
        for (int r = 0; r < 3; ++r) {
            const V sum = hn::Add(hn::Add(hn::Mul(m[r][0], y), hn::Mul(m[r][1], u)), hn::Add(hn::Mul(m[r][2], v), round));
            c[r] = hn::Min(hn::Max(hn::ShiftRight<kShift>(sum), zero), top);
        }
        const auto red = hn::BitCast(du, c[0]), green = hn::BitCast(du, c[1]), blue = hn::BitCast(du, c[2]);
        const auto word = Bgr ? hn::Or(hn::Or(hn::ShiftLeft<16>(red), hn::ShiftLeft<8>(green)), hn::Or(blue, alpha))
                              : hn::Or(hn::Or(red, hn::ShiftLeft<8>(green)), hn::Or(hn::ShiftLeft<16>(blue), alpha));
        hn::StoreU(word, du, o + i);
    }
    return i;
}

uint32_t ConvertRow(const YCbCrFixed& f, const uint8_t* luma8, const uint16_t* luma16, const uint16_t* cb,
                    const uint16_t* cr, uint32_t step, bool bgr, uint32_t n, uint8_t* out)
{
    if (step == 2)
        return bgr ? RowOf<true, 2>(f, luma8, luma16, cb, cr, n, out) : RowOf<false, 2>(f, luma8, luma16, cb, cr, n, out);
    return bgr ? RowOf<true, 1>(f, luma8, luma16, cb, cr, n, out) : RowOf<false, 1>(f, luma8, luma16, cb, cr, n, out);
}

} // namespace gpu::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace gpu {

namespace detail {

HWY_EXPORT(ConvertRow);

// One pixel, the arithmetic every vector lane repeats.
inline uint32_t ycbcrPixel(const YCbCrFixed& f, int32_t y, int32_t u, int32_t v, bool bgr)
{
    constexpr int kShift = YCbCrFixed::kShift + 4;
    constexpr int32_t kRound = 1 << (kShift - 1);
    y -= f.yOffset * 16, u -= f.cOffset * 16, v -= f.cOffset * 16;
    const int32_t r = std::clamp((f.m[0][0] * y + f.m[0][1] * u + f.m[0][2] * v + kRound) >> kShift, 0, 255);
    const int32_t g = std::clamp((f.m[1][0] * y + f.m[1][1] * u + f.m[1][2] * v + kRound) >> kShift, 0, 255);
    const int32_t b = std::clamp((f.m[2][0] * y + f.m[2][1] * u + f.m[2][2] * v + kRound) >> kShift, 0, 255);
    return bgr ? (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b) | 0xff000000u
               : uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | 0xff000000u;
}

} // namespace detail

void convertYCbCrRow8(const YCbCrFixed& f, const uint8_t* luma8, const uint16_t* luma16, const uint16_t* cb,
                      const uint16_t* cr, uint32_t chromaStep, bool bgr, uint32_t n, uint8_t* out)
{
    uint32_t i = HWY_DYNAMIC_DISPATCH(detail::ConvertRow)(f, luma8, luma16, cb, cr, chromaStep, bgr, n, out);
    for (; i < n; ++i) {
        const int32_t y = luma8 ? int32_t(luma8[i]) << 4 : int32_t(luma16[i]);
        const uint32_t word = detail::ycbcrPixel(f, y, cb[size_t(i) * chromaStep], cr[size_t(i) * chromaStep], bgr);
        std::memcpy(out + 4 * size_t(i), &word, 4);
    }
}

} // namespace gpu
#endif
