#include "decode/QVMediaInfoSave.h"

#include <algorithm>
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
    // Guards the copy in memory of the cache file and all below; never held while the file is written.
    std::mutex mutex;
    // The file's entries as last read, with every change since, and the file's state when it was last read or
    // written: another process (or a hand) that changes the file makes it read again.
    QVariantMap entries;
    FileStamp loadedStamp;
    bool loaded = false;
    // Use order of the keys in memory (a counter per key); entries read from the file count as unused.
    QHash<QString, quint64> lastUse;
    quint64 useClock = 0;
    // Raised by every change of the entries; the file holds them as of `writtenRevision`.
    quint64 revision = 0;
    quint64 writtenRevision = 0;
    bool lastWriteOk = true;
    // A write of the file is under way (the file may change under the stamp meanwhile: it is this process's).
    bool writing = false;
    // A batch write for keepPlist is posted and has not started yet.
    bool writePending = false;

    // Held across a whole write of the file (taken before `mutex`, never while holding it): one writer at a
    // time, each writing the entries as they were when it started.
    std::mutex writeMutex;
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
    // While this process writes the file, the entries in memory are at least what it writes.
    if (cache().loaded && cache().writing) return cache().entries;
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
    ++cache().revision;
}

bool QVMediaInfoSave::writePlist(const QVariantMap& info, const QString& key)
{
    quint64 revision = 0;
    {
        std::scoped_lock lock(cache().mutex);
        insertLocked(info, key);
        revision = cache().revision;
    }
    return writeFile(revision);
}

void QVMediaInfoSave::keepPlist(const QVariantMap& info, const QString& key)
{
    std::scoped_lock lock(cache().mutex);
    insertLocked(info, key);
    if (cache().writePending) return;
    cache().writePending = true;
    // A batch still pending when the process exits is written then, before the statics it uses are gone.
    static const bool flushedAtExit = std::atexit(&QVMediaInfoSave::writePendingFile) == 0;
    (void)flushedAtExit;
    // Kept to the end of the process, as the state it writes.
    static const auto* const writes =
        new std::shared_ptr<DispatchQueue>(DispatchQueue::createSerial(QStringLiteral("media info cache")));
    (*writes)->after(batchDelay(cache().entries.size()), &QVMediaInfoSave::writePendingFile);
}

double QVMediaInfoSave::batchDelay(qsizetype entries)
{
    return std::max(kBatchDelay, kBatchDelay * double(entries) / kEntriesPerBatchDelay);
}

void QVMediaInfoSave::flush()
{
    writePendingFile();
}

void QVMediaInfoSave::writePendingFile()
{
    quint64 revision = 0;
    {
        std::scoped_lock lock(cache().mutex);
        if (!cache().writePending) return;
        cache().writePending = false;
        revision = cache().revision;
    }
    writeFile(revision);
}

bool QVMediaInfoSave::writeFile(quint64 revision)
{
    std::scoped_lock writing(cache().writeMutex);
    QVariantMap entries;
    {
        std::scoped_lock lock(cache().mutex);
        // A write that started later took this change along.
        if (cache().writtenRevision >= revision) return cache().lastWriteOk;
        // Shared, not copied: a change made while the file is written detaches the copy in memory.
        entries = cache().entries;
        revision = cache().revision;
        cache().writing = true;
    }
    const QString path = cacheFilePath();
    const QVResult<void> r = PropertyList::writeFile(path, entries);
    if (r.ok()) writeProbeGeneration();
    const FileStamp stamp = stampOf(path);
    {
        std::scoped_lock lock(cache().mutex);
        cache().writing = false;
        cache().loadedStamp = stamp;
        cache().lastWriteOk = r.ok();
        if (r.ok()) cache().writtenRevision = revision;
        // What is on disk is what counts: the next read loads it again.
        else cache().loaded = false;
    }
    if (r.ok()) {
        qCDebug(lcDecode) << "保存参数成功!";
        return true;
    }
    qCWarning(lcDecode) << "保存参数失败!" << r.error().localizedDescription();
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
