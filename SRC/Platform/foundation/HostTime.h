#pragma once

#include <chrono>

// Seconds on the monotonic clock, the one time base of the players' clocks, the refresh timer and progress
// rates. Any thread.
inline double hostTimeSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
