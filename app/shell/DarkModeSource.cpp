/*
 * Holds the portal's last colour-scheme number in shared state that two paths write: the change
 * signal, and the reply to a single read the constructor sends without waiting. isDark() only
 * looks at that number, so it does not block on the bus, and it turns to the user default while
 * the number is negative. Both paths then run the change handler.
 */
#include "shell/DarkModeSource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "foundation/UserDefaults.h"
#include "shell/detail/PortalSignalReceiver.h"

namespace {

constexpr int kReadTimeoutMs = 3000;

} // namespace

// The callbacks hold a raw pointer to this struct; the signal connection and the read's watcher
// both hang on receiver, so they end with it.
struct DarkModeSource::Impl {
    QDBusConnection bus;
    shell_detail::PortalSignalReceiver receiver;
    std::function<void()> changed;
    int portalScheme = -1; // -1: the portal has not answered
    explicit Impl(QDBusConnection b) : bus(std::move(b)) {}
};

int DarkModeSource::colorSchemeFromReply(const QVariant& value)
{
    QVariant v = value;
    // Peels at most three wrappers: a 1 inside two variants takes two passes, a bare 1 takes none.
    for (int depth = 0; depth < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>();
         ++depth)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const int scheme = v.toInt(&ok);
    // An unreadable value gives -1, the same as no answer, so isDark() goes back to the user
    // default.
    return ok ? scheme : -1;
}

DarkModeSource::DarkModeSource(QDBusConnection bus) : d_(std::make_unique<Impl>(std::move(bus)))
{
    if (!d_->bus.isConnected()) return;
    Impl* d = d_.get();
    d->receiver.onSettingChanged = [d](const QString& group, const QString& key, const QVariant& value) {
        // The signal reports changes of other settings too.
        if (group != QLatin1String(kAppearanceGroup) || key != QLatin1String(kColorSchemeKey)) return;
        d->portalScheme = colorSchemeFromReply(value);
        if (d->changed) d->changed();
    };
    // The slot's parameter type is looked up by name, which needs it registered first.
    qRegisterMetaType<QDBusVariant>();
    d->bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                   QString::fromLatin1(kPortalInterface), QStringLiteral("SettingChanged"), &d->receiver,
                   SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
                                                       QString::fromLatin1(kPortalPath),
                                                       QString::fromLatin1(kPortalInterface), QStringLiteral("Read"));
    read << QString::fromLatin1(kAppearanceGroup) << QString::fromLatin1(kColorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(d->bus.asyncCall(read, kReadTimeoutMs), &d->receiver);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &d->receiver, [d](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // An error, including the timeout, leaves portalScheme at -1 and the handler uncalled.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        // A signal that came first holds the newer value.
        if (d->portalScheme >= 0) return;
        d->portalScheme = colorSchemeFromReply(reply.arguments().constFirst());
        if (d->changed) d->changed();
    });
}

DarkModeSource::~DarkModeSource() = default;

bool DarkModeSource::isDark() const
{
    // Any answer from 0 up settles it: 0 or 2 means not dark, whatever the user default says.
    if (d_->portalScheme >= 0) return d_->portalScheme == 1;
    return UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kInterfaceStyleKey)) ==
           QLatin1String("Dark");
}

void DarkModeSource::setChangeHandler(std::function<void()> handler)
{
    d_->changed = std::move(handler);
}
