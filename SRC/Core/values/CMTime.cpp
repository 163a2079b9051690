/*
 * Does the arithmetic of rational times in 128-bit integers. Sums and differences go through
 * combine, which picks a common scale, rescales both values and clamps the result to 64 bits;
 * convertScale uses the same rounding, while compare cross-multiplies and so never rounds.
 */
#include "values/CMTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

using Wide = __int128;

int64_t clampToInt64(Wide v)
{
    if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// value x to / from, rounded to the nearest integer, halves away from zero.
Wide rescale(int64_t value, int32_t from, int32_t to)
{
    if (from == to) return value;
    const Wide num = static_cast<Wide>(value) * to;
    const Wide q = num / from;
    const Wide r = num % from;
    // The remainder has the sign of num, so its size is doubled to test for a half. 3 ticks from
    // scale 2 to 1: q is 1, r is 1, twice is 2, which reaches 2 and gives 2; -3 gives -2.
    const Wide twice = (r < 0 ? -r : r) * 2;
    if (twice >= from) return num < 0 ? q - 1 : q + 1;
    return q;
}

int32_t commonScale(int32_t a, int32_t b)
{
    if (a == b) return a;
    // Scales 600 and 1000 meet at 3000. 2147483647 and 600 have a multiple beyond 32 bits, so
    // 2147483647 is taken.
    const int64_t l = std::lcm(static_cast<int64_t>(a), static_cast<int64_t>(b));
    if (l <= std::numeric_limits<int32_t>::max()) return static_cast<int32_t>(l);
    return a > b ? a : b;
}

CMTime combine(const CMTime& a, const CMTime& b, int sign)
{
    if (!a.isValid() || !b.isValid()) return CMTime::invalid();
    const int32_t scale = commonScale(a.timescale, b.timescale);
    const Wide sum = rescale(a.value, a.timescale, scale) + sign * rescale(b.value, b.timescale, scale);
    CMTime t = CMTime::make(clampToInt64(sum), scale);
    // make leaves the epoch at 0, so it is set afterwards; the epoch of b has no part in the
    // result.
    t.epoch = a.epoch;
    return t;
}

} // namespace

CMTime CMTime::make(int64_t value, int32_t timescale)
{
    if (timescale <= 0) return invalid();
    CMTime t;
    t.value = value;
    t.timescale = timescale;
    t.flags = kFlagsValid;
    return t;
}

double CMTime::seconds() const
{
    if (!isValid()) return std::nan("");
    return static_cast<double>(value) / static_cast<double>(timescale);
}

CMTime CMTime::convertScale(int32_t newTimescale) const
{
    if (!isValid() || newTimescale <= 0) return invalid();
    CMTime t = make(clampToInt64(rescale(value, timescale, newTimescale)), newTimescale);
    t.epoch = epoch;
    return t;
}

int CMTime::compare(const CMTime& a, const CMTime& b)
{
    const bool av = a.isValid();
    const bool bv = b.isValid();
    if (!av || !bv) return av == bv ? 0 : (av ? -1 : 1);
    // The epoch outranks the value: a later epoch is later whatever the seconds say.
    if (a.epoch != b.epoch) return a.epoch < b.epoch ? -1 : 1;
    // Exact cross-multiplication: both products fit in 95 bits.
    const Wide l = static_cast<Wide>(a.value) * b.timescale;
    const Wide r = static_cast<Wide>(b.value) * a.timescale;
    // 1/2 and 300/600 are equal, since both products are 600.
    return l < r ? -1 : (l > r ? 1 : 0);
}

CMTime operator+(const CMTime& a, const CMTime& b) { return combine(a, b, 1); }
CMTime operator-(const CMTime& a, const CMTime& b) { return combine(a, b, -1); }
