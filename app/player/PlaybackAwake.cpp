/*
 * Tracks which windows are playing in one process-wide set and switches the sleep inhibition only
 * when that set turns from empty to non-empty or back, so repeated reports change nothing.
 */
#include "app/player/PlaybackAwake.h"

#include <QSet>

#include "model/ScreenTools.h"

namespace {
QSet<const void*>& playing()
{
    static QSet<const void*> set;
    return set;
}
} // namespace

void PlaybackAwake::setPlaying(const void* window, bool isPlaying)
{
    QSet<const void*>& set = playing();
    const bool before = !set.isEmpty();
    if (isPlaying) set.insert(window);
    else set.remove(window);
    const bool after = !set.isEmpty();
    if (after && !before) ScreenTools::preventSystemSleep();
    if (!after && before) ScreenTools::stopPreventSystemSleep();
}

bool PlaybackAwake::isHeld()
{
    return !playing().isEmpty();
}
