#pragma once

#include <QString>

// One banner as posted: its texts, its image's name, whether it has an action button, and the identifier the
// notification server gave it (0 until it answered, and for banners shown without a server). Plain value.
struct QUserNotification {
    QString title;
    QString subtitle;
    QString informativeText;
    QString contentImage; // an image name (ControlImages), such as "app_icon"
    bool hasActionButton = false;
    quint32 identifier = 0;
    // How the banner reached the user: through the desktop's notification server or the tray icon's message.
    bool shownByServer = false;
};
