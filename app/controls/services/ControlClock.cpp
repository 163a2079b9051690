/*
 * Returns the replacement clock's time when one is set, otherwise the system time in milliseconds
 * converted to seconds.
 */
#include "controls/services/ControlClock.h"

#include <mutex>

#include <QDateTime>

namespace {
std::mutex clockMutex;
std::function<double()> testClock; // guarded by clockMutex
} // namespace

double ControlClock::now()
{
    {
        std::scoped_lock lock(clockMutex);
        // Runs with the mutex held, so the function must not call ControlClock itself.
        if (testClock) return testClock();
    }
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

void ControlClock::setNowForTesting(std::function<double()> clock)
{
    std::scoped_lock lock(clockMutex);
    testClock = std::move(clock);
}
