#pragma once

#include <cstdint>

// A rational media time: `value` ticks of 1/`timescale` seconds, with flags (bit 0: valid) and an epoch.
// Plain value type, any thread. Arithmetic converts between time scales: an exact common scale (the least
// common multiple) when it fits in 32 bits, else the larger of the two scales with the other value rounded to
// the nearest tick. Any operation with an invalid operand gives an invalid time.
struct CMTime {
    static constexpr uint32_t kFlagsValid = 1u;

    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    // A valid time; a time scale of 0 or less gives an invalid time.
    static CMTime make(int64_t value, int32_t timescale);
    static CMTime invalid() { return CMTime{}; }

    bool isValid() const { return (flags & kFlagsValid) != 0 && timescale > 0; }
    // value / timescale; NaN for an invalid time.
    double seconds() const;
    // The same instant on another time scale, rounded to the nearest tick (halves away from zero).
    CMTime convertScale(int32_t newTimescale) const;

    // -1, 0 or 1. Invalid times are equal to each other and later than every valid time.
    static int compare(const CMTime& a, const CMTime& b);
};

CMTime operator+(const CMTime& a, const CMTime& b);
CMTime operator-(const CMTime& a, const CMTime& b);
inline bool operator==(const CMTime& a, const CMTime& b) { return CMTime::compare(a, b) == 0; }
inline bool operator<(const CMTime& a, const CMTime& b) { return CMTime::compare(a, b) < 0; }
inline bool operator<=(const CMTime& a, const CMTime& b) { return CMTime::compare(a, b) <= 0; }
inline bool operator>(const CMTime& a, const CMTime& b) { return CMTime::compare(a, b) > 0; }
inline bool operator>=(const CMTime& a, const CMTime& b) { return CMTime::compare(a, b) >= 0; }

// A span of media time: a start and a duration. Plain value type, any thread.
struct CMTimeRange {
    CMTime start;
    CMTime duration;

    static CMTimeRange make(CMTime start, CMTime duration) { return CMTimeRange{start, duration}; }
    bool isValid() const { return start.isValid() && duration.isValid() && duration.value >= 0; }
    CMTime end() const { return start + duration; }
};
