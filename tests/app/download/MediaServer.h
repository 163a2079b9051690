#pragma once

#include <algorithm>
#include <memory>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace DownloadTest {

// A small HTTP/1.1 server of media files on 127.0.0.1 (a free port) that answers byte ranges, as a web server
// of video files does. It can hold every body once a given offset has been sent, until it is released, so that
// a test can act while a download is half done; it can send its bodies in chunks with a pause between them, and
// answer every request with an error status. Records each request's method, path and Range header. Lives on
// the main thread: tests pump the main queue while the downloader program runs.
class MediaServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray range; // the Range header, empty without one
    };

    MediaServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) accept(socket);
        });
        QObject::connect(&pacer_, &QTimer::timeout, [this] { sendAll(); });
    }

    void setFile(const QByteArray& path, const QByteArray& data) { files_.insert(path, data); }
    QString url(const QByteArray& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QString::fromLatin1(path));
    }
    // Bodies stop once `offset` bytes of the file have been sent (negative: never) until release().
    void holdAt(qint64 offset) { holdAt_ = offset; }
    void release()
    {
        holdAt_ = -1;
        sendAll();
    }
    // Bodies go in chunks of `bytes`, one every `ms` milliseconds (0: as fast as the socket takes them).
    void pace(qint64 bytes, int ms)
    {
        chunk_ = bytes;
        pacer_.setInterval(ms);
        if (ms > 0) pacer_.start();
    }
    // Every later request is answered with this status (0: served again).
    void failWith(int status) { failWith_ = status; }
    // Bytes of bodies sent so far in all.
    qint64 bytesSent() const { return sent_; }

    QList<Request> requests;

private:
    struct Transfer {
        QPointer<QTcpSocket> socket;
        QByteArray data;
        qint64 offset = 0;
        qint64 end = 0;
    };

    void accept(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            answer(socket, buffer->left(end));
            buffer->clear();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this] {
            if (!pacer_.isActive()) sendAll();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void answer(QTcpSocket* socket, const QByteArray& head)
    {
        Request r;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (line.toLower().startsWith("range:")) r.range = line.mid(6).trimmed();
        }
        requests.append(r);
        if (failWith_ != 0 || !files_.contains(r.path)) {
            const int status = failWith_ != 0 ? failWith_ : 404;
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const QByteArray data = files_.value(r.path);
        qint64 start = 0;
        QByteArray status = "200 OK";
        QByteArray extra;
        if (r.range.startsWith("bytes=")) {
            start = r.range.mid(6, r.range.indexOf('-') - 6).toLongLong();
            if (start >= data.size()) {
                socket->write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + QByteArray::number(data.size()) +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            status = "206 Partial Content";
            extra = "Content-Range: bytes " + QByteArray::number(start) + '-' + QByteArray::number(data.size() - 1) + '/' +
                    QByteArray::number(data.size()) + "\r\n";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\n" + extra +
                      "Content-Length: " + QByteArray::number(data.size() - start) + "\r\nConnection: close\r\n\r\n");
        if (r.method == "HEAD") {
            socket->disconnectFromHost();
            return;
        }
        transfers_.append({socket, data, start, data.size()});
        sendAll();
    }

    // Writes what each transfer may send now; a finished transfer closes its connection.
    void sendAll()
    {
        for (qsizetype i = 0; i < transfers_.size();) {
            Transfer& t = transfers_[i];
            if (!t.socket || t.socket->state() != QAbstractSocket::ConnectedState) {
                transfers_.removeAt(i);
                continue;
            }
            const qint64 limit = holdAt_ >= 0 ? std::min(t.end, std::max(t.offset, holdAt_)) : t.end;
            // Keep little in the socket's buffer, so a hold stops the body close to its offset.
            if (t.offset < limit && t.socket->bytesToWrite() < 16384) {
                const qint64 n = std::min(limit - t.offset, chunk_ > 0 ? chunk_ : qint64(65536));
                t.socket->write(t.data.constData() + t.offset, n);
                t.offset += n;
                sent_ += n;
            }
            if (t.offset >= t.end) {
                t.socket->disconnectFromHost();
                transfers_.removeAt(i);
                continue;
            }
            ++i;
        }
    }

    QTcpServer server_;
    QTimer pacer_;
    QMap<QByteArray, QByteArray> files_;
    QList<Transfer> transfers_;
    qint64 holdAt_ = -1;
    qint64 chunk_ = 0;
    qint64 sent_ = 0;
    int failWith_ = 0;
};

} // namespace DownloadTest
