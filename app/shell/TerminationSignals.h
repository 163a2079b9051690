#pragma once

#include <functional>

class QObject;

// SIGTERM, SIGINT and SIGHUP. The handler itself arms a hard bound: a watchdog thread, started with the
// handlers and woken from the handler, ends the process kHardBoundMs later whatever the main thread is doing
// (stuck in a blocking open, say). The handler also tells the event loop, which runs the orderly end (`end`)
// when it is alive; that end finishes well within the bound. Main thread.
class TerminationSignals {
public:
    static constexpr int kHardBoundMs = 900;

    // Installs the handlers once; `end` runs on the event loop of `owner`'s thread at each signal.
    static void install(QObject* owner, std::function<void()> end);
    // Arms the bound (once; later calls change nothing). Async-signal-safe; also for the ends that do not
    // come from a signal (the session's end, the menus' Quit).
    static void armBound() noexcept;
};
