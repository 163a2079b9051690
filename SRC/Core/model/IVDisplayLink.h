#pragma once

#include <functional>
#include <memory>

#include <QtGlobal>

class DispatchQueue;

// A timer at the display's refresh rate (60 Hz here, on a fixed schedule that does not drift with the
// handler's time) whose handler is called at most `fps` times a second.
// Made with displayLink(); owned by its user; ticks run on the link's own serial queue, not the main thread,
// and hold the link weakly. Thread-safe.
class IVDisplayLink : public std::enable_shared_from_this<IVDisplayLink> {
public:
    using Handler = std::function<void(IVDisplayLink& link, double time)>;

    static std::shared_ptr<IVDisplayLink> displayLink();
    ~IVDisplayLink();

    float fps() const;
    void setFps(float fps);
    void setHander(Handler handler);
    // Host time (monotonic seconds) of the last tick passed to the handler; 0 before the first.
    double lastTimeInterval() const;
    void setLastTimeInterval(double t);
    double timeStamp() const { return lastTimeInterval(); }

    void start();
    void startWithHander(Handler handler);
    void pause();
    void stop();
    bool isRunning() const;

    // One display refresh at host time t: passes it to the handler when strictly more than 1/fps has gone
    // by since the last passed tick.
    void tickAtTime(double t);

    static constexpr double kRefreshInterval = 1.0 / 60.0;
    // Refreshes follow a fixed schedule from start(): the refresh after the one due at `due`, seen at host
    // time `now` (seconds). One interval later, or, when that has passed already, the first slot of the
    // schedule after `now` (missed refreshes are dropped, not run in a burst).
    static double nextTickTime(double due, double now);

private:
    IVDisplayLink();
    void scheduleNext(quint64 generation, double due);
    struct Impl;
    std::unique_ptr<Impl> d_;
};
