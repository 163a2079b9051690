#pragma once

#include <memory>

#include "presets/PresetEditorModel.h"

class PresetEditorWindow;
class VideoParams;

// The preset editor window a settings page drives, seen through what the page asks of it, so that the page
// rules run without windows. The application's port (forWindow) drives one of the shared editor windows;
// tests give a fake. Owned by the page's controller; main thread only.
class ConfigEditorPort {
public:
    virtual ~ConfigEditorPort() = default;

    // Sizes the window to 658 x `height` points, centres it, brings it to the front, loads a copy of the
    // preset, sets the mode and makes it the key window.
    virtual void open(const std::shared_ptr<VideoParams>& params, bool createMode, int height) = 0;
    // The handlers of this opening (each opening sets them anew).
    virtual void setHandlers(PresetEditorModel::SaveHandle save, PresetEditorModel::DisapperHandle disappear) = 0;
    // Centres the window and brings it to the front without making it key.
    virtual void centerAndRaise() = 0;
    // Brings the window to the front without making it key.
    virtual void raise() = 0;
    // Closes the window; a shown window runs its dismiss handler.
    virtual void close() = 0;

    // A port over the shared window that `window` returns (CreateConvertWindow::window ...).
    static std::unique_ptr<ConfigEditorPort> forWindow(PresetEditorWindow* (*window)());
};
