#pragma once

#include "presets/ConfigPresetPageView.h"

// The Device page of the settings pop-over: the store's device group names (each once) and the presets of every
// group of the selected name; choose, create (into the selected group) and edit in the device preset editor; no
// removal.
// Made anew each time the pop-over shows it; owned by the pop-over's list area (Qt parent); main thread.
class DeviceConfigView : public ConfigPresetPageView {
public:
    // On the shared preset store.
    explicit DeviceConfigView(QWidget* parent = nullptr);
    DeviceConfigView(VideoParamsManager& store, std::unique_ptr<ConfigEditorPort> editor, QWidget* parent = nullptr);

    // On this page the choice handler bears the close handler's name.
    void setDisapperHandle(ConfigPageController::SelectHandle handle) { setSelectHandle(std::move(handle)); }
};
