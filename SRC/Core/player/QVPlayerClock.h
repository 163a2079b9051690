#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// The player surface's clock: a repeating tick while playback runs, and deferred blocks (the follow-up
// render of a released seek, the retry of a track update). The controller takes it at creation; tests give
// their own, which call the tick and the deferred blocks themselves. Shared by the controller that uses it;
// main thread only, and ticks and deferred blocks run on the main thread.
class QVPlayerClock {
public:
    virtual ~QVPlayerClock() = default;

    // Starts (or restarts) ticking every `interval` seconds. The tick is told how many intervals have passed
    // since the previous one: 1 on schedule, more after the main thread stalled (the missed ticks are folded
    // into that one, never run as a burst).
    virtual void start(double interval, std::function<void(int64_t intervals)> tick) = 0;
    // Stops ticking; no tick runs after this returns.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Runs the block once on the main queue about `seconds` from now.
    virtual void after(double seconds, std::function<void()> block) = 0;

    // The real clock: a precise Qt timer that aims every tick at start + n x interval (so ticks average the
    // interval although the timer counts whole milliseconds; a late tick counts the intervals it spans), and
    // the main queue for deferred blocks.
    static std::shared_ptr<QVPlayerClock> timerClock();
};
