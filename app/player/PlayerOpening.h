#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QString>
#include <QUrl>

class AbstractPlayWindow;
class MediaAsset;
class QVSource;

// The opening steps of a media file, shared by the documents the desktop opens, the conversion list's play
// action and the finished-download row. The file is opened and probed on a worker of the global queue, never on
// the main thread: only a regular file is opened, through the guarded open. A file of at least the system
// player's minimum length goes to the system-player window: shown, made key, put at the head of the
// recent-open list. Any other file that reads (a picture, a clip shorter than that) goes to the engine window,
// shown without being made key, the list untouched. Either gets `autoPlay` 1 s later. An open that has not
// answered after kLoadingDelayMs shows an engine window in its loading state, which closing cancels; one that
// fails, is refused or has not answered after kOpenWaitMs shows why. Main thread.
class PlayerOpening {
public:
    static constexpr int kAutoPlayDelayMs = 1000;
    // A check that has not answered by then counts as no duration.
    static constexpr int kDurationWaitMs = 5000;
    // The loading window shows when the open has not answered by then.
    static constexpr int kLoadingDelayMs = 300;
    // An open that has not answered by then fails (a file on a stalled network mount).
    static constexpr int kOpenWaitMs = 8000;
    using Opened = std::function<void(AbstractPlayWindow* window)>;

    // What the worker found for a file: the system window's asset, or the engine window's clip, or why the
    // file does not open.
    struct Found {
        bool system = false;
        std::shared_ptr<const MediaAsset> asset;
        std::shared_ptr<QVSource> clip;
        // Why the file was refused (not a regular file, a list of other files), for the user; empty otherwise.
        QString refusal;
        // The file was read but holds nothing to play.
        bool damaged = false;
    };
    // Opens and probes the file on the calling thread (a worker: it may block as long as the file's reads).
    // `cancelled` reading true skips the remaining steps.
    static Found probeFile(const QString& path, const std::atomic<bool>* cancelled = nullptr);

    // Starts the opening steps and returns at once; `opened` (may be empty) is told the shown window (a
    // PlayWindow or a PlayWindow_Pro) on the main thread, or null when the file was refused or did not open.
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
