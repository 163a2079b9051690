/*
 * Converts between seconds and stream ticks, so that coverage can be decided on integers. tickAt
 * rounds down, then lets onGrid and stampOf raise the result when the time is a frame's nominal
 * moment. Unusable constructor values fall back to defaults, so later divisions have a positive
 * divisor.
 */
#include "av/StreamTicks.h"

#include <algorithm>
#include <cmath>

StreamTicks::StreamTicks(double timeBase, double frameRate, double offset, double gridStart)
    : timeBase_(timeBase > 0 && std::isfinite(timeBase) ? timeBase : 1e-6),
      frameRate_(frameRate > 0 && std::isfinite(frameRate) ? frameRate : 0),
      offset_(std::isfinite(offset) ? offset : 0),
      gridStart_(std::isfinite(gridStart) ? gridStart : 0),
      grid_(frameRate_ > 0 && timeBase_ * frameRate_ < 1.0)
{
}

double StreamTicks::gridTime(int64_t j) const
{
    return gridStart_ + static_cast<double>(j) / frameRate_;
}

int64_t StreamTicks::stampOf(int64_t j) const
{
    // Muxers round exact fractions half up (500.5 ms to 501); the double lands a hair on either side.
    constexpr double kTieBias = 1e-6;
    return static_cast<int64_t>(std::floor((gridTime(j) + offset_) / timeBase_ + 0.5 + kTieBias));
}

bool StreamTicks::onGrid(double t, int64_t* j) const
{
    if (!grid_) return false;
    const double g = (t - gridStart_) * frameRate_;
    if (!(g > -0.5 && g < 9e15)) return false;
    *j = std::llround(g);
    const double after = t - gridTime(*j);
    // The allowance grows with distance from gridStart_: 100 s in it is about 0.0002 s, under the
    // half-tick cap of 0.0005 s for 1 ms ticks.
    const double late = std::min(kGridTolerance + kGridDrift * std::fabs(t - gridStart_), 0.5 * timeBase_);
    return after >= -kGridTolerance && after <= late;
}

int64_t StreamTicks::tickAt(double t) const
{
    const double x = (t + offset_) / timeBase_;
    // Halved limits leave room for arithmetic on the result; NaN lands at the low end.
    if (!std::isfinite(x)) return x > 0 ? INT64_MAX / 2 : INT64_MIN / 2;
    if (x >= 9e15 || x <= -9e15) return static_cast<int64_t>(x);
    int64_t n = static_cast<int64_t>(std::floor(x + kTickFraction));
    int64_t j = 0;
    // With 1 ms ticks at 24 fps, t = 1/24 is 41.67 ticks: the floor gives 41, the stamp of frame 1
    // gives 42.
    if (onGrid(t, &j)) n = std::max(n, stampOf(j));
    return n;
}

double StreamTicks::timeOfTick(int64_t n) const
{
    return static_cast<double>(n) * timeBase_ - offset_;
}

double StreamTicks::earliestAt(double start) const
{
    const int64_t s = tickAt(start);
    double earliest = (static_cast<double>(s) - kTickFraction) * timeBase_ - offset_;
    if (grid_) {
        // The grid times next to the tick: one whose frame is stamped at or after it reaches it early.
        const int64_t near = std::llround((timeOfTick(s) - gridStart_) * frameRate_);
        for (int64_t j = near - 1; j <= near + 1; ++j) {
            if (j < 0) continue;
            const double g = gridTime(j);
            if (stampOf(j) >= s) earliest = std::min(earliest, g - kGridTolerance);
        }
    }
    return earliest;
}
