#pragma once

#include <functional>

#include <QUrl>

class AbstractPlayWindow;

// The opening steps of a media file, shared by the documents the desktop opens, the conversion list's play
// action and the finished-download row. A file the av layer gives a duration above 0 (asked off the main
// thread, bounded) goes to the system-player window: shown, made key, put at the head of the recent-open list.
// Any other goes to the engine window, shown without being made key, the list untouched. Either gets
// `autoPlay` 1 s later. Main thread.
class PlayerOpening {
public:
    using WindowFactory = std::function<AbstractPlayWindow*(const QUrl& fileURL)>;
    static constexpr int kAutoPlayDelayMs = 1000;
    static constexpr int kDurationWaitMs = 5000;

    // The system-player window's factory (its windowWithFile); the engine window's is built in. Without one,
    // every file goes to the engine window.
    static void setSystemPlayerFactory(WindowFactory factory);
    // Answers the shown window, or null when the chosen window refused the file.
    static AbstractPlayWindow* openFile(const QUrl& fileURL);
    // Whether the av layer reports a duration above 0 for the file; false when it cannot open the file in time.
    static bool systemPlayerCanPlay(const QUrl& fileURL);
};
