/*
 * Remembers, per folder key, the names of the thumbnail files found by one recursive directory
 * walk. timesForKey() is the call that fills a key's entry; hasTime() and addTime() only consult
 * or extend an entry that exists, and never touch the disk. One mutex guards the map and the walk
 * counter.
 */
#include "Core/editor/timeline/QVThumbDiskIndex.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <mutex>

#include "decode/QVImageCache.h"

namespace {

std::mutex gMutex;
// Guarded by gMutex.
QHash<QString, QSet<QString>> gTimes;
int gWalks = 0;

QSet<QString> walk(const QString& folderKey) {
    QSet<QString> times;
    const QString folder = QVImageCache::imagePathWithAppendName(QStringLiteral("/Thumbs/") + folderKey);
    if (!QFileInfo(folder).isDir()) return times;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        // completeBaseName() cuts at the last dot only, so "12.5.jpg" gives "12.5"; baseName()
        // would give "12".
        if (file.suffix() == QLatin1String("jpg")) times.insert(file.completeBaseName());
    }
    return times;
}

}  // namespace

QStringList QVThumbDiskIndex::timesForKey(const QString& folderKey) {
    {
        // The lock ends with this block, so a slow walk does not hold up other threads.
        std::scoped_lock lock(gMutex);
        auto it = gTimes.constFind(folderKey);
        if (it != gTimes.constEnd()) return QStringList(it->cbegin(), it->cend());
    }
    QSet<QString> times = walk(folderKey);
    std::scoped_lock lock(gMutex);
    ++gWalks;
    // Another thread may have walked or written meanwhile: keep both.
    QSet<QString>& entry = gTimes[folderKey];
    // An empty result is stored too, so a key without a folder is not walked again until reset().
    entry.unite(times);
    return QStringList(entry.cbegin(), entry.cend());
}

bool QVThumbDiskIndex::hasTime(const QString& folderKey, const QString& timeText) {
    std::scoped_lock lock(gMutex);
    auto it = gTimes.constFind(folderKey);
    return it != gTimes.constEnd() && it->contains(timeText);
}

void QVThumbDiskIndex::addTime(const QString& folderKey, const QString& timeText) {
    std::scoped_lock lock(gMutex);
    auto it = gTimes.find(folderKey);
    if (it != gTimes.end()) it->insert(timeText);  // an unwalked key finds the file when it is walked
}

void QVThumbDiskIndex::reset() {
    std::scoped_lock lock(gMutex);
    gTimes.clear();
}

int QVThumbDiskIndex::walkCount() {
    std::scoped_lock lock(gMutex);
    return gWalks;
}
