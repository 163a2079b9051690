/*
 * Makes times on the audio time scale from ticks, frames or seconds, and turns seconds into frame
 * counts. Tick counts that leave the 64-bit range are clamped rather than wrapped.
 */
#include "values/AudioSampleFormat.h"

#include <cmath>
#include <limits>

namespace {

// Casting a non-finite or out-of-range double to an integer is undefined in C++, so those values
// are settled before the cast.
int64_t truncateToInt64(double v)
{
    if (!std::isfinite(v)) return 0;
    // The constant is 2^63 as a double, one above the largest int64_t, so equality must clamp too.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

} // namespace

CMTime make_audio_time(int64_t ticks) { return CMTime::make(ticks, kAudioTimeScale); }

double seconds_if_valid(const CMTime& time) { return time.isValid() ? time.seconds() : 0.0; }

CMTime add_times_if_valid(const CMTime& a, const CMTime& b)
{
    if (a.isValid() && b.isValid()) return a + b;
    if (a.isValid()) return a;
    if (b.isValid()) return b;
    return make_audio_time(0);
}

CMTime make_track_time(int64_t ticks) { return make_audio_time(ticks <= 0 ? 1 : ticks); }

CMTime add_track_times_if_valid(const CMTime& a, const CMTime& b)
{
    if (!a.isValid() && !b.isValid()) return make_track_time(0);
    return add_times_if_valid(a, b);
}

CMTime audio_time_from_frames(int64_t frames, int sampleRate)
{
    if (sampleRate <= 0) return CMTime::invalid();
    // The product passes 64 bits from about 4.3 billion frames on, hence the 128-bit step before
    // the division.
    const __int128 ticks = static_cast<__int128>(frames) * kAudioTimeScale / sampleRate;
    if (ticks > std::numeric_limits<int64_t>::max()) return make_audio_time(std::numeric_limits<int64_t>::max());
    if (ticks < std::numeric_limits<int64_t>::min()) return make_audio_time(std::numeric_limits<int64_t>::min());
    return make_audio_time(static_cast<int64_t>(ticks));
}

CMTime audio_time_from_seconds(double seconds)
{
    return make_audio_time(truncateToInt64(seconds * static_cast<double>(kAudioTimeScale)));
}

int64_t frames_from_seconds(double seconds, int sampleRate)
{
    return truncateToInt64(static_cast<double>(sampleRate) * seconds);
}
