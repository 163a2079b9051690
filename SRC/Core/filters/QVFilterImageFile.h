#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Reads the pictures that filters load by path (lookup tables, masks). Paths come from documents and the
// resource folder, so a path is accepted only when it names a regular file (a symbolic link is followed to
// one) of sane length whose header gives a picture within the limits; anything else reads as no picture, with
// a warning. The picture is decoded only after those checks. Stateless; any thread.
class QVFilterImageFile {
public:
    // Pictures larger than this many pixels (or wider or taller than kMaxSide) are refused before decoding.
    static constexpr qint64 kMaxPixels = qint64(8192) * 8192;
    static constexpr int kMaxSide = 16384;
    static constexpr qint64 kMaxFileBytes = qint64(256) << 20;

    // The picture, or a null image. With `requiredSize` valid, a picture of another size is refused too.
    static QImage read(const QString& path, QSize requiredSize = QSize());
    // True when a regular file exists at the path (what "a file exists" means for the filters).
    static bool isRegularFile(const QString& path);
};
