#pragma once

#include <QDBusConnection>

// Shuts the machine down or puts it to sleep through the login manager (org.freedesktop.login1 PowerOff and
// Suspend on the system bus, not interactive): no shell, no root, no password. Neither call waits for an
// answer or reports a refusal. Tests give it a bus of their own. Main thread.
class PowerActionRunner {
public:
    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kPath = "/org/freedesktop/login1";
    static constexpr const char* kInterface = "org.freedesktop.login1.Manager";

    static PowerActionRunner& shared();

    PowerActionRunner();
    explicit PowerActionRunner(const QDBusConnection& connection);

    void setConnection(const QDBusConnection& connection) { connection_ = connection; }
    void powerOff();
    void suspend();

private:
    void call(const char* member);

    QDBusConnection connection_;
};
