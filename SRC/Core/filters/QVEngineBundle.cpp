/*
 * Finds engine files on disk, among the loose resources or inside the bundle folder, and reads
 * pictures through QVFilterImageFile. Path lookups give an absolute path only for an existing
 * regular file and an empty string otherwise, so callers test for empty.
 */
#include "filters/QVEngineBundle.h"

#include <QDir>
#include <QFileInfo>

#include "filters/QVFilterImageFile.h"
#include "filters/detail/EngineBundleNames.h"
#include "foundation/Paths.h"

namespace {

// Folders are refused as well as missing files.
QString regularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

} // namespace

QString QVEngineBundle::bundlePath()
{
    const QString path = Paths::resourcePath(QLatin1String(engine_bundle::kBundleName));
    // Checked on every call, with no cached answer.
    return QFileInfo(path).isDir() ? path : QString();
}

QString QVEngineBundle::pathForResource(const QString& relativePath)
{
    if (relativePath.isEmpty()) return {};
    return regularFile(Paths::resourcePath(relativePath));
}

QString QVEngineBundle::pathForBundleFile(const QString& relativePath)
{
    const QString bundle = bundlePath();
    if (bundle.isEmpty() || relativePath.isEmpty()) return {};
    return regularFile(QDir(bundle).filePath(relativePath));
}

QString QVEngineBundle::pathForResourceNamed(const QString& name, const QString& type)
{
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    // Accepts bare file names only: a separator would make the name a path, and "." and ".." are
    // folders.
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String("..") ||
        file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')))
        return {};
    const QString resource = pathForResource(file);
    // A loose resource wins over a bundle file of the same name.
    return resource.isEmpty() ? pathForBundleFile(file) : resource;
}

QString QVEngineBundle::lookupImagePath(const QString& name)
{
    // "Basalt" becomes lookup_Basalt.png, searched for in the bundle only.
    return pathForBundleFile(QStringLiteral("lookup_%1.png").arg(name));
}

QImage QVEngineBundle::imageWithContentsOfFile(const QString& path)
{
    return QVFilterImageFile::read(path);
}

bool QVEngineBundle::isReadableImage(const QString& path)
{
    // Quietly false for no path: callers ask before they fall back to the bundle's own file.
    return !path.isEmpty() && QVFilterImageFile::isRegularFile(path) && QVFilterImageFile::isReadable(path);
}
