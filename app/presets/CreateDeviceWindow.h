#pragma once

#include "presets/PresetEditorWindow.h"

// The device preset editor: creates and edits device presets, its sizes from the preset's own device sizes (the Device page opens it).
// One shared window per process, made on the first window() call and kept for the rest of the run; closing
// only hides it. Main thread only.
class CreateDeviceWindow : public PresetEditorWindow {
public:
    static CreateDeviceWindow* window();

private:
    CreateDeviceWindow();
};
