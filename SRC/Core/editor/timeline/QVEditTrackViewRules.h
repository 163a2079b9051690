#pragma once

// The timeline panel's arithmetic: where the needle stands for a time, the time a needle drag reports, and the
// width of the scrolling content. The time axis starts kTimeAxisOrigin points from the panel's left edge, right
// of the track header column. Times in seconds, positions in points. Plain functions; any thread.
namespace QVEditTrackViewRules {

inline constexpr double kTimeAxisOrigin = 195; // points: the header column's width
inline constexpr double kRulerHeight = 50;

struct NeedlePlace {
    double x = kTimeAxisOrigin; // the needle's x from the panel's left edge
    bool hidden = false;        // the time lies outside the visible strip
};
// The needle for a content x (time * points per second) with the strip scrolled to `visibleX` and `stripWidth`
// wide: pinned to the strip's ends and hidden outside it.
NeedlePlace needlePlace(double contentX, double visibleX, double stripWidth);

// A needle drag report. `offsetX` is the drag's start x minus the current x; `startTime` the drag's start time.
struct NeedleDrag {
    double time = 0;
    double startTime = 0; // the start time to keep for the rest of the drag
};
// State 1 fixes the start at the current time rounded to a frame; state 2 holds the time inside the visible
// strip; states 2 and 3 round to a frame and never go below 0; any other state reports the time as computed.
NeedleDrag needleDragTime(long long state, double offsetX, double startTime, double currentTime,
                          double widthOfSeconds, double fps, double visibleX, double stripWidth);

// Width of the scrolling content: the project (or at least one screen) and one screen of empty timeline after.
double contentWidth(double totalDuration, double widthOfSeconds, double trackViewWidth);

} // namespace QVEditTrackViewRules
