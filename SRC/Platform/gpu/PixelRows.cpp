/*
 * Converts, blends and samples pixels a row at a time. For conversion and blending, a format or
 * blend state is resolved once into a plain function pointer whose loop was instantiated for it,
 * with Float4 as the common form where no integer path exists. RowSampler splits bilinear sampling
 * into horizontal taps, set up first by setColumns or setColumnsForScale, and a vertical tap
 * worked out for each row. Taps for scaling come from a small table shared between samplers, while
 * scratch rows and cached filtered rows are members, so threads that sample at the same time each
 * need their own RowSampler.
 */
#include "gpu/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "gpu/SampleRowsSimd.h"
#include "gpu/TexelAccess.h"
#include "gpu/Texture.h"
#include "gpu/detail/BlendRowsSimd.h"
#include "gpu/detail/FloatRowsSimd.h"

namespace gpu {

namespace {

constexpr float k8 = 1.0f / 255.0f;
constexpr float k16 = 1.0f / 65535.0f;
// Texels converted through Float4 at a time by the general converter (kept on the stack).
constexpr uint32_t kChunk = 256;

// Unaligned loads and stores of lanes and texels.
template <class T>
inline T loadAs(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
inline void storeAs(void* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

// --- Float4 rows, one loop per format ------------------------------------------------------------

constexpr bool isFourByEight(PixelFormat f)
{
    return f == PixelFormat::BGRA8Unorm || f == PixelFormat::RGBA8Unorm;
}

// Unpacks n texels to Float4. For the two 4 x 8-bit formats the SIMD helper returns how many
// texels it has done and the scalar loop carries on from there. Red always lands in x, so BGRA
// takes x from byte 2 and z from byte 0. Channels missing from the R and RG unorm formats read as
// 0 and alpha as 1; formats without a branch of their own go through decodeTexel.
template <PixelFormat F>
void loadRowAs(const uint8_t* p, Float4* out, uint32_t n)
{
    uint32_t i = 0;
    if constexpr (isFourByEight(F)) i = detail::loadRow4x8Simd(p, F == PixelFormat::BGRA8Unorm, out, n);
    for (; i < n; ++i) {
        if constexpr (F == PixelFormat::BGRA8Unorm)
            out[i] = {p[4 * i + 2] * k8, p[4 * i + 1] * k8, p[4 * i] * k8, p[4 * i + 3] * k8};
        else if constexpr (F == PixelFormat::RGBA8Unorm)
            out[i] = {p[4 * i] * k8, p[4 * i + 1] * k8, p[4 * i + 2] * k8, p[4 * i + 3] * k8};
        else if constexpr (F == PixelFormat::R8Unorm)
            out[i] = {p[i] * k8, 0, 0, 1};
        else if constexpr (F == PixelFormat::RG8Unorm)
            out[i] = {p[2 * i] * k8, p[2 * i + 1] * k8, 0, 1};
        else if constexpr (F == PixelFormat::R16Unorm)
            out[i] = {loadAs<uint16_t>(p + 2 * i) * k16, 0, 0, 1};
        else if constexpr (F == PixelFormat::RG16Unorm)
            out[i] = {loadAs<uint16_t>(p + 4 * i) * k16, loadAs<uint16_t>(p + 4 * i + 2) * k16, 0, 1};
        else
            out[i] = decodeTexel(F, p + i * bytesPerPixel(F));
    }
}

// The reverse of loadRowAs, with the same split between SIMD head and scalar tail. Channels the
// format does not hold are dropped: an R8 row keeps x and ignores y, z and w.
template <PixelFormat F>
void storeRowAs(const Float4* in, uint8_t* p, uint32_t n)
{
    uint32_t i = 0;
    if constexpr (isFourByEight(F)) i = detail::storeRow4x8Simd(in, F == PixelFormat::BGRA8Unorm, p, n);
    for (; i < n; ++i) {
        if constexpr (F == PixelFormat::BGRA8Unorm) {
            p[4 * i] = toUnorm8(in[i].z), p[4 * i + 1] = toUnorm8(in[i].y);
            p[4 * i + 2] = toUnorm8(in[i].x), p[4 * i + 3] = toUnorm8(in[i].w);
        } else if constexpr (F == PixelFormat::RGBA8Unorm) {
            p[4 * i] = toUnorm8(in[i].x), p[4 * i + 1] = toUnorm8(in[i].y);
            p[4 * i + 2] = toUnorm8(in[i].z), p[4 * i + 3] = toUnorm8(in[i].w);
        } else if constexpr (F == PixelFormat::R8Unorm) {
            p[i] = toUnorm8(in[i].x);
        } else if constexpr (F == PixelFormat::RG8Unorm) {
            p[2 * i] = toUnorm8(in[i].x), p[2 * i + 1] = toUnorm8(in[i].y);
        } else if constexpr (F == PixelFormat::R16Unorm) {
            storeAs<uint16_t>(p + 2 * i, toUnorm16(in[i].x));
        } else if constexpr (F == PixelFormat::RG16Unorm) {
            storeAs<uint16_t>(p + 4 * i, toUnorm16(in[i].x)), storeAs<uint16_t>(p + 4 * i + 2, toUnorm16(in[i].y));
        } else {
            encodeTexel(F, p + i * bytesPerPixel(F), in[i]);
        }
    }
}

// Turns a run-time format into a compile-time one: Pick is a template whose static member fn is
// the loop built for that format. A format added here becomes available to loading, storing,
// converting to and float blending at once. Formats not listed give null, which the callers pass
// on.
template <template <PixelFormat> class Pick, class Fn>
Fn byFormat(PixelFormat f)
{
    switch (f) {
    case PixelFormat::A8Unorm: return Pick<PixelFormat::A8Unorm>::fn;
    case PixelFormat::R8Unorm: return Pick<PixelFormat::R8Unorm>::fn;
    case PixelFormat::R8Uint: return Pick<PixelFormat::R8Uint>::fn;
    case PixelFormat::R16Unorm: return Pick<PixelFormat::R16Unorm>::fn;
    case PixelFormat::RG8Unorm: return Pick<PixelFormat::RG8Unorm>::fn;
    case PixelFormat::RG8Uint: return Pick<PixelFormat::RG8Uint>::fn;
    case PixelFormat::RG16Unorm: return Pick<PixelFormat::RG16Unorm>::fn;
    case PixelFormat::RGBA8Unorm: return Pick<PixelFormat::RGBA8Unorm>::fn;
    case PixelFormat::RGBA8Uint: return Pick<PixelFormat::RGBA8Uint>::fn;
    case PixelFormat::BGRA8Unorm: return Pick<PixelFormat::BGRA8Unorm>::fn;
    default: return nullptr;
    }
}

template <PixelFormat F>
struct PickLoad {
    static constexpr LoadRowFn fn = loadRowAs<F>;
};
template <PixelFormat F>
struct PickStore {
    static constexpr StoreRowFn fn = storeRowAs<F>;
};

// --- Format to format -----------------------------------------------------------------------------

void copyTexels1(const uint8_t* s, uint8_t* d, uint32_t n) { std::memcpy(d, s, n); }
// The count is widened before the multiplication so that the byte length cannot wrap at 32 bits.
void copyTexels2(const uint8_t* s, uint8_t* d, uint32_t n) { std::memcpy(d, s, size_t(n) * 2); }
void copyTexels4(const uint8_t* s, uint8_t* d, uint32_t n) { std::memcpy(d, s, size_t(n) * 4); }

// Whole 32-bit texels with shifts and masks, which the vectoriser turns into lane operations.
void swapRedBlue(const uint8_t* s, uint8_t* d, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t v = loadAs<uint32_t>(s + 4 * size_t(i));
        // Green and alpha stay in place while the outer two bytes of the colour trade places. On a
        // little-endian machine the bytes 10 20 30 40 (hex) load as 0x40302010; the mask keeps
        // 0x40002000, the shifts add 0x30 and 0x100000, and 0x40102030 is stored as 30 20 10 40.
        storeAs<uint32_t>(d + 4 * size_t(i), (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16));
    }
}

// Works in chunks so that the Float4 buffer has a fixed size on the stack whatever the row length:
// 600 texels go as 256, 256 and 88. Source and destination advance by their own texel sizes.
template <PixelFormat From, PixelFormat To>
void convertThroughFloat(const uint8_t* s, uint8_t* d, uint32_t n)
{
    Float4 chunk[kChunk];
    const size_t inB = bytesPerPixel(From), outB = bytesPerPixel(To);
    for (uint32_t i = 0; i < n; i += kChunk) {
        const uint32_t m = std::min(kChunk, n - i);
        loadRowAs<From>(s + i * inB, chunk, m);
        storeRowAs<To>(chunk, d + i * outB, m);
    }
}

// byFormat expects a template with a single format parameter. The outer struct binds the source
// format and the inner one leaves the target open, which makes a pair of formats fit that shape.
template <PixelFormat From>
struct PickConvertFrom {
    template <PixelFormat To>
    struct To_ {
        static constexpr ConvertRowFn fn = convertThroughFloat<From, To>;
    };
};

template <PixelFormat From>
ConvertRowFn convertFrom(PixelFormat to)
{
    return byFormat<PickConvertFrom<From>::template To_, ConvertRowFn>(to);
}

// --- Blending ---------------------------------------------------------------------------------------

float factorOf(BlendFactor f, float s, float d, float sa, float da)
{
    // s and d are the values of the channel being blended, sa and da the alphas of the whole
    // texels. In the alpha channel the colour factors and the alpha factors therefore come to the
    // same number.
    switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 1;
    case BlendFactor::SourceColor: return s;
    case BlendFactor::OneMinusSourceColor: return 1 - s;
    case BlendFactor::SourceAlpha: return sa;
    case BlendFactor::OneMinusSourceAlpha: return 1 - sa;
    case BlendFactor::DestinationColor: return d;
    case BlendFactor::OneMinusDestinationColor: return 1 - d;
    case BlendFactor::DestinationAlpha: return da;
    case BlendFactor::OneMinusDestinationAlpha: return 1 - da;
    }
    return 0;
}

float operate(BlendOperation op, float s, float d, float sf, float df)
{
    // Min and Max compare the raw values and ignore both factors; the other operations weight
    // first.
    switch (op) {
    case BlendOperation::Add: return s * sf + d * df;
    case BlendOperation::Subtract: return s * sf - d * df;
    case BlendOperation::ReverseSubtract: return d * df - s * sf;
    case BlendOperation::Min: return std::min(s, d);
    case BlendOperation::Max: return std::max(s, d);
    }
    return s;
}

// 8-bit factors, 0..255 for 0..1.
template <BlendFactor F>
inline uint32_t factor8(uint32_t s, uint32_t d, uint32_t sa, uint32_t da)
{
    // The integer twin of factorOf: 255 stands for 1, so a complement is 255 minus the value. The
    // last branch takes the one factor left, OneMinusDestinationAlpha.
    if constexpr (F == BlendFactor::Zero) return 0;
    else if constexpr (F == BlendFactor::One) return 255;
    else if constexpr (F == BlendFactor::SourceColor) return s;
    else if constexpr (F == BlendFactor::OneMinusSourceColor) return 255 - s;
    else if constexpr (F == BlendFactor::SourceAlpha) return sa;
    else if constexpr (F == BlendFactor::OneMinusSourceAlpha) return 255 - sa;
    else if constexpr (F == BlendFactor::DestinationColor) return d;
    else if constexpr (F == BlendFactor::OneMinusDestinationColor) return 255 - d;
    else if constexpr (F == BlendFactor::DestinationAlpha) return da;
    else return 255 - da;
}

// Add of two weighted 8-bit values: round((s * fs + d * fd) / 255), saturated.
template <BlendFactor SF, BlendFactor DF>
inline uint8_t add8(uint32_t s, uint32_t d, uint32_t sa, uint32_t da)
{
    // Adding 127 before dividing by 255 rounds to nearest; 255 is odd, so there are no ties. With
    // s = 200 at factor 128 and d = 100 at factor 127 the sum is 38300, and 38427 / 255 gives 150.
    // Factors can add up to more than 255: One and One with 200 and 100 give 300, which the next
    // line holds at 255.
    const uint32_t v = (s * factor8<SF>(s, d, sa, da) + d * factor8<DF>(s, d, sa, da) + 127) / 255;
    return uint8_t(v > 255 ? 255 : v);
}

// 4-channel 8-bit rows with alpha in channel 3 (RGBA8 and BGRA8: the colour factors are the same for
// every colour channel, so the order of the other three does not matter).
template <BlendFactor SRGB, BlendFactor DRGB, BlendFactor SA, BlendFactor DA>
void blendAdd8(const BlendState&, const uint8_t* src, uint8_t* dst, uint32_t n)
{
    // The factors are template arguments, so the state parameter has no name and is there to fit
    // BlendRowFn. The operation is taken to be Add for colour and alpha alike; blendRowFunction
    // checks that before it hands this function out.
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* s = src + 4 * i;
        uint8_t* d = dst + 4 * i;
        const uint32_t sa = s[3], da = d[3];
        const uint8_t c0 = add8<SRGB, DRGB>(s[0], d[0], sa, da);
        const uint8_t c1 = add8<SRGB, DRGB>(s[1], d[1], sa, da);
        const uint8_t c2 = add8<SRGB, DRGB>(s[2], d[2], sa, da);
        const uint8_t c3 = add8<SA, DA>(s[3], d[3], sa, da);
        d[0] = c0, d[1] = c1, d[2] = c2, d[3] = c3;
    }
}

void blendOverSimd(const BlendState&, const uint8_t* src, uint8_t* dst, uint32_t n)
{
    // The destination is passed both as the layer underneath and as the output, so the row is
    // blended in place.
    detail::blendPremultipliedOver8(src, dst, dst, n);
}

// The general blend, for any mix of factors and operations in a format byFormat lists. Each chunk
// of source and destination is unpacked, blended texel by texel through blendColor and packed back
// over the destination.
template <PixelFormat F>
void blendFloat(const BlendState& state, const uint8_t* src, uint8_t* dst, uint32_t n)
{
    Float4 s[kChunk], d[kChunk];
    const size_t bpp = bytesPerPixel(F);
    for (uint32_t i = 0; i < n; i += kChunk) {
        const uint32_t m = std::min(kChunk, n - i);
        loadRowAs<F>(src + i * bpp, s, m);
        loadRowAs<F>(dst + i * bpp, d, m);
        for (uint32_t k = 0; k < m; ++k) d[k] = blendColor(state, s[k], d[k]);
        storeRowAs<F>(d, dst + i * bpp, m);
    }
}

template <PixelFormat F>
struct PickBlend {
    static constexpr BlendRowFn fn = blendFloat<F>;
};

// One row of the integer fast-path table. It is matched on the four factors alone, so the
// operations have to be compared before the table is searched.
struct Blend8Entry {
    BlendFactor srgb, drgb, sa, da;
    BlendRowFn fn;
};

using BF = BlendFactor;
// The factor sets of the engine's pipelines and the usual compositing ones; others blend in Float4.
constexpr Blend8Entry kBlend8[] = {
    {BF::One, BF::OneMinusSourceAlpha, BF::One, BF::OneMinusSourceAlpha, blendOverSimd},
    {BF::SourceAlpha, BF::OneMinusSourceAlpha, BF::SourceAlpha, BF::OneMinusSourceAlpha,
     blendAdd8<BF::SourceAlpha, BF::OneMinusSourceAlpha, BF::SourceAlpha, BF::OneMinusSourceAlpha>},
    {BF::SourceAlpha, BF::OneMinusSourceAlpha, BF::One, BF::OneMinusSourceAlpha,
     blendAdd8<BF::SourceAlpha, BF::OneMinusSourceAlpha, BF::One, BF::OneMinusSourceAlpha>},
    {BF::One, BF::One, BF::One, BF::One, blendAdd8<BF::One, BF::One, BF::One, BF::One>},
    {BF::SourceAlpha, BF::One, BF::SourceAlpha, BF::One, blendAdd8<BF::SourceAlpha, BF::One, BF::SourceAlpha, BF::One>},
    {BF::DestinationColor, BF::Zero, BF::DestinationAlpha, BF::Zero,
     blendAdd8<BF::DestinationColor, BF::Zero, BF::DestinationAlpha, BF::Zero>},
    {BF::One, BF::OneMinusSourceColor, BF::One, BF::OneMinusSourceAlpha,
     blendAdd8<BF::One, BF::OneMinusSourceColor, BF::One, BF::OneMinusSourceAlpha>},
};

// --- Sampling in memory lanes ---------------------------------------------------------------------

// Weights in 1/256 from a fraction in [0, 1].
inline uint16_t weight256(double t)
{
    // Rounds to the nearest 1/256, and both ends are reachable: 0.5 gives 128 and 0.999 gives 256.
    // A full weight of 256 does not fit a byte, hence the 16-bit type.
    const long w = std::lround(t * 256.0);
    return uint16_t(w < 0 ? 0 : (w > 256 ? 256 : w));
}

// Vertical blend of two rows of `count` lanes: b = r0 * w0 + r1 * w1 (weights in 1/256; no rounding yet).
template <class T, class Acc>
void blendRows(const T* __restrict r0, const T* __restrict r1, uint32_t w0, uint32_t w1, uint32_t count,
               Acc* __restrict out)
{
    // Acc has to hold a lane times 256, as the two weights add up to at most 256. For 8-bit lanes
    // that is 255 * 256 = 65280, which fits 16 bits; 16-bit lanes need a 32-bit Acc.
    const Acc a = Acc(w0), b = Acc(w1);
    for (uint32_t k = 0; k < count; ++k) out[k] = Acc(Acc(r0[k]) * a + Acc(r1[k]) * b);
}

// Horizontal pass over vertically blended lanes (each already scaled by 256).
template <class T, class Acc, int C, class TapT>
void blendColumns(const Acc* b, int32_t lo, const TapT* taps, uint32_t count, T* out)
{
    // b starts at source column lo, so the tap indices are made relative to it. Both passes scale
    // by 256, so the sum is in 1/65536 and 32768 is the rounding half. Texels 100 and 200 arrive
    // as 25600 and 51200; with weights 128 and 128 they give 9830400, which comes out as 150. The
    // largest 16-bit case, 65535 * 65536 + 32768, still fits 32 bits.
    for (uint32_t i = 0; i < count; ++i) {
        const Acc* p0 = b + size_t(taps[i].i0 - lo) * C;
        const Acc* p1 = b + size_t(taps[i].i1 - lo) * C;
        const uint32_t w0 = taps[i].w0, w1 = taps[i].w1;
        for (int c = 0; c < C; ++c) out[size_t(i) * C + c] = T((uint32_t(p0[c]) * w0 + uint32_t(p1[c]) * w1 + 32768u) >> 16);
    }
}

// Horizontal pass straight from one source row (the row weight is exactly 1).
template <class T, int C, class TapT>
void sampleColumns(const T* r, const TapT* taps, uint32_t count, T* out)
{
    // With one pass there is one factor of 256 to take out, so the rounding half is 128. Texels 10
    // and 20 with weights 64 and 192 give 4480; adding 128 and shifting by 8 gives 18, the rounded
    // 17.5. Tap indices count from column 0 here, not from the start of a span.
    for (uint32_t i = 0; i < count; ++i) {
        const T* p0 = r + size_t(taps[i].i0) * C;
        const T* p1 = r + size_t(taps[i].i1) * C;
        const uint32_t w0 = taps[i].w0, w1 = taps[i].w1;
        for (int c = 0; c < C; ++c) out[size_t(i) * C + c] = T((uint32_t(p0[c]) * w0 + uint32_t(p1[c]) * w1 + 128u) >> 8);
    }
}

// 4-channel 8-bit texels in one 64-bit word, one channel per 16-bit lane (SWAR: four channels per multiply;
// no lane ever carries into the next, the largest lane value being 255 * 256 + 255).
inline uint64_t spread8(uint32_t x)
{
    // Opens gaps in two steps: 0x44332211 first becomes 0x0000443300002211 and then
    // 0x0044003300220011, one byte in the low half of each 16-bit lane.
    uint64_t v = x;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
}

// Four 16-bit lanes of values in 1/65536 (each at most 255 * 65536 after the weights) back to four bytes.
inline uint32_t packLanes32(uint64_t even, uint64_t odd)
{
    // even: channels 0 and 2 in 32-bit lanes; odd: channels 1 and 3.
    return uint32_t((even >> 16) & 0xff) | uint32_t(((odd >> 16) & 0xff) << 8) | uint32_t(((even >> 48) & 0xff) << 16)
           | uint32_t(((odd >> 48) & 0xff) << 24);
}

// After both weights a channel needs 24 bits, too many for a 16-bit lane. The second pass
// therefore splits the four lanes into even and odd pairs, each with 32 bits of room.
constexpr uint64_t kLow32Lanes = 0x0000FFFF0000FFFFull;
constexpr uint64_t kHalf32Lanes = 0x0000800000008000ull; // 0.5 in each 32-bit lane of 16.16 values

// Horizontal pass over vertically blended 4 x 16-bit texels.
template <class TapT>
void blendColumns4x8(const uint16_t* b, int32_t lo, const TapT* taps, uint32_t count, uint8_t* out)
{
    // Gives the same values as blendColumns with four 8-bit channels, two channels per
    // multiplication. Each copy of 8 bytes fetches one texel of four vertically blended 16-bit
    // lanes; the shift by 16 brings channels 1 and 3 down to where the mask picks them up.
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t p0, p1;
        std::memcpy(&p0, b + size_t(taps[i].i0 - lo) * 4, 8);
        std::memcpy(&p1, b + size_t(taps[i].i1 - lo) * 4, 8);
        const uint64_t w0 = taps[i].w0, w1 = taps[i].w1;
        const uint64_t even = (p0 & kLow32Lanes) * w0 + (p1 & kLow32Lanes) * w1 + kHalf32Lanes;
        const uint64_t odd = ((p0 >> 16) & kLow32Lanes) * w0 + ((p1 >> 16) & kLow32Lanes) * w1 + kHalf32Lanes;
        storeAs<uint32_t>(out + 4 * size_t(i), packLanes32(even, odd));
    }
}

// Horizontal pass straight from one row of 4 x 8-bit texels.
template <class TapT>
void sampleColumns4x8(const uint8_t* r, const TapT* taps, uint32_t count, uint8_t* out)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t a = spread8(loadAs<uint32_t>(r + size_t(taps[i].i0) * 4)), c = spread8(loadAs<uint32_t>(r + size_t(taps[i].i1) * 4));
        // One rounding half is added to each lane. The largest lane, 255 * 256 + 128 = 65408,
        // stays below 65536, so nothing spills into its neighbour before the shift and mask.
        uint64_t v = ((a * taps[i].w0 + c * taps[i].w1 + 0x0080008000800080ull) >> 8) & 0x00FF00FF00FF00FFull;
        // Closes the gaps again: lanes 0x00DD00CC00BB00AA become 0x0000DDCC0000BBAA here and
        // 0xDDCCBBAA in the store below.
        v = (v | (v >> 8)) & kLow32Lanes;
        storeAs<uint32_t>(out + 4 * size_t(i), uint32_t(v | (v >> 16)));
    }
}

// The clamp-free middle run of 4 x 8-bit texels, bilinear.
void affineRun4x8(const Texture& src, int64_t x, int64_t y, int64_t dx, int64_t dy, uint32_t count, void* outp)
{
    auto* out = static_cast<uint8_t*>(outp);
    // There is no bounds check in the loop. Each step reads the texel at the coordinate, the one
    // to its right and the two below them, so the caller must keep the position short of the last
    // column and the last row. sampleAffineRow trims the run to ensure this.
    const uint8_t* base = src.rowPointer(0);
    const size_t stride = src.bytesPerRow();
    for (uint32_t i = 0; i < count; ++i, x += dx, y += dy) {
        // Coordinates are 32.32 fixed point: the upper half is the texel index, the lower half the
        // fraction.
        const uint8_t* p = base + size_t(y >> 32) * stride + size_t(x >> 32) * 4;
        // The 32-bit fraction is rounded to 1/256: 0x80000000 gives 128. It is widened to 64 bits
        // first because a fraction near 1 must be able to round up to 256; in 32 bits the addition
        // would wrap to a weight near 0.
        const uint64_t wx = (uint64_t(uint32_t(x)) + (1u << 23)) >> 24, wy = (uint64_t(uint32_t(y)) + (1u << 23)) >> 24;
        // The horizontal blend comes first, with lanes of at most 255 * 256, which still fit 16
        // bits. The vertical blend then needs the split into even and odd channels.
        const uint64_t top = spread8(loadAs<uint32_t>(p)) * (256 - wx) + spread8(loadAs<uint32_t>(p + 4)) * wx;
        const uint64_t bottom = spread8(loadAs<uint32_t>(p + stride)) * (256 - wx) + spread8(loadAs<uint32_t>(p + stride + 4)) * wx;
        const uint64_t even = (top & kLow32Lanes) * (256 - wy) + (bottom & kLow32Lanes) * wy + kHalf32Lanes;
        const uint64_t odd = ((top >> 16) & kLow32Lanes) * (256 - wy) + ((bottom >> 16) & kLow32Lanes) * wy + kHalf32Lanes;
        storeAs<uint32_t>(out + 4 * size_t(i), packLanes32(even, odd));
    }
}

// The clamp-free middle run of an affine row: bilinear (or nearest) from 32.32 fixed-point coordinates
// that are known to lie inside the texture.
template <class T, int C, bool Linear>
void affineRun(const Texture& src, int64_t x, int64_t y, int64_t dx, int64_t dy, uint32_t count, T* out)
{
    // The scalar form for the other channel counts and sizes. The nearest variant copies the texel
    // under the coordinate; the linear one also reads the next column and the next row, so its
    // allowed range is one texel shorter on each axis.
    for (uint32_t i = 0; i < count; ++i, x += dx, y += dy) {
        const int32_t ix = int32_t(x >> 32), iy = int32_t(y >> 32);
        const T* r0 = reinterpret_cast<const T*>(src.rowPointer(uint32_t(iy))) + size_t(ix) * C;
        T* o = out + size_t(i) * C;
        if constexpr (!Linear) {
            for (int c = 0; c < C; ++c) o[c] = r0[c];
        } else {
            const T* r1 = reinterpret_cast<const T*>(src.rowPointer(uint32_t(iy + 1))) + size_t(ix) * C;
            const uint32_t wx = uint32_t((uint64_t(uint32_t(x)) + (1u << 23)) >> 24);
            const uint32_t wy = uint32_t((uint64_t(uint32_t(y)) + (1u << 23)) >> 24);
            for (int c = 0; c < C; ++c) {
                const uint32_t top = r0[c] * (256 - wx) + r0[C + c] * wx;
                const uint32_t bottom = r1[c] * (256 - wx) + r1[C + c] * wx;
                o[c] = T((uint64_t(top) * (256 - wy) + uint64_t(bottom) * wy + 32768u) >> 16);
            }
        }
    }
}

using AffineRunFn = void (*)(const Texture&, int64_t, int64_t, int64_t, int64_t, uint32_t, void*);

// Hides the texel type behind a void pointer so that all variants share the AffineRunFn signature
// and can be chosen at run time.
template <class T, int C, bool Linear>
void affineRunErased(const Texture& s, int64_t x, int64_t y, int64_t dx, int64_t dy, uint32_t n, void* out)
{
    affineRun<T, C, Linear>(s, x, y, dx, dy, n, static_cast<T*>(out));
}

template <class T, bool Linear>
AffineRunFn affineFor(uint32_t channels)
{
    // Bilinear 4 x 8-bit texels have the packed loop. if constexpr keeps it out of the 16-bit and
    // nearest variants, which it could not serve. Channel counts other than 1 and 2 are treated as
    // 4.
    if constexpr (std::is_same_v<T, uint8_t> && Linear)
        if (channels == 4) return affineRun4x8;
    switch (channels) {
    case 1: return affineRunErased<T, 1, Linear>;
    case 2: return affineRunErased<T, 2, Linear>;
    default: return affineRunErased<T, 4, Linear>;
    }
}

// Pixels [a, b) of a row whose coordinate p0 + i * dp stays inside [lo, hi).
void insideRun(double p0, double dp, double lo, double hi, uint32_t count, int64_t& a, int64_t& b)
{
    // A constant coordinate is either inside for the whole row or for none of it. The test is
    // written in the negative so that a NaN coordinate also ends up with an empty run.
    if (dp == 0) {
        if (!(p0 >= lo && p0 < hi)) a = b = 0;
        return;
    }
    // Solves p0 + i * dp for both bounds. With p0 = -2, dp = 0.5, lo = 0 and hi = 10 the ends are
    // 4 and 24: pixel 4 sits at 0 and is in, pixel 24 sits at 10 and is out. A falling coordinate
    // meets hi first, hence the swap.
    double first = (lo - p0) / dp, last = (hi - p0) / dp;
    if (dp < 0) std::swap(first, last);
    const double fa = std::ceil(first), fb = std::ceil(last);
    // The limits are applied while the value is still a double, since converting one that is out
    // of range for int64_t is undefined. max and min narrow the run passed in, so calling this
    // once per axis leaves the pixels that are inside on both. The result may have a >= b, which
    // means empty.
    a = std::max<int64_t>(a, fa > double(count) ? int64_t(count) : (fa < 0 ? 0 : int64_t(fa)));
    b = std::min<int64_t>(b, fb > double(count) ? int64_t(count) : (fb < 0 ? 0 : int64_t(fb)));
}

} // namespace

// The values are the number of channels, the bytes per channel, whether the format is unorm, and a
// flag that is set for BGRA8 alone. Integer formats have unorm false, which keeps RowSampler from
// filtering them on its fast paths. Formats not listed get the default layout.
TexelLayout texelLayout(PixelFormat f)
{
    switch (f) {
    case PixelFormat::A8Unorm: return {1, 1, true, false};
    case PixelFormat::R8Unorm: return {1, 1, true, false};
    case PixelFormat::R8Uint: return {1, 1, false, false};
    case PixelFormat::R16Unorm: return {1, 2, true, false};
    case PixelFormat::RG8Unorm: return {2, 1, true, false};
    case PixelFormat::RG8Uint: return {2, 1, false, false};
    case PixelFormat::RG16Unorm: return {2, 2, true, false};
    case PixelFormat::RGBA8Unorm: return {4, 1, true, false};
    case PixelFormat::RGBA8Uint: return {4, 1, false, false};
    case PixelFormat::BGRA8Unorm: return {4, 1, true, true};
    default: return {};
    }
}

ConvertRowFn convertRowFunction(PixelFormat from, PixelFormat to)
{
    // The cheapest exact route is tried first: a plain copy for equal formats, then the byte swap
    // between BGRA8 and RGBA8, and Float4 for what is left. Null means there is no conversion for
    // the pair.
    if (!isColorFormat(from) || !isColorFormat(to) || from == PixelFormat::Depth32Float_Stencil8) return nullptr;
    if (from == to) {
        switch (bytesPerPixel(from)) {
        case 1: return copyTexels1;
        case 2: return copyTexels2;
        default: return copyTexels4;
        }
    }
    const bool bgraRgba = (from == PixelFormat::BGRA8Unorm && to == PixelFormat::RGBA8Unorm)
                          || (from == PixelFormat::RGBA8Unorm && to == PixelFormat::BGRA8Unorm);
    if (bgraRgba) return swapRedBlue;
    // Picks the source half of a ten by ten table of converters; convertFrom picks the target half
    // and gives null for a target byFormat does not list.
    switch (from) {
    case PixelFormat::A8Unorm: return convertFrom<PixelFormat::A8Unorm>(to);
    case PixelFormat::R8Unorm: return convertFrom<PixelFormat::R8Unorm>(to);
    case PixelFormat::R8Uint: return convertFrom<PixelFormat::R8Uint>(to);
    case PixelFormat::R16Unorm: return convertFrom<PixelFormat::R16Unorm>(to);
    case PixelFormat::RG8Unorm: return convertFrom<PixelFormat::RG8Unorm>(to);
    case PixelFormat::RG8Uint: return convertFrom<PixelFormat::RG8Uint>(to);
    case PixelFormat::RG16Unorm: return convertFrom<PixelFormat::RG16Unorm>(to);
    case PixelFormat::RGBA8Unorm: return convertFrom<PixelFormat::RGBA8Unorm>(to);
    case PixelFormat::RGBA8Uint: return convertFrom<PixelFormat::RGBA8Uint>(to);
    case PixelFormat::BGRA8Unorm: return convertFrom<PixelFormat::BGRA8Unorm>(to);
    default: return nullptr;
    }
}

LoadRowFn loadRowFunction(PixelFormat f)
{
    // Null for a format without a row loop, so the caller has to test the result.
    return byFormat<PickLoad, LoadRowFn>(f);
}

StoreRowFn storeRowFunction(PixelFormat f)
{
    return byFormat<PickStore, StoreRowFn>(f);
}

Float4 blendColor(const BlendState& st, const Float4& s, const Float4& d)
{
    const float sc[4] = {s.x, s.y, s.z, s.w}, dc[4] = {d.x, d.y, d.z, d.w};
    float out[4];
    // Colour channels use the RGB factors and operation, the fourth channel the alpha ones. For
    // premultiplied source-over, a source of 0.5 with alpha 0.5 over a destination of 1 gives 0.5
    // * 1 + 1 * 0.5 = 1. Nothing is clamped here.
    for (int c = 0; c < 4; ++c) {
        const bool alpha = c == 3;
        const BlendFactor sourceFactor = alpha ? st.sourceAlphaBlendFactor : st.sourceRGBBlendFactor;
        const BlendFactor destinationFactor = alpha ? st.destinationAlphaBlendFactor : st.destinationRGBBlendFactor;
        const float sf = factorOf(sourceFactor, sc[c], dc[c], s.w, d.w);
        const float df = factorOf(destinationFactor, sc[c], dc[c], s.w, d.w);
        out[c] = operate(alpha ? st.alphaBlendOperation : st.rgbBlendOperation, sc[c], dc[c], sf, df);
    }
    return {out[0], out[1], out[2], out[3]};
}

BlendRowFn blendRowFunction(const BlendState& st, PixelFormat target)
{
    // Blending with One and Zero under Add yields the source itself, so it counts as no blending.
    // Null then stands for a plain replacement of the destination; a target byFormat does not list
    // gives null as well.
    const bool replaces = !st.blendingEnabled
                          || (st.sourceRGBBlendFactor == BF::One && st.sourceAlphaBlendFactor == BF::One
                              && st.destinationRGBBlendFactor == BF::Zero && st.destinationAlphaBlendFactor == BF::Zero
                              && st.rgbBlendOperation == BlendOperation::Add
                              && st.alphaBlendOperation == BlendOperation::Add);
    if (replaces) return nullptr;
    const bool eightBit4 = target == PixelFormat::BGRA8Unorm || target == PixelFormat::RGBA8Unorm;
    // The integer loops know Add and texels of four bytes with alpha last. One other operation, or
    // one factor outside the table, sends the whole blend to the Float4 version.
    if (eightBit4 && st.rgbBlendOperation == BlendOperation::Add && st.alphaBlendOperation == BlendOperation::Add) {
        for (const Blend8Entry& e : kBlend8)
            if (e.srgb == st.sourceRGBBlendFactor && e.drgb == st.destinationRGBBlendFactor
                && e.sa == st.sourceAlphaBlendFactor && e.da == st.destinationAlphaBlendFactor)
                return e.fn;
    }
    return byFormat<PickBlend, BlendRowFn>(target);
}

void blendOverRow8(const uint8_t* src, const uint8_t* under, uint8_t* dst, uint32_t count)
{
    // Unlike blendOverSimd, the layer underneath and the output are separate arguments here.
    detail::blendPremultipliedOver8(src, under, dst, count);
}

void weightedSumRows8(const uint8_t* const* sources, const uint32_t* weights, uint32_t count, size_t n, uint8_t* out)
{
    detail::weightedSumRows8(sources, weights, count, n, out);
}

// --- RowSampler ------------------------------------------------------------------------------------

struct RowSampler::SharedColumns {
    // These five values are the key scaleColumns searches by, and the arrays follow from them.
    // Anything else that came to influence a tap would have to join the key, or samplers would be
    // given taps made for other settings.
    uint32_t sourceWidth, outWidth;
    bool linear, simd;
    SamplerAddressMode mode;
    std::vector<Tap> taps; // one per output column
    // The SIMD rows' form of the taps, a whole block longer (the padding repeats the last tap).
    std::vector<int32_t> off0, off1;
    std::vector<uint32_t> w0, w1;
};

RowSampler::RowSampler(const Texture& source, const SamplerDescriptor& sampler)
    : source_(source), desc_(sampler), layout_(texelLayout(source.pixelFormat())),
      bpp_(bytesPerPixel(source.pixelFormat()))
{
    // The magnification filter alone decides whether the taps blend two texels or take one, also
    // when the row shrinks.
    linear_ = desc_.magFilter == SamplerMinMagFilter::Linear;
    // 16-bit lanes are read in place: rows over outside memory that is not 2-byte aligned take the general path.
    const bool aligned = layout_.bytesPerChannel != 2
                         || ((reinterpret_cast<uintptr_t>(source.rowPointer(0)) | source.bytesPerRow()) & 1) == 0;
    // Without fast_, texels go one by one through samplePointTexels. Integer formats take that
    // route, as do 16-bit rows at odd addresses.
    fast_ = layout_.unorm && aligned;
    // The SIMD rows address texels by 31-bit byte offsets from the first row.
    const bool offsetsFit = uint64_t(source.bytesPerRow()) * source.height() < (uint64_t(1) << 31);
    // A tightly packed 16384 x 16384 texture of 4-byte texels takes 2^30 bytes and passes; 32768
    // rows of 65536 bytes reach 2^31 and do not.
    simdAffine_ = fast_ && layout_.channels == 4 && layout_.bytesPerChannel == 1 && offsetsFit;
}

RowSampler::Tap RowSampler::tapAt(double s, uint32_t size, SamplerAddressMode mode) const
{
    // Kept within a margin around the texture so the conversions stay defined; NaN reads at -2.
    const double lim = double(size) + 2.0;
    s = s > -2.0 ? (s < lim ? s : lim) : -2.0;
    // size must be at least 1, because std::clamp below requires a last index that is not
    // negative.
    const int32_t last = int32_t(size) - 1;
    const bool zero = mode == SamplerAddressMode::ClampToZero;
    Tap t;
    if (linear_) {
        // Texel i has its centre at i + 0.5, hence the shift. For s = 2.25, xs is 1.75, so texels
        // 1 and 2 get weights 64 and 192. At s = 0 the pair is -1 and 0 with 128 each; clamping to
        // the edge then reads texel 0 twice.
        const double xs = s - 0.5, f = std::floor(xs);
        const int32_t i = int32_t(f);
        const uint16_t w1 = weight256(xs - f);
        t.i0 = i, t.i1 = i + 1, t.w0 = uint16_t(256 - w1), t.w1 = w1;
    } else {
        t.i0 = t.i1 = int32_t(std::floor(s));
        t.w0 = 256, t.w1 = 0;
    }
    // This has to come before the indices are clamped, which would hide that they were outside.
    // The weights may then add up to less than 256, so a bilinear row fades to zero over the last
    // half texel.
    if (zero) {
        if (t.i0 < 0 || t.i0 > last) t.w0 = 0;
        if (t.i1 < 0 || t.i1 > last) t.w1 = 0;
    }
    t.i0 = std::clamp(t.i0, 0, last);
    t.i1 = std::clamp(t.i1, 0, last);
    if (t.w1 == 0) t.i1 = t.i0; // keeps the span of a nearest or exact tap to one texel
    return t;
}

void RowSampler::setColumns(double x0, double dx, uint32_t count)
{
    // Explicit columns replace a postponed scale setup; with the flag still set, the next
    // ensureColumns would overwrite them. Dropping shared_ matters too, since finishColumns would
    // otherwise take its SIMD arrays from the old shared taps.
    columnsPending_ = false;
    shared_.reset();
    ownTaps_.resize(count);
    // Each position is computed from x0 rather than summed up, so rounding errors do not grow
    // along the row.
    for (uint32_t i = 0; i < count; ++i) ownTaps_[i] = tapAt(x0 + double(i) * dx, source_.width(), desc_.sAddressMode);
    taps_ = ownTaps_.data();
    finishColumns(x0, dx, count);
}

void RowSampler::finishColumns(double x0, double dx, uint32_t count)
{
    columnCount_ = count;
    columnX0_ = x0, columnDx_ = dx;
    // Finds the half-open range of source columns the taps touch, so that vertical blending can
    // skip the rest of the row. Taps on columns 3 to 4 and 7 to 8 give 3 and 9.
    spanLo_ = INT32_MAX, spanHi_ = INT32_MIN;
    for (uint32_t i = 0; i < count; ++i) {
        spanLo_ = std::min(spanLo_, std::min(taps_[i].i0, taps_[i].i1));
        spanHi_ = std::max(spanHi_, std::max(taps_[i].i0, taps_[i].i1) + 1);
    }
    // With no columns the starting extremes are still in place, and subtracting them would
    // overflow.
    if (count == 0) spanLo_ = spanHi_ = 0;
    // Source texel centres one after another: every tap is one whole texel of a run.
    const double frac = x0 - std::floor(x0);
    // Holds when every output column sits on the centre of a source texel inside the row, so that
    // no horizontal filter is needed. With x0 = 2.5 and 4 columns, the last test gives 2.5 + 4 -
    // 0.5 = 6, so the source must be at least 6 wide and columns 2 to 5 are taken.
    identityColumns_ = dx == 1.0 && frac == 0.5 && count > 0 && x0 >= 0.5
                       && x0 + double(count) - 0.5 <= double(source_.width());
    columnFirst_ = int32_t(std::floor(x0));
    // Rows filtered with the previous taps are no longer valid, and -1 matches no clamped row
    // index.
    horizontalRow_[0] = horizontalRow_[1] = -1;
    halfColumns_ = false;
    simdColumns_ = simdAffine_ && !identityColumns_ && count > 0;
    if (simdColumns_) {
        // The SIMD rows work in whole blocks, so the count is rounded up to a multiple of the
        // block. The extra columns need valid offsets as well, because they are read like the
        // others.
        const size_t padded = (size_t(count) + detail::kSampleBlock - 1) / detail::kSampleBlock * detail::kSampleBlock;
        simdCount_ = uint32_t(padded);
        if (shared_ && !shared_->off0.empty()) {
            // The shared arrays run a whole block past the output's last column.
            const size_t first = size_t(taps_ - shared_->taps.data());
            simdOff0_ = shared_->off0.data() + first, simdOff1_ = shared_->off1.data() + first;
            simdW0_ = shared_->w0.data() + first, simdW1_ = shared_->w1.data() + first;
        } else {
            off0_.resize(padded), off1_.resize(padded), w0_.resize(padded), w1_.resize(padded);
            for (size_t i = 0; i < padded; ++i) {
                const Tap& t = taps_[std::min<size_t>(i, count - 1)]; // the padding repeats the last tap
                // Offsets are in bytes, four per texel, which simdAffine_ ensures.
                off0_[i] = t.i0 * 4, off1_[i] = t.i1 * 4, w0_[i] = t.w0, w1_[i] = t.w1;
            }
            simdOff0_ = off0_.data(), simdOff1_ = off1_.data(), simdW0_ = w0_.data(), simdW1_ = w1_.data();
        }
        for (auto& h : horizontal_) h.resize(2 * padded);
    }
}

const uint32_t* RowSampler::horizontalRow(int32_t row, int32_t keep)
{
    // A cache of two horizontally filtered rows. When enlarging, successive output rows mostly
    // need the same pair: after source rows 4 and 5 come 5 and 6, so 5 is found and 6 replaces 4.
    // Rows are matched by number alone; a change to the source's texels does not refresh them by
    // itself.
    for (int k = 0; k < 2; ++k)
        if (horizontalRow_[k] == row) return horizontal_[k].data();
    // keep is the other row of the current pair. Its slot is spared, because sampleRow may already
    // hold a pointer into it.
    const int k = horizontalRow_[0] == keep ? 1 : 0;
    detail::horizontalRow4x8Simd(source_.rowPointer(uint32_t(row)), source_.width(), simdOff0_, simdOff1_, simdW0_, simdW1_, simdCount_,
                                 horizontal_[k].data());
    horizontalRow_[k] = row;
    return horizontal_[k].data();
}

void RowSampler::sampleRow(double y, uint8_t* out)
{
    // Taps may still be postponed from setColumnsForScale, and everything below depends on them.
    ensureColumns();
    const uint32_t n = columnCount_;
    if (n == 0) return;
    if (!fast_) {
        for (uint32_t i = 0; i < n; ++i) {
            // Integer formats: the general rules at each column's coordinate.
            samplePointTexels(columnX0_ + double(i) * columnDx_, y, out + i * bpp_);
        }
        return;
    }
    // The vertical tap follows the same rules as the columns, with the other address mode. A
    // single full weight allows one row to be used alone; two zero weights mean the row lies
    // wholly outside under ClampToZero.
    const Tap ty = tapAt(y, source_.height(), desc_.tAddressMode);
    const uint8_t* r0 = source_.rowPointer(uint32_t(ty.i0));
    const uint8_t* r1 = source_.rowPointer(uint32_t(ty.i1));
    const bool oneRow = ty.w1 == 0 && ty.w0 == 256;
    const bool zeroRow = ty.w0 == 0 && ty.w1 == 0;
    if (zeroRow) {
        std::memset(out, 0, n * bpp_);
        return;
    }
    const uint32_t C = layout_.channels;
    const bool sixteen = layout_.bytesPerChannel == 2;
    if (identityColumns_ && oneRow) {
        std::memcpy(out, r0 + size_t(columnFirst_) * bpp_, n * bpp_);
        return;
    }
    if (identityColumns_) {
        // Columns line up with the source, so the two rows are blended lane by lane without taps
        // and channels need no separate handling. One factor of 256 is taken out with rounding.
        const size_t lanes = size_t(n) * C;
        if (sixteen) {
            const auto* a = reinterpret_cast<const uint16_t*>(r0) + size_t(columnFirst_) * C;
            const auto* b = reinterpret_cast<const uint16_t*>(r1) + size_t(columnFirst_) * C;
            auto* o = reinterpret_cast<uint16_t*>(out);
            for (size_t k = 0; k < lanes; ++k) o[k] = uint16_t((a[k] * uint32_t(ty.w0) + b[k] * uint32_t(ty.w1) + 128u) >> 8);
        } else {
            const uint8_t* a = r0 + columnFirst_ * C;
            const uint8_t* b = r1 + columnFirst_ * C;
            for (size_t k = 0; k < lanes; ++k) out[k] = uint8_t((a[k] * uint32_t(ty.w0) + b[k] * uint32_t(ty.w1) + 128u) >> 8);
        }
        return;
    }
    if (simdColumns_) {
        // Filters horizontally first, unlike the scalar path below, because those results can
        // serve the next output row through the cache. Each call names the other row as the one to
        // keep, so the second cannot overwrite what a points to. When both taps name the same row,
        // it is filtered once.
        const uint32_t* a = horizontalRow(ty.i0, ty.i1);
        const uint32_t* b = ty.i1 == ty.i0 ? a : horizontalRow(ty.i1, ty.i0);
        detail::verticalRow4x8Simd(a, b, ty.w0, ty.w1, n, out);
        return;
    }
    const Tap* taps = taps_;
    if (oneRow) {
        if (sixteen) {
            const auto* r = reinterpret_cast<const uint16_t*>(r0);
            auto* o = reinterpret_cast<uint16_t*>(out);
            if (C == 1) sampleColumns<uint16_t, 1>(r, taps, n, o);
            else if (C == 2) sampleColumns<uint16_t, 2>(r, taps, n, o);
            else sampleColumns<uint16_t, 4>(r, taps, n, o);
        } else {
            if (C == 1) sampleColumns<uint8_t, 1>(r0, taps, n, out);
            else if (C == 2) sampleColumns<uint8_t, 2>(r0, taps, n, out);
            else sampleColumns4x8(r0, taps, n, out);
        }
        return;
    }
    // The scalar path blends the two rows first, over the touched columns alone, and then runs the
    // taps over the result. spanLo_ is passed along because the blended buffer starts at that
    // column.
    const uint32_t lanes = uint32_t(spanHi_ - spanLo_) * C;
    if (sixteen) {
        blended32_.resize(lanes);
        blendRows(reinterpret_cast<const uint16_t*>(r0) + size_t(spanLo_) * C,
                  reinterpret_cast<const uint16_t*>(r1) + size_t(spanLo_) * C, ty.w0, ty.w1, lanes, blended32_.data());
        auto* o = reinterpret_cast<uint16_t*>(out);
        if (C == 1) blendColumns<uint16_t, uint32_t, 1>(blended32_.data(), spanLo_, taps, n, o);
        else if (C == 2) blendColumns<uint16_t, uint32_t, 2>(blended32_.data(), spanLo_, taps, n, o);
        else blendColumns<uint16_t, uint32_t, 4>(blended32_.data(), spanLo_, taps, n, o);
    } else {
        blended16_.resize(lanes);
        blendRows(r0 + size_t(spanLo_) * C, r1 + size_t(spanLo_) * C, ty.w0, ty.w1, lanes, blended16_.data());
        if (C == 1) blendColumns<uint8_t, uint16_t, 1>(blended16_.data(), spanLo_, taps, n, out);
        else if (C == 2) blendColumns<uint8_t, uint16_t, 2>(blended16_.data(), spanLo_, taps, n, out);
        else blendColumns4x8(blended16_.data(), spanLo_, taps, n, out);
    }
}

// Like blendColumns, but shifting by 12 instead of 16 leaves the value times 16. Halfway between
// texels 10 and 11 the result is 168, which is 10.5, and a full 255 becomes 4080.
template <int C, class TapT>
void fineColumns(const uint16_t* __restrict b, int32_t lo, const TapT* taps, uint32_t count, uint16_t* __restrict out)
{
    // b holds texels x 256 (vertically blended); the result keeps four fractional bits.
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t* p0 = b + size_t(taps[i].i0 - lo) * C;
        const uint16_t* p1 = b + size_t(taps[i].i1 - lo) * C;
        for (int c = 0; c < C; ++c)
            out[size_t(i) * C + c] = uint16_t((uint32_t(p0[c]) * taps[i].w0 + uint32_t(p1[c]) * taps[i].w1 + 2048u) >> 12);
    }
}

void RowSampler::sampleRowFine(double y, uint16_t* out)
{
    const uint32_t n = columnCount_, C = layout_.channels;
    if (n == 0) return;
    // Fine samples run from 0 to 4080, that is 255 * 16, whatever the source. 16-bit results are
    // rescaled with rounding, so 65535 becomes 4080; 8-bit ones are shifted up by four bits and
    // carry no extra precision.
    if (!fast_ || layout_.bytesPerChannel != 1) {
        // Not an 8-bit unorm source: the 8-bit result, scaled.
        fine8_.resize(size_t(n) * bpp_);
        sampleRow(y, fine8_.data());
        for (size_t k = 0; k < size_t(n) * C; ++k) {
            if (layout_.bytesPerChannel == 2) {
                uint16_t v;
                std::memcpy(&v, fine8_.data() + 2 * k, 2);
                out[k] = uint16_t((uint32_t(v) * 4080u + 32767u) / 65535u);
            } else {
                out[k] = uint16_t(fine8_[k] << 4);
            }
        }
        return;
    }
    const Tap ty = tapAt(y, source_.height(), desc_.tAddressMode);
    const uint8_t* r0 = source_.rowPointer(uint32_t(ty.i0));
    const uint8_t* r1 = source_.rowPointer(uint32_t(ty.i1));
    // This runs before ensureColumns. That is sound because setColumnsForScale clears
    // identityColumns_ when it postpones the taps, so a columnFirst_ left from an earlier setup is
    // not used.
    if (identityColumns_ && ty.w1 == 0 && ty.w0 == 256) {
        const uint8_t* __restrict p = r0 + size_t(columnFirst_) * C;
        for (size_t k = 0; k < size_t(n) * C; ++k) out[k] = uint16_t(p[k] << 4);
        return;
    }
    // The doubled path reads no taps, so it is tried while they are still unmade. If the row's
    // vertical weights do not suit it, it returns false and the taps are built after all.
    if (halfColumns_ && sampleRowFineHalf(ty, r0, r1, out)) return;
    ensureColumns();
    const uint32_t lanes = uint32_t(spanHi_ - spanLo_) * C;
    blended16_.resize(lanes);
    blendRows(r0 + size_t(spanLo_) * C, r1 + size_t(spanLo_) * C, ty.w0, ty.w1, lanes, blended16_.data());
    if (C == 1) fineColumns<1>(blended16_.data(), spanLo_, taps_, n, out);
    else if (C == 2) fineColumns<2>(blended16_.data(), spanLo_, taps_, n, out);
    else fineColumns<4>(blended16_.data(), spanLo_, taps_, n, out);
}

void RowSampler::setColumnsForScale(uint32_t outX0, uint32_t count, uint32_t outWidth)
{
    scaleX0_ = outX0, scaleOutWidth_ = outWidth;
    // Exact doubling of an 8-bit row of one or two channels puts each output column a quarter
    // texel from a centre, so the weights are 1/4 and 3/4 throughout. ClampToEdge is required
    // because the shortcut repeats the edge texel, and the columns must end within the output
    // width so that no source texel past the row is asked for.
    const bool half = fast_ && linear_ && layout_.bytesPerChannel == 1 && layout_.channels <= 2 && count > 0
                      && desc_.sAddressMode == SamplerAddressMode::ClampToEdge
                      && uint64_t(outWidth) == 2 * uint64_t(source_.width()) && uint64_t(outX0) + count <= outWidth;
    columnsPending_ = true;
    columnCount_ = count;
    halfColumns_ = half;
    if (half) {
        // Doubled rows need no taps: they are made when a row of another kind asks for them.
        identityColumns_ = simdColumns_ = false;
        return;
    }
    ensureColumns();
}


std::shared_ptr<const RowSampler::SharedColumns> RowSampler::scaleColumns(uint32_t sourceWidth, uint32_t outWidth,
                                                                          const RowSampler& sampler, bool simd)
{
    // Resample geometries whose taps are kept. A dispatch's tiles share one; a frame has a few sizes at a
    // time (pictures, their chroma planes, masks), so a handful covers every pass of a frame.
    constexpr size_t kKept = 16;
    static std::mutex mutex;
    // Guarded by mutex; the entries themselves are immutable once published. Never destroyed: a pass still
    // running on the device's workers while the process exits keeps reading it.
    static auto& kept = *new std::vector<std::shared_ptr<const SharedColumns>>;
    static size_t next = 0;

    const SamplerAddressMode mode = sampler.desc_.sAddressMode;
    // The lock is also held while missing taps are made, so threads that ask for the same geometry
    // together build it once and share it.
    std::scoped_lock lock(mutex);
    for (const auto& c : kept)
        if (c->sourceWidth == sourceWidth && c->outWidth == outWidth && c->linear == sampler.linear_
            && c->mode == mode && c->simd == simd)
            return c;
    auto c = std::make_shared<SharedColumns>();
    c->sourceWidth = sourceWidth, c->outWidth = outWidth, c->linear = sampler.linear_, c->mode = mode, c->simd = simd;
    // Taps cover the whole output width rather than one tile, so samplers for different tiles can
    // each take a slice of the same table.
    c->taps.resize(outWidth);
    // Multiplied before dividing, so that a centre that falls on a texel boundary lands on it exactly.
    const double w = sourceWidth, ow = outWidth;
    for (uint32_t i = 0; i < outWidth; ++i) c->taps[i] = sampler.tapAt((double(i) + 0.5) * w / ow, sourceWidth, mode);
    if (simd && outWidth > 0) {
        // A full extra block lets a slice that starts at any column be read in whole blocks
        // without running off the end.
        const size_t padded = size_t(outWidth) + detail::kSampleBlock;
        c->off0.resize(padded), c->off1.resize(padded), c->w0.resize(padded), c->w1.resize(padded);
        for (size_t i = 0; i < padded; ++i) {
            const Tap& t = c->taps[std::min<size_t>(i, outWidth - 1)];
            c->off0[i] = t.i0 * 4, c->off1[i] = t.i1 * 4, c->w0[i] = t.w0, c->w1[i] = t.w1;
        }
    }
    // Once the table is full, entries are replaced in turn. A sampler still using a replaced entry
    // holds its own shared_ptr, so the arrays live on until it lets go.
    if (kept.size() < kKept) {
        kept.push_back(c);
    } else {
        kept[next] = c;
        next = (next + 1) % kKept;
    }
    return c;
}

void RowSampler::ensureColumns()
{
    if (!columnsPending_) return;
    columnsPending_ = false;
    // finishColumns clears halfColumns_. The value is put back afterwards so that later fine rows
    // can still use the doubled path now that the taps exist.
    const bool half = halfColumns_;
    const uint32_t count = columnCount_;
    const double w = source_.width(), ow = scaleOutWidth_;
    // The shared table has one tap per output column and no more, so a range running past the
    // width cannot be a slice of it.
    if (uint64_t(scaleX0_) + count > scaleOutWidth_) {
        // Columns past the output's width: taps of their own.
        shared_.reset();
        ownTaps_.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            ownTaps_[i] = tapAt((double(scaleX0_ + i) + 0.5) * w / ow, source_.width(), desc_.sAddressMode);
        taps_ = ownTaps_.data();
    } else {
        shared_ = scaleColumns(source_.width(), scaleOutWidth_, *this, simdAffine_);
        taps_ = shared_->taps.data() + scaleX0_;
    }
    // The first centre and the step are passed in the form setColumns uses. With equal widths the
    // step is 1 and the first centre ends in .5, so an unscaled row is recognised as identity
    // columns.
    finishColumns((double(scaleX0_) + 0.5) * w / ow, w / ow, count);
    halfColumns_ = half;
}

namespace {

// Fine samples of a doubled row from quarter-weighted texels q (q[0] and q[last] repeat the edge texel
// where the row ends): output 2k is q[k - 1] + 3 q[k], output 2k + 1 is 3 q[k] + q[k + 1].
template <int C>
void doubleQuarters(const uint16_t* __restrict q, size_t texels, uint16_t* __restrict out)
{
    // Source texel j is at q[j + 1], because q starts with the left neighbour. Texels 10 and 20
    // with the full row weight of 4 give q = 40, 40, 80, 80 and the outputs 160, 200, 280, 320,
    // which are 10, 12.5, 17.5 and 20 in sixteenths. The scalar loop finishes what the SIMD helper
    // left.
    for (size_t j = detail::doubleQuarters16Simd(q, texels, C, out); j < texels; ++j)
        for (int c = 0; c < C; ++c) {
            const uint16_t mid = uint16_t(3 * q[(j + 1) * C + c]);
            out[2 * j * C + c] = uint16_t(q[j * C + c] + mid);
            out[(2 * j + 1) * C + c] = uint16_t(mid + q[(j + 2) * C + c]);
        }
}

} // namespace

bool RowSampler::sampleRowFineHalf(const Tap& ty, const uint8_t* r0, const uint8_t* r1, uint16_t* out)
{
    // The row weights must be whole quarters that add up to 1, such as 64 and 192 when the height
    // is doubled too, or 256 and 0. Otherwise nothing is written and the caller takes the tap
    // path.
    if (ty.w0 % 64 != 0 || ty.w1 % 64 != 0 || ty.w0 + ty.w1 != 256) return false;
    const uint32_t C = layout_.channels, n = columnCount_;
    const uint32_t qa = ty.w0 / 64, qb = ty.w1 / 64;
    const int32_t last = int32_t(source_.width()) - 1;
    // The source texels whose pairs of output columns cover the request. Starting at column 3 with
    // 4 columns, k0 is 1 and k1 is 3: three texels, which produce columns 2 to 7.
    const int32_t k0 = int32_t(scaleX0_ / 2), k1 = int32_t((scaleX0_ + n - 1) / 2);
    const size_t texels = size_t(k1 - k0 + 1);
    quarters_.resize((texels + 2) * C);
    // Source texels k0 - 1 .. k1 + 1, the ones past an edge repeating it.
    const int32_t lo = std::max(k0 - 1, 0), hi = std::min(k1 + 1, last);
    // When the left neighbour does not exist, writing starts one texel later, leaving a gap at the
    // front of quarters_ to be filled below.
    uint16_t* __restrict q = quarters_.data() + size_t(lo - (k0 - 1)) * C;
    const uint8_t* __restrict a = r0 + size_t(lo) * C;
    const uint8_t* __restrict b = r1 + size_t(lo) * C;
    const size_t lanes = size_t(hi - lo + 1) * C;
    for (size_t t = detail::quarterRow8Simd(a, b, qa, qb, lanes, q); t < lanes; ++t) q[t] = uint16_t(qa * a[t] + qb * b[t]);
    // Fills the places beyond the row's ends with the edge texel, which is what ClampToEdge asks
    // for. The length is C values of two bytes.
    if (k0 - 1 < lo) std::memcpy(quarters_.data(), quarters_.data() + C, C * 2);
    if (k1 + 1 > hi) std::memcpy(quarters_.data() + (texels + 1) * C, quarters_.data() + texels * C, C * 2);
    // An even start and an even count match whole pairs, so the result can go straight to the
    // output. Otherwise the pairs are made in a scratch row and the wanted part is copied: for
    // columns 3 to 6, from offset 1.
    const bool whole = scaleX0_ % 2 == 0 && n % 2 == 0;
    pairs_.resize(whole ? 0 : 2 * texels * C);
    uint16_t* dst = whole ? out : pairs_.data();
    if (C == 1) doubleQuarters<1>(quarters_.data(), texels, dst);
    else doubleQuarters<2>(quarters_.data(), texels, dst);
    if (!whole) std::memcpy(out, pairs_.data() + size_t(scaleX0_ - 2 * uint32_t(k0)) * C, size_t(n) * C * 2);
    return true;
}

uint32_t RowSampler::sourceHeight() const
{
    return source_.height();
}

void RowSampler::sampleRowForScale(uint32_t outY, uint32_t outHeight, uint8_t* out)
{
    // Maps the centre of an output row to source texels. From 4 rows to 8, row 0 lands at 0.25 and
    // row 1 at 0.75.
    sampleRow((double(outY) + 0.5) * double(source_.height()) / double(outHeight), out);
}

void RowSampler::samplePointTexels(double x, double y, uint8_t* out) const
{
    SamplerDescriptor d = desc_;
    // x and y are texel positions here, whatever the sampler says, so normalisation is switched
    // off in a copy of the descriptor. A sampler state is built for each call, which makes this
    // the slow route, used for row ends and sources without a fast path.
    d.normalizedCoordinates = false;
    const SamplerState s(d);
    encodeTexel(source_.pixelFormat(), out, sample(source_, s, float(x), float(y)));
}

void RowSampler::sampleAffineRow(double x0, double y0, double dx, double dy, uint32_t count, uint8_t* out)
{
    if (count == 0) return;
    // Along a row of texel centres (within what the 1/256 weights can tell apart) the row is the texels.
    constexpr double kExact = 1.0 / 1024;
    const double fx = x0 - std::floor(x0), fy = y0 - std::floor(y0);
    // dx may differ from 1 by so little that the drift over the whole row stays under 1/1024
    // texel. Together with a starting offset below 1/1024 that is less than half a step of 1/256,
    // so the weights would round to a single texel anyway. The position tests keep the copied run
    // inside the source.
    if (fast_ && dy == 0 && std::fabs(dx - 1.0) * count < kExact && std::fabs(fx - 0.5) < kExact
        && std::fabs(fy - 0.5) < kExact && x0 > 0 && y0 > 0 && x0 + count - 0.5 < source_.width() + kExact
        && y0 < source_.height()) {
        std::memcpy(out, source_.rowPointer(uint32_t(y0)) + size_t(x0) * bpp_, size_t(count) * bpp_);
        return;
    }
    int64_t a = 0, b = int64_t(count);
    const double w = source_.width(), h = source_.height();
    // The run where every tap lies inside: [0, size - 1) after the half-texel shift for bilinear,
    // [0, size) for nearest. A small margin keeps the fixed-point steps on the inside.
    constexpr double kMargin = 1.0 / 1024;
    const double shift = linear_ ? 0.5 : 0.0, reach = linear_ ? 1.0 : 0.0;
    if (fast_) {
        // Each call narrows [a, b) on one axis, so what remains is inside on both. For a bilinear
        // row over 10 texels, the shifted coordinate has to stay between 1/1024 and 9 - 1/1024,
        // which leaves a right-hand neighbour to read.
        insideRun(x0 - shift, dx, kMargin, w - reach - kMargin, count, a, b);
        insideRun(y0 - shift, dy, kMargin, h - reach - kMargin, count, a, b);
    } else {
        // An empty run sends the whole row through samplePointTexels.
        a = b = 0;
    }
    // An empty run is moved to the start, so that the loop before it does nothing and the loop
    // after it covers every pixel exactly once.
    if (a >= b) a = b = 0;
    for (int64_t i = 0; i < a; ++i) samplePointTexels(x0 + double(i) * dx, y0 + double(i) * dy, out + size_t(i) * bpp_);
    if (a < b) {
        constexpr double kOne = 4294967296.0; // 2^32
        // The fixed-point start is computed from pixel a directly. Rounding the step costs at most
        // 2^-33 texel per pixel, so a million pixels drift by about 2^-13, well within the margin
        // of 2^-10.
        const int64_t fx = std::llround((x0 + double(a) * dx - shift) * kOne);
        const int64_t fy = std::llround((y0 + double(a) * dy - shift) * kOne);
        const int64_t fdx = std::llround(dx * kOne), fdy = std::llround(dy * kOne);
        const AffineRunFn run = layout_.bytesPerChannel == 2
                                    ? (linear_ ? affineFor<uint16_t, true>(layout_.channels) : affineFor<uint16_t, false>(layout_.channels))
                                    : (linear_ ? affineFor<uint8_t, true>(layout_.channels) : affineFor<uint8_t, false>(layout_.channels));
        const uint32_t total = uint32_t(b - a);
        uint8_t* runOut = out + size_t(a) * bpp_;
        // The SIMD loop reports how many pixels it has finished, and the scalar run takes over at
        // exactly that position, possibly with nothing left to do.
        const uint32_t done = simdAffine_ ? detail::affineRun4x8Simd(source_.rowPointer(0), source_.bytesPerRow(), fx, fy,
                                                                     fdx, fdy, total, linear_, runOut)
                                          : 0;
        run(source_, fx + int64_t(done) * fdx, fy + int64_t(done) * fdy, fdx, fdy, total - done, runOut + size_t(done) * bpp_);
    }
    for (int64_t i = std::max(a, b); i < int64_t(count); ++i)
        samplePointTexels(x0 + double(i) * dx, y0 + double(i) * dy, out + size_t(i) * bpp_);
}

void RowSampler::samplePoints(const float* u, const float* v, uint32_t count, uint8_t* out) const
{
    const bool zeroX = desc_.sAddressMode == SamplerAddressMode::ClampToZero;
    const bool zeroY = desc_.tAddressMode == SamplerAddressMode::ClampToZero;
    // The SIMD result counts only when the helper reports all points done. With a smaller number
    // the loop below starts again from the first point and overwrites the output.
    if (simdAffine_ && linear_
        && detail::samplePoints4x8Simd(source_.rowPointer(0), source_.bytesPerRow(), source_.width(), source_.height(),
                                       desc_.normalizedCoordinates, zeroX, zeroY, u, v, count, out) == count)
        return;
    // The descriptor is used unchanged, so u and v are normalised or in texels as the sampler
    // says, unlike in samplePointTexels.
    const SamplerState s(desc_);
    const PixelFormat f = source_.pixelFormat();
    for (uint32_t i = 0; i < count; ++i) encodeTexel(f, out + i * bpp_, sample(source_, s, u[i], v[i]));
}

} // namespace gpu
