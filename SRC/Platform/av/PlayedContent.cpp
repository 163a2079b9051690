/*
 * Settles where play ends and which picture fits a time, allowing kSlack for small mismatches.
 */
#include "av/PlayedContent.h"

#include <cmath>
#include <limits>

bool PlayedContent::endsShort(double stated, double held)
{
    return std::isfinite(stated) && std::isfinite(held) && held < stated - kSlack;
}

double PlayedContent::playEnd(double stated, double held)
{
    if (endsShort(stated, held)) return held;
    if (std::isfinite(stated)) return stated;
    if (std::isfinite(held)) return held;
    return std::numeric_limits<double>::infinity();
}

bool PlayedContent::covers(double start, double end, double t)
{
    if (!std::isfinite(start) || !std::isfinite(t)) return false;
    // Without a usable end the picture is a single moment: start 2 covers 1.75 up to, not
    // including, 2.25.
    if (!std::isfinite(end) || end < start) end = start;
    return t >= start - kSlack && t < end + kSlack;
}
