#pragma once

#include <array>

#include "controls/theme/ControlImageNames.h"

// The images of the clip preview's tool bar and of the editor's pop-up menu, with their size in points; drawn
// by the controls' image step (quellix_control_images) at 1x and 2x.
inline constexpr std::array<ControlImageName, 24> kPreviewImageNames{{
    {"ic_palyer_play_nor", 20, 20},          // play, and stop while playing
    {"ic_palyer_stop_sel", 20, 20},
    {"ic_player_replay_nor", 20, 20},
    {"ic_player_slow_nor", 20, 20},          // one step back, one step on
    {"ic_player_quick_nor", 20, 20},
    {"ic_player_cutout_left_nor", 20, 20},   // in and out marks
    {"ic_player_cutout_left_sel", 20, 20},
    {"ic_player_cutout_right_nor", 20, 20},
    {"ic_player_cutout_right_sel", 20, 20},
    {"ic_player_transform_nor", 20, 20},
    {"ic_player_transform_sel", 20, 20},
    {"ic_player_tailor_nor", 20, 20},        // crop
    {"ic_player_tailor_sel", 20, 20},
    {"ic_player_speed_nor", 20, 20},
    {"ic_player_speed_sel", 20, 20},
    {"ic_player_audio_nor", 20, 20},
    {"ic_player_audio_sel", 20, 20},
    {"ic_player_screenshot_nor", 20, 20},
    {"ic_player_fullscreen_nor", 20, 20},
    {"edit_ic_right_white1", 14, 14},        // the editor menu's check mark
    {"pop_ic_arrow_down_white", 10, 10},     // spare arrow of the editor's drop-down field
    {"ic_player_slowput_nor", 20, 20},       // the editor preview's one frame back, one frame on, screenshot
    {"ic_playrer_quickput_nor", 20, 20},
    {"ic_play_screenshot_nor", 20, 20},
}};
