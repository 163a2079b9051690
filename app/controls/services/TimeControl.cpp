/*
 * Reads a key's last run under the lock, decides and runs the block with the lock released, then
 * locks again to store the time, so a block may itself call timeControlForKey without deadlock.
 */
#include "controls/services/TimeControl.h"

#include <mutex>

#include <QHash>

#include "controls/services/ControlClock.h"

namespace {
std::mutex tableMutex;
QHash<QString, double>& lastRuns() // guarded by tableMutex
{
    static QHash<QString, double> table;
    return table;
}
} // namespace

bool TimeControl::timeControlForKey(const QString& key, double interval, bool force, const std::function<void()>& block)
{
    if (key.isEmpty()) {
        if (!block) return false;
        block();
        return true;
    }
    if (!block) return false;
    double last = 0;
    {
        std::scoped_lock lock(tableMutex);
        last = lastRuns().value(key, 0.0);
    }
    if (!force && !(ControlClock::now() >= last + interval)) return false;
    block();
    // The interval counts from the block's end: with interval 5, a run from 100 to 103 holds the
    // key until 108.
    const double ranAt = ControlClock::now();
    std::scoped_lock lock(tableMutex);
    lastRuns().insert(key, ranAt);
    return true;
}

void TimeControl::resetForTesting()
{
    std::scoped_lock lock(tableMutex);
    lastRuns().clear();
}
