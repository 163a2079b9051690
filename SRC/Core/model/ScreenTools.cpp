/*
 * Pairs the calls to the shared screen saver inhibitor through one flag, with the mutex covering
 * both the flag and the calls.
 */
#include "model/ScreenTools.h"

#include <mutex>

#include "system/ScreenSaverInhibitor.h"

namespace {
std::mutex gMutex;
bool gHeld = false; // guarded by gMutex
} // namespace

void ScreenTools::preventSystemSleep()
{
    std::scoped_lock lock(gMutex);
    auto& inhibitor = ScreenSaverInhibitor::shared();
    // Without this release, repeated starts would stack inhibitions that a single stop could not
    // undo.
    if (gHeld) inhibitor.uninhibit();
    inhibitor.inhibit(QStringLiteral("Play Video"));
    gHeld = true;
}

void ScreenTools::stopPreventSystemSleep()
{
    std::scoped_lock lock(gMutex);
    if (!gHeld) return;
    ScreenSaverInhibitor::shared().uninhibit();
    gHeld = false;
}

bool ScreenTools::isPreventingSleep()
{
    std::scoped_lock lock(gMutex);
    return gHeld;
}
