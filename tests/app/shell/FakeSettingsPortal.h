/*
 * Serves a single setting over D-Bus from a virtual object, which handles the raw messages itself
 * and needs no adaptor or meta-object. A test calls registerOn first, then lets the client under
 * test connect and read. Replies and signals both draw on colorScheme, so change moves the two
 * together, while assigning the field directly alters later replies and sends no signal.
 */
#pragma once

// The desktop's settings portal as a session bus serves it, for tests on a private bus: answers Read of
// "org.freedesktop.appearance" "color-scheme" with its value (wrapped in a variant, as the portal does) and
// sends SettingChanged on request. Main thread.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

namespace ShellTest {

class FakeSettingsPortal : public QDBusVirtualObject {
public:
    quint32 colorScheme = 0;
    // Counts each Read that has two arguments, whatever they name, so a test can tell whether the
    // client asked again.
    int reads = 0;

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.portal.Settings\">"
                              "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"v\" direction=\"out\"/></method>"
                              "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/></signal>"
                              "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false tells QtDBus that the message was not handled here.
        if (message.interface() != QLatin1String("org.freedesktop.portal.Settings")) return false;
        if (message.member() == QLatin1String("Read") && message.arguments().size() == 2) {
            ++reads;
            // Wrapped twice: the reply is a variant holding a variant holding the unsigned number.
            // SettingChanged below wraps its value only once, so a client has to unwrap both
            // shapes.
            const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(colorScheme)));
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
            return true;
        }
        return false;
    }

    void change(const QDBusConnection& connection, quint32 scheme)
    {
        // Stored before the signal goes out, so a Read prompted by the signal already gets the new
        // value.
        colorScheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        QDBusConnection(connection).send(signal);
    }

    bool registerOn(QDBusConnection& connection)
    {
        // The object goes up before the name is claimed, so a client that sees the name finds the
        // object there. If the first step fails, the name is not requested.
        return connection.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this) &&
               connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
};

} // namespace ShellTest
