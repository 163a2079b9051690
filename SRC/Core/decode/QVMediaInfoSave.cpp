#include "decode/QVMediaInfoSave.h"

#include <mutex>

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QFileInfo>

#include "decode/detail/DecodeLog.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"

namespace {

// Guards the cache file and its copy in memory: every read and read-change-write of it.
std::mutex gCacheMutex;
// The file's entries as last read or written, and the file's state then: another process (or a hand) that
// changes the file makes it read again. Guarded by gCacheMutex.
QVariantMap gEntries;
struct FileStamp {
    QString path;
    bool exists = false;
    qint64 size = -1;
    qint64 modified = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp gLoadedStamp;
bool gLoaded = false;
// Use order of the keys in memory (a counter per key); entries read from the file count as unused.
QHash<QString, quint64> gLastUse;
quint64 gUseClock = 0;

FileStamp stampOf(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists()) return {path, false, -1, 0};
    return {path, true, fi.size(), fi.lastModified().toMSecsSinceEpoch()};
}

void pruneLocked()
{
    while (gEntries.size() > QVMediaInfoSave::kMaxEntries) {
        auto oldest = gEntries.constBegin();
        quint64 oldestUse = UINT64_MAX;
        for (auto it = gEntries.constBegin(); it != gEntries.constEnd(); ++it) {
            const quint64 use = gLastUse.value(it.key(), 0);
            if (use < oldestUse) {
                oldestUse = use;
                oldest = it;
            }
        }
        gLastUse.remove(oldest.key());
        gEntries.remove(oldest.key());
    }
}

} // namespace

QVMediaInfoSave& QVMediaInfoSave::defaultInfoSave()
{
    static QVMediaInfoSave instance;
    return instance;
}

QString QVMediaInfoSave::cacheFilePath()
{
    return QDir(Paths::temporarySubfolder(QStringLiteral("CacheMediaInfo"))).filePath(QStringLiteral("data.plist"));
}

QVariantMap QVMediaInfoSave::readAllLocked()
{
    const QString path = cacheFilePath();
    const FileStamp stamp = stampOf(path);
    if (gLoaded && stamp == gLoadedStamp) return gEntries;
    gLoaded = true;
    gLoadedStamp = stamp;
    gEntries.clear();
    gLastUse.clear();
    if (!stamp.exists) return {};
    QVResult<QVariant> r = PropertyList::readFile(path);
    if (!r.ok() || r.value().typeId() != QMetaType::QVariantMap) {
        // A damaged cache reads as empty; the damaged file is kept aside before it is replaced.
        qCWarning(lcDecode) << "media-information cache unreadable, set aside:" << path;
        PropertyList::setAside(path);
        gLoadedStamp = stampOf(path);
        return {};
    }
    gEntries = r.value().toMap();
    return gEntries;
}

bool QVMediaInfoSave::writePlist(const QVariantMap& info, const QString& key)
{
    std::scoped_lock lock(gCacheMutex);
    readAllLocked();
    gEntries.insert(key, info);
    gLastUse.insert(key, ++gUseClock);
    pruneLocked();
    const QString path = cacheFilePath();
    const QVResult<void> r = PropertyList::writeFile(path, gEntries);
    gLoadedStamp = stampOf(path);
    if (r.ok()) {
        qCDebug(lcDecode) << "保存参数成功!";
        return true;
    }
    qCWarning(lcDecode) << "保存参数失败!" << r.error().localizedDescription();
    // What is on disk is what counts: the next read loads it again.
    gLoaded = false;
    return false;
}

QVariantMap QVMediaInfoSave::readPlistWithIdentifier(const QString& key)
{
    if (key.isEmpty()) return {};
    std::scoped_lock lock(gCacheMutex);
    readAllLocked();
    auto it = gEntries.constFind(key);
    if (it == gEntries.constEnd()) return {};
    gLastUse.insert(key, ++gUseClock);
    return it.value().toMap();
}
