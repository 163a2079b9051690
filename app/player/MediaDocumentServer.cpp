#include "player/MediaDocumentServer.h"

#include <memory>

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include "foundation/Paths.h"
#include "player/AbstractPlayWindow.h"
#include "player/VideoDocument.h"

namespace {

// One file URL a line; a connection carries at most this much.
constexpr qint64 kMaxMessageBytes = 1024 * 1024;

} // namespace

QString MediaDocumentServer::defaultServerName()
{
    // A full path in the user's own runtime folder (mode 0700), never a guessable name in the shared /tmp,
    // where another user could take the name first and be handed the files.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return runtime + QStringLiteral("/quellix-converter.socket");
    return Paths::temporaryFolder() + QStringLiteral("/quellix-converter.socket");
}

QList<QUrl> MediaDocumentServer::filesFromArguments(const QStringList& arguments)
{
    QList<QUrl> files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--edit")) {
            ++i;
            continue;
        }
        if (argument.startsWith(QLatin1Char('-')) || argument.isEmpty())
            continue;
        const QUrl url(argument);
        if (url.isLocalFile())
            files.append(url);
        else
            files.append(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()));
    }
    return files;
}

bool MediaDocumentServer::forwardToRunningInstance(const QList<QUrl>& files, const QString& serverName, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QUrl& file : files)
        message += file.toEncoded() + '\n';
    socket.write(message);
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

MediaDocumentServer::MediaDocumentServer(QObject* parent) : QObject(parent) {}

bool MediaDocumentServer::listen(const QString& serverName)
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName)) {
        // A socket left by an instance that ended without closing it: nothing answered, so it can go.
        QLocalServer::removeServer(serverName);
        if (!server_->listen(serverName))
            return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
                *buffer += socket->readAll();
                if (buffer->size() > kMaxMessageBytes)
                    socket->abort();
            });
            connect(socket, &QLocalSocket::disconnected, this, [socket, buffer] {
                *buffer += socket->readAll();
                QList<QUrl> files;
                if (buffer->size() <= kMaxMessageBytes) {
                    for (const QByteArray& line : buffer->split('\n')) {
                        const QUrl url = QUrl::fromEncoded(line.trimmed());
                        if (url.isLocalFile())
                            files.append(url);
                    }
                }
                socket->deleteLater();
                openFiles(files);
            });
        }
    });
    return true;
}

void MediaDocumentServer::openFiles(const QList<QUrl>& files)
{
    for (const QUrl& file : files)
        VideoDocument::openDocument(file);
}
