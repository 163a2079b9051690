/*
 * Sets up the shared preset page for devices: the short constructor supplies the default store and
 * an editor port, and the other accepts both from its caller.
 */
#include "presets/DeviceConfigView.h"

#include "presets/ConfigEditorPort.h"
#include "presets/CreateDeviceWindow.h"
#include "presets/VideoParamsManager.h"

namespace {
// Passed on as a function, not called here.
PresetEditorWindow* editorWindow()
{
    return CreateDeviceWindow::window();
}
} // namespace

DeviceConfigView::DeviceConfigView(QWidget* parent)
    : DeviceConfigView(VideoParamsManager::defaultManager(), ConfigEditorPort::forWindow(editorWindow), parent)
{
}

DeviceConfigView::DeviceConfigView(VideoParamsManager& store, std::unique_ptr<ConfigEditorPort> editor, QWidget* parent)
    : ConfigPresetPageView(ConfigPageKind::Device, store, std::move(editor), parent)
{
    setObjectName(QStringLiteral("DeviceConfigView"));
}
