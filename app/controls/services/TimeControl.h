#pragma once

#include <functional>

#include <QString>

// Runs a block under a key at most once per interval unless forced: one process-wide table of key -> time of
// the last run (ControlClock seconds). Thread-safe; the block runs on the calling thread, outside the lock.
class TimeControl {
public:
    // No key (a null or empty text): runs the block, records nothing. Otherwise runs it when forced or when at
    // least `interval` seconds passed since the key's last run (a key that never ran counts as run at 0), then
    // records the time read after the block ran. No block: nothing runs and nothing is recorded.
    // True when the block ran.
    static bool timeControlForKey(const QString& key, double interval, bool force, const std::function<void()>& block);
    // Forgets every key (tests).
    static void resetForTesting();
};
