#pragma once

// The process's CPU time per benchmark iteration, shown beside the wall time as the "cpu_ms" counter.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>

namespace benchsupport {

inline double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Reports the process's CPU milliseconds per iteration (every worker thread counted) when it goes.
class CpuTimer {
public:
    explicit CpuTimer(benchmark::State& state) : state_(state), start_(processCpuSeconds()) {}
    ~CpuTimer()
    {
        const double per = (processCpuSeconds() - start_) * 1e3 / double(std::max<int64_t>(1, state_.iterations()));
        state_.counters["cpu_ms"] = per;
    }

private:
    benchmark::State& state_;
    double start_;
};

} // namespace benchsupport
