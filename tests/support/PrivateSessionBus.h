#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QString>
#include <QStringList>

class QProcess;

namespace QVTest {

// A session bus of the test's own: a dbus-daemon started for the life of the object, listening in a private
// folder, so a test can put fake desktop services (notifications, portals, logind) on it without touching the
// user's bus. Connections made through connect() are named after the bus and closed with it. The bus starts
// on demand only the services given to it (bus name to the command line the bus runs, as a service file's
// Exec), never the machine's. When dbus-daemon is missing or does not start, running() is false and error()
// says why. Main thread.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const QMap<QString, QString>& activatable = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool running() const { return !address_.isEmpty(); }
    QString error() const { return error_; }
    QString address() const { return address_; }
    // The daemon's process (to stop and continue it: a bus that hangs).
    qint64 processId() const;
    // A new connection to this bus under a name of its own (`role` tells the connections of one test apart).
    QDBusConnection connect(const QString& role);

private:
    QProcess* daemon_ = nullptr;
    QString address_;
    QString error_;
    QStringList names_;
};

} // namespace QVTest
