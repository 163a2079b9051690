#include "presets/CreateAudioConvertWindow.h"

#include "presets/PresetEditorPopView.h"

CreateAudioConvertWindow::CreateAudioConvertWindow() : PresetEditorWindow(PresetEditorKind::Audio, PresetEditorPopView::factory()) {}

CreateAudioConvertWindow* CreateAudioConvertWindow::window()
{
    // Made once on the main thread and never released; the widgets' thread rules keep other threads out.
    static CreateAudioConvertWindow* const instance = new CreateAudioConvertWindow();
    return instance;
}
