#pragma once

#include <array>

#include "controls/theme/ControlImageNames.h"

// The images of the timeline panel (track header buttons and the time needle's head) with their size in points;
// drawn by the controls' image step next to the others, at 1x and 2x.
inline constexpr std::array<ControlImageName, 11> kTimelineImageNames{{
    {"ic_axis_video", 20, 20},           // a header row's type icon
    {"ic_axis_audio", 20, 20},
    {"ic_axis_sound_on", 20, 20},        // mute button: sound on, and muted when selected
    {"ic_axis_sound_off", 20, 20},
    {"ic_axis_lock_on", 20, 20},         // lock button: open, and locked when selected
    {"ic_axis_lock_off", 20, 20},
    {"ic_axis_show_on", 20, 20},         // show/hide button: shown, and hidden when selected
    {"ic_axis_show_off", 20, 20},
    {"ic_axis_mark_tag_sel", 20, 20},    // the key-frame button, and its look while pressed
    {"ic_axis_mark_tag_nor", 20, 20},
    {"pic_axis_timeneedle_nor", 13, 16}, // the needle's head over the ruler
}};
