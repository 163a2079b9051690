/*
 * Turns a settings page's editor requests into calls on a preset editor window that is reached
 * through a plain function pointer.
 */
#include "presets/ConfigEditorPort.h"

#include "presets/PresetEditorWindow.h"

namespace {

// Keeps the getter and not the window: each call asks for the window again, so the port neither
// owns it nor holds a pointer to it between calls.
class WindowPort : public ConfigEditorPort {
public:
    explicit WindowPort(PresetEditorWindow* (*window)()) : window_(window) {}

    void open(const std::shared_ptr<VideoParams>& params, bool createMode, int height) override
    {
        PresetEditorWindow* w = window_();
        // The size is set before centring, because a later change of size would leave the window
        // off centre.
        w->setGeometry(0, 0, 658, height);
        w->center();
        w->show();
        w->raise();
        w->updateWithVideoParams(params);
        w->setIsCreateMode(createMode);
        w->activateWindow();
    }

    void setHandlers(PresetEditorModel::SaveHandle save, PresetEditorModel::DisapperHandle disappear) override
    {
        PresetEditorWindow* w = window_();
        w->setSavehandle(std::move(save));
        w->setDisapperHandle(std::move(disappear));
    }

    void centerAndRaise() override
    {
        PresetEditorWindow* w = window_();
        w->center();
        w->raise();
    }

    void raise() override { window_()->raise(); }

    void close() override { window_()->close(); }

private:
    PresetEditorWindow* (*window_)();
};

} // namespace

std::unique_ptr<ConfigEditorPort> ConfigEditorPort::forWindow(PresetEditorWindow* (*window)())
{
    return std::make_unique<WindowPort>(window);
}
