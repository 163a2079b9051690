/*
 * Multiplies interleaved samples by a rate, checking the rate first, then the sample count, then
 * the buffer, so a call with nothing to scale succeeds even on null.
 */
#include "Core/audio/QVAudioVolumeFilter.h"

#include <cmath>

namespace {

// NaN fails both comparisons and is refused.
bool rateInRange(float rate) { return rate >= 0.0f && rate <= 1.0f; }

} // namespace

bool QVAudioVolumeFilter::applyFloatSamples(float* samples, int64_t numFrames, float rate)
{
    if (!rateInRange(rate)) return false;
    const int64_t n = numFrames > 0 && channels_ > 0 ? numFrames * channels_ : 0;
    if (n == 0) return true;
    if (!samples) return false;
    for (int64_t i = 0; i < n; ++i) samples[i] *= rate;
    return true;
}

// With the default rounding mode, 5 at rate 0.5 gives 2.5 and becomes 2, while 7 gives 3.5 and
// becomes 4.
bool QVAudioVolumeFilter::applyShortSamples(int16_t* samples, int64_t numFrames, float rate)
{
    if (!rateInRange(rate)) return false;
    const int64_t n = numFrames > 0 && channels_ > 0 ? numFrames * channels_ : 0;
    if (n == 0) return true;
    if (!samples) return false;
    // |s x rate| <= 32768 for rate <= 1, so the rounded value always fits.
    for (int64_t i = 0; i < n; ++i)
        samples[i] = static_cast<int16_t>(std::nearbyintf(static_cast<float>(samples[i]) * rate));
    return true;
}
