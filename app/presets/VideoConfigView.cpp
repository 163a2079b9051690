/*
 * Sets up the preset page for video by handing ConfigPresetPageView the Video kind, a store and an
 * editor port. The default constructor passes editorWindow on as a function and does not call it
 * itself.
 */
#include "presets/VideoConfigView.h"

#include "presets/ConfigEditorPort.h"
#include "presets/CreateConvertWindow.h"
#include "presets/VideoParamsManager.h"

namespace {
PresetEditorWindow* editorWindow()
{
    return CreateConvertWindow::window();
}
} // namespace

VideoConfigView::VideoConfigView(QWidget* parent)
    : VideoConfigView(VideoParamsManager::defaultManager(), ConfigEditorPort::forWindow(editorWindow), parent)
{
}

VideoConfigView::VideoConfigView(VideoParamsManager& store, std::unique_ptr<ConfigEditorPort> editor, QWidget* parent)
    : ConfigPresetPageView(ConfigPageKind::Video, store, std::move(editor), parent)
{
    setObjectName(QStringLiteral("VideoConfigView"));
}
