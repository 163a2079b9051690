/*
 * Keeps downloaded pictures as files whose path is computed from the address, so no index is
 * needed. Storing writes the file and then trims the folder under one lock; looking up only reads,
 * and treats any problem as a miss.
 */
#include "shell/campaign/AdvertImageCache.h"

#include <mutex>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "foundation/FilePlacement.h"

namespace {

std::mutex cacheMutex; // guards writing and trimming the folder

void trimLocked(const QString& folder, const QString& keep)
{
    // Time sorts newest first, so Reversed puts the oldest files at the front, where trimming
    // starts.
    QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.img")}, QDir::Files, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo& f : files) total += f.size();
    for (const QFileInfo& f : files) {
        if (total <= AdvertImageCache::kLimitBytes) break;
        // The picture just stored survives even when it is the oldest by time stamp. With 70 MiB
        // held and the oldest files at 4 and 3 MiB, the total falls to 66, then 63, and trimming
        // stops.
        if (f.absoluteFilePath() == keep) continue;
        total -= f.size();
        QFile::remove(f.absoluteFilePath());
    }
}

} // namespace

QString AdvertImageCache::folder()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString path = QDir(root).filePath(QStringLiteral("quellix-converter/adverts"));
    // An empty path reports the failure, and both lookup and store give up on it.
    if (!QDir().mkpath(path)) return {};
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString AdvertImageCache::pathForUrl(const QUrl& url)
{
    const QString dir = folder();
    if (dir.isEmpty()) return {};
    // The hash gives 64 hex digits whatever the address's length or characters, so the name always
    // suits the file system.
    const QByteArray hash = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
    return QDir(dir).filePath(QString::fromLatin1(hash) + QStringLiteral(".img"));
}

std::optional<QByteArray> AdvertImageCache::lookup(const QUrl& url)
{
    const QString path = pathForUrl(url);
    if (path.isEmpty()) return std::nullopt;
    QFile file(path);
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 || file.size() > kImageLimitBytes) return std::nullopt;
    QByteArray data = file.readAll();
    if (data.isEmpty()) return std::nullopt;
    return data;
}

bool AdvertImageCache::store(const QUrl& url, const QByteArray& data)
{
    if (data.isEmpty() || data.size() > kImageLimitBytes) return false;
    const QString path = pathForUrl(url);
    if (path.isEmpty()) return false;
    std::scoped_lock lock(cacheMutex);
    // A short write makes the callback return false, and the store then fails without trimming.
    if (!FilePlacement::writeBesideAndReplace(path, [&](QIODevice& file) { return file.write(data) == data.size(); }))
        return false;
    trimLocked(QFileInfo(path).absolutePath(), path);
    return true;
}
