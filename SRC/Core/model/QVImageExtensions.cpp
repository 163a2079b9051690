/*
 * Loads, saves and converts pictures, and looks up named fonts. Failures come back as a null
 * image, false or an empty optional, so callers must test the result. The four font functions
 * share namedFont, which checks that the family is present before building the font.
 */
#include "model/QVImageExtensions.h"

#include <cstring>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>

#include "av/PixelBuffer.h"
#include "foundation/FilePlacement.h"
#include "model/detail/QVModelLog.h"

namespace {

std::optional<QFont> namedFont(const QString& name, double size)
{
    // The font database needs a QGuiApplication. The cast also yields null when there is no
    // application object or only a console one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    // QFont would silently substitute another family for an unknown name, so presence is checked
    // first.
    if (!QFontDatabase::families().contains(name, Qt::CaseInsensitive)) return std::nullopt;
    QFont font(name);
    // Qt accepts only point sizes above 0; zero and negative sizes become 1.
    font.setPointSizeF(size > 0 ? size : 1);
    return font;
}

} // namespace

QImage QVImageExtensions::imageWithCGImage(const QImage& bitmap)
{
    QImage image = bitmap;
    // With a ratio of 2, a 200 x 100 bitmap would count as 100 x 50; a ratio of 1 makes both sizes
    // agree. Only the local copy changes.
    image.setDevicePixelRatio(1.0);
    return image;
}

QImage QVImageExtensions::imageWithContentsOfFile(const QString& path)
{
    if (path.isEmpty()) return {};
    QImageReader reader(path);
    // The content decides the format, so a PNG named ".jpg" still loads.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

bool QVImageExtensions::writePNGToFile(const QImage& image, const QString& path)
{
    if (image.isNull() || path.isEmpty()) return false;
    QString why;
    if (!FilePlacement::writeBesideAndReplace(path, [&](QIODevice& file) { return image.save(&file, "PNG"); }, &why)) {
        qCWarning(lcModel) << "cannot write the image" << path << why;
        return false;
    }
    return true;
}

QImage QVImageExtensions::imageFromPixelBuffer(const PixelBuffer& buffer)
{
    if (buffer.pixelFormat() != kPixelFormat32BGRA || buffer.planeCount() != 1) return {};
    const int width = buffer.width(), height = buffer.height();
    const uint8_t* base = buffer.baseAddressOfPlane(0);
    const int stride = buffer.bytesPerRowOfPlane(0);
    // Rows may be padded but not shorter than their pixels: a width of 100 needs a stride of at
    // least 400, or the copy would read past a row.
    if (!base || width <= 0 || height <= 0 || stride < width * 4) return {};
    // BGRA bytes are a little-endian 0xAARRGGBB word: Qt's RGB32 layout, which ignores the alpha byte.
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        // Copied row by row because the buffer's stride and the image's may differ.
        std::memcpy(row, base + static_cast<qsizetype>(y) * stride, static_cast<size_t>(width) * 4);
        // Forces the unused alpha byte to 255, so code that reads the words as ARGB sees opaque
        // pixels.
        for (int x = 0; x < width; ++x) row[x] |= 0xFF000000u;
    }
    return image;
}

std::optional<QFont> QVImageExtensions::SFRegularFontWithSize(double size)
{
    return namedFont(QStringLiteral("SFProText-Regular"), size);
}

std::optional<QFont> QVImageExtensions::SFMediumFontWithSize(double size)
{
    return namedFont(QStringLiteral("SFProText-Medium"), size);
}

std::optional<QFont> QVImageExtensions::SFSemiBoldFontWithSize(double size)
{
    return namedFont(QStringLiteral("SFProText-Semibold"), size);
}

std::optional<QFont> QVImageExtensions::SFHeavyFontWithSize(double size)
{
    return namedFont(QStringLiteral("SFProText-Heavy"), size);
}
