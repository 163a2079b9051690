#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Image making, encoding, resizing and stretching for the controls. Images are QImage values whose device
// pixel ratio says how many pixels make a point: sizes, insets and cap widths are in points and each
// result keeps its source's ratio, so a 2x picture stays sharp. Stateless; any thread (no fonts are touched
// except by qx_imageWithColor, which needs the GUI application: main thread).
class NSImageMac {
public:
    // An image whose size in points is the picture's pixel size.
    static QImage imageWithCGImage(const QImage& bitmap);
    // Null when the data or file does not read as a picture.
    static QImage imageWithData(const QByteArray& data);
    static QImage imageWithContentsOfFile(const QString& path);
    // Encoded in a format Qt writes ("PNG", "JPEG", ...) at its default quality; empty for a null image.
    static QByteArray dataOfImageType(const QImage& image, const char* format);
    static QByteArray dataOfPNGFile(const QImage& image) { return dataOfImageType(image, "PNG"); }
    static QByteArray dataOfJPEGFile(const QImage& image) { return dataOfImageType(image, "JPEG"); }

    // A `size` image filled with the colour (clipped to the inscribed ellipse when circular) with the text
    // centred (measured by the controls' TextMeasurer). Null for an invalid colour or a side not above 0.
    static QImage qx_imageWithColor(const QColor& color, const QSizeF& size, const QString& text, const QFont& font,
                                    const QColor& textColor, bool circular, qreal devicePixelRatio = 1.0);

    // The source region, in points and y-up, that resizeImage scales into a target: the source's centre at the
    // target's aspect ratio (scales in single precision, region sides and origin floored).
    static QRectF resizeRegion(const QSizeF& source, const QSizeF& target);
    // A `size` image filled by resizeRegion of the source. Null for a null image or an empty size.
    static QImage resizeImage(const QImage& image, const QSizeF& size);

    // A nine-part stretch to `size`: the corners (insets top, left, bottom, right) copied unscaled, the edges
    // stretched along their length, the centre both ways. Insets larger than the image are cut to it.
    static QImage stretchableImageWithSize(const QImage& image, const QSizeF& size, const QMarginsF& insets);
    // A three-part horizontal stretch: the left cap, the middle (the source between the caps) drawn `middle`
    // wide, the right cap; the result is left + middle + right wide and as high as the source. A width of 0
    // leaves that piece out; a null image when the total is not above 0.
    static QImage stretchableImageWithLeftCapWidth(const QImage& image, float left, float middle, float right);
};
