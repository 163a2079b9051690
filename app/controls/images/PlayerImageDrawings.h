#pragma once

#include <array>

#include <QImage>
#include <QString>

#include "controls/ControlImageNames.h"

// The player windows' images, drawn by the controls' image step.
inline constexpr std::array<ControlImageName, 6> kPlayerImageNames{{
    {"record_ic_sound", 20, 20},       // the volume button with sound
    {"record_ic_sound_none", 20, 20},  // ... muted
    {"ivideo_ic_play_on", 24, 24},     // the play button while stopped
    {"ic_video_play_stop", 24, 24},    // ... while playing
    {"ic_video_forward", 24, 24},      // fast forward
    {"ic_video_reverse", 24, 24},      // reverse
}};

// Draws one of kPlayerImageNames at a scale; a null image for any other name. Any thread.
QImage drawPlayerImage(const ControlImageName& entry, int scale);
