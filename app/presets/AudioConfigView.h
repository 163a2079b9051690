#pragma once

#include "presets/ConfigPresetPageView.h"

// The Audio page of the settings pop-over: the catalogue's audio formats in page order ("MP3" first, "OGG" and
// "MP2" after "AIFF") and the presets of the first audio group of the selected name; choose, create, edit and
// remove in the audio preset editor.
// Made anew each time the pop-over shows it; owned by the pop-over's list area (Qt parent); main thread.
class AudioConfigView : public ConfigPresetPageView {
public:
    // On the shared preset store.
    explicit AudioConfigView(QWidget* parent = nullptr);
    AudioConfigView(VideoParamsManager& store, std::unique_ptr<ConfigEditorPort> editor, QWidget* parent = nullptr);

    void createAudioParams() { createVideoParams(); }
};
