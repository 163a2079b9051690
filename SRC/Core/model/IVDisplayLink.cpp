/*
 * Calls a handler at a limited rate from a chain of delayed blocks on a serial queue. Each block
 * checks that its chain is still current, offers a tick and schedules its successor on a fixed
 * grid of refresh times. The grid sets when ticks are offered, and fps decides which of them reach
 * the handler. One mutex guards the shared settings and is never held while the handler runs.
 */
#include "model/IVDisplayLink.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/Dispatch.h"
#include "foundation/HostTime.h"

struct IVDisplayLink::Impl {
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::createSerial(QStringLiteral("IVDisplayLink"));
    mutable std::mutex mutex;
    // Guarded by mutex:
    float fps = 30.0f;
    Handler hander;
    double lastTimeInterval = 0;
    bool running = false;
    quint64 generation = 0; // a start after a stop begins a new tick chain; old chains end
};

std::shared_ptr<IVDisplayLink> IVDisplayLink::displayLink()
{
    return std::shared_ptr<IVDisplayLink>(new IVDisplayLink);
}

IVDisplayLink::IVDisplayLink() : d_(std::make_unique<Impl>()) {}

IVDisplayLink::~IVDisplayLink()
{
    stop();
}

float IVDisplayLink::fps() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->fps;
}

void IVDisplayLink::setFps(float fps)
{
    std::scoped_lock lock(d_->mutex);
    d_->fps = fps;
}

void IVDisplayLink::setHander(Handler handler)
{
    std::scoped_lock lock(d_->mutex);
    d_->hander = std::move(handler);
}

double IVDisplayLink::lastTimeInterval() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->lastTimeInterval;
}

void IVDisplayLink::setLastTimeInterval(double t)
{
    std::scoped_lock lock(d_->mutex);
    d_->lastTimeInterval = t;
}

void IVDisplayLink::start()
{
    quint64 gen = 0;
    {
        std::scoped_lock lock(d_->mutex);
        // A second start keeps the running chain, though startWithHander has already swapped the
        // handler by then.
        if (d_->running) return;
        d_->running = true;
        gen = ++d_->generation;
    }
    scheduleNext(gen, hostTimeSeconds() + kRefreshInterval);
}

void IVDisplayLink::startWithHander(Handler handler)
{
    setHander(std::move(handler));
    start();
}

void IVDisplayLink::pause()
{
    stop();
}

void IVDisplayLink::stop()
{
    std::scoped_lock lock(d_->mutex);
    d_->running = false;
    // With start, stop, start the generation goes 1, 2, 3, so a block still waiting with 1 ends
    // instead of ticking beside the new chain.
    ++d_->generation;
}

bool IVDisplayLink::isRunning() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->running;
}

// Example in refresh intervals: due 10, now 12.5 gives floor(2.5) + 1 = 3, so the next slot is 13
// and the grid keeps its phase.
double IVDisplayLink::nextTickTime(double due, double now)
{
    const double next = due + kRefreshInterval;
    if (next > now) return next;
    // Behind by whole refreshes (a slow handler, a busy machine): the first slot after now, never a burst.
    return due + (std::floor((now - due) / kRefreshInterval) + 1) * kRefreshInterval;
}

void IVDisplayLink::scheduleNext(quint64 generation, double due)
{
    // Weak, so a waiting block does not keep the link alive.
    std::weak_ptr<IVDisplayLink> weak = weak_from_this();
    d_->queue->after(std::max(0.0, due - hostTimeSeconds()), [weak, generation, due] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::scoped_lock lock(self->d_->mutex);
            if (!self->d_->running || self->d_->generation != generation) return;
        }
        self->tickAtTime(hostTimeSeconds());
        // The next refresh is due one interval after this one was due, however long the handler took.
        self->scheduleNext(generation, nextTickTime(due, hostTimeSeconds()));
    });
}

void IVDisplayLink::tickAtTime(double t)
{
    Handler handler;
    {
        std::scoped_lock lock(d_->mutex);
        // At 30 fps after a tick at 10.00, 10.03 is skipped and 10.04 passes. The negated test
        // also rejects NaN.
        if (d_->fps <= 0 || !(t - d_->lastTimeInterval > 1.0 / d_->fps)) return;
        d_->lastTimeInterval = t;
        handler = d_->hander;
    }
    // Called on a copy with the mutex released, so the handler may call stop or setFps without
    // deadlock.
    if (handler) handler(*this, t);
}
