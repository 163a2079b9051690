#pragma once

#include <QString>
#include <QUrl>

class AbstractPlayWindow;

// The opening steps of a media file, shared by the documents the desktop opens, the conversion list's play
// action and the finished-download row. A file the av layer gives a duration above 0 (asked off the main
// thread, bounded) goes to the system-player window: shown, made key, put at the head of the recent-open list.
// Any other goes to the engine window, shown without being made key, the list untouched. Either gets
// `autoPlay` 1 s later. Main thread.
class PlayerOpening {
public:
    static constexpr int kAutoPlayDelayMs = 1000;
    static constexpr int kDurationWaitMs = 5000;

    // Answers the shown window (a PlayWindow or a PlayWindow_Pro), or null when the chosen window refused the
    // file.
    static AbstractPlayWindow* openFile(const QUrl& fileURL);
    // Whether the av layer reports a duration above 0 for the file; false when it cannot open the file in time.
    static bool systemPlayerCanPlay(const QUrl& fileURL);
    // The path the players open: a local file's path, any other address as its text.
    static QString pathOfURL(const QUrl& url);
};
