/*
 * Holds one idle inhibition on the session bus and gives it back by the cookie the desktop
 * returned. Inhibit sends its call and returns; the reply handler later stores the cookie, or
 * sends it straight back if the hold has ended or been replaced meanwhile. Both sides meet in the
 * shared Impl, which the handler reaches through a weak pointer.
 */
#include "system/ScreenSaverInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QObject>

Q_LOGGING_CATEGORY(lcInhibit, "quellix.inhibit")

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

bool busAvailable()
{
    // The address is looked at first, so no session connection is attempted when the variable is
    // unset or empty.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected();
}

void sendUnInhibit(quint32 cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusConnection::sessionBus().asyncCall(call);
}
} // namespace

struct ScreenSaverInhibitor::Impl {
    // Set as soon as inhibit is called; hasCookie follows only with the answer. Held without a
    // cookie means the call is pending, failed or was never sent.
    bool held = false;
    // Each inhibit call's number: an answer to an older call than the one held is released at once.
    quint64 generation = 0;
    quint32 cookie = 0;
    bool hasCookie = false;
    QObject receiver; // parent of the pending calls' watchers
};

ScreenSaverInhibitor& ScreenSaverInhibitor::shared()
{
    // Never deleted, so its destructor makes no D-Bus call during program exit.
    static ScreenSaverInhibitor* s = new ScreenSaverInhibitor;
    return *s;
}

ScreenSaverInhibitor::ScreenSaverInhibitor() : d_(std::make_shared<Impl>()) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    uninhibit();
}

void ScreenSaverInhibitor::inhibit(const QString& reason)
{
    uninhibit();
    d_->held = true;
    const quint64 generation = ++d_->generation;
    if (!busAvailable()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << reason;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), &d_->receiver);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &d_->receiver,
                     [weak = std::weak_ptr<Impl>(d_), generation](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusPendingReply<quint32> reply = *w;
                         if (reply.isError()) {
                             qCDebug(lcInhibit) << "no idle inhibition:" << reply.error().message();
                             return;
                         }
                         const auto d = weak.lock();
                         // Two inhibits in a row get generations 1 and 2. The answer to the first
                         // finds 2 here and its cookie goes back, while the second's is kept.
                         if (!d || !d->held || d->generation != generation) {
                             sendUnInhibit(reply.value()); // released (or replaced) before the answer came
                             return;
                         }
                         d->cookie = reply.value();
                         d->hasCookie = true;
                     });
}

void ScreenSaverInhibitor::uninhibit()
{
    if (!d_->held) return;
    d_->held = false;
    // With the answer still pending there is nothing to send; clearing held above makes the reply
    // handler release the cookie.
    if (!d_->hasCookie) return;
    d_->hasCookie = false;
    if (busAvailable()) sendUnInhibit(d_->cookie);
}

bool ScreenSaverInhibitor::isInhibiting() const
{
    return d_->held;
}
