/*
 * Sends power requests to the login manager: powerOff() and suspend() differ only in the method
 * name they hand to call(), which builds the message and queues it on the connection.
 */
#include "download/PowerActionRunner.h"

#include <QDBusMessage>
#include <QDBusPendingCall>

PowerActionRunner& PowerActionRunner::shared()
{
    static PowerActionRunner runner;
    return runner;
}

PowerActionRunner::PowerActionRunner()
    : connection_(QDBusConnection::systemBus())
{
}

PowerActionRunner::PowerActionRunner(const QDBusConnection& connection)
    : connection_(connection)
{
}

void PowerActionRunner::powerOff()
{
    call("PowerOff");
}

void PowerActionRunner::suspend()
{
    call("Suspend");
}

void PowerActionRunner::call(const char* member)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                          QString::fromLatin1(kInterface), QString::fromLatin1(member));
    // Both methods take one boolean, interactive; without it the message would not match their
    // signature.
    message << false;
    connection_.asyncCall(message);
}
