#pragma once

#include <cstdint>

namespace detail {

// The ten peaking biquads of one channel, band 0 first, in lanes of four: coefficients divided by a0 and the
// transposed direct-form state. Lanes 10 and 11 are padding (all zero). Plain record.
struct EQBandCascade {
    static constexpr int kBands = 10;
    static constexpr int kLanes = 12;
    alignas(16) float nb0[kLanes] = {};
    alignas(16) float nb1[kLanes] = {};
    alignas(16) float nb2[kLanes] = {};
    alignas(16) float na1[kLanes] = {};
    alignas(16) float na2[kLanes] = {};
    alignas(16) float z1[kLanes] = {};
    alignas(16) float z2[kLanes] = {};
    alignas(16) float y[kLanes] = {}; // each band's last output
};

// Runs `frames` samples (every `stride`-th float of `samples`) through the cascade in place and leaves the
// state for the next call. Band b works on sample i - b while band 0 takes sample i, so all ten bands step
// at once; each band sees the same input sequence and does the same float operations in the same order as
// one biquad after the other would, so the output is identical to the plain loop, bit for bit.
void runEQBandCascade(EQBandCascade& cascade, float* samples, int64_t frames, int stride);

} // namespace detail
