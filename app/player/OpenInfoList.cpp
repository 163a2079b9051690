/*
 * Keeps a list of file paths in one property list on disk. Nothing is held in memory between
 * calls: saving a path reads and prunes the stored list first, then writes the whole list again.
 */
#include "app/player/OpenInfoList.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>

#include "foundation/Paths.h"
#include "foundation/PropertyList.h"

namespace {

void writeList(const QStringList& list)
{
    QVariantList array;
    array.reserve(list.size());
    for (const QString& path : list)
        array.append(path);
    (void)PropertyList::writeFile(OpenInfoList::filePath(), array);
}

} // namespace

QString OpenInfoList::filePath()
{
    return QDir(Paths::productFolder()).filePath(QStringLiteral("OpenInfo.plist"));
}

std::optional<QStringList> OpenInfoList::cacheFiles()
{
    // Runs before the read, so the folder exists for the later write even when there is no list
    // yet.
    QDir().mkpath(Paths::productFolder());
    const auto read = PropertyList::readFile(filePath());
    if (!read.ok() || read.value().typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    for (const QVariant& entry : read.value().toList()) {
        const QString path = entry.toString();
        if (entry.typeId() == QMetaType::QString && QFileInfo::exists(path))
            list.append(path);
    }
    writeList(list);
    return list;
}

void OpenInfoList::saveCacheFile(const QString& path)
{
    QStringList list = cacheFiles().value_or(QStringList());
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        // With a, b, c stored, saving c gives c, a, b.
        list.removeAll(path);
        list.prepend(path);
    }
    writeList(list);
}

void OpenInfoList::removeOpenRecentedList()
{
    writeList({});
}
