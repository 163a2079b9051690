#pragma once

#include <functional>

// The wall clock of the time marks and throttles (TimeMarker, TimeControl): seconds since 1 January 1970 as a
// 64-bit float. Tests put a clock of their own in its place (and may set it back). Any thread.
class ControlClock {
public:
    static double now();
    // Replaces the clock; an empty function brings back the system's.
    static void setNowForTesting(std::function<double()> clock);
};
