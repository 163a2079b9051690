#pragma once

#include <array>

#include "controls/theme/ControlImageNames.h"

// The images the editor's timeline shows by name, with their size in points; drawn by the controls' image step
// (quellix_control_images) next to the controls' own, at 1x and 2x.
inline constexpr std::array<ControlImageName, 10> kEditorImageNames{{
    {"ic_effect", 12, 12},                  // a clip's animation button
    {"ic_effect_select", 12, 12},
    {"ic_axis_filter", 14, 14},             // a clip's filter button, and an effect clip's kind icon
    {"ic_axis_track_filter_sel", 14, 14},
    {"ic_axis_mosaic_nor", 14, 14},         // kind icons of the bottom bar
    {"ic_axis_text", 14, 14},
    {"ic_edit_picture", 14, 14},
    {"ic_axis_stickers", 14, 14},
    {"ic_checker_mark", 12, 12},            // a key-frame mark, at rest and selected
    {"ic_checker_mark_sel", 12, 12},
}};
