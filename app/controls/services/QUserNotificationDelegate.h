#pragma once

class QUserNotificationCenter;
struct QUserNotification;

// The reports QUserNotificationCenter passes on. Both are optional: a delegate (a QObject, held weakly)
// receives each one only when it implements the matching interface.
class QUserNotificationDelegate {
public:
    // The server took the banner.
    class DidDeliver {
    public:
        virtual ~DidDeliver() = default;
        virtual void didDeliverNotification(QUserNotificationCenter& center, const QUserNotification& notification) = 0;
    };
    // The user activated the banner (its default action).
    class DidActivate {
    public:
        virtual ~DidActivate() = default;
        virtual void didActivateNotification(QUserNotificationCenter& center, const QUserNotification& notification) = 0;
    };
};
