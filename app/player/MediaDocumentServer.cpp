#include "app/player/MediaDocumentServer.h"

#include <cstring>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>

#include "app/player/AbstractPlayWindow.h"
#include "app/player/VideoDocument.h"
#include "foundation/LocalFileNames.h"
#include "foundation/Paths.h"

namespace {

// One file URL a line; a connection carries at most this much.
constexpr qint64 kMaxMessageBytes = 1024 * 1024;
// The line that names the desktop action, before the files; an action name is short and plain.
constexpr char kActionPrefix[] = "action:";
constexpr qsizetype kMaxActionLength = 32;
// The lines of the launch's feedback ids.
constexpr char kStartupIdPrefix[] = "startup-id:";
constexpr char kActivationTokenPrefix[] = "activation-token:";

bool isPlainActionName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxActionLength) return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_')) return false;
    return true;
}

bool isPlainLaunchId(const QByteArray& id)
{
    if (id.isEmpty() || id.size() > MediaDocumentServer::kMaxLaunchIdLength) return false;
    for (const char c : id)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

QByteArray afterPrefix(const QByteArray& line, const char* prefix)
{
    const qsizetype n = qsizetype(std::strlen(prefix));
    return line.startsWith(prefix) ? line.mid(n) : QByteArray();
}

} // namespace

QString MediaDocumentServer::defaultServerName()
{
    // A full path in the user's own runtime folder (mode 0700), never a guessable name in the shared /tmp,
    // where another user could take the name first and be handed the files.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return runtime + QStringLiteral("/quellix-converter.socket");
    return Paths::temporaryFolder() + QStringLiteral("/quellix-converter.socket");
}

bool MediaDocumentServer::isRemoteAddress(const QString& argument)
{
    static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return address.match(argument).hasMatch() && !argument.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

QString MediaDocumentServer::mountedPathOfRemote(const QUrl& url)
{
    // The desktop's file system layer mounts what its file manager opened under the runtime folder:
    // gvfs/<scheme>:host=<host>[,port=<port>][,user=<user>]/<path>.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || url.host().isEmpty()) return QString();
    QString share = QStringLiteral("%1:host=%2").arg(url.scheme().toLower(), url.host());
    if (url.port() > 0) share += QStringLiteral(",port=%1").arg(url.port());
    if (!url.userName().isEmpty()) share += QStringLiteral(",user=%1").arg(url.userName());
    const QString path = QDir::cleanPath(runtime + QStringLiteral("/gvfs/") + share + url.path());
    // Never outside the mount (a path with ".." segments).
    if (!path.startsWith(runtime + QStringLiteral("/gvfs/") + share)) return QString();
    return QFileInfo(path).isFile() ? path : QString();
}

QList<QUrl> MediaDocumentServer::filesFromArguments(const QStringList& arguments)
{
    QList<QUrl> files;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty()) continue;
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument == QLatin1String("--edit")) {
            ++i;
            continue;
        }
        if (options && argument.startsWith(QLatin1Char('-')))
            continue;
        const QUrl url(argument);
        if (url.isLocalFile()) {
            files.append(url);
            continue;
        }
        if (isRemoteAddress(argument)) {
            // A file of another computer: the desktop's own mount of it where there is one, else the address,
            // which the list refuses with its reason.
            const QString mounted = mountedPathOfRemote(url);
            files.append(mounted.isEmpty() ? url : QUrl::fromLocalFile(mounted));
            continue;
        }
        // A name that is not valid UTF-8 keeps its bytes (its decoded argument lost them).
        QByteArray path = LocalFileNames::argumentBytes(argument);
        if (!path.startsWith('/')) path = QFile::encodeName(QDir::currentPath()) + '/' + path;
        files.append(LocalFileNames::isValidUtf8(path) ? QUrl::fromLocalFile(QFileInfo(QFile::decodeName(path)).absoluteFilePath())
                                                       : LocalFileNames::urlOfBytes(path));
    }
    return files;
}

QString MediaDocumentServer::actionFromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--")) break;
        if (arguments.at(i) == QLatin1String("--edit")) {
            ++i;
            continue;
        }
        if (arguments.at(i).startsWith(QLatin1String("--action="))) {
            const QString name = arguments.at(i).mid(9);
            return isPlainActionName(name) ? name : QString();
        }
    }
    return QString();
}

bool MediaDocumentServer::forwardToRunningInstance(const QList<QUrl>& files, const QString& serverName, int timeoutMs)
{
    return forwardToRunningInstance(files, QString(), serverName, timeoutMs);
}

bool MediaDocumentServer::forwardToRunningInstance(const QList<QUrl>& files, const QString& action,
                                                   const QString& serverName, int timeoutMs, const Launch& launch)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    if (isPlainActionName(action)) message += QByteArray(kActionPrefix) + action.toLatin1() + '\n';
    if (isPlainLaunchId(launch.startupId)) message += QByteArray(kStartupIdPrefix) + launch.startupId + '\n';
    if (isPlainLaunchId(launch.activationToken))
        message += QByteArray(kActivationTokenPrefix) + launch.activationToken + '\n';
    for (const QUrl& file : files)
        message += file.toEncoded() + '\n';
    // An empty line ends every request, so that one without files differs from a connection that says nothing
    // (a later instance's look whether this socket is alive).
    message += '\n';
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
    // Another instance's socket (one of another data folder sharing this runtime folder) stays: listening
    // would put a new socket in its place.
    {
        QLocalSocket probe;
        probe.connectToServer(serverName);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return false;
        }
    }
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
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                socket->deleteLater();
                if (buffer->isEmpty() || buffer->size() > kMaxMessageBytes)
                    return;
                QList<QUrl> files;
                QString action;
                Launch launch;
                const QList<QByteArray> lines = buffer->split('\n');
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    const QByteArray line = lines.at(i).trimmed();
                    if (i == 0 && line.startsWith(kActionPrefix)) {
                        const QString name = QString::fromLatin1(line.mid(qsizetype(sizeof(kActionPrefix) - 1)));
                        if (isPlainActionName(name)) action = name;
                        continue;
                    }
                    // The launch's ids come before the files.
                    if (files.isEmpty() && line.startsWith(kStartupIdPrefix)) {
                        if (const QByteArray id = afterPrefix(line, kStartupIdPrefix); isPlainLaunchId(id))
                            launch.startupId = id;
                        continue;
                    }
                    if (files.isEmpty() && line.startsWith(kActivationTokenPrefix)) {
                        if (const QByteArray token = afterPrefix(line, kActivationTokenPrefix); isPlainLaunchId(token))
                            launch.activationToken = token;
                        continue;
                    }
                    const QUrl url = QUrl::fromEncoded(line);
                    if (url.isLocalFile())
                        files.append(url);
                }
                if (handler_)
                    handler_(files, action);
                else
                    openFiles(files);
                if (launchHandler_)
                    launchHandler_(launch, files, action);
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
