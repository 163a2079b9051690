/*
 * Decides whether a path may be loaded as a picture and decodes it only then. Both read and
 * isReadable hand a new QImageReader to openChecked, which runs the cheap tests first (regular
 * file, byte count, size from the header) and leaves the reader set up, so the decoding goes on
 * from that same reader. A refusal is logged, except for an empty path.
 */
#include "filters/QVFilterImageFile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFilterImage, "quellix.filters.image")

bool QVFilterImageFile::isRegularFile(const QString& path)
{
    // A path with an embedded null character would be cut short by system calls that take C
    // strings, and could then name another file.
    if (path.isEmpty() || path.contains(QChar(0))) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

namespace {

// Opens the file for reading when it passes every check; logs why not otherwise.
bool openChecked(const QString& path, QSize requiredSize, QImageReader& reader)
{
    if (!QVFilterImageFile::isRegularFile(path)) {
        if (!path.isEmpty()) qCWarning(lcFilterImage) << "not a regular file, no picture read:" << path;
        return false;
    }
    const QFileInfo info(path);
    if (info.size() > QVFilterImageFile::kMaxFileBytes) {
        qCWarning(lcFilterImage).nospace() << "picture refused: the file has " << info.size() << " bytes, more than "
                                           << QVFilterImageFile::kMaxFileBytes << ": " << path;
        return false;
    }
    reader.setFileName(path);
    // The suffix of the name is ignored: a PNG stored as .jpg is still recognised by its content.
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid()) {
        qCWarning(lcFilterImage) << "picture refused: not a picture, or its size cannot be read:" << path;
        return false;
    }
    // The limits themselves are allowed: 8192 x 8192 gives 67108864 pixels, equal to kMaxPixels,
    // and passes, while 8193 x 1 is refused for its width.
    if (size.width() > QVFilterImageFile::kMaxSide || size.height() > QVFilterImageFile::kMaxSide
        || qint64(size.width()) * size.height() > QVFilterImageFile::kMaxPixels) {
        qCWarning(lcFilterImage).nospace() << "picture refused: it is " << size.width() << " x " << size.height()
                                           << ", larger than " << QVFilterImageFile::kMaxSide << " x "
                                           << QVFilterImageFile::kMaxSide << ": " << path;
        return false;
    }
    // The default QSize() is invalid, so this check is skipped unless the caller asked for a size.
    if (requiredSize.isValid() && size != requiredSize) {
        qCWarning(lcFilterImage) << "picture refused: it is" << size << "not" << requiredSize << path;
        return false;
    }
    return true;
}

} // namespace

bool QVFilterImageFile::isReadable(const QString& path, QSize requiredSize)
{
    QImageReader reader;
    return openChecked(path, requiredSize, reader) && reader.canRead();
}

QImage QVFilterImageFile::read(const QString& path, QSize requiredSize)
{
    QImageReader reader;
    if (!openChecked(path, requiredSize, reader)) return {};
    QImage image = reader.read();
    if (image.isNull()) qCWarning(lcFilterImage) << "cannot read the picture" << path << reader.errorString();
    return image;
}
