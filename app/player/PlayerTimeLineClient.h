#pragma once

#include "app/player/PlayerTimeLineRules.h"

// What the time line needs of its player window: the player's times and play state, pausing, seeking,
// resuming, and the window's own controls that follow the position. Main thread.
class PlayerTimeLineClient {
public:
    virtual ~PlayerTimeLineClient() = default;
    virtual double timeLineDuration() const = 0;
    virtual double timeLineCurrentTime() const = 0;
    // Engine window: play state 1. System-player window: a rate magnitude above 0.1.
    virtual bool timeLineIsPlaying() const = 0;
    virtual void timeLinePause() = 0;
    // Moves the player: the engine window seeks its player view (state 3); the system-player window seeks within
    // its tolerances.
    virtual void timeLineSeek(double seconds) = 0;
    // Plays again at the window's speed after a drag.
    virtual void timeLineResume() = 0;
    virtual void updatePlayStatus() = 0;
    virtual bool timeLineIsProcessGif() const { return false; }
    // W: the width of the window's frame.
    virtual double timeLineWindowWidth() const = 0;
    // The texts, buttons and lyric view of the window follow a refresh.
    virtual void timeLineDidRefresh(const PlayerTimeLineRules::Refresh& refresh) = 0;
};
