#include "system/ScreenSaverInhibitor.h"

#include <mutex>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

struct ScreenSaverInhibitor::Impl {
    mutable std::mutex mutex;
    // Guarded by mutex:
    bool held = false;
    quint32 cookie = 0;
    bool hasCookie = false;
};

ScreenSaverInhibitor& ScreenSaverInhibitor::shared()
{
    static ScreenSaverInhibitor* s = new ScreenSaverInhibitor;
    return *s;
}

ScreenSaverInhibitor::ScreenSaverInhibitor() : d_(std::make_unique<Impl>()) {}
ScreenSaverInhibitor::~ScreenSaverInhibitor() = default;

namespace {
bool busAvailable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected();
}
} // namespace

void ScreenSaverInhibitor::inhibit(const QString& reason)
{
    uninhibit();
    std::scoped_lock lock(d_->mutex);
    d_->held = true;
    if (!busAvailable()) return;
    QDBusInterface iface(kService, kPath, kService, QDBusConnection::sessionBus());
    if (!iface.isValid()) return;
    QDBusReply<quint32> reply = iface.call(QStringLiteral("Inhibit"), QCoreApplication::applicationName(), reason);
    if (reply.isValid()) {
        d_->cookie = reply.value();
        d_->hasCookie = true;
    }
}

void ScreenSaverInhibitor::uninhibit()
{
    std::scoped_lock lock(d_->mutex);
    if (!d_->held) return;
    d_->held = false;
    if (!d_->hasCookie) return;
    d_->hasCookie = false;
    if (!busAvailable()) return;
    QDBusInterface iface(kService, kPath, kService, QDBusConnection::sessionBus());
    if (iface.isValid()) iface.call(QStringLiteral("UnInhibit"), d_->cookie);
}

bool ScreenSaverInhibitor::isInhibiting() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->held;
}
