#include "filters/QVFilterImageFile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFilterImage, "quellix.filters.image")

bool QVFilterImageFile::isRegularFile(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0))) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

QImage QVFilterImageFile::read(const QString& path, QSize requiredSize)
{
    if (!isRegularFile(path)) {
        if (!path.isEmpty()) qCWarning(lcFilterImage) << "not a regular file, no picture read:" << path;
        return {};
    }
    const QFileInfo info(path);
    if (info.size() > kMaxFileBytes) {
        qCWarning(lcFilterImage) << "picture file too large:" << path << info.size();
        return {};
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide
        || qint64(size.width()) * size.height() > kMaxPixels) {
        qCWarning(lcFilterImage) << "picture refused (no size or too large):" << path << size;
        return {};
    }
    if (requiredSize.isValid() && size != requiredSize) {
        qCWarning(lcFilterImage) << "picture refused: it is" << size << "not" << requiredSize << path;
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) qCWarning(lcFilterImage) << "cannot read the picture" << path << reader.errorString();
    return image;
}
