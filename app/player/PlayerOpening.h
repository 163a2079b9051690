#pragma once

#include <functional>

#include <QString>
#include <QUrl>

class AbstractPlayWindow;

// The opening steps of a media file, shared by the documents the desktop opens, the conversion list's play
// action and the finished-download row. A file the av layer gives a duration above 0 (asked off the main
// thread, bounded) goes to the system-player window: shown, made key, put at the head of the recent-open list.
// Any other goes to the engine window, shown without being made key, the list untouched. Either gets
// `autoPlay` 1 s later. The check never holds the main thread: the window opens when it answers. Main thread.
class PlayerOpening {
public:
    static constexpr int kAutoPlayDelayMs = 1000;
    // A check that has not answered by then counts as no duration (a stalled file opens in the engine window).
    static constexpr int kDurationWaitMs = 5000;
    using Opened = std::function<void(AbstractPlayWindow* window)>;

    // Starts the opening steps and returns at once; `opened` (may be empty) is told the shown window (a
    // PlayWindow or a PlayWindow_Pro) on the main thread, or null when the chosen window refused the file.
    static void openFile(const QUrl& fileURL, Opened opened = {});
    // Whether the av layer reports a duration above 0 for the file, asked on a worker; the answer comes on the
    // main thread, false when the file cannot be opened within kDurationWaitMs (or `waitMs`).
    static void checkSystemPlayer(const QUrl& fileURL, std::function<void(bool canPlay)> answer,
                                  int waitMs = kDurationWaitMs);
    // The same check waited for on the calling thread (not the main thread's way: for workers and tests).
    static bool systemPlayerCanPlay(const QUrl& fileURL);
    // The path the players open: a local file's path, any other address as its text.
    static QString pathOfURL(const QUrl& url);
};
