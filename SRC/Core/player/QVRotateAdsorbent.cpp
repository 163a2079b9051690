/*
 * Snaps an angle in radians to a multiple of an eighth turn that the type bits allow, or returns
 * it unchanged when none is within tolerance.
 */
#include "Core/player/QVRotateAdsorbent.h"

#include <cmath>
#include <optional>

#include "foundation/MathConstants.h"

namespace {

bool within(double r, double target, double tolerance)
{
    return std::fabs(r - target) <= tolerance;
}

std::optional<double> halfTurns(double r, double e)
{
    // There is no lower bound, so negative angles also give 0; near a full turn the result is 2π,
    // not 0.
    if (r < e) return 0.0;
    if (within(r, kPi, e) || within(r, 2 * kPi, e)) return within(r, 2 * kPi, e) ? 2 * kPi : kPi;
    return std::nullopt;
}

std::optional<double> quarterTurns(double r, double e)
{
    if (within(r, kPi / 2, e)) return kPi / 2;
    if (within(r, 3 * kPi / 2, e)) return 3 * kPi / 2;
    return std::nullopt;
}

std::optional<double> eighthTurns(double r, double e)
{
    for (double target : {kPi / 4, 3 * kPi / 4, 5 * kPi / 4, 7 * kPi / 4})
        if (within(r, target, e)) return target;
    return std::nullopt;
}

} // namespace

double QVRotateAdsorbent::adsorbentRadian(double r, double tolerance, int type)
{
    // Bits combine and the first match wins: type 3, tolerance 0.1, r 1.5 misses the half turns,
    // then gives π/2.
    if (type & 2)
        if (const auto v = halfTurns(r, tolerance)) return *v;
    if (type & 1)
        if (const auto v = quarterTurns(r, tolerance)) return *v;
    if (type & 4)
        if (const auto v = eighthTurns(r, tolerance)) return *v;
    return r;
}
