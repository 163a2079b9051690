#include "decode/QVMediaInfoSave.h"

#include <mutex>

#include <QDir>
#include <QFileInfo>

#include "decode/detail/DecodeLog.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"

namespace {

// Guards the cache file: every read and read-change-write of it.
std::mutex gCacheMutex;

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
    if (!QFileInfo::exists(path)) return {};
    QVResult<QVariant> r = PropertyList::readFile(path);
    if (!r.ok() || r.value().typeId() != QMetaType::QVariantMap) {
        // A damaged cache reads as empty; the damaged file is kept aside before it is replaced.
        qCWarning(lcDecode) << "media-information cache unreadable, set aside:" << path;
        PropertyList::setAside(path);
        return {};
    }
    return r.value().toMap();
}

bool QVMediaInfoSave::writePlist(const QVariantMap& info, const QString& key)
{
    std::scoped_lock lock(gCacheMutex);
    QVariantMap all = readAllLocked();
    all.insert(key, info);
    const QVResult<void> r = PropertyList::writeFile(cacheFilePath(), all);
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
    std::scoped_lock lock(gCacheMutex);
    return readAllLocked().value(key).toMap();
}
