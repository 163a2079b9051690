/*
 * Stores images as JPEG files under one temporary folder and finds them again by name. Every name
 * passes through imagePathWithAppendName(), which confines it to that folder, before a file is
 * read or written. The two loaders try the cached copy first, then decode the local file and store
 * the result; a failed store does not keep the image from the caller.
 */
#include "decode/QVImageCache.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QUrl>

#include "foundation/Dispatch.h"
#include "foundation/FilePlacement.h"
#include "foundation/Paths.h"
#include "model/QVStringExtensions.h"

Q_LOGGING_CATEGORY(lcImageCache, "quellix.decode.imagecache")

namespace {

// The local file a text names: an absolute path or a file link; empty for anything else.
QString localFileOf(const QString& text)
{
    if (text.isEmpty()) return {};
    // Tested before the URL parse, which would take the drive letter of a Windows path such as
    // C:/a.jpg for a scheme.
    if (QDir::isAbsolutePath(text)) return text;
    const QUrl url(text);
    if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

QImage readImage(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    // Turns the pixels as the file's orientation tag says, so the copy that is cached needs no
    // tag.
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

QString QVImageCache::tempDirectory()
{
    return Paths::temporarySubfolder(QString::fromLatin1(kFolderName));
}

QString QVImageCache::imagePathWithAppendName(const QString& name)
{
    if (name.isEmpty()) return {};
    const QString root = QDir::cleanPath(tempDirectory());
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + name);
    // cleanPath() has resolved any "..", so "../x.jpg" ends up beside the folder and fails here.
    // The slash in the prefix also rejects a sibling folder whose name merely begins the same.
    if (!path.startsWith(root + QLatin1Char('/'))) {
        qCWarning(lcImageCache) << "refused a cache name outside the cache folder";
        return {};
    }
    return path;
}

QImage QVImageCache::imageWithAppendName(const QString& name)
{
    return readImage(imagePathWithAppendName(name));
}

bool QVImageCache::writeImage(const QImage& image, const QString& name)
{
    if (image.isNull() || name.isEmpty()) return false;
    const QString path = imagePathWithAppendName(name);
    if (path.isEmpty()) return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcImageCache) << "cannot make the folder of" << path;
        return false;
    }
    QString why;
    if (!FilePlacement::writeBesideAndReplace(path, [&](QIODevice& file) { return image.save(&file, "JPEG"); }, &why)) {
        qCWarning(lcImageCache) << "cannot write" << path << why;
        return false;
    }
    return true;
}

QString QVImageCache::cacheNameForPath(const QString& text)
{
    return QVStringExtensions::md5String(text);
}

// The key is the text alone: once cached, the copy is returned even if the source file changes,
// until it is overwritten or the cache cleared.
QImage QVImageCache::imageWithPath(const QString& text)
{
    if (text.isEmpty()) return {};
    const QString name = cacheNameForPath(text);
    QImage cached = imageWithAppendName(name);
    if (!cached.isNull()) return cached;
    const QString file = localFileOf(text);
    if (file.isEmpty()) {
        qCInfo(lcImageCache) << "not a local file; not fetched";
        return {};
    }
    QImage image = readImage(file);
    if (!image.isNull()) writeImage(image, name);
    return image;
}

void QVImageCache::loadImageWithPath(const QString& text, std::function<void(const QImage&)> block)
{
    if (text.isNull() || !block) return;
    const QString name = cacheNameForPath(text);
    QImage cached = imageWithAppendName(name);
    if (!cached.isNull()) {
        block(cached);
        return;
    }
    DispatchQueue::global()->async([text, name, block = std::move(block)] {
        QImage image = readImage(localFileOf(text));
        if (image.isNull()) return;
        writeImage(image, name);
        // Handed over without waiting for the main thread, so a main thread that waits on this queue
        // cannot deadlock with it.
        DispatchQueue::main()->async([block, image] { block(image); });
    });
}

// The next use of tempDirectory() makes the folder again.
void QVImageCache::clearCache()
{
    QDir(tempDirectory()).removeRecursively();
}

uint64_t QVImageCache::cacheFileSize()
{
    // The path is put together by hand because tempDirectory() would create the folder just to
    // measure it.
    const QString root = QDir(Paths::temporaryFolder()).filePath(QString::fromLatin1(kFolderName));
    if (!QFileInfo(root).isDir()) return 0;
    uint64_t total = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += static_cast<uint64_t>(it.fileInfo().size());
    }
    return total;
}
