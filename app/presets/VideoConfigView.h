#pragma once

#include "presets/ConfigPresetPageView.h"

// The Video page of the settings pop-over: the catalogue's video formats in page order ("MP4" first, unlisted
// ones such as "MTS" last) and the presets of every format group of the selected name; choose, create, edit and
// remove in the format preset editor.
// Made anew each time the pop-over shows it; owned by the pop-over's list area (Qt parent); main thread.
class VideoConfigView : public ConfigPresetPageView {
public:
    // On the shared preset store.
    explicit VideoConfigView(QWidget* parent = nullptr);
    VideoConfigView(VideoParamsManager& store, std::unique_ptr<ConfigEditorPort> editor, QWidget* parent = nullptr);
};
