#pragma once

#include "presets/PresetEditorWindow.h"

// The audio preset editor: creates and edits the presets of an audio format, whose one encoder is the format (the Audio page opens it).
// One shared window per process, made on the first window() call and kept for the rest of the run; closing
// only hides it. Main thread only.
class CreateAudioConvertWindow : public PresetEditorWindow {
public:
    static CreateAudioConvertWindow* window();

private:
    CreateAudioConvertWindow();
};
