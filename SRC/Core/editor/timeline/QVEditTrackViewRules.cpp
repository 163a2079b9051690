/*
 * Converts between time and horizontal position for the timeline panel, and sizes its scrolling
 * content.
 */
#include "Core/editor/timeline/QVEditTrackViewRules.h"

#include <algorithm>

#include "Core/editor/timeline/QVTimeRulerRules.h"

namespace QVEditTrackViewRules {

NeedlePlace needlePlace(double contentX, double visibleX, double stripWidth)
{
    // Content x 300 with the strip scrolled by 100 stands at 300 - 100 + 195 = 395.
    const double x = contentX - visibleX + kTimeAxisOrigin;
    const double limit = stripWidth + kTimeAxisOrigin;
    return {std::max(kTimeAxisOrigin, std::min(x, limit)), x < kTimeAxisOrigin || x > limit};
}

NeedleDrag needleDragTime(long long state, double offsetX, double startTime, double currentTime,
                          double widthOfSeconds, double fps, double visibleX, double stripWidth)
{
    if (state == 1) {
        const double start = QVTimeRulerRules::roundToFrame(currentTime, fps);
        return {start, start};
    }
    // offsetX falls as the mouse goes right, hence the minus: start 10 s, offset -50 and 100
    // points per second give 10.5 s. A width of 0 keeps the start time and avoids the division.
    double t = widthOfSeconds > 0 ? startTime - offsetX / widthOfSeconds : startTime;
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
    // requires.
    if (state == 2 && widthOfSeconds > 0)
        t = std::clamp(t, visibleX / widthOfSeconds, std::max(visibleX, visibleX + stripWidth) / widthOfSeconds);
    if (state == 2 || state == 3) t = std::max(0.0, QVTimeRulerRules::roundToFrame(t, fps));
    return {t, startTime};
}

double contentWidth(double totalDuration, double widthOfSeconds, double trackViewWidth)
{
    return std::max(totalDuration * widthOfSeconds, trackViewWidth) + trackViewWidth;
}

} // namespace QVEditTrackViewRules
