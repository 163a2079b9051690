#pragma once

#include <algorithm>
#include <cmath>

// Whether a key frame stands at a time is decided by comparing time texts ("HH:MM:SS.t", or with a frame
// number for the editor's group points). Two texts are equal exactly when their whole seconds and their last
// field are equal, so these keys compare the integer pair computed with the same single-precision arithmetic
// as VAGeneral's text, without formatting a string per comparison.
namespace qvkeyframe {

struct TimeKey {
    long long seconds = 0;
    long long last = 0; // tenths (can reach 10), or the frame number
    bool operator==(const TimeKey&) const = default;
};

// The key of VAGeneral::timeStringWithSeconds.
inline TimeKey valueListKey(double time)
{
    float f = static_cast<float>(time);
    if (!std::isfinite(f)) f = 0.0f;
    const double clamped = std::clamp(static_cast<double>(f), -9.0e15, 9.0e15);
    const long long s = static_cast<long long>(std::trunc(clamped));
    return {s, std::llround((clamped - static_cast<double>(s)) * 10.0)};
}

// The key of the group-list text: the frame number ((time - s) x fps in single precision, rounded).
inline TimeKey groupListKey(double time, int fps)
{
    float f = static_cast<float>(time);
    if (!std::isfinite(f)) f = 0.0f;
    f = std::clamp(f, -9.0e15f, 9.0e15f);
    const long long s = static_cast<long long>(std::trunc(f));
    const float fraction = f - static_cast<float>(s);
    return {s, std::llroundf(fraction * static_cast<float>(fps))};
}

} // namespace qvkeyframe
