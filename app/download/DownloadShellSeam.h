#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QUrl>

class QWidget;

// What the download lists need from windows that live elsewhere: the main window's conversion list and tab
// switch, the player windows, and the recommended-app tiles. Each hook is set by the owner of that window
// (tests put recorders in their place); a hook left unset does nothing unless its comment says otherwise.
// Main thread.
class DownloadShellSeam {
public:
    // The main window's addTaskWithFileURLs:.
    std::function<void(const QList<QUrl>& files)> addTaskWithFileURLs;
    // Opens a finished file in a player window; unset, the application's opening steps choose the window
    // (PlayerOpening: the system player for a file with a duration, else the engine player).
    std::function<void(const QUrl& file)> openPlayer;
    // A recommended-app tile of the card of `type` (0 to 3), made as a child of `parent`.
    std::function<QWidget*(int type, QWidget* parent)> recommendTile;

    static DownloadShellSeam& shared();
};
