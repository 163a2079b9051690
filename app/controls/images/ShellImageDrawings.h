#pragma once

#include <array>

#include <QImage>

#include "controls/theme/ControlImageNames.h"

// The shell's images: the tray item's four looks (a dark mark for the light bar, a white one for the dark bar,
// each with the converting dot), the tab buttons' icons, the Edit Video icon, the recommended apps' icons and the
// campaign button's background, drawn by the same step as the controls' own.
inline constexpr std::array<ControlImageName, 17> kShellImageNames{{
    {"top_ic_logo", 22, 22},
    {"top_ic_logo_dark", 22, 22},
    {"top_ic_logo_convert", 22, 22},
    {"top_ic_logo_convert_dark", 22, 22},
    {"home_ic_convert", 24, 24},
    {"home_ic_convert_select", 24, 24},
    {"home_ic_download", 24, 24},
    {"home_ic_download_select", 24, 24},
    {"home_ic_toolbox", 24, 24},
    {"home_ic_toolbox_select", 24, 24},
    {"home_ic_editVideo", 16, 16},
    {"pic_logo_editor", 48, 48},          // the maker's video editor
    {"pic_logo_screen", 48, 48},          // the screen recorder
    {"pic_logo_player", 48, 48},          // the media player
    {"pic_logo_convert_android", 48, 48}, // the converter for Android
    {"btn_bg", 220, 44},                  // the campaign pop-up's button
    {"AppIcon", 72, 72},                  // the application's own icon (the rate window's head)
}};

// One of kShellImageNames at a scale; a null image for another name. Any thread.
QImage drawShellImage(const ControlImageName& entry, int scale);
