#include "system/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReveal, "quellix.system.reveal")

namespace {

// A bound on the file manager's answer: a desktop that hangs must not freeze the window that asked.
constexpr int kCallTimeoutMs = 3000;

} // namespace

struct FileManagerReveal::Impl {
    std::unique_ptr<QDBusConnection> connection; // null: the session bus, taken on first use
    FolderOpener opener = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
    // Owns the watchers of calls in flight, so an answer after the object is gone reaches nobody.
    QObject context;

    QDBusConnection bus()
    {
        if (!connection) connection = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
        return *connection;
    }
};

FileManagerReveal& FileManagerReveal::shared()
{
    static FileManagerReveal reveal;
    return reveal;
}

FileManagerReveal::FileManagerReveal() : d_(std::make_unique<Impl>()) {}
FileManagerReveal::~FileManagerReveal() = default;

void FileManagerReveal::setConnection(const QDBusConnection& connection)
{
    d_->connection = std::make_unique<QDBusConnection>(connection);
}

void FileManagerReveal::setFolderOpener(FolderOpener opener)
{
    d_->opener = std::move(opener);
}

bool FileManagerReveal::showItem(const QString& path)
{
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    QDBusConnection bus = d_->bus();
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kInterface), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
        // Asynchronous: the window that asked never waits on the file manager; a refusal opens the folder.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), &d_->context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &d_->context,
                         [this, folder = info.absolutePath()](QDBusPendingCallWatcher* w) {
                             w->deleteLater();
                             const QDBusPendingReply<> reply = *w;
                             if (!reply.isError()) return;
                             qCWarning(lcReveal) << "the file manager refused ShowItems:" << reply.error().message();
                             openFolder(folder);
                         });
        return true;
    }
    return openFolder(info.absolutePath());
}

bool FileManagerReveal::openFolder(const QString& folder)
{
    if (folder.isEmpty()) return false;
    const bool opened = d_->opener && d_->opener(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
    if (!opened) qCWarning(lcReveal) << "no handler opened the folder";
    return opened;
}
