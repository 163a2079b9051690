#include "controls/services/QUserNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QSystemTrayIcon>

#include "controls/services/QUserNotificationDelegate.h"
#include "controls/services/detail/NotificationSignalReceiver.h"
#include "controls/theme/ControlImageNames.h"
#include "controls/theme/ControlImages.h"
#include "foundation/Dispatch.h"
#include "foundation/DispatchLifetime.h"

Q_LOGGING_CATEGORY(lcBanners, "quellix.controls.banners")

namespace {

QString actionKey()
{
    return QStringLiteral("default");
}

void closeNotification(QDBusConnection bus, quint32 identifier)
{
    QDBusMessage close = QDBusMessage::createMethodCall(
        QString::fromLatin1(QUserNotificationCenter::kService), QString::fromLatin1(QUserNotificationCenter::kPath),
        QString::fromLatin1(QUserNotificationCenter::kInterface), QStringLiteral("CloseNotification"));
    close << identifier;
    bus.send(close);
}

} // namespace

struct QUserNotificationCenter::Impl {
    std::unique_ptr<QDBusConnection> connection; // null: the session bus, taken on first use
    bool signalsConnected = false;
    controls_detail::NotificationSignalReceiver receiver;
    Scheduler scheduler;
    // Banners whose removal came before the server's answer: closed as soon as it answers.
    QList<qsizetype> closeOnAnswer;
    // Delayed removals check it: a centre gone before its banners' 5 s does nothing then.
    DispatchLifetime lifetime;

    QDBusConnection bus()
    {
        if (!connection) connection = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
        return *connection;
    }
};

QUserNotificationCenter& QUserNotificationCenter::sharedUserNotificationCenter()
{
    static QUserNotificationCenter center; // made once, safely from any thread
    return center;
}

QUserNotificationCenter::QUserNotificationCenter() : d_(std::make_unique<Impl>())
{
    d_->scheduler = [](double seconds, std::function<void()> block) {
        DispatchQueue::main()->after(seconds, std::move(block));
    };
    d_->receiver.onActionInvoked = [this](quint32 id, const QString&) {
        for (const QUserNotification& n : posted_) {
            if (n.identifier != id || !n.shownByServer) continue;
            if (auto* target = dynamic_cast<QUserNotificationDelegate::DidActivate*>(delegate_.data()))
                target->didActivateNotification(*this, n);
            return;
        }
    };
}

QUserNotificationCenter::~QUserNotificationCenter() = default;

void QUserNotificationCenter::setConnection(const QDBusConnection& connection)
{
    d_->connection = std::make_unique<QDBusConnection>(connection);
    d_->signalsConnected = false;
}

void QUserNotificationCenter::setTrayIcon(QSystemTrayIcon* icon)
{
    trayIcon_ = icon;
}

void QUserNotificationCenter::setScheduler(Scheduler scheduler)
{
    d_->scheduler = std::move(scheduler);
}

void QUserNotificationCenter::showUserNotificationWithTitle(const QString& title, const QString& subTitle,
                                                            const QString& informativeText, const QString& contentImage)
{
    post({title, subTitle, informativeText, contentImage, true});
}

void QUserNotificationCenter::showUserNotificationNoAlertStyleWithTitle(const QString& title, const QString& subTitle,
                                                                        const QString& informativeText,
                                                                        const QString& contentImage)
{
    post({title, subTitle, informativeText, contentImage, false});
}

void QUserNotificationCenter::post(QUserNotification notification)
{
    QDBusConnection bus = d_->bus();
    // Without a bus there is nobody to ask. Otherwise the server is never looked up first (a blocking call,
    // and one that misses a server the bus starts on demand): Notify itself goes out asynchronously and only
    // its error reply sends the banner to the stand-in.
    if (!bus.isConnected()) {
        showFallback(notification);
        return;
    }
    if (!d_->signalsConnected) {
        d_->signalsConnected =
            bus.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                        QStringLiteral("ActionInvoked"), &d_->receiver, SLOT(actionInvoked(quint32, QString)));
    }

    QStringList bodyParts;
    if (!notification.subtitle.isEmpty()) bodyParts.append(notification.subtitle);
    if (!notification.informativeText.isEmpty()) bodyParts.append(notification.informativeText);
    QVariantMap hints;
    const QString image = ControlImages::pathForName(notification.contentImage, 2);
    if (!image.isEmpty()) hints.insert(QStringLiteral("image-path"), image);
    hints.insert(QStringLiteral("suppress-sound"), true);
    QStringList actions; // key and label pairs
    if (notification.hasActionButton) {
        actions.append(actionKey());
        actions.append(QCoreApplication::translate("Localizable", "Show"));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // The desktop's list files the banner under our entry and shows its icon; a banner with no title of its own
    // is headed by the application's name, as the desktop heads every banner.
    const QString entry = QString::fromLatin1(kAppIconThemeName);
    hints.insert(QStringLiteral("desktop-entry"), entry);
    const QString icon = QIcon::hasThemeIcon(entry) ? entry : ControlImages::pathForName(QStringLiteral("app_icon"), 2);
    const QString summary = notification.title.isEmpty() ? QGuiApplication::applicationDisplayName() : notification.title;
    call << QCoreApplication::applicationName() << quint32(0) << icon << summary << bodyParts.join(QLatin1Char('\n'))
         << actions << hints << qint32(-1);

    const qsizetype index = posted_.size();
    posted_.append(notification);
    // The watcher belongs to the centre's receiver, so an answer after the centre is gone reaches nobody.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &d_->receiver);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &d_->receiver, [this, index, bus](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<quint32> reply = *w;
        QUserNotification& n = posted_[index];
        if (reply.isError()) {
            qCWarning(lcBanners) << "the notification server refused a banner:" << reply.error().message();
            d_->closeOnAnswer.removeAll(index);
            showFallback(n);
            return;
        }
        n.identifier = reply.value();
        n.shownByServer = true;
        if (auto* target = dynamic_cast<QUserNotificationDelegate::DidDeliver*>(delegate_.data()))
            target->didDeliverNotification(*this, n);
        if (d_->closeOnAnswer.removeAll(index) > 0) closeNotification(bus, n.identifier);
    });

    // Removed 5 s after its own posting, whether or not the user saw it.
    d_->scheduler(kRemovalSeconds, [this, index, bus, alive = d_->lifetime.watch()] {
        if (alive.expired()) return;
        const QUserNotification& n = posted_[index];
        if (n.shownByServer) {
            closeNotification(bus, n.identifier);
        } else if (n.identifier == 0) {
            d_->closeOnAnswer.append(index); // no answer yet
        }
    });
}

void QUserNotificationCenter::showFallback(const QUserNotification& notification)
{
    fallback_.append(notification);
    if (trayIcon_ && QSystemTrayIcon::isSystemTrayAvailable() && trayIcon_->isVisible()) {
        const QString body = notification.subtitle.isEmpty()
                                 ? notification.informativeText
                                 : notification.subtitle + QLatin1Char('\n') + notification.informativeText;
        trayIcon_->showMessage(notification.title, body, QSystemTrayIcon::Information,
                               static_cast<int>(kRemovalSeconds * 1000));
    }
}
