// Compiled once per SIMD target by Highway's foreach_target; the dispatcher at the end is compiled once.
// Built with -ffp-contract=off: a fused multiply-add would round differently from the plain biquad step.
#include "Core/audio/EQBandCascadeDetail.h"

#include <algorithm>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "audio/EQBandCascadeDetail.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

[[maybe_unused]] void ScalarCascade(EQBandCascade& k, float* p, int64_t frames, int stride)
{
    for (int b = 0; b < k.bands; ++b) {
        float z1 = k.z1[b], z2 = k.z2[b], y = k.y[b];
        float* s = p;
        for (int64_t i = 0; i < frames; ++i, s += stride) {
            const float x = *s;
            y = k.nb0[b] * x + z1;
            z1 = k.nb1[b] * x - k.na1[b] * y + z2;
            z2 = k.nb2[b] * x - k.na2[b] * y;
            *s = y;
        }
        k.z1[b] = z1;
        k.z2[b] = z2;
        k.y[b] = y;
    }
}

void Cascade(EQBandCascade& k, float* samples, int64_t frames, int stride)
{
#if HWY_TARGET == HWY_SCALAR
    ScalarCascade(k, samples, frames, stride);
#else
    const hn::FixedTag<float, 4> d;
    using V = hn::Vec<decltype(d)>;
    constexpr int kMaxVecs = EQBandCascade::kLanes / 4;
    const int vecs = (k.bands + 3) / 4;
    const int last = k.bands - 1; // the band whose output leaves the cascade
    V b0[kMaxVecs], b1[kMaxVecs], b2[kMaxVecs], a1[kMaxVecs], a2[kMaxVecs], z1[kMaxVecs], z2[kMaxVecs], y[kMaxVecs];
    for (int v = 0; v < vecs; ++v) {
        b0[v] = hn::Load(d, k.nb0 + 4 * v);
        b1[v] = hn::Load(d, k.nb1 + 4 * v);
        b2[v] = hn::Load(d, k.nb2 + 4 * v);
        a1[v] = hn::Load(d, k.na1 + 4 * v);
        a2[v] = hn::Load(d, k.na2 + 4 * v);
        z1[v] = hn::Load(d, k.z1 + 4 * v);
        z2[v] = hn::Load(d, k.z2 + 4 * v);
        y[v] = hn::Load(d, k.y + 4 * v);
    }
    const auto lane0 = hn::FirstN(d, 1);
    alignas(16) float lastOut[4];
    // Iteration i feeds sample i to band 0 and band b's output of sample i - b - 1 to band b + 1.
    const int64_t steps = frames + last;
    for (int64_t i = 0; i < steps; ++i) {
        const float x = i < frames ? samples[i * stride] : 0.0f;
        V in[kMaxVecs];
        in[0] = hn::IfThenElse(lane0, hn::Set(d, x), hn::Shuffle2103(y[0]));
        for (int v = 1; v < vecs; ++v) in[v] = hn::IfThenElse(lane0, hn::Shuffle2103(y[v - 1]), hn::Shuffle2103(y[v]));
        const bool full = i >= last && i < frames; // every band has a real sample
        for (int v = 0; v < vecs; ++v) {
            const V yn = hn::Add(hn::Mul(b0[v], in[v]), z1[v]);
            const V z1n = hn::Add(hn::Sub(hn::Mul(b1[v], in[v]), hn::Mul(a1[v], yn)), z2[v]);
            const V z2n = hn::Sub(hn::Mul(b2[v], in[v]), hn::Mul(a2[v], yn));
            if (full) {
                y[v] = yn;
                z1[v] = z1n;
                z2[v] = z2n;
            } else {
                // Lane l (band 4v + l) holds sample i - 4v - l: only 0 ... frames - 1 move its state.
                const int64_t first = 4 * v;
                const int64_t upTo = std::clamp<int64_t>(i + 1 - first, 0, 4);           // lanes with i - b >= 0
                const int64_t before = std::clamp<int64_t>(i - frames + 1 - first, 0, 4); // lanes past the end
                const auto live = hn::AndNot(hn::FirstN(d, static_cast<size_t>(before)),
                                             hn::FirstN(d, static_cast<size_t>(upTo)));
                y[v] = hn::IfThenElse(live, yn, y[v]);
                z1[v] = hn::IfThenElse(live, z1n, z1[v]);
                z2[v] = hn::IfThenElse(live, z2n, z2[v]);
            }
        }
        const int64_t out = i - last;
        if (out >= 0) {
            hn::Store(y[last / 4], d, lastOut);
            samples[out * stride] = lastOut[last % 4];
        }
    }
    for (int v = 0; v < vecs; ++v) {
        hn::Store(z1[v], d, k.z1 + 4 * v);
        hn::Store(z2[v], d, k.z2 + 4 * v);
        hn::Store(y[v], d, k.y + 4 * v);
    }
#endif
}

} // namespace detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace detail {

HWY_EXPORT(Cascade);

void runEQBandCascade(EQBandCascade& cascade, float* samples, int64_t frames, int stride)
{
    if (!samples || frames <= 0 || cascade.bands <= 0 || cascade.bands > EQBandCascade::kBands) return;
    HWY_DYNAMIC_DISPATCH(Cascade)(cascade, samples, frames, stride);
}

} // namespace detail
#endif
