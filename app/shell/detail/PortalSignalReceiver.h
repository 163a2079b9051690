#pragma once

#include <functional>

#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace shell_detail {

// Receives the settings portal's SettingChanged signal (QtDBus delivers signals to slots only) and hands it to
// the dark-mode source. Owned by the source; main thread.
class PortalSignalReceiver : public QObject {
    Q_OBJECT
public:
    std::function<void(const QString& group, const QString& key, const QVariant& value)> onSettingChanged;

public Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
    {
        if (onSettingChanged) onSettingChanged(group, key, value.variant());
    }
};

} // namespace shell_detail
