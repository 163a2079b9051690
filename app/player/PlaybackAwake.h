#pragma once

// Keeps the display awake while any player window plays: each window reports its play state, and the engine's
// "Play Video" inhibition (ScreenTools) is held exactly while at least one of them plays. Main thread.
class PlaybackAwake {
public:
    // `window` identifies the reporter (never dereferenced); a window that closes reports false.
    static void setPlaying(const void* window, bool playing);
    static bool isHeld();
};
