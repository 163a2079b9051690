#pragma once

#include "presets/PresetEditorWindow.h"

// The format preset editor: creates and edits the presets of a video format (the Video page opens it).
// One shared window per process, made on the first window() call and kept for the rest of the run; closing
// only hides it. Main thread only.
class CreateConvertWindow : public PresetEditorWindow {
public:
    static CreateConvertWindow* window();

private:
    CreateConvertWindow();
};
