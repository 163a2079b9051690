// Compiled once per SIMD target by Highway's foreach_target; the dispatchers at the end are compiled once.
//
// Texels are split, as in the pixel layer, into two words of 16-bit halves (channels 0 and 2, channels 1 and
// 3), so that a weight in 1/256 multiplies two channels at once without a carry between them.
//
// Zoom blur: the vertical pass of a zoomed copy works on the 16-bit halves of the horizontal rows lane by lane:
// (a wa + b wb) / 4096 is MulHigh(a, wa << 4) + MulHigh(b, wb << 4), a sixteenth of a code value, at most
// 4080 per copy, so eleven copies and the unscaled one (x 16) stay below 2^16.
#include "filters/kernels/detail/FinalBlurRows.h"

#include <cstring>

#include "gpu/SampleRowsSimd.h"

#undef HWY_TARGET_INCLUDE
// Highway's foreach_target.h includes this path again for each further SIMD target, so it must
// resolve to this very file. The undef above clears any value an earlier header has set.
#define HWY_TARGET_INCLUDE "filters/kernels/detail/FinalBlurRowsSimd.cpp"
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
    // The twelve copies in sixteenths make 192 units per code value, so the mean is a division by
    // 64 here and by 3 on the next line. For an all-white texel: 11 x 4080 + 4080 + 107 = 49067,
    // shifted to 766, and a third of that is 255.
    const uint32_t q = (acc16 + (sharp << 4) + kRoundingBias) >> 6;
    const uint32_t blurred = ((q * kThird) >> 16) >> 1;
    // With m = 0 this gives the sharp value back exactly and with m = 256 the blurred one. A
    // larger m would make 256 - m wrap.
    return uint8_t((blurred * m + sharp * (256 - m) + 128) >> 8);
}

} // namespace qvfilterkernels::radialdetail
#endif

// Compiles everything up to HWY_AFTER_NAMESPACE with the current target's instruction set enabled;
// the two macros must stay paired around the namespace.
HWY_BEFORE_NAMESPACE();
namespace qvfilterkernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace radialdetail;

// (blurred m + sharp (256 - m) + 128) >> 8 in 16-bit lanes (every term below 2^16).
template <class D16>
HWY_INLINE hn::Vec<D16> Mix(D16 d16, hn::Vec<D16> blurred, hn::Vec<D16> sharp, hn::Vec<D16> m)
{
    // The weights sum to 256, so the largest sum is 255 x 256 + 128 = 65408, which still fits an
    // unsigned 16-bit lane.
    const auto full = hn::Set(d16, uint16_t(256)), half = hn::Set(d16, uint16_t(128));
    return hn::ShiftRight<8>(hn::Add(hn::Add(hn::Mul(blurred, m), hn::Mul(sharp, hn::Sub(full, m))), half));
}

#if HWY_TARGET == HWY_SCALAR
// With one column per window, the starts array has one entry for each column and each window spans
// two texels.
uint32_t RadialWindowColumns() { return 1; }

// Plain loop with the same output layout as the vector form. With a group of one column, starts is
// indexed by the column itself.
void RadialAcrossRow(const uint8_t* row, const uint32_t* starts, const uint32_t* rel0, const uint32_t* rel1,
                     const uint32_t* w0, const uint32_t* w1, uint32_t count, uint32_t* out)
{
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t a, b;
        std::memcpy(&a, row + 4 * size_t(starts[k] + rel0[k]), 4);
        std::memcpy(&b, row + 4 * size_t(starts[k] + rel1[k]), 4);
        // The output alternates a block of even words and a block of odd words. With S =
        // kSampleBlock, column S + 3 has block = S and j = 3, so its words go to 2 S + 3 and 3 S +
        // 3.
        const size_t block = k / kSampleBlock * kSampleBlock, j = k % kSampleBlock;
        // The weight is stored twice in its word for the 16-bit lanes of the vector form. Here one
        // 32-bit product covers both channels, so only one copy may be used; the full word would
        // mix the channels.
        const uint32_t wa = w0[k] & 0xFFFFu, wb = w1[k] & 0xFFFFu;
        // Each 16-bit half holds one channel. As long as the two weights sum to at most 256, a
        // half reaches at most 255 x 256 = 65280 and nothing carries into the channel above.
        out[2 * block + j] = (a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb;
        out[2 * block + kSampleBlock + j] = ((a >> 8) & 0x00FF00FFu) * wa + ((b >> 8) & 0x00FF00FFu) * wb;
    }
}
#else
using DA = hn::CappedTag<uint32_t, kSampleBlock>;

// A window of 2 G texels is exactly one vector, so G is half the lane count. The value depends on
// the target chosen at run time, so callers must lay out starts and the rel arrays from it and not
// from a constant.
uint32_t RadialWindowColumns()
{
    return uint32_t(hn::Lanes(DA()) / 2);
}

// Gathers the taps without gather instructions: each half of the output vector has its own window
// of consecutive texels, from which a lane permutation picks both taps of each column.
void RadialAcrossRow(const uint8_t* row, const uint32_t* starts, const uint32_t* rel0, const uint32_t* rel1,
                     const uint32_t* w0, const uint32_t* w1, uint32_t count, uint32_t* out)
{
    const DA d;
    const hn::Repartition<uint16_t, DA> d16;
    const size_t n = hn::Lanes(d), halfLanes = n / 2;
    const auto* texels = reinterpret_cast<const uint32_t*>(row);
    const auto low = hn::Set(d, 0x00FF00FFu);
    const auto firstHalf = hn::FirstN(d, halfLanes);
    // Weighs two channels of each texel at once: 16-bit products, each below 2^16.
    const auto weigh = [&](hn::Vec<DA> a, hn::Vec<DA> b, hn::Vec<DA> wa, hn::Vec<DA> wb) {
        // The products are taken in 16-bit lanes, which is why the weight must be present in both
        // halves of its word: each half multiplies its own channel.
        return hn::BitCast(d, hn::Add(hn::Mul(hn::BitCast(d16, a), hn::BitCast(d16, wa)),
                                      hn::Mul(hn::BitCast(d16, b), hn::BitCast(d16, wb))));
    };
    // There is no tail handling: the index and weight arrays are read, and the output written, in
    // whole vectors. This is why count must be a whole number of blocks.
    for (uint32_t k = 0; k < count; k += uint32_t(n)) {
        // Each half of the vector reads its taps from its own window.
        const uint32_t* start = starts + k / halfLanes;
        // Both loads read a full vector, so each window must lie inside the row even where few of
        // its texels are used. With 8 lanes, k = 8 takes starts[2] for columns 8 to 11 and
        // starts[3] for columns 12 to 15.
        const auto winA = hn::LoadU(d, texels + start[0]), winB = hn::LoadU(d, texels + start[1]);
        // The indices are relative to the window and not to the row; they must stay below the lane
        // count for the table lookup to be valid.
        const auto r0 = hn::IndicesFromVec(d, hn::LoadU(d, rel0 + k));
        const auto r1 = hn::IndicesFromVec(d, hn::LoadU(d, rel1 + k));
        // Both windows are looked up with all the indices, and the mask then keeps the lanes that
        // belong to each. The lanes dropped hold texels of the wrong window.
        const auto a = hn::IfThenElse(firstHalf, hn::TableLookupLanes(winA, r0), hn::TableLookupLanes(winB, r0));
        const auto b = hn::IfThenElse(firstHalf, hn::TableLookupLanes(winA, r1), hn::TableLookupLanes(winB, r1));
        const auto wa = hn::LoadU(d, w0 + k), wb = hn::LoadU(d, w1 + k);
        // Same block layout as the scalar loop. The lane count is capped at kSampleBlock so that a
        // vector stays within one block of even or odd words.
        const size_t block = k / kSampleBlock * kSampleBlock, j = k % kSampleBlock;
        hn::StoreU(weigh(hn::And(a, low), hn::And(b, low), wa, wb), d, out + 2 * block + j);
        hn::StoreU(weigh(hn::And(hn::ShiftRight<8>(a), low), hn::And(hn::ShiftRight<8>(b), low), wa, wb), d,
                   out + 2 * block + kSampleBlock + j);
    }
}
#endif

#if HWY_TARGET == HWY_SCALAR
// One lane cannot hold a texel's two halves: the plain loop.
void RadialFinishRow(const uint32_t* const* upper, const uint32_t* const* lower, const uint32_t* wUpper,
                     const uint32_t* wLower, const uint8_t* sharp, const uint32_t* mask, uint32_t count,
                     uint8_t* out)
{
    // Channel 2, for example, is the high half of the even word, and channel 1 the low half of the
    // odd word.
    static constexpr uint32_t kHalf[4] = {0, 0, 1, 1}, kWord[4] = {0, 1, 0, 1}; // channel c: word (even/odd), half
    for (uint32_t i = 0; i < count; ++i) {
        const size_t block = i / kSampleBlock * kSampleBlock, j = i % kSampleBlock;
        for (uint32_t c = 0; c < 4; ++c) {
            const size_t word = 2 * block + kWord[c] * kSampleBlock + j;
            uint32_t acc = 0;
            for (uint32_t k = 0; k + 1 < kRadialCopies; ++k) {
                const uint32_t a = (upper[k][word] >> (16 * kHalf[c])) & 0xFFFFu, b = (lower[k][word] >> (16 * kHalf[c])) & 0xFFFFu;
                // Each product is truncated on its own, as MulHigh does, so that kRoundingBias
                // fits both forms. For values 100 and 200 weighted 64 : 192, this is 25600 x 1024
                // >> 16 = 400 plus 51200 x 3072 >> 16 = 2400, together 2800 sixteenths, or 175.
                acc += ((a * (wUpper[k] << 4)) >> 16) + ((b * (wLower[k] << 4)) >> 16);
            }
            out[4 * i + c] = finishChannel(acc, sharp[4 * i + c], mask[i] & 0xFFFFu);
        }
    }
}
#else
// Handles the even and odd channels of a vector of texels separately and interleaves them at the
// end. The copies' rows and the mask are loaded as whole vectors even at the tail, so they must be
// readable up to count rounded up to a vector; only sharp and out are handled to the exact count.
void RadialFinishRow(const uint32_t* const* upper, const uint32_t* const* lower, const uint32_t* wUpper,
                     const uint32_t* wLower, const uint8_t* sharp, const uint32_t* mask, uint32_t count,
                     uint8_t* out)
{
    using D32 = hn::CappedTag<uint32_t, kSampleBlock>;
    const D32 d;
    const hn::Repartition<uint16_t, D32> d16;
    const size_t n = hn::Lanes(d);
    const auto low = hn::Set(d, 0x00FF00FFu);
    const auto bias = hn::Set(d16, uint16_t(kRoundingBias)), third = hn::Set(d16, uint16_t(kThird));
    // Serves the last, partial vector twice: first as the padded input and then, once that has
    // been loaded into a register, as the output.
    HWY_ALIGN uint32_t tail[kSampleBlock];
    // The weights as vectors and the rows in locals, once per row (a fixed count, so the sum unrolls).
    constexpr uint32_t kScaled = kRadialCopies - 1;
    hn::Vec<decltype(d16)> wu[kScaled], wl[kScaled];
    const uint16_t* pu[kScaled];
    const uint16_t* pl[kScaled];
    for (uint32_t k = 0; k < kScaled; ++k) {
        // The shift by 4 makes MulHigh return sixteenths of a code value. The largest weight, 256,
        // becomes 4096 and fits the 16-bit lane.
        wu[k] = hn::Set(d16, uint16_t(wUpper[k] << 4)), wl[k] = hn::Set(d16, uint16_t(wLower[k] << 4));
        // The rows are read as 16-bit lanes, two per word, so a word index has to be doubled when
        // it is used with these pointers.
        pu[k] = reinterpret_cast<const uint16_t*>(upper[k]), pl[k] = reinterpret_cast<const uint16_t*>(lower[k]);
    }
    // The copies' vertical passes at word `word` of their rows, summed in sixteenths.
    const auto sum = [&](size_t word) {
        // The sum cannot wrap: a scaled copy adds at most 4080, and eleven of them 44880.
        auto acc = hn::Zero(d16);
        for (uint32_t k = 0; k < kScaled; ++k)
            acc = hn::Add(acc, hn::Add(hn::MulHigh(hn::LoadU(d16, pu[k] + 2 * word), wu[k]),
                                       hn::MulHigh(hn::LoadU(d16, pl[k] + 2 * word), wl[k])));
        return acc;
    };
    for (uint32_t k = 0; k < count; k += uint32_t(n)) {
        const size_t block = k / kSampleBlock * kSampleBlock, j = k % kSampleBlock;
        const bool whole = k + n <= count;
        if (!whole) {
            // Zeroes the lanes past the end, so that the vector is fully defined although only
            // count - k texels may be read from sharp.
            std::memset(tail, 0, sizeof(tail));
            std::memcpy(tail, sharp + 4 * size_t(k), 4 * size_t(count - k));
        }
        const auto p = whole ? hn::LoadU(d, reinterpret_cast<const uint32_t*>(sharp) + k) : hn::Load(d, tail);
        // Both halves of a mask word hold the weight, so the same vector serves the even and the
        // odd channels.
        const auto m = hn::BitCast(d16, hn::LoadU(d, mask + k));
        const auto channels = [&](hn::Vec<D32> p32, size_t word) {
            const auto s = hn::BitCast(d16, p32);
            // The sharp texel is itself the twelfth copy, brought to sixteenths by the shift. With
            // the bias the total is at most 48960 + 107 = 49067, still below 2^16.
            const auto total = hn::Add(hn::Add(sum(word), hn::ShiftLeft<4>(s)), bias);
            // Division by 192 in 16-bit lanes: by 64 with the shift, then by 3 with the high half
            // of a multiplication and one more shift, as finishChannel does it.
            const auto blurred = hn::ShiftRight<1>(hn::MulHigh(hn::ShiftRight<6>(total), third));
            return hn::BitCast(d, Mix(d16, blurred, s, m));
        };
        const auto even = channels(hn::And(p, low), 2 * block + j);
        const auto odd = channels(hn::And(hn::ShiftRight<8>(p), low), 2 * block + kSampleBlock + j);
        // Every 16-bit half now holds a result of at most 255, so moving the odd channels up by a
        // byte puts the four back in their order without overlap.
        const auto t = hn::Or(even, hn::ShiftLeft<8>(odd));
        if (whole) {
            hn::StoreU(t, d, reinterpret_cast<uint32_t*>(out) + k);
        } else {
            hn::Store(t, d, tail);
            // Copies only the texels that exist, so the bytes of out after the last one stay
            // untouched.
            std::memcpy(out + 4 * size_t(k), tail, 4 * size_t(count - k));
        }
    }
}
#endif

#if HWY_TARGET == HWY_SCALAR
// One 32-bit multiplication weighs two channels at once. The weights must sum to 256: a half then
// reaches at most 65280 and cannot carry into the other. For 100 and 200 weighted 64 : 192 it
// holds 44800, which is 175 x 256, with no rounding yet.
void UpsampleDown4x8(const uint8_t* r0, const uint8_t* r1, uint32_t w0, uint32_t w1, uint32_t texels, uint32_t* even,
                     uint32_t* odd)
{
    for (uint32_t i = 0; i < texels; ++i) {
        uint32_t a, b;
        std::memcpy(&a, r0 + 4 * size_t(i), 4);
        std::memcpy(&b, r1 + 4 * size_t(i), 4);
        even[i] = (a & 0x00FF00FFu) * w0 + (b & 0x00FF00FFu) * w1;
        odd[i] = ((a >> 8) & 0x00FF00FFu) * w0 + ((b >> 8) & 0x00FF00FFu) * w1;
    }
}

void UpsampleAcross4x8(const uint32_t* even, const uint32_t* odd, const uint32_t* idx0, const uint32_t* idx1,
                       const uint32_t* v0, const uint32_t* v1, uint32_t count, uint8_t* out)
{
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t* words = c % 2 ? odd : even;
            // Channels 0 and 1 are the low halves of their words, 2 and 3 the high ones.
            const uint32_t shift = c < 2 ? 0 : 16;
            const uint32_t a = (words[idx0[i]] >> shift) & 0xFFFFu, b = (words[idx1[i]] >> shift) & 0xFFFFu;
            // Both passes' weights are still in the value, a scale of 256 x 256, so the only
            // rounding of the upsampling is half of 65536 here. The maximum, 65280 x 256 + 32768,
            // shifts down to 255.
            out[4 * size_t(i) + c] = uint8_t((a * v0[i] + b * v1[i] + 32768u) >> 16);
        }
}

void MixRow8(const uint8_t* blurred, const uint8_t* sharp, const uint32_t* mask, uint32_t count, uint8_t* out)
{
    // Runs over bytes, with i / 4 finding the texel's mask word. Each output byte depends only on
    // the input bytes at its own position, which is what lets out be the blurred row.
    for (uint32_t i = 0; i < 4 * count; ++i) {
        const uint32_t m = mask[i / 4] & 0xFFFFu;
        out[i] = uint8_t((blurred[i] * m + sharp[i] * (256 - m) + 128) >> 8);
    }
}
#else
using DW = hn::CappedTag<uint32_t, kUpsampleBlock>;

// Up to n texels from p (count - k of them past the end) as one vector; the rest zero.
HWY_INLINE hn::Vec<DW> LoadTexels(DW d, const uint8_t* p, size_t left, uint32_t* tail)
{
    const size_t n = hn::Lanes(d);
    // `left` is the number of texels from p to the end of the row, so a full vector is read only
    // where it exists.
    if (left >= n) return hn::LoadU(d, reinterpret_cast<const uint32_t*>(p));
    std::memset(tail, 0, n * 4);
    std::memcpy(tail, p, 4 * left);
    // The result is a register copy, so the caller may use the same tail buffer again for its next
    // load or store.
    return hn::Load(d, tail);
}

// Counterpart of LoadTexels: writes at most `left` texels, going through the aligned tail buffer
// when the vector reaches past the end.
HWY_INLINE void StoreTexels(DW d, hn::Vec<DW> v, size_t left, uint32_t* tail, uint8_t* p)
{
    if (left >= hn::Lanes(d)) {
        hn::StoreU(v, d, reinterpret_cast<uint32_t*>(p));
    } else {
        hn::Store(v, d, tail);
        std::memcpy(p, tail, 4 * left);
    }
}

void UpsampleDown4x8(const uint8_t* r0, const uint8_t* r1, uint32_t w0, uint32_t w1, uint32_t texels, uint32_t* even,
                     uint32_t* odd)
{
    const DW d;
    const size_t n = hn::Lanes(d);
    // The weights are plain 32-bit values, not doubled into both halves: as in the scalar loop,
    // one 32-bit product covers two channels.
    const auto low = hn::Set(d, 0x00FF00FFu), va = hn::Set(d, w0), vb = hn::Set(d, w1);
    HWY_ALIGN uint32_t tail[kUpsampleBlock], words[kUpsampleBlock];
    for (uint32_t k = 0; k < texels; k += uint32_t(n)) {
        const size_t left = texels - k;
        const auto a = LoadTexels(d, r0 + 4 * size_t(k), left, tail);
        const auto b = LoadTexels(d, r1 + 4 * size_t(k), left, tail);
        const auto e = hn::Add(hn::Mul(hn::And(a, low), va), hn::Mul(hn::And(b, low), vb));
        const auto o = hn::Add(hn::Mul(hn::And(hn::ShiftRight<8>(a), low), va), hn::Mul(hn::And(hn::ShiftRight<8>(b), low), vb));
        // A word of the intermediate rows is as large as a texel, so the texel store also writes
        // these, and stops at the last of them.
        StoreTexels(d, e, left, words, reinterpret_cast<uint8_t*>(even + k));
        StoreTexels(d, o, left, words, reinterpret_cast<uint8_t*>(odd + k));
    }
}

// Replaces a gather by one load and a permutation per vector. The index and weight arrays are read
// in whole vectors even at the tail; only the write to out is cut to count.
void UpsampleAcross4x8(const uint32_t* even, const uint32_t* odd, const uint32_t* idx0, const uint32_t* idx1,
                       const uint32_t* v0, const uint32_t* v1, uint32_t count, uint8_t* out)
{
    const DW d;
    const size_t n = hn::Lanes(d);
    const auto low = hn::Set(d, 0xFFFFu), half = hn::Set(d, 32768u);
    HWY_ALIGN uint32_t tail[kUpsampleBlock];
    for (uint32_t k = 0; k < count; k += uint32_t(n)) {
        // The block's words lie within one vector from its first (indices never decrease).
        const uint32_t start = idx0[k];
        const auto first = hn::Set(d, start);
        // This is one vector for all the taps of the step, which holds only for a factor of at
        // least 2. With 4 lanes and source positions 0.75, 1.25, 1.75 and 2.25 the taps are words
        // 0 to 3, just filling it; at a factor of 1 a fifth word would be needed. The load may run
        // past the last index, hence the readable margin.
        const auto e = hn::LoadU(d, even + start), o = hn::LoadU(d, odd + start);
        // Indices into the whole row become lane numbers once the first one is subtracted, so
        // idx0[k] must be the smallest index of the vector.
        const auto i0 = hn::IndicesFromVec(d, hn::Sub(hn::LoadU(d, idx0 + k), first));
        const auto i1 = hn::IndicesFromVec(d, hn::Sub(hn::LoadU(d, idx1 + k), first));
        const auto ae = hn::TableLookupLanes(e, i0), be = hn::TableLookupLanes(e, i1);
        const auto ao = hn::TableLookupLanes(o, i0), bo = hn::TableLookupLanes(o, i1);
        const auto wa = hn::LoadU(d, v0 + k), wb = hn::LoadU(d, v1 + k);
        const auto channel = [&](hn::Vec<DW> a, hn::Vec<DW> b) {
            // The halves have been separated into 32-bit lanes, as a value of up to 65280 times a
            // weight of up to 256 no longer fits 16 bits.
            return hn::ShiftRight<16>(hn::Add(hn::Add(hn::Mul(a, wa), hn::Mul(b, wb)), half));
        };
        const auto c0 = channel(hn::And(ae, low), hn::And(be, low));
        const auto c2 = channel(hn::ShiftRight<16>(ae), hn::ShiftRight<16>(be));
        const auto c1 = channel(hn::And(ao, low), hn::And(bo, low));
        const auto c3 = channel(hn::ShiftRight<16>(ao), hn::ShiftRight<16>(bo));
        // Each channel is at most 255 when its two weights sum to 256, so the four bytes can be
        // joined with Or.
        const auto t = hn::Or(hn::Or(c0, hn::ShiftLeft<8>(c1)), hn::Or(hn::ShiftLeft<16>(c2), hn::ShiftLeft<24>(c3)));
        StoreTexels(d, t, count - k, tail, out + 4 * size_t(k));
    }
}

// All the inputs of a step are loaded before its store, and steps do not overlap, so out may be
// the blurred row here too.
void MixRow8(const uint8_t* blurred, const uint8_t* sharp, const uint32_t* mask, uint32_t count, uint8_t* out)
{
    const DW d;
    const hn::Repartition<uint16_t, DW> d16;
    const size_t n = hn::Lanes(d);
    const auto low = hn::Set(d, 0x00FF00FFu);
    HWY_ALIGN uint32_t tail[kUpsampleBlock];
    for (uint32_t k = 0; k < count; k += uint32_t(n)) {
        const size_t left = count - k;
        const auto b = LoadTexels(d, blurred + 4 * size_t(k), left, tail);
        const auto s = LoadTexels(d, sharp + 4 * size_t(k), left, tail);
        // A mask word is as large as a texel, so LoadTexels also keeps the mask from being read
        // past count.
        const auto m = hn::BitCast(d16, LoadTexels(d, reinterpret_cast<const uint8_t*>(mask + k), left, tail));
        const auto half16 = [&](hn::Vec<DW> bw, hn::Vec<DW> sw) {
            return hn::BitCast(d, Mix(d16, hn::BitCast(d16, bw), hn::BitCast(d16, sw), m));
        };
        const auto even = half16(hn::And(b, low), hn::And(s, low));
        const auto odd = half16(hn::And(hn::ShiftRight<8>(b), low), hn::And(hn::ShiftRight<8>(s), low));
        StoreTexels(d, hn::Or(even, hn::ShiftLeft<8>(odd)), left, tail, out + 4 * size_t(k));
    }
}
#endif

// One body serves every target, the scalar one included, since it works on whole channels in float
// lanes and never on halves of a word. A saturation of 1 with a range of 0 leaves the colours as
// they are.
void FrostRow8(uint8_t* row, uint32_t count, uint32_t red, float saturation, float range)
{
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    // A byte vector with as many lanes as the float vector, so each channel widens to exactly one
    // float vector.
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const size_t n = hn::Lanes(df);
    // `inv` holds 255 itself: it divides when bytes become 0..1 and multiplies on the way back.
    const auto inv = hn::Set(df, 255.0f), sat = hn::Set(df, saturation), rng = hn::Set(df, range);
    const auto kr = hn::Set(df, 0.2125f), kg = hn::Set(df, 0.7154f), kb = hn::Set(df, 0.0721f);
    const auto halfLum = hn::Set(df, 0.5f), zero = hn::Zero(df), one = hn::Set(df, 1.0f);
    HWY_ALIGN uint8_t tail[4 * 64]; // a vector of texels on any target
    for (uint32_t k = 0; k < count; k += uint32_t(n)) {
        const size_t left = count - k;
        uint8_t* p = row + 4 * size_t(k);
        uint8_t* q = p;
        // A partial vector is processed entirely in the tail buffer, because the interleaved load
        // and store always touch n whole texels; the texels that exist are copied back at the end.
        if (left < n) {
            std::memset(tail, 0, sizeof(tail));
            std::memcpy(tail, p, 4 * left);
            q = tail;
        }
        hn::Vec<decltype(d8)> c0, c1, c2, c3;
        hn::LoadInterleaved4(d8, q, c0, c1, c2, c3);
        const auto unit = [&](hn::Vec<decltype(d8)> c) { return hn::Div(hn::ConvertTo(df, hn::PromoteTo(di, c)), inv); };
        const auto f0 = unit(c0), g = unit(c1), f2 = unit(c2);
        // Only red and blue trade places with the byte order, and only for the luminance. Any
        // value of red other than 0 is taken as 2.
        const auto r = red == 0 ? f0 : f2, b = red == 0 ? f2 : f0;
        const auto lum = hn::Add(hn::Add(hn::Mul(kr, r), hn::Mul(kg, g)), hn::Mul(kb, b));
        // Pulls the luminance towards mid grey by the share `range`. A grey of 51 has lum 0.2, so
        // a range of 0.5 adds 0.15, and the result 0.35 is stored as 89 whatever the saturation.
        const auto shift = hn::Mul(hn::Sub(halfLum, lum), rng);
        const auto shade = [&](hn::Vec<decltype(df)> x) {
            auto v = hn::Add(hn::Add(lum, hn::Mul(hn::Sub(x, lum), sat)), shift);
            v = hn::Min(hn::IfThenElse(hn::Gt(v, zero), v, zero), one); // NaN and below 0 give 0
            return hn::DemoteTo(d8, hn::NearestInt(hn::Mul(v, inv)));
        };
        // The shaded channels go back in the order they were loaded, with the fourth passed
        // through untouched as alpha.
        hn::StoreInterleaved4(shade(f0), shade(g), shade(f2), c3, d8, q);
        if (q != p) std::memcpy(p, tail, 4 * left);
    }
}

} // namespace qvfilterkernels::HWY_NAMESPACE
// Ends the region compiled for the current target; the dispatch code below must stay outside it,
// as it has to run on any CPU.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvfilterkernels {

// Each export builds a table of the function's versions, one per compiled target. It belongs in
// the HWY_ONCE part, which is compiled in a single pass after all the targets' versions have been
// declared.
HWY_EXPORT(RadialWindowColumns);
HWY_EXPORT(RadialAcrossRow);
HWY_EXPORT(RadialFinishRow);
HWY_EXPORT(UpsampleDown4x8);
HWY_EXPORT(UpsampleAcross4x8);
HWY_EXPORT(MixRow8);
HWY_EXPORT(FrostRow8);

// Goes through the same run-time choice of target as radialAcrossRow, so the group size returned
// here matches the one that function uses to step through starts.
uint32_t radialWindowColumns()
{
    return HWY_DYNAMIC_DISPATCH(RadialWindowColumns)();
}

void radialAcrossRow(const uint8_t* row, const uint32_t* starts, const uint32_t* rel0, const uint32_t* rel1,
                     const uint32_t* w0, const uint32_t* w1, uint32_t count, uint32_t* out)
{
    HWY_DYNAMIC_DISPATCH(RadialAcrossRow)(row, starts, rel0, rel1, w0, w1, count, out);
}

void radialFinishRow(const uint32_t* const* upper, const uint32_t* const* lower, const uint32_t* wUpper,
                     const uint32_t* wLower, const uint8_t* sharp, const uint32_t* mask, uint32_t count,
                     uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(RadialFinishRow)(upper, lower, wUpper, wLower, sharp, mask, count, out);
}

void upsampleDown4x8(const uint8_t* r0, const uint8_t* r1, uint32_t w0, uint32_t w1, uint32_t texels, uint32_t* even,
                     uint32_t* odd)
{
    HWY_DYNAMIC_DISPATCH(UpsampleDown4x8)(r0, r1, w0, w1, texels, even, odd);
}

void upsampleAcross4x8(const uint32_t* even, const uint32_t* odd, const uint32_t* idx0, const uint32_t* idx1,
                       const uint32_t* v0, const uint32_t* v1, uint32_t count, uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(UpsampleAcross4x8)(even, odd, idx0, idx1, v0, v1, count, out);
}

void mixRow8(const uint8_t* blurred, const uint8_t* sharp, const uint32_t* mask, uint32_t count, uint8_t* out)
{
    HWY_DYNAMIC_DISPATCH(MixRow8)(blurred, sharp, mask, count, out);
}

void frostRow8(uint8_t* row, uint32_t count, uint32_t red, float saturation, float range)
{
    HWY_DYNAMIC_DISPATCH(FrostRow8)(row, count, red, saturation, range);
}

} // namespace qvfilterkernels
#endif
