/*
 * Picks a line in two passes over the whole list, first by coverage and then, if nothing covers
 * the time, by nearness; the list need not be sorted.
 */
#include "subtitle/LyricLineChoice.h"

#include <algorithm>
#include <cmath>

qsizetype LyricLineChoice::indexForTime(const QList<Span>& lines, double currentTime)
{
    // The argument order matters: std::max returns its first argument when that is NaN, so NaN
    // reaches the check below and gives -1.
    const float t = std::max(static_cast<float>(currentTime + kLookAhead), 0.0f);
    if (!std::isfinite(t)) return -1;

    qsizetype taken = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Span& line = lines.at(i);
        if (line.begin <= t && (line.end == 0 || line.end >= t)) taken = i;
    }
    if (taken >= 0) return taken;

    // Nothing covers t: the line that begins or ends nearest to it, within 0.1 s (never ending before 1.0 s).
    const double hi = static_cast<double>(t) + 0.1;
    const double lo = std::max(1.0, static_cast<double>(t) - 0.1);
    float best = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Span& line = lines.at(i);
        if (!(line.begin <= hi && (line.end == 0 || line.end >= lo))) continue;
        const float distance = std::min(std::fabs(static_cast<float>(line.begin) - t),
                                        std::fabs(static_cast<float>(line.end) - t));
        // taken is still -1 here and marks best as unset.
        if (taken < 0 || distance <= best) {
            taken = i;
            best = distance;
        }
    }
    return taken;
}
