#pragma once

#include <array>

#include <QImage>

#include "controls/ControlImageNames.h"

// The shell's images around the converter: the recommended apps' icons and the campaign button's background,
// drawn by the same step as the controls' own.
inline constexpr std::array<ControlImageName, 6> kShellImageNames{{
    {"pic_logo_editor", 48, 48},          // the maker's video editor
    {"pic_logo_screen", 48, 48},          // the screen recorder
    {"pic_logo_player", 48, 48},          // the media player
    {"pic_logo_convert_android", 48, 48}, // the converter for Android
    {"btn_bg", 220, 44},                  // the campaign pop-up's button
    {"AppIcon", 72, 72},                  // the application's own icon (the rate window's head)
}};

// One of kShellImageNames at a scale; a null image for another name. Any thread.
QImage drawShellImage(const ControlImageName& entry, int scale);
