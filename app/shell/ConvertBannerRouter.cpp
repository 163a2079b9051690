/*
 * Links each posted banner to the output file of its task, so that activating the banner later
 * reveals that file. The link is the banner's position in the center's posted list, taken when
 * posting and looked up again on activation.
 */
#include "shell/ConvertBannerRouter.h"

#include <QFileInfo>

#include "controls/services/QUserNotificationCenter.h"
#include "system/FileManagerReveal.h"

ConvertBannerRouter& ConvertBannerRouter::shared()
{
    static ConvertBannerRouter router;
    return router;
}

void ConvertBannerRouter::showBanner(QUserNotificationCenter& center, const QString& text, const QString& outputPath)
{
    center.setDelegate(this);
    // Read before posting: this is the position the new banner takes if the list grows. The stored
    // keys hold only while that list keeps its order.
    const qsizetype index = center.postedNotifications().size();
    center.showUserNotificationWithTitle(QString(), QString(), text, QStringLiteral("app_icon"));
    // A banner that went to the stand-in was not added to the posted list and cannot be activated.
    if (center.postedNotifications().size() > index) outputs_.insert(index, outputPath);
}

void ConvertBannerRouter::didActivateNotification(QUserNotificationCenter& center, const QUserNotification& notification)
{
    const QList<QUserNotification>& posted = center.postedNotifications();
    for (qsizetype i = 0; i < posted.size(); ++i) {
        if (posted[i].identifier != notification.identifier || !posted[i].shownByServer) continue;
        const auto it = outputs_.constFind(i);
        // A posted banner without a remembered path does nothing.
        if (it != outputs_.constEnd()) revealOutput(*it);
        return;
    }
}

void ConvertBannerRouter::revealOutput(const QString& path)
{
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    FileManagerReveal::shared().showItem(info.exists() ? info.absoluteFilePath() : info.absolutePath());
}
