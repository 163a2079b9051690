#include "filters/QVEngineBundle.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include "filters/detail/EngineBundleNames.h"
#include "foundation/Paths.h"

namespace {

QString regularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

} // namespace

QString QVEngineBundle::bundlePath()
{
    const QString path = Paths::resourcePath(QLatin1String(engine_bundle::kBundleName));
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
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String("..") ||
        file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')))
        return {};
    const QString resource = pathForResource(file);
    return resource.isEmpty() ? pathForBundleFile(file) : resource;
}

QString QVEngineBundle::lookupImagePath(const QString& name)
{
    return pathForBundleFile(QStringLiteral("lookup_%1.png").arg(name));
}

namespace {

bool prepareReader(QImageReader& reader, const QString& path)
{
    if (path.isEmpty() || regularFile(path).isEmpty()) return false;
    reader.setFileName(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return false;
    const QSize size = reader.size();
    return size.isValid() && size.width() <= QVEngineBundle::kMaxImageSide &&
           size.height() <= QVEngineBundle::kMaxImageSide;
}

} // namespace

QImage QVEngineBundle::imageWithContentsOfFile(const QString& path)
{
    QImageReader reader;
    return prepareReader(reader, path) ? reader.read() : QImage();
}

bool QVEngineBundle::isReadableImage(const QString& path)
{
    QImageReader reader;
    return prepareReader(reader, path);
}
