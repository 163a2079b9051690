#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "controls/services/QUserNotification.h"

class QDBusConnection;
class QSystemTrayIcon;

// The application's one banner poster, over the desktop's org.freedesktop.Notifications server (Qt D-Bus):
// each banner is posted at once, asynchronously (a server the bus starts on demand serves it; a hung bus holds
// nothing up), its title the summary, subtitle and text the body, the image's file "image-path", the "default"
// action when it has an action button; it is closed 5 s after its own posting. The server's activation of a
// banner reaches the delegate when it implements it. Without a bus, or on an error reply (nobody serves the
// name) the banner goes to the tray icon's message, when there is one, and to a record; nothing fails. The
// dock badge has no standard here: its text is only kept.
// One instance for the process; main thread.
class QUserNotificationCenter {
public:
    static constexpr double kRemovalSeconds = 5.0;
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    // Runs a block after a delay in seconds on the main queue; tests put their own in place.
    using Scheduler = std::function<void(double seconds, std::function<void()> block)>;

    static QUserNotificationCenter& sharedUserNotificationCenter();

    QUserNotificationCenter();
    ~QUserNotificationCenter();

    // With an action button.
    void showUserNotificationWithTitle(const QString& title, const QString& subTitle, const QString& informativeText,
                                       const QString& contentImage);
    // Without one.
    void showUserNotificationNoAlertStyleWithTitle(const QString& title, const QString& subTitle,
                                                   const QString& informativeText, const QString& contentImage);
    void showNotificaitonInDockWithNumberText(const QString& text) { dockBadgeText_ = text; }
    QString dockBadgeText() const { return dockBadgeText_; }

    // Held weakly; see QUserNotificationDelegate.
    QObject* delegate() const { return delegate_; }
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    // Every banner is presented, also while the application is in front.
    bool shouldPresentNotification(const QUserNotification&) const { return true; }

    // The bus the banners go to: the session bus unless set (tests give a private bus's connection, or a
    // disconnected one for "no bus").
    void setConnection(const QDBusConnection& connection);
    // The tray icon whose message stands in when there is no server; held weakly.
    void setTrayIcon(QSystemTrayIcon* icon);
    void setScheduler(Scheduler scheduler);

    // The banners posted so far, in order, as they stand (identifiers filled in once the server answered).
    const QList<QUserNotification>& postedNotifications() const { return posted_; }
    // The banners that went to the stand-in.
    const QList<QUserNotification>& fallbackNotifications() const { return fallback_; }

private:
    struct Impl;
    void post(QUserNotification notification);
    void showFallback(const QUserNotification& notification);

    std::unique_ptr<Impl> d_;
    QPointer<QObject> delegate_;
    QPointer<QSystemTrayIcon> trayIcon_;
    QString dockBadgeText_;
    QList<QUserNotification> posted_;
    QList<QUserNotification> fallback_;
};
