#include "decode/QVMediaInfoSave.h"

#include <cstdlib>
#include <mutex>

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "decode/detail/DecodeLog.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"

namespace {

struct FileStamp {
    QString path;
    bool exists = false;
    qint64 size = -1;
    qint64 modified = 0;
    bool operator==(const FileStamp&) const = default;
};

struct CacheState {
    // Guards the cache file and its copy in memory: every read and read-change-write of it, and all below.
    std::mutex mutex;
    // The file's entries as last read or written, and the file's state then: another process (or a hand)
    // that changes the file makes it read again.
    QVariantMap entries;
    FileStamp loadedStamp;
    bool loaded = false;
    // Use order of the keys in memory (a counter per key); entries read from the file count as unused.
    QHash<QString, quint64> lastUse;
    quint64 useClock = 0;
    // A rewrite of the file for keepPlist is posted and has not run yet.
    bool writePending = false;
};

// Never destroyed: a rewrite that keepPlist posted may still run on its queue while the process exits.
CacheState& cache()
{
    static CacheState* const state = new CacheState;
    return *state;
}

FileStamp stampOf(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists()) return {path, false, -1, 0};
    return {path, true, fi.size(), fi.lastModified().toMSecsSinceEpoch()};
}

void pruneLocked()
{
    while (cache().entries.size() > QVMediaInfoSave::kMaxEntries) {
        auto oldest = cache().entries.constBegin();
        quint64 oldestUse = UINT64_MAX;
        for (auto it = cache().entries.constBegin(); it != cache().entries.constEnd(); ++it) {
            const quint64 use = cache().lastUse.value(it.key(), 0);
            if (use < oldestUse) {
                oldestUse = use;
                oldest = it;
            }
        }
        cache().lastUse.remove(oldest.key());
        cache().entries.remove(oldest.key());
    }
}

// The probe's generation, in a file beside the cache: raised when the facts a probe stores change meaning, so
// that entries of an earlier generation are not taken for this one's.
constexpr const char* kProbeGeneration = "2";

QString generationFilePath()
{
    return QDir(Paths::temporarySubfolder(QStringLiteral("CacheMediaInfo"))).filePath(QStringLiteral("generation"));
}

bool probeGenerationMatches()
{
    QFile file(generationFilePath());
    return file.open(QIODevice::ReadOnly) && file.read(16).trimmed() == kProbeGeneration;
}

void writeProbeGeneration()
{
    if (probeGenerationMatches()) return;
    QSaveFile file(generationFilePath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(kProbeGeneration);
        file.commit();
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
    if (cache().loaded && stamp == cache().loadedStamp) return cache().entries;
    cache().loaded = true;
    cache().loadedStamp = stamp;
    cache().entries.clear();
    cache().lastUse.clear();
    if (!stamp.exists) return {};
    QVResult<QVariant> r = PropertyList::readFile(path);
    if (!r.ok() || r.value().typeId() != QMetaType::QVariantMap) {
        // A damaged cache reads as empty; the damaged file is kept aside before it is replaced.
        qCWarning(lcDecode) << "media-information cache unreadable, set aside:" << path;
        PropertyList::setAside(path);
        cache().loadedStamp = stampOf(path);
        return {};
    }
    if (!probeGenerationMatches()) {
        // Written by an earlier probe whose facts differ (lengths from the container's claim): read as empty,
        // so every file is probed again and the next write replaces it.
        qCDebug(lcDecode) << "media-information cache of an earlier probe, not used:" << path;
        return {};
    }
    cache().entries = r.value().toMap();
    return cache().entries;
}

void QVMediaInfoSave::insertLocked(const QVariantMap& info, const QString& key)
{
    readAllLocked();
    cache().entries.insert(key, info);
    cache().lastUse.insert(key, ++cache().useClock);
    pruneLocked();
}

bool QVMediaInfoSave::writePlist(const QVariantMap& info, const QString& key)
{
    std::scoped_lock lock(cache().mutex);
    insertLocked(info, key);
    return writeFileLocked();
}

void QVMediaInfoSave::keepPlist(const QVariantMap& info, const QString& key)
{
    std::scoped_lock lock(cache().mutex);
    insertLocked(info, key);
    if (cache().writePending) return;
    cache().writePending = true;
    // A rewrite still pending when the process exits is made then, before the statics it uses are gone.
    static const bool flushedAtExit = std::atexit(&QVMediaInfoSave::writePendingFile) == 0;
    (void)flushedAtExit;
    // Kept to the end of the process, as the state it writes.
    static const auto* const writes =
        new std::shared_ptr<DispatchQueue>(DispatchQueue::createSerial(QStringLiteral("media info cache")));
    (*writes)->async(&QVMediaInfoSave::writePendingFile);
}

void QVMediaInfoSave::writePendingFile()
{
    std::scoped_lock writing(cache().mutex);
    if (!cache().writePending) return;
    cache().writePending = false;
    defaultInfoSave().writeFileLocked();
}

bool QVMediaInfoSave::writeFileLocked()
{
    const QString path = cacheFilePath();
    const QVResult<void> r = PropertyList::writeFile(path, cache().entries);
    cache().loadedStamp = stampOf(path);
    if (r.ok()) writeProbeGeneration();
    if (r.ok()) {
        qCDebug(lcDecode) << "保存参数成功!";
        return true;
    }
    qCWarning(lcDecode) << "保存参数失败!" << r.error().localizedDescription();
    // What is on disk is what counts: the next read loads it again.
    cache().loaded = false;
    return false;
}

QVariantMap QVMediaInfoSave::readPlistWithIdentifier(const QString& key)
{
    if (key.isEmpty()) return {};
    std::scoped_lock lock(cache().mutex);
    readAllLocked();
    auto it = cache().entries.constFind(key);
    if (it == cache().entries.constEnd()) return {};
    cache().lastUse.insert(key, ++cache().useClock);
    return it.value().toMap();
}
