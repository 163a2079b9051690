#pragma once

#include <array>

#include "controls/theme/ControlImageNames.h"

// The images of the editor's centre tool strip (split, separate sound, link, and the timeline zoom buttons)
// with their size in points; drawn by the controls' image step next to the others, at 1x and 2x.
inline constexpr std::array<ControlImageName, 8> kCenterToolImageNames{{
    {"ic_edit_split", 20, 20},       // cut the clip at the needle
    {"ic_edit_separate", 20, 20},    // separate a video clip's sound
    {"ic_edit_link", 20, 20},        // link or unlink the selected clips
    {"ic_edit_link_sel", 20, 20},    // ... while they are linked
    {"ic_edit_fit", 20, 20},         // fit the project into the timeline
    {"ic_edit_detailed", 20, 20},    // the most detailed zoom
    {"ic_edit_zoom_in", 20, 20},
    {"ic_edit_zoom_out", 20, 20},
}};
