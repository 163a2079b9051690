/*
 * Sets up the Audio page by giving the shared preset page its kind, a store and an editor port;
 * the shorter constructor supplies the default store and the audio editor.
 */
#include "presets/AudioConfigView.h"

#include "presets/ConfigEditorPort.h"
#include "presets/CreateAudioConvertWindow.h"
#include "presets/VideoParamsManager.h"

namespace {
// Passed to the port as a function, not called here.
PresetEditorWindow* editorWindow()
{
    return CreateAudioConvertWindow::window();
}
} // namespace

AudioConfigView::AudioConfigView(QWidget* parent)
    : AudioConfigView(VideoParamsManager::defaultManager(), ConfigEditorPort::forWindow(editorWindow), parent)
{
}

AudioConfigView::AudioConfigView(VideoParamsManager& store, std::unique_ptr<ConfigEditorPort> editor, QWidget* parent)
    : ConfigPresetPageView(ConfigPageKind::Audio, store, std::move(editor), parent)
{
    setObjectName(QStringLiteral("AudioConfigView"));
}
