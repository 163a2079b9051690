#pragma once

#include <memory>

#include <QString>

// Asks the desktop not to blank the screen (org.freedesktop.ScreenSaver over the session D-Bus). Without a
// session bus the requests are only counted. One shared instance; thread-safe.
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
    std::unique_ptr<Impl> d_;
};
