// Compiled once per SIMD target by Highway's foreach_target; the dispatcher at the end is compiled once.
#include "gpu/YCbCrRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target, so this path must
// resolve from the include directories and has to change whenever the file moves.
#define HWY_TARGET_INCLUDE "gpu/detail/YCbCrRowsSimd.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace gpu::detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Converts as many whole vectors of pixels as fit in n and returns how many pixels that was;
// convertYCbCrRow8 finishes the rest. With 8 lanes and n = 21 it returns 16. A non-null luma8 is
// the luma source, otherwise luma16 is read. Bgr and Step are template arguments, so the loop
// carries no run-time branch on them.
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
    // Samples enter in sixteenths of an 8-bit code value, so the products carry 4 more fraction
    // bits than the coefficients. An 8-bit luma of 235 becomes 3760, and an offset of 16 becomes
    // 256, leaving 3504.
    constexpr int kShift = YCbCrFixed::kShift + 4;
    const V round = hn::Set(d, 1 << (kShift - 1)), zero = hn::Zero(d), top = hn::Set(d, 255);
    const V yo = hn::Set(d, f.yOffset * 16), co = hn::Set(d, f.cOffset * 16);
    V m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m[r][k] = hn::Set(d, f.m[r][k]);
    // The map in 1/2^kShift of a code value (the half for the floor included in its offset).
    V a[3][4];
    // The tail loop of convertYCbCrRow8 computes the same lrint expression. Change both together,
    // or the last pixels of a row will differ from the others.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) a[r][k] = hn::Set(d, int32_t(std::lrint(f.map[r][k] * float(1 << YCbCrFixed::kShift))));
    const auto alpha = hn::Set(du, 0xff000000u);
    auto* o = reinterpret_cast<uint32_t*>(out);
    uint32_t i = 0;
    // Runs only while a full vector remains, so neither the loads nor the store pass element n.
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
            // Adding half a unit before the arithmetic shift rounds to nearest. Negative sums stay
            // negative through the shift and are then clamped to 0.
            const V sum = hn::Add(hn::Add(hn::Mul(m[r][0], y), hn::Mul(m[r][1], u)), hn::Add(hn::Mul(m[r][2], v), round));
            c[r] = hn::Min(hn::Max(hn::ShiftRight<kShift>(sum), zero), top);
        }
        // The map works on the clamped 0..255 codes, not on the raw sums, so the scalar tail can
        // repeat it from a packed pixel. The fourth column is added without a factor, so it is an
        // offset in output code values.
        if (f.mapped) {
            V o[3];
            for (int r = 0; r < 3; ++r) {
                const V sum = hn::Add(hn::Add(hn::Mul(a[r][0], c[0]), hn::Mul(a[r][1], c[1])), hn::Add(hn::Mul(a[r][2], c[2]), a[r][3]));
                o[r] = hn::Min(hn::Max(hn::ShiftRight<YCbCrFixed::kShift>(sum), zero), top);
            }
            c[0] = o[0], c[1] = o[1], c[2] = o[2];
        }
        // The clamp left each channel within 8 bits and non-negative, so the shifted fields cannot
        // overlap and the cast to unsigned changes no value.
        const auto red = hn::BitCast(du, c[0]), green = hn::BitCast(du, c[1]), blue = hn::BitCast(du, c[2]);
        const auto word = Bgr ? hn::Or(hn::Or(hn::ShiftLeft<16>(red), hn::ShiftLeft<8>(green)), hn::Or(blue, alpha))
                              : hn::Or(hn::Or(red, hn::ShiftLeft<8>(green)), hn::Or(hn::ShiftLeft<16>(blue), alpha));
        hn::StoreU(word, du, o + i);
    }
    return i;
}

// Turns the run-time step and bgr into template arguments, behind one plain function that can be
// exported for dispatch. Any step other than 2 is handled as 1, whereas the tail multiplies by the
// step it was given, so callers must pass 1 or 2.
uint32_t ConvertRow(const YCbCrFixed& f, const uint8_t* luma8, const uint16_t* luma16, const uint16_t* cb,
                    const uint16_t* cr, uint32_t step, bool bgr, uint32_t n, uint8_t* out)
{
    if (step == 2)
        return bgr ? RowOf<true, 2>(f, luma8, luma16, cb, cr, n, out) : RowOf<false, 2>(f, luma8, luma16, cb, cr, n, out);
    return bgr ? RowOf<true, 1>(f, luma8, luma16, cb, cr, n, out) : RowOf<false, 1>(f, luma8, luma16, cb, cr, n, out);
}

// Channel c (0..2 in memory order) of 32-bit texels.
template <int C, class D>
HWY_INLINE hn::Vec<hn::RebindToSigned<D>> ChannelOf(D d, hn::Vec<D> texels)
{
    // For C = 1 the texel 0xFF336699 shifts to 0x00FF3366 and masks to 0x66, which is 102. The
    // result is signed because the coefficients it is multiplied with are.
    return hn::BitCast(hn::RebindToSigned<D>(), hn::And(hn::ShiftRight<8 * C>(texels), hn::Set(d, 0xFFu)));
}

// Luma for whole vectors of texels, using row 0 of the coefficients; returns the number of texels
// done, and encodeLumaRow8 continues from there.
uint32_t LumaRow(const RGBToYCbCrFixed& f, const uint8_t* texels, bool bgr, uint32_t n, uint8_t* luma)
{
    const hn::CappedTag<uint32_t, 16> du;
    const hn::RebindToSigned<decltype(du)> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t lanes = hn::Lanes(d);
    const auto kr = hn::Set(d, f.k[0][0]), kg = hn::Set(d, f.k[0][1]), kb = hn::Set(d, f.k[0][2]);
    // The offset is already in 1/2^kShift units, so it is added unshifted, together with the half
    // for rounding, in a single constant.
    const auto add = hn::Set(d, f.offset[0] + (1 << (RGBToYCbCrFixed::kShift - 1)));
    const auto* px = reinterpret_cast<const uint32_t*>(texels);
    uint32_t i = 0;
    for (; i + lanes <= n; i += uint32_t(lanes)) {
        const auto t = hn::LoadU(du, px + i);
        const auto c0 = ChannelOf<0>(du, t), g = ChannelOf<1>(du, t), c2 = ChannelOf<2>(du, t);
        const auto r = bgr ? c2 : c0, b = bgr ? c0 : c2;
        const auto v = hn::ShiftRight<RGBToYCbCrFixed::kShift>(
            hn::Add(hn::Add(hn::Mul(kr, r), hn::Mul(kg, g)), hn::Add(hn::Mul(kb, b), add)));
        hn::StoreU(hn::DemoteTo(d8, v), d8, luma + i); // saturates to 0..255
    }
    return i;
}

// Makes one Cb and one Cr from each block of 2 x 2 texels, two from line0 and two from line1.
// Returns the blocks done; when it returns 0, encodeChromaRow8 computes the whole row. Both lines
// must hold 2 * blocks texels.
uint32_t ChromaRow(const RGBToYCbCrFixed& f, const uint8_t* line0, const uint8_t* line1, bool bgr, uint32_t blocks,
                   uint8_t* cb, uint8_t* cr)
{
#if HWY_TARGET == HWY_SCALAR
    (void)f, (void)line0, (void)line1, (void)bgr, (void)blocks, (void)cb, (void)cr;
    return 0; // pairs of lanes need two lanes
#else
    const hn::CappedTag<uint32_t, 16> du;
    const hn::RebindToSigned<decltype(du)> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const size_t lanes = hn::Lanes(d);
    constexpr int kShift = RGBToYCbCrFixed::kShift + 2; // sums of four texels
    hn::Vec<decltype(d)> k[2][3], add[2];
    for (int o = 0; o < 2; ++o) {
        for (int c = 0; c < 3; ++c) k[o][c] = hn::Set(d, f.k[o + 1][c]);
        // The four texels are summed, not averaged, so the offset is scaled by 4 as well and the
        // shift by kShift removes both scales at once. Four texels of 100 enter as 400, with no
        // precision lost to an early division.
        add[o] = hn::Set(d, (f.offset[o + 1] << 2) + (1 << (kShift - 1)));
    }
    const auto* p0 = reinterpret_cast<const uint32_t*>(line0);
    const auto* p1 = reinterpret_cast<const uint32_t*>(line1);
    uint32_t b = 0;
    for (; b + lanes <= blocks; b += uint32_t(lanes)) {
        // b counts blocks and t texels: each step reads two vectors from each line and writes one
        // vector's worth of codes to each plane.
        const size_t t = 2 * size_t(b);
        const auto a0 = hn::LoadU(du, p0 + t), a1 = hn::LoadU(du, p0 + t + lanes);
        const auto b0 = hn::LoadU(du, p1 + t), b1 = hn::LoadU(du, p1 + t + lanes);
        // Both lines summed per texel, then neighbouring texels summed per block.
        const auto sum = [&](auto x, auto y) { return hn::Add(hn::ConcatEven(d, y, x), hn::ConcatOdd(d, y, x)); };
        // With four lanes, texels 0..7 become the block sums 0+1, 2+3, 4+5 and 6+7. The first
        // vector fills the lower half, so the blocks stay in picture order.
        const auto s0 = sum(hn::Add(ChannelOf<0>(du, a0), ChannelOf<0>(du, b0)), hn::Add(ChannelOf<0>(du, a1), ChannelOf<0>(du, b1)));
        const auto g = sum(hn::Add(ChannelOf<1>(du, a0), ChannelOf<1>(du, b0)), hn::Add(ChannelOf<1>(du, a1), ChannelOf<1>(du, b1)));
        const auto s2 = sum(hn::Add(ChannelOf<2>(du, a0), ChannelOf<2>(du, b0)), hn::Add(ChannelOf<2>(du, a1), ChannelOf<2>(du, b1)));
        const auto r = bgr ? s2 : s0, bl = bgr ? s0 : s2;
        uint8_t* outs[2] = {cb, cr};
        // Output o uses coefficient row o + 1, as row 0 is luma. The narrowing store saturates to
        // 0..255, which matches the clamp in encodedCode.
        for (int o = 0; o < 2; ++o) {
            const auto v = hn::ShiftRight<kShift>(
                hn::Add(hn::Add(hn::Mul(k[o][0], r), hn::Mul(k[o][1], g)), hn::Add(hn::Mul(k[o][2], bl), add[o])));
            hn::StoreU(hn::DemoteTo(d8, v), d8, outs[o] + b);
        }
    }
    return b;
#endif
}

// Two planes' bytes as pairs (a[i], b[i]): the chroma of a two-plane picture.
uint32_t InterleaveRow(const uint8_t* a, const uint8_t* b, uint32_t count, uint8_t* out)
{
    // Bytes need no widening here, so full vectors are used instead of the 16-lane cap of the
    // other rows. Each step reads one vector per plane and writes two.
    const hn::ScalableTag<uint8_t> d;
    const size_t lanes = hn::Lanes(d);
    uint32_t i = 0;
    for (; i + lanes <= count; i += uint32_t(lanes))
        hn::StoreInterleaved2(hn::LoadU(d, a + i), hn::LoadU(d, b + i), d, out + 2 * size_t(i));
    return i;
}

} // namespace gpu::detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace gpu {

namespace detail {

// Each export builds the table of per-target versions from which HWY_DYNAMIC_DISPATCH picks at run
// time. It has to stand in the namespace that encloses the per-target ones, here gpu::detail.
HWY_EXPORT(ConvertRow);
HWY_EXPORT(LumaRow);
HWY_EXPORT(ChromaRow);
HWY_EXPORT(InterleaveRow);

// Code value of one output from R, G, B (sums of 1 << countShift texels), the arithmetic of the lanes.
inline uint8_t encodedCode(const RGBToYCbCrFixed& f, int o, int32_t r, int32_t g, int32_t b, int countShift)
{
    const int shift = RGBToYCbCrFixed::kShift + countShift;
    // With countShift 0 this equals a lane of LumaRow, with 2 a lane of ChromaRow, where offset
    // and rounding half grow with the sum. Keep the three in step, or a seam appears where the
    // vectors end.
    const int32_t v = f.k[o][0] * r + f.k[o][1] * g + f.k[o][2] * b + (f.offset[o] << countShift) + (1 << (shift - 1));
    return uint8_t(std::clamp(v >> shift, 0, 255));
}

// One pixel, the arithmetic every vector lane repeats.
inline uint32_t ycbcrPixel(const YCbCrFixed& f, int32_t y, int32_t u, int32_t v, bool bgr)
{
    constexpr int kShift = YCbCrFixed::kShift + 4;
    constexpr int32_t kRound = 1 << (kShift - 1);
    // y, u and v arrive in sixteenths of a code value, as in RowOf. The map is not applied here;
    // convertYCbCrRow8 does that on the packed result.
    y -= f.yOffset * 16, u -= f.cOffset * 16, v -= f.cOffset * 16;
    const int32_t r = std::clamp((f.m[0][0] * y + f.m[0][1] * u + f.m[0][2] * v + kRound) >> kShift, 0, 255);
    const int32_t g = std::clamp((f.m[1][0] * y + f.m[1][1] * u + f.m[1][2] * v + kRound) >> kShift, 0, 255);
    const int32_t b = std::clamp((f.m[2][0] * y + f.m[2][1] * u + f.m[2][2] * v + kRound) >> kShift, 0, 255);
    return bgr ? (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b) | 0xff000000u
               : uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | 0xff000000u;
}

} // namespace detail

// The vector code does the leading pixels and the loop the remainder: for n = 21 and 8 lanes,
// pixels 16 to 20. Chroma is indexed once per output pixel, so it must already have the row's full
// horizontal resolution.
void convertYCbCrRow8(const YCbCrFixed& f, const uint8_t* luma8, const uint16_t* luma16, const uint16_t* cb,
                      const uint16_t* cr, uint32_t chromaStep, bool bgr, uint32_t n, uint8_t* out)
{
    uint32_t i = HWY_DYNAMIC_DISPATCH(detail::ConvertRow)(f, luma8, luma16, cb, cr, chromaStep, bgr, n, out);
    for (; i < n; ++i) {
        const int32_t y = luma8 ? int32_t(luma8[i]) << 4 : int32_t(luma16[i]);
        uint32_t word = detail::ycbcrPixel(f, y, cb[size_t(i) * chromaStep], cr[size_t(i) * chromaStep], bgr);
        if (f.mapped) {
            // The word is already packed in output order, so these shifts bring red and blue back
            // to the map's R, G, B order and later return them to their places.
            const int rs = bgr ? 16 : 0, bs = bgr ? 0 : 16;
            const uint32_t c[3] = {uint32_t(word >> rs & 0xFF), uint32_t(word >> 8 & 0xFF), uint32_t(word >> bs & 0xFF)};
            const auto q = [&](int r, int k) { return int32_t(std::lrint(f.map[r][k] * float(1 << YCbCrFixed::kShift))); };
            uint32_t o[3];
            for (int r = 0; r < 3; ++r)
                o[r] = uint32_t(std::clamp((q(r, 0) * int32_t(c[0]) + q(r, 1) * int32_t(c[1]) + q(r, 2) * int32_t(c[2]) + q(r, 3))
                                               >> YCbCrFixed::kShift, 0, 255));
            word = 0xFF000000u | o[0] << rs | o[1] << 8 | o[2] << bs;
        }
        // Copying the bytes puts no alignment demand on out.
        std::memcpy(out + 4 * size_t(i), &word, 4);
    }
}

void encodeLumaRow8(const RGBToYCbCrFixed& f, const uint8_t* texels, bool bgr, uint32_t n, uint8_t* luma)
{
    for (uint32_t i = HWY_DYNAMIC_DISPATCH(detail::LumaRow)(f, texels, bgr, n, luma); i < n; ++i) {
        // Byte 0 is red or blue depending on bgr, green is byte 1 either way, and byte 3 is
        // ignored.
        const uint8_t* p = texels + 4 * size_t(i);
        luma[i] = detail::encodedCode(f, 0, bgr ? p[2] : p[0], p[1], bgr ? p[0] : p[2], 0);
    }
}

void encodeChromaRow8(const RGBToYCbCrFixed& f, const uint8_t* line0, const uint8_t* line1, bool bgr, uint32_t blocks,
                      uint8_t* cb, uint8_t* cr)
{
    for (uint32_t b = HWY_DYNAMIC_DISPATCH(detail::ChromaRow)(f, line0, line1, bgr, blocks, cb, cr); b < blocks; ++b) {
        int32_t sum[3] = {0, 0, 0};
        // A block spans 8 bytes of each line. For b = 3 and t = 1 the offsets are 28 to 30, the
        // three colour bytes of texel 7.
        for (const uint8_t* line : {line0, line1})
            for (int t = 0; t < 2; ++t)
                for (int c = 0; c < 3; ++c) sum[c] += line[8 * size_t(b) + 4 * t + c];
        const int32_t r = bgr ? sum[2] : sum[0], g = sum[1], bl = bgr ? sum[0] : sum[2];
        cb[b] = detail::encodedCode(f, 1, r, g, bl, 2);
        cr[b] = detail::encodedCode(f, 2, r, g, bl, 2);
    }
}

// count is the number of bytes in each plane, so out needs room for 2 * count. Planes 1, 2 and 9,
// 8 come out as 1, 9, 2, 8.
void interleaveRows8(const uint8_t* a, const uint8_t* b, uint32_t count, uint8_t* out)
{
    for (uint32_t i = HWY_DYNAMIC_DISPATCH(detail::InterleaveRow)(a, b, count, out); i < count; ++i)
        out[2 * size_t(i)] = a[i], out[2 * size_t(i) + 1] = b[i];
}

} // namespace gpu
#endif
