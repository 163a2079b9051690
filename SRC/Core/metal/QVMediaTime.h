#pragma once

#include <cstdint>

// A media time: value / timescale seconds, with validity flags and an epoch. Nodes hand it along a graph
// without reading it. Plain value; any thread.
struct QVMediaTime {
    static constexpr uint32_t kFlagValid = 1;

    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    static constexpr QVMediaTime invalid() { return {}; }
    static constexpr QVMediaTime make(int64_t value, int32_t timescale) { return {value, timescale, kFlagValid, 0}; }
    constexpr bool isValid() const { return (flags & kFlagValid) != 0; }
    double seconds() const { return isValid() && timescale != 0 ? double(value) / timescale : 0.0; }
    bool operator==(const QVMediaTime&) const = default;
};
