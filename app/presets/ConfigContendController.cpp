/*
 * Decides when the settings pop-over closes and keeps the queue marked as editing from
 * construction until close() or destruction. The outside-click flag is shared by the process, so
 * setEditing() needs no instance.
 */
#include "presets/ConfigContendController.h"

#include "export/QVConvertManager.h"
#include "presets/VideoParamsManager.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/VideoParams.h"

namespace {
// One pop-over is open at a time (its overlay covers what opens it): main thread only.
bool outsideClickFlag = true;
} // namespace

ConfigContendController::ConfigContendController(ConvertDataManager& queue) : queue_(queue)
{
    // Clears an editing state left by an earlier pop-over, which would otherwise block outside
    // clicks.
    outsideClickFlag = true;
    queue_.parmasAreEditing = true;
}

ConfigContendController::~ConfigContendController()
{
    if (!closed_) queue_.parmasAreEditing = false;
}

quint64 ConfigContendController::settingConfigTypeForParams(const VideoParams* params, const VideoParamsManager& store)
{
    const QString format = params ? params->formatType.value_or(QString()) : QString();
    if (store.deviceTypeNames().contains(format)) return kDevice;
    if (QVConvertManager::deafultManager().videoFormat().contains(format)) return kVideo;
    return kAudio;
}

bool ConfigContendController::outsideClickCloses()
{
    return outsideClickFlag;
}

void ConfigContendController::setEditing(bool editing)
{
    outsideClickFlag = !editing;
}

void ConfigContendController::close(const std::shared_ptr<VideoParams>& chosen)
{
    if (closed_) return;
    // Set before the handler runs, so a close() made from inside it returns at once.
    closed_ = true;
    if (disapperHandle_) disapperHandle_(chosen);
    queue_.parmasAreEditing = false;
}

ConfigContendController::ClickAction ConfigContendController::mouseDown(bool insidePanel)
{
    // Tested first: during editing, a press inside the panel leads to the editor too.
    if (!outsideClickFlag) return ClickAction::ShowEditingWindow;
    if (insidePanel) return ClickAction::None;
    close(nullptr);
    return ClickAction::Close;
}
