/*
 * Derives a CPU count from two inputs: the scheduler's affinity mask and the CPU quota files in a
 * cgroup folder. The quota readers answer 0 when they find no limit, so the v2 reader falls
 * through to the v1 one, and then the affinity count stands alone. The cached entry point feeds
 * the live system's values into the calculation that also accepts a folder and count from its
 * caller.
 */
#include "CpuBudget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sched.h>
#include <string>
#include <thread>

namespace {

int affinityCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return n;
        }
    }
    // hardware_concurrency() may return 0 when the count is unknown, so the result is raised to 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// CPUs allowed by a quota and period in microseconds; 0 when unlimited or unreadable.
int quotaCpus(double quota, double period)
{
    if (!(quota > 0) || !(period > 0)) {
        return 0;
    }
    // Rounds up so that a fractional share can still be used: 150000 over 100000 gives 2, and
    // 50000 over 100000 gives 1.
    return std::max(1, static_cast<int>(std::ceil(quota / period)));
}

int cgroupV2Cpus(const std::string& root)
{
    std::ifstream in(root + "/cpu.max");
    std::string quota;
    double period = 0;
    if (!(in >> quota >> period) || quota == "max") {
        return 0;
    }
    return quotaCpus(std::strtod(quota.c_str(), nullptr), period);
}

int cgroupV1Cpus(const std::string& root)
{
    std::ifstream q(root + "/cpu/cpu.cfs_quota_us");
    std::ifstream p(root + "/cpu/cpu.cfs_period_us");
    double quota = 0;
    double period = 0;
    if (!(q >> quota) || !(p >> period)) {
        return 0;
    }
    // An unlimited v1 quota is written as -1, which quotaCpus turns into 0.
    return quotaCpus(quota, period);
}

// The process's own cgroup v2 folder ("0::/path" in /proc/self/cgroup), else the hierarchy's root.
std::string ownCgroupFolder()
{
    const std::string root = "/sys/fs/cgroup";
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("0::", 0) == 0 && line.size() > 3 && line.find("..") == std::string::npos) {
            const std::string own = root + line.substr(3);
            if (std::ifstream(own + "/cpu.max")) {
                return own;
            }
        }
    }
    return root;
}

} // namespace

int CpuBudget::usableCpuCountFrom(int affinity, const char* cgroupRoot)
{
    int n = std::max(1, affinity);
    const std::string root = cgroupRoot ? cgroupRoot : "";
    int quota = cgroupV2Cpus(root);
    if (quota == 0) {
        quota = cgroupV1Cpus(root);
    }
    if (quota > 0) {
        n = std::min(n, quota);
    }
    return n;
}

int CpuBudget::usableCpuCount()
{
    // Initialised once, even with concurrent first callers; later changes to the mask or quota are
    // not picked up.
    static const int count = usableCpuCountFrom(affinityCount(), ownCgroupFolder().c_str());
    return count;
}
