/*
 * A request travels from an accepted socket through that connection's buffer into parse(), is
 * recorded in requests, and is answered with the front entry of replies, or with a 404 once that
 * list is empty. Tests queue replies before the client asks, store this server's address as the
 * service endpoints with useAsService(), and take it out again with clearService(). serviceReply()
 * builds JSON bodies for the queue. The socket handlers run from the event loop, so nothing is
 * read or answered while the main thread is blocked.
 */
#pragma once

#include <zlib.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantMap>

#include "download/VideoLinkPhrase.h"
#include "foundation/UserDefaults.h"

namespace DownloadTest {

// A small HTTP/1.1 server on 127.0.0.1 (a free port) that answers from a list of canned replies, one per
// request, and records every request. Lives on the main thread: tests pump the main queue while the client
// waits on its own thread.
class LinkServiceServer {
public:
    struct Reply {
        // Not explicit, so a bare status converts to a reply: appending 500 queues a 500 with an
        // empty body.
        Reply(int s = 200, QByteArray b = {}, QByteArray encoding = {}) : status(s), body(std::move(b)), contentEncoding(std::move(encoding)) {}
        int status = 200;
        QByteArray body;
        QByteArray contentEncoding; // "gzip" or "deflate": the body is sent compressed so
    };
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        qint64 atMs = 0; // since the server started
        // Names match whatever their case, as HTTP asks, and the first of repeated headers wins. A
        // missing header and one sent empty both give an empty array; has() tells them apart.
        QByteArray header(const QByteArray& name) const
        {
            for (const auto& h : headers) if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
            return {};
        }
        bool has(const QByteArray& name) const
        {
            for (const auto& h : headers) if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
            return false;
        }
    };

    LinkServiceServer()
    {
        clock_.start();
        // Port 0 lets the system pick, so port() and url() have a usable value only after this
        // call.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // A head may arrive in several pieces, so the bytes must outlast one readyRead.
                // The handler's copy of the pointer keeps the buffer alive as long as the
                // connection.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    // Recorded before a reply is chosen, so requests that get the fallback 404 are
                    // counted too. Bytes that came in behind the blank line are dropped with the
                    // buffer.
                    requests.append(parse(buffer->left(end)));
                    buffer->clear();
                    const Reply reply = replies.isEmpty() ? Reply{404, R"({"code":404})", {}} : replies.takeFirst();
                    QByteArray body = reply.body;
                    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: application/json\r\n";
                    if (!reply.contentEncoding.isEmpty()) {
                        body = compress(body, reply.contentEncoding == "gzip");
                        head += "Content-Encoding: " + reply.contentEncoding + "\r\n";
                    }
                    // The length is taken after compression, because Content-Length counts the
                    // bytes on the wire.
                    socket->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Qt closes the socket after the pending bytes are written, so the reply is
                    // not cut short.
                    socket->disconnectFromHost();
                });
                // Deletion waits for the event loop because the socket is still emitting this
                // signal.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    QString url(const QByteArray& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QString::fromLatin1(path)); }

    // Both service endpoints pointed at this server, on their own paths.
    void useAsService() const
    {
        // The entries outlive this object. Without a later clearService() the settings would still
        // name the port of a server that is gone.
        auto& d = UserDefaults::standardUserDefaults();
        d.setObject(QVariantMap{{QStringLiteral("host"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), port()}},
                    QString::fromLatin1(kLinkParseDefaultEndpointKey));
        d.setObject(QVariantMap{{QStringLiteral("host"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), port()},
                                {QStringLiteral("path"), QStringLiteral("/intl/parse_video")}},
                    QString::fromLatin1(kLinkParseInternationalEndpointKey));
    }
    static void clearService()
    {
        auto& d = UserDefaults::standardUserDefaults();
        d.removeObjectForKey(QString::fromLatin1(kLinkParseDefaultEndpointKey));
        d.removeObjectForKey(QString::fromLatin1(kLinkParseInternationalEndpointKey));
    }

    static QByteArray compress(const QByteArray& data, bool gzip)
    {
        z_stream stream{};
        // Window bits of 15 give a zlib wrapper, which is what HTTP calls "deflate"; adding 16,
        // for 31, gives a gzip wrapper instead.
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
        // deflateBound() gives the largest possible output, so a single deflate() call with
        // Z_FINISH has room to finish. It needs the stream set up first.
        QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        // Cuts the buffer from the upper bound to the bytes really written.
        out.resize(static_cast<qsizetype>(stream.total_out));
        deflateEnd(&stream);
        return out;
    }

    QList<Reply> replies;
    QList<Request> requests;

private:
    Request parse(const QByteArray& head) const
    {
        Request r;
        r.atMs = clock_.elapsed();
        const QList<QByteArray> lines = head.split('\n');
        // value() gives an empty array when a part is missing, so a malformed first line leaves
        // method or target empty.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        return r;
    }

    QTcpServer server_;
    QElapsedTimer clock_;
};

// A service reply: code and data (streams of mp4 video parts and one m4a audio stream), as JSON text.
inline QByteArray serviceReply(int code, int videoStreams, const QByteArray& error = {}, const QByteArray& extraData = {})
{
    QByteArray streams;
    for (int i = 0; i < videoStreams; ++i) {
        if (i) streams += ',';
        streams += R"({"id":"s)" + QByteArray::number(i) + R"(","quality":"q)" + QByteArray::number(i) +
                   R"(","size":1048576,"parts":[{"url":"https://cdn.example.com/p.mp4","size":1048576,"ext":"mp4"}]})";
    }
    // extraData is spliced in as raw JSON right after the title, so it has to start with a comma.
    // serviceReply(200, 0) gives
    // {"code":200,"data":{"site":"Example","title":"Clip","streams":[]}}.
    QByteArray json = R"({"code":)" + QByteArray::number(code) + R"(,"data":{"site":"Example","title":"Clip")" + extraData +
                      R"(,"streams":[)" + streams + "]}";
    if (!error.isEmpty()) json += R"(,"error":")" + error + '"';
    return json + '}';
}

} // namespace DownloadTest
