#pragma once

#include <array>

// The images the controls show by name, with their size in points. Each is drawn by the build step
// (quellix_control_images) at 1x and 2x into the resources folder as images/<name>.png and <name>@2x.png.
struct ControlImageName {
    const char* name;
    int width;
    int height;
};

// The application icon's sizes in pixels in the desktop's icon theme, drawn by the same build step into the
// resources folder as icons/hicolor/<N>x<N>/apps/quellix-converter.png (ControlImages::appIcon reads them).
inline constexpr std::array<int, 9> kAppIconSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

// The icon name of the desktop entry and the icon theme.
inline constexpr const char* kAppIconThemeName = "quellix-converter";

inline constexpr std::array<ControlImageName, 28> kControlImageNames{{
    {"edit_ic_right_white", 14, 14},     // a menu row's check mark
    {"edit_ic_select_move", 20, 20},     // the move handle at a selection's centre
    {"pic_crop_youshang", 18, 18},       // the corner handle placed at a selection's top left
    {"pic_crop_zuoshang", 18, 18},       // ... at its top right
    {"pic_crop_zuoxia", 18, 18},         // ... at its bottom left
    {"pic_crop_youxia", 18, 18},         // ... at its bottom right
    {"pic_crop_heng", 20, 20},           // the top and bottom edge handles
    {"pic_crop_shu", 18, 18},            // the left and right edge handles
    {"btn_close_normal", 16, 16},        // window title bar buttons in their three looks
    {"btn_close_hover", 16, 16},
    {"btn_close_pressed", 16, 16},
    {"btn_min_normal", 16, 16},
    {"btn_min_hover", 16, 16},
    {"btn_min_pressed", 16, 16},
    {"btn_zoom_normal", 16, 16},
    {"btn_zoom_hover", 16, 16},
    {"btn_zoom_pressed", 16, 16},
    {"download_ic_play", 16, 16},        // a download row's play action, at rest and selected
    {"download_ic_play_select", 16, 16},
    {"app_icon", 64, 64},
    {"pop_ic_arrow_down", 10, 10},       // the drop-down field's arrow
    {"convert_ic_type_select", 16, 16},  // a preset editor's quality choice, chosen and not
    {"convert_ic_type_unselected", 16, 16},
    {"ic_player_rotating", 15, 24},      // the rotate handle of a clip's selection frame on the canvas
    {"convert_ic_video", 24, 24},        // a settings row's kind: a video preset
    {"convert_ic_format_audio", 24, 24}, // ... an audio preset
    {"convert_ic_edit", 16, 16},         // a preset row's edit button
    {"convert_ic_delete", 16, 16},       // a preset or recent row's remove button
}};

// The conversion row's images, drawn by the same step (images/RowImageDrawings.cpp).
inline constexpr std::array<ControlImageName, 8> kRowImageNames{{
    {"convert_ic_type_save", 16, 16},        // a file size
    {"convert_ic_type_resolution", 16, 16},  // a picture size
    {"convert_ic_type_music", 16, 16},       // an audio output
    {"convert_ic_type_video", 16, 16},       // a video output
    {"upgrade_ic_time", 16, 16},             // a task waiting its turn
    {"convert_ic_progress_success", 16, 16}, // a finished task
    {"convert_ic_progress_warning", 16, 16}, // a failed task
    {"edit_ic_rotate", 20, 25},              // the rotate handle of the row's watermark overlay
}};

// The player windows' images, drawn by the same step (images/PlayerImageDrawings.cpp).
inline constexpr std::array<ControlImageName, 8> kPlayerImageNames{{
    {"ivideo_ic_play_on", 24, 24},  // play, shown while the player stands still
    {"ic_video_play_stop", 24, 24}, // pause, shown while it plays
    {"ic_video_forward", 24, 24},   // fast-forward
    {"ic_video_reverse", 24, 24},   // reverse play
    {"ic_video_export", 24, 24},    // the export button
    {"ic_player_audio", 64, 64},    // the picture of an audio file
    {"record_ic_sound", 20, 20},    // the volume button with sound
    {"record_ic_sound_none", 20, 20}, // ... muted
}};

// The download lists' images, drawn by the same step (images/DownloadImageDrawings.cpp).
inline constexpr std::array<ControlImageName, 12> kDownloadImageNames{{
    {"download_ic_add", 16, 16},            // a finished row's reveal action, at rest and selected
    {"download_ic_add_select", 16, 16},
    {"download_ic_convert", 16, 16},        // a finished row's add-to-conversion action
    {"download_ic_convert_select", 16, 16},
    {"download_ic_downloading", 16, 16},    // the side bar's running list
    {"download_ic_succeed", 16, 16},        // the side bar's finished list
    {"download_ic_nooperate_20", 20, 20},   // the after-downloads actions
    {"download_ic_close", 20, 20},
    {"download_ic_sleep", 20, 20},
    {"download_ic_exit", 20, 20},
    {"ic_xiala_up_select", 12, 12},         // the after-downloads arrow, open and closed
    {"ic_xiala_white", 12, 12},
}};
