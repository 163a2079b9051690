#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QEventLoop;

// The application's modal runs: a window run as the application's modal window on a nested event loop of its
// own, runs nested inside each other, and stopModal() ending the innermost one. It also posts
// kWindowWillCloseNotification (object: the window) on the default notification centre whenever a top-level
// window of the application gets its close event, which is how a modal run ends in this application. Main
// thread.
class ApplicationModalRun {
public:
    static constexpr const char* kWindowWillCloseNotification = "NSWindowWillCloseNotification";

    // Shows the window application-modal and returns once a stopModal() ended its run (or the window was
    // destroyed). Runs nest: a run started inside another is ended first.
    static void runModalForWindow(QWidget* window);
    // Ends the innermost run; nothing when no run is going on.
    static void stopModal();
    static bool isRunning();
    // The window of the innermost run, if any.
    static QWidget* modalWindow();
    // Whether polls that wait for the default run mode should hold back now: a modal run or an open menu.
    static bool isOtherRunModeActive();
    // Installs (once) the filter that posts the will-close notification; runModalForWindow does it too.
    static void installWindowCloseNotifications();

private:
    struct Run {
        QEventLoop* loop = nullptr;
        QPointer<QWidget> window;
    };
    static QList<Run>& runs();
};
