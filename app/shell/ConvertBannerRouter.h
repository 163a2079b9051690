#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include "controls/services/QUserNotificationDelegate.h"

class QUserNotificationCenter;

// The conversion rows' answer to an activated banner: each finish or failure banner remembers the output path
// of its own task when it is posted, and activating it shows that file in the file manager (its folder when
// the file is gone). It is the banner wrapper's delegate while rows post banners. One shared instance; main
// thread.
class ConvertBannerRouter : public QObject, public QUserNotificationDelegate::DidActivate {
public:
    static ConvertBannerRouter& shared();

    // Posts a banner with `text` through the wrapper and remembers `outputPath` for it.
    void showBanner(QUserNotificationCenter& center, const QString& text, const QString& outputPath);
    void didActivateNotification(QUserNotificationCenter& center, const QUserNotification& notification) override;
    // Shows the file at `path` selected, or its folder selected when no file is there.
    static void revealOutput(const QString& path);

private:
    // Index in the wrapper's postedNotifications() -> the output path of that banner's task.
    QHash<qsizetype, QString> outputs_;
};
