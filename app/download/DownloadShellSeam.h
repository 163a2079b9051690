#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QUrl>

class QWidget;

// What the download lists need from windows that live elsewhere: the main window's conversion list and tab
// switch, the two player windows with the recent-open list, and the recommended-app tiles. Each hook is set
// by the owner of that window (tests put recorders in their place); a hook left unset does nothing. Main
// thread.
class DownloadShellSeam {
public:
    // The main window's addTaskWithFileURLs:.
    std::function<void(const QList<QUrl>& files)> addTaskWithFileURLs;
    // Whether the system player reports a positive duration for the file; unset: a probed duration over 0 in
    // a container the system player takes (mov, mp4, m4v, m4a, mp3, wav, aiff, caf).
    std::function<bool(const QUrl& file)> systemPlayerAccepts;
    // PlayWindow windowWithFile: shown, key and in front; returns the window when it opened the file.
    std::function<QWidget*(const QUrl& file)> openPlayWindow;
    // PlayWindow_Pro windowWithFile: shown in front without becoming key; returns the window when it opened
    // the file.
    std::function<QWidget*(const QUrl& file)> openEnginePlayWindow;
    // PlayWindow saveCacheFile: (the recent-open list).
    std::function<void(const QString& path)> saveCacheFile;
    // autoPlay of an opened player window.
    std::function<void(QWidget* window)> autoPlay;
    // A recommended-app tile of the card of `type` (0 to 3), made as a child of `parent`.
    std::function<QWidget*(int type, QWidget* parent)> recommendTile;

    static DownloadShellSeam& shared();

    bool systemPlayerTakes(const QUrl& file) const;
};
