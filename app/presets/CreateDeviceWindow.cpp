#include "presets/CreateDeviceWindow.h"

#include "presets/PresetEditorPopView.h"

CreateDeviceWindow::CreateDeviceWindow() : PresetEditorWindow(PresetEditorKind::Device, PresetEditorPopView::factory()) {}

CreateDeviceWindow* CreateDeviceWindow::window()
{
    // Made once on the main thread and never released; the widgets' thread rules keep other threads out.
    static CreateDeviceWindow* const instance = new CreateDeviceWindow();
    return instance;
}
