#pragma once

// How many CPUs this process may really use: the affinity mask (sched_getaffinity) capped by the cgroup's
// CPU quota (cgroup v2 "cpu.max", v1 "cpu.cfs_quota_us"/"cpu.cfs_period_us"), at least 1. Worker pools and
// codec thread counts size themselves from this, never from the machine's core count, so a process pinned
// with taskset or run in a 2-CPU container does not start more busy threads than it can run.
// Read once and cached; any thread.
class CpuBudget {
public:
    static int usableCpuCount();
    // Computes the figure from the given cgroup folder and an affinity count (tests point it at a fake tree).
    static int usableCpuCountFrom(int affinityCount, const char* cgroupRoot);
};
