#pragma once

#include <memory>
#include <optional>

#include <QFont>
#include <QImage>
#include <QString>

class PixelBuffer;

// Small image and font helpers of the engine. Images are QImage values (any thread); fonts need the GUI
// application object and follow Qt's rules for it.
class QVImageExtensions {
public:
    // The image's bitmap for its whole extent, and an image whose size equals the bitmap's pixel size.
    static QImage CGImage(const QImage& image) { return image; }
    static QImage imageWithCGImage(const QImage& bitmap);
    // A null image when the file does not read as a picture.
    static QImage imageWithContentsOfFile(const QString& path);
    // Writes the image as PNG data atomically (a temporary file renamed over `path`); NO, with a warning, for a
    // null image or when the file cannot be written. The name of the file is not consulted.
    static bool writePNGToFile(const QImage& image, const QString& path);
    // A copy of a BGRA buffer's pixels with alpha ignored; a null image for the other pixel formats (their
    // planes are not rows of 32-bit pixels and would be read past their end).
    static QImage imageFromPixelBuffer(const PixelBuffer& buffer);

    // The "SFProText-Regular", "-Medium", "-Semibold" and "-Heavy" fonts at a size; none when the system has no
    // such font (or no GUI application is running).
    static std::optional<QFont> SFRegularFontWithSize(double size);
    static std::optional<QFont> SFMediumFontWithSize(double size);
    static std::optional<QFont> SFSemiBoldFontWithSize(double size);
    static std::optional<QFont> SFHeavyFontWithSize(double size);
};
