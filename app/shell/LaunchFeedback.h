#pragma once

#include <QByteArray>

class QWidget;

// The desktop's feedback for a launch: the X11 startup notification's id (DESKTOP_STARTUP_ID) and the
// activation token (XDG_ACTIVATION_TOKEN). A launch handed over to the running instance reads them at start,
// before the application object takes them, and passes them along with its files; the running instance ends
// the launch's notification and brings its window forward with the token. Main thread.
class LaunchFeedback {
public:
    struct Launch {
        QByteArray startupId;
        QByteArray activationToken;
    };

    // Call in main before the application object exists.
    static void captureFromEnvironment();
    static Launch thisLaunch();
    // The startup notification's "remove" message for `startupId`, its value quoted where it must be.
    static QByteArray removeMessage(const QByteArray& startupId);
    // In the running instance: ends the launch's startup notification (on X11) and activates `window` with the
    // launch's token (set where the platform's activation reads it).
    static void complete(const Launch& launch, QWidget* window);
};
