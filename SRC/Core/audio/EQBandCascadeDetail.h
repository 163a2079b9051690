#pragma once

#include <cstdint>

namespace detail {

// Up to ten peaking biquads of one channel, first band first, in lanes of four: coefficients divided by a0 and
// the transposed direct-form state. `bands` lanes are in use; the lanes past them are padding (all zero).
// Plain record.
struct EQBandCascade {
    static constexpr int kBands = 10;
    static constexpr int kLanes = 12;
    int bands = kBands;
    alignas(16) float nb0[kLanes] = {};
    alignas(16) float nb1[kLanes] = {};
    alignas(16) float nb2[kLanes] = {};
    alignas(16) float na1[kLanes] = {};
    alignas(16) float na2[kLanes] = {};
    alignas(16) float z1[kLanes] = {};
    alignas(16) float z2[kLanes] = {};
    alignas(16) float y[kLanes] = {}; // each band's last output
};

// Runs `frames` samples (every `stride`-th float of `samples`) through the cascade's `bands` biquads in place
// and leaves the state for the next call. Band b works on sample i - b while band 0 takes sample i, so all
// bands step at once; each band sees the same input sequence and does the same float operations in the same order as
// one biquad after the other would, so the output is identical to the plain loop, bit for bit.
void runEQBandCascade(EQBandCascade& cascade, float* samples, int64_t frames, int stride);

} // namespace detail
