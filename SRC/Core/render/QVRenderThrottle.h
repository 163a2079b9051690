#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QString>

// The refresh limit of display and preview frame requests: one process-wide time mark
// ("kUpdateRenderForTime") that every compositor and both throttled request types count against. A request
// is admitted when at least the limit has passed since the last admitted one, and then marks the time.
//
// One shared instance (shared()); tests make their own with an injected clock and hand it to a compositor.
// Thread-safe (a lock of its own; test and mark are one step).
class QVRenderThrottle {
public:
    // Seconds on a steady clock.
    using Clock = std::function<double()>;

    static inline const QString kUpdateRenderForTime = QStringLiteral("kUpdateRenderForTime");
    // Limits in seconds: while playing on a machine without the normal refresh rate; while playing with it (every
    // tick of the player's 1/30 s clock is admitted, with room for the timer's jitter); and otherwise.
    static constexpr double kSlowPlayInterval = 1.0 / 11.0;
    static constexpr double kNormalPlayInterval = 1.0 / 40.0;
    static constexpr double kNormalInterval = 0.05;

    static const std::shared_ptr<QVRenderThrottle>& shared();
    // The monotonic clock when none is given.
    explicit QVRenderThrottle(Clock clock = {});

    // The limit for a play state (1 playing) and the refresh-rate rule's answer.
    static double limitFor(qint64 playState, bool useNormalRefreshRate);
    // Admits and marks when the time since the last mark is at least `limit`; otherwise refuses.
    bool admit(double limit);
    // Seconds since the last mark; the largest float before the first.
    double timeIntervalSinceLastMark() const;

    // The refresh-rate rule on a machine model text: a "MacBookPro" family model whose number (left after
    // the family names are taken out) is above 14.
    static bool canUseNormalRefreshRate(const QString& modelText);
    // The rule on this machine's model text.
    static bool canUseNormalRefreshRate();

private:
    Clock clock_;
    mutable std::mutex lock_;
    bool marked_ = false; // guarded by lock_
    double mark_ = 0;     // guarded by lock_
};
