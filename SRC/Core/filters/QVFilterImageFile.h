#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The one reader of the pictures that filters load by path (lookup tables, masks, the mask clip's stored
// picture, the engine bundle's pictures). Paths come from documents and the
// resource folder, so a path is accepted only when it names a regular file (a symbolic link is followed to
// one) of sane length whose header gives a picture within the limits; anything else reads as no picture, with
// a warning. The picture is decoded only after those checks. Stateless; any thread.
class QVFilterImageFile {
public:
    // Pictures wider or taller than kMaxSide (so larger than 8192 x 8192, 256 MB as 4-byte texels) are
    // refused before decoding, as are files larger than kMaxFileBytes.
    static constexpr int kMaxSide = 8192;
    static constexpr qint64 kMaxPixels = qint64(kMaxSide) * kMaxSide;
    static constexpr qint64 kMaxFileBytes = qint64(256) << 20;

    // The picture, or a null image. With `requiredSize` valid, a picture of another size is refused too.
    static QImage read(const QString& path, QSize requiredSize = QSize());
    // Whether read() would accept the file: the checks without decoding the pixels.
    static bool isReadable(const QString& path, QSize requiredSize = QSize());
    // True when a regular file exists at the path (what "a file exists" means for the filters).
    static bool isRegularFile(const QString& path);
};
