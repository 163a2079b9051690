#pragma once

#include <functional>
#include <memory>

#include <QSet>
#include <QString>

#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"

class DownloadManager;
class DownloadTask;
class PowerActionRunner;
class UserDefaults;

inline constexpr char kAfterDownloadsConfigKey[] = "config";
inline constexpr char kCompleteTaskCountKey[] = "completeTask";

// What the machine does once every download has ended, stored in "config" as "0" (nothing), "1" (shut
// down), "2" (sleep) or "3" (quit). The action is performed once for each finish that leaves nothing
// downloading (failed, paused and not started rows do not count; a failed download posts no finish), with the
// code stored at that moment; shut down and sleep first count down in a window whose Cancel drops them. Each finish while no list
// shows the finished downloads raises "completeTask" by one. Quit ends the application's event loops with status
// 0, so it closes as usual.
// One shared instance (installed by the download lists); tests make their own. Main thread.
class AfterDownloadsAction {
public:
    enum Code : quint64 { DoNothing = 0, Shutdown = 1, Sleep = 2, Quit = 3 };

    static AfterDownloadsAction& shared();

    AfterDownloadsAction(DownloadManager& manager, UserDefaults& defaults, PowerActionRunner& runner);
    ~AfterDownloadsAction();
    AfterDownloadsAction(const AfterDownloadsAction&) = delete;
    AfterDownloadsAction& operator=(const AfterDownloadsAction&) = delete;

    // The code of a stored text: "0" to "3", anything else 0.
    static quint64 codeForStoredText(const QString& text);
    // "Do nothing", "Shutdown", "Sleep", "Quit" (localised); none for other codes.
    static QString nameForCode(quint64 code);
    // The host's label for the stored value: the code's name, or "Finished" for anything but "0" to "3".
    static QString labelForStoredText(const QString& text);

    quint64 storedCode() const;
    QString storedText() const;
    void storeCode(quint64 code);

    // Performs a code now: 1 powers off, 2 suspends, 3 quits, anything else nothing.
    void perform(quint64 code);
    // Ends the application (its event loops exit with 0) unless replaced.
    void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }
    // The seconds of the countdown before shut down and sleep (AfterDownloadsCountdown::kDefaultSeconds).
    void setCountdownSeconds(int seconds) { countdownSeconds_ = seconds; }
    // Whether a task keeps the action back: its program runs, or it is downloading or waiting.
    static bool isDownloading(const DownloadTask& task);

    // Whether a list that shows the finished downloads is on screen, per host.
    void setFinishedListShown(const void* host, bool shown);

private:
    void downloadFinished();

    DownloadManager& manager_;
    UserDefaults& defaults_;
    PowerActionRunner& runner_;
    std::function<void()> quit_;
    int countdownSeconds_;
    QSet<const void*> showingFinished_;
    NotificationToken finishObserver_;
    bool checkPending_ = false;
    DispatchLifetime lifetime_;
};
