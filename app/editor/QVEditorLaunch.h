#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "player/QVPlayerRenderController.h"

class QVEditWindow;

// Opening the editor from the command line: `quellix-converter --edit [PROJECT-FOLDER]`. The editor then runs
// on its own in the process (no main window, no tray item, no hand-over to a running instance), and the
// application ends when its window closes. Main thread.
class QVEditorLaunch {
public:
    // The project folder of an "--edit" request: the word after it when that is not an option (made absolute),
    // else the editor's default folder; none without "--edit".
    static std::optional<QString> editProjectPathFromArguments(const QStringList& arguments);
    // A new editor window whose controller has opened the folder; the caller owns it and shows it.
    static std::unique_ptr<QVEditWindow> openEditWindow(const QString& projectPath,
                                                        QVPlayerRenderController::Options previewOptions = {});
};
