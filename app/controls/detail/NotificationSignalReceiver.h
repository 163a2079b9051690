#pragma once

#include <functional>

#include <QObject>
#include <QString>

namespace controls_detail {

// Receives the notification server's D-Bus signals (QtDBus delivers signals to slots only) and hands them to
// the banner centre. Owned by the centre; main thread.
class NotificationSignalReceiver : public QObject {
    Q_OBJECT
public:
    std::function<void(quint32 id, const QString& actionKey)> onActionInvoked;
    std::function<void(quint32 id, quint32 reason)> onClosed;

public Q_SLOTS:
    void actionInvoked(quint32 id, const QString& actionKey)
    {
        if (onActionInvoked) onActionInvoked(id, actionKey);
    }
    void notificationClosed(quint32 id, quint32 reason)
    {
        if (onClosed) onClosed(id, reason);
    }
};

} // namespace controls_detail
