#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the advert client's tests: answers each GET from a handler and
// counts the requests per path. Served from the main thread's event loop, so a test pumps it while it waits.

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace CampaignTest {

class LocalHttpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
    };
    // Called with the request target ("/api/...?..."); unset: 404.
    std::function<Reply(const QByteArray& target)> handler;
    QList<QByteArray> targets;

    LocalHttpServer()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) accept(socket);
        });
        listening_ = server_.listen(QHostAddress::LocalHost, 0);
    }

    bool listening() const { return listening_; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    int hits(const QByteArray& path) const
    {
        int n = 0;
        for (const QByteArray& t : targets)
            if (t == path || t.startsWith(path + '?')) ++n;
        return n;
    }

private:
    void accept(QTcpSocket* socket)
    {
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n") || buffer->isEmpty()) return;
            const QList<QByteArray> words = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QByteArray target = words.value(1);
            buffer->clear();
            targets.append(target);
            Reply reply;
            if (handler) reply = handler(target);
            else reply = Reply{404, "text/plain", "not found"};
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " + reply.contentType +
                              "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            socket->write(head + reply.body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    bool listening_ = false;
};

} // namespace CampaignTest
