#pragma once

#include <memory>

#include <QString>

// Asks the desktop not to go idle (org.freedesktop.ScreenSaver over the session D-Bus): the screen stays on and
// the machine does not fall into idle sleep while the inhibition is held. The calls go out asynchronously, so
// a desktop that answers slowly never stalls the caller; a release before the desktop's answer releases the
// cookie when it comes. Without a session bus the requests are only recorded. Each instance holds at most one
// inhibition; `shared()` is the players'. Main thread (the replies arrive on its event loop).
class ScreenSaverInhibitor {
public:
    static ScreenSaverInhibitor& shared();
    ScreenSaverInhibitor();
    ~ScreenSaverInhibitor();

    // Holds at most one inhibition: a second call releases the first.
    void inhibit(const QString& reason);
    void uninhibit();
    bool isInhibiting() const;

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};
