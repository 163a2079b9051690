#include "presets/CreateConvertWindow.h"

#include "presets/PresetEditorPopView.h"

CreateConvertWindow::CreateConvertWindow() : PresetEditorWindow(PresetEditorKind::Format, PresetEditorPopView::factory()) {}

CreateConvertWindow* CreateConvertWindow::window()
{
    // Made once on the main thread and never released; the widgets' thread rules keep other threads out.
    static CreateConvertWindow* const instance = new CreateConvertWindow();
    return instance;
}
