#pragma once

#include <functional>
#include <memory>

#include <QtGlobal>

// The delayed calls of the conversion rows (the click guard, the hover preview's load and its gate): a block
// after some seconds on the main queue, cancellable by the id it was given. The shared instance runs on Qt
// timers; tests put one of their own in place and advance it with ControlClock. Main thread.
class ConvertItemScheduler {
public:
    virtual ~ConvertItemScheduler() = default;
    // A new id (never 0).
    virtual quint64 schedule(double seconds, std::function<void()> block) = 0;
    // Drops a pending block; an id that already ran, or 0, is ignored.
    virtual void cancel(quint64 id) = 0;

    static ConvertItemScheduler& shared();
    // Replaces the shared scheduler; null brings back the timer-based one.
    static void setSharedForTesting(std::shared_ptr<ConvertItemScheduler> scheduler);
};
