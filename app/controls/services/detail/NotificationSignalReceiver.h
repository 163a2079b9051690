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

public Q_SLOTS:
    void actionInvoked(quint32 id, const QString& actionKey)
    {
        if (onActionInvoked) onActionInvoked(id, actionKey);
    }
};

} // namespace controls_detail
