/*
 * Stands in for two desktop services by answering raw D-Bus messages instead of exporting Qt
 * slots. registerOn() puts an object on a connection and claims the well-known name; Qt then
 * passes calls for that path to handleMessage(), which stores the arguments, sends the reply
 * itself and returns true. A test reads the public lists afterwards, and may clear them. The
 * object has to stay alive while calls can still arrive.
 */
#pragma once

// Desktop services as a session bus serves them, for tests on a private bus (PrivateSessionBus): the
// notification server (records Notify and CloseNotification, answers identifiers from 41 on, sends
// ActionInvoked on request) and the file manager (records ShowItems). Main thread.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

namespace QVTest {

class FakeNotificationServer : public QDBusVirtualObject {
public:
    // The first eight fields follow the order of the call's arguments; `id` is the number that was
    // sent back.
    struct Notify {
        QString appName;
        quint32 replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint32 expireTimeout = 0;
        quint32 id = 0;
    };
    QList<Notify> notifies;
    // Identifiers in the order they were closed, including ones that were never given out.
    QList<quint32> closed;

    // This text only describes the interface to callers that ask. handleMessage() does not read
    // it, so a change to the arguments has to be made in both places.
    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method>"
            "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
            "</interface>");
    }

    // True means the message was handled and answered here; false means this object sent no reply.
    // Only the member name and the number of arguments are checked, not their types.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.Notifications")) return false;
        const QList<QVariant> args = message.arguments();
        if (message.member() == QLatin1String("Notify") && args.size() == 8) {
            Notify n;
            n.appName = args[0].toString();
            n.replacesId = args[1].toUInt();
            n.appIcon = args[2].toString();
            n.summary = args[3].toString();
            n.body = args[4].toString();
            // Qt may hand over a container still packed as a QDBusArgument, which toStringList()
            // or toMap() would turn into an empty value. Such a value is unpacked with qdbus_cast,
            // and one already decoded is read directly.
            n.actions = args[5].canConvert<QDBusArgument>() ? qdbus_cast<QStringList>(args[5]) : args[5].toStringList();
            n.hints = args[6].canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(args[6]) : args[6].toMap();
            n.expireTimeout = args[7].toInt();
            // Counted before the append: the first notification gets 41, the second 42. A call
            // that replaces an earlier notification still gets a new number, and clearing
            // `notifies` starts again at 41.
            n.id = static_cast<quint32>(notifies.size() + 41);
            // Stored before the reply goes out, so a caller that has its answer can count on the
            // entry being there.
            notifies.append(n);
            connection.send(message.createReply(QVariant::fromValue(n.id)));
            return true;
        }
        if (message.member() == QLatin1String("CloseNotification") && args.size() == 1) {
            closed.append(args[0].toUInt());
            // The method returns nothing, but a caller waiting for completion still needs this
            // empty reply.
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    // Broadcasts a click on the "default" action. Use the connection given to registerOn(): a
    // listener that subscribed by service name receives only signals from that name's owner.
    static void invoke(const QDBusConnection& connection, quint32 id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        QDBusConnection(connection).send(signal);
    }

    // The object goes first, so that no client can see the name before there is something to
    // answer it. If the path is refused, the name is not requested.
    bool registerOn(QDBusConnection& connection)
    {
        return connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this) &&
               connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
};

// Answers the call that shows files in a folder window, by recording it and opening nothing.
class FakeFileManager : public QDBusVirtualObject {
public:
    // Each ShowItems call's URIs.
    QList<QStringList> shown;

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\">"
                              "<method name=\"ShowItems\"><arg type=\"as\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/></method></interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.FileManager1")) return false;
        const QList<QVariant> args = message.arguments();
        if (message.member() == QLatin1String("ShowItems") && args.size() == 2) {
            // One entry per call, even for an empty list. The second argument has to be present
            // but is not kept.
            shown.append(args[0].canConvert<QDBusArgument>() ? qdbus_cast<QStringList>(args[0]) : args[0].toStringList());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    // Object before name, as for the notification server; false when either is refused.
    bool registerOn(QDBusConnection& connection)
    {
        return connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this) &&
               connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
};

} // namespace QVTest
