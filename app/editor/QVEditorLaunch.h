#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "Core/player/QVPlayerRenderController.h"

class QLockFile;
class QVEditWindow;

// Opening the editor from the command line: `quellix-converter --edit [PROJECT-FOLDER] [FILE...]`. The editor
// then runs on its own in the process (no main window, no tray item, no hand-over to a running instance), and
// the application ends when its window closes. A folder without a project gets a new one (the folder is made
// when missing); the files become clips placed one after another. A folder is edited by one process at a time
// (a lock held while the window is open), and folders inside the converter's own project store, which the
// converter empties when it starts, are refused. Main thread.
class QVEditorLaunch {
public:
    struct Request {
        QString projectPath;  // absolute
        QStringList files;    // absolute, in the order given
    };
    // The "--edit" request: the word after it names the project folder unless it is an option or an existing
    // file (then the editor's default folder is used and the word is a file); every later word that is not an
    // option is a media file. None without "--edit".
    static std::optional<Request> editRequestFromArguments(const QStringList& arguments);
    // The project folder of an "--edit" request; none without "--edit".
    static std::optional<QString> editProjectPathFromArguments(const QStringList& arguments);

    // Why `projectPath` cannot be edited here (inside the converter's project store); empty when it can.
    static QString refusalForProjectPath(const QString& projectPath);

    // An open editor: the lock on its folder (held as long as this lives, released after the window, which
    // saves the project as it goes), its window (the caller shows it), and what went wrong: `error` says why
    // nothing opened, `warnings` name the files that could not be placed and a project that could not be read
    // (the caller shows both in a window).
    struct Opened {
        std::unique_ptr<QLockFile> lock;
        std::unique_ptr<QVEditWindow> window;
        QString error;
        QStringList warnings;
        Opened();
        Opened(Opened&&) noexcept;
        Opened& operator=(Opened&&) noexcept;
        ~Opened();
    };
    // Checks the folder, takes its lock, makes the folder and a new project in it when it holds none, opens
    // the window and places the files (each starting where the clips placed before it end).
    static Opened openEditRequest(const Request& request, QVPlayerRenderController::Options previewOptions = {});
    // The lock file that marks a project folder as open (in the user's runtime folder, named after the
    // folder's canonical path).
    static QString lockPathForProjectPath(const QString& projectPath);

    // A new editor window whose controller has opened the folder; the caller owns it and shows it.
    static std::unique_ptr<QVEditWindow> openEditWindow(const QString& projectPath,
                                                        QVPlayerRenderController::Options previewOptions = {});
};
