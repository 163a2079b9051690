/*
 * Drives playback ticks from a single-shot Qt timer and an elapsed-time counter. Starting arms the
 * timer for the first deadline; each firing works out how many intervals have passed, runs the
 * tick and arms the next. A generation number, raised by start and stop, tells a firing whether
 * its tick changed the clock.
 */
#include "Core/player/QVPlayerClock.h"

#include <algorithm>
#include <cmath>

#include <QElapsedTimer>
#include <QTimer>

#include "foundation/Dispatch.h"

namespace {

// One single-shot precise timer re-armed after every tick for the next deadline on the schedule.
class TimerClock final : public QVPlayerClock {
public:
    TimerClock()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
    }

    void start(double interval, std::function<void(int64_t)> tick) override
    {
        stop();
        interval_ = interval;
        tick_ = std::move(tick);
        ticks_ = 0;
        started_.start();
        ++generation_;
        arm();
    }

    void stop() override
    {
        timer_.stop();
        tick_ = nullptr;
        ++generation_;
    }

    bool isRunning() const override { return static_cast<bool>(tick_); }

    void after(double seconds, std::function<void()> block) override
    {
        // Independent of the ticking: stop() does not cancel the block.
        DispatchQueue::main()->after(seconds, std::move(block));
    }

private:
    void arm()
    {
        // Deadlines count from the start, so delays do not add up: at 1/30 s with 2 ticks done,
        // the next is at 100 ms.
        const double due = (ticks_ + 1) * interval_ * 1000.0;
        const double now = static_cast<double>(started_.nsecsElapsed()) / 1e6;
        timer_.start(static_cast<int>(std::max(0.0, std::ceil(due - now))));
    }

    void fire()
    {
        if (!tick_) return;
        const unsigned generation = generation_;
        // The intervals passed since the start; a stalled main thread makes this tick span several.
        const double now = static_cast<double>(started_.nsecsElapsed()) / 1e6;
        const auto due = static_cast<long long>(now / (interval_ * 1000.0));
        // At 170 ms with 2 ticks counted, due is 5 and this tick spans 3; an early firing still
        // counts as 1.
        const long long intervals = std::max(1LL, due - ticks_);
        ticks_ += intervals;
        auto tick = tick_; // the tick may stop or restart the clock
        tick(intervals);
        // A restart inside the tick has already armed the timer.
        if (generation == generation_ && tick_) arm();
    }

    QTimer timer_;
    QElapsedTimer started_;
    std::function<void(int64_t)> tick_;
    double interval_ = 1.0 / 30.0;
    long long ticks_ = 0;
    unsigned generation_ = 0;
};

} // namespace

std::shared_ptr<QVPlayerClock> QVPlayerClock::timerClock()
{
    return std::make_shared<TimerClock>();
}
