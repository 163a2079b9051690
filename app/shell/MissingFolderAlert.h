#pragma once

#include <QPointer>

#include "controls/widgets/CustomAlertWindow.h"

class ConvertDataManager;
class QWidget;

// The alert shown when the output folder is gone, with its folder chooser: a folder chosen becomes the global
// output folder and the output folder of every task neither converting nor finished; the queue is saved and
// "videoParamsSettingChangeNoti" posted. Each owner (the list, the tab) keeps one. Main thread.
class MissingFolderAlert {
public:
    static constexpr const char* kText = "The currently selected storage path does not exist or has been modified. "
                                         "Please select the storage path again.";

    void show(ConvertDataManager& queue);
    CustomAlertWindow* window() const { return window_; }
    // What the alert's button runs.
    static void chooseFolder(ConvertDataManager& queue, QWidget* parent);

private:
    QPointer<CustomAlertWindow> window_;
};
