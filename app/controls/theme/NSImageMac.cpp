/*
 * Makes, encodes, crops and stretches QImage pictures, with callers speaking in points and the
 * drawing done in pixels. For resizing and stretching, sizes are multiplied by the source's device
 * pixel ratio and rounded, blank allocates a transparent target, and that target is painted with
 * its ratio set to 1 so that one painter unit is one pixel; the ratio is put back before the image
 * is returned. resizeImage scales a single cropped region, while the two stretch methods cut the
 * source into pieces and pass them to drawPiece. Unusable input gives a null image or empty bytes.
 */
#include "controls/theme/NSImageMac.h"

#include <cmath>

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "model/QVImageExtensions.h"

namespace {

QSizeF pointSize(const QImage& image)
{
    return image.deviceIndependentSize();
}

// Rounds to the nearest pixel with halves going away from zero: 10.25 points at ratio 2 make 20.5,
// so 21 pixels.
int pixels(double points, qreal ratio)
{
    return static_cast<int>(std::lround(points * ratio));
}

QImage blank(const QSizeF& points, qreal ratio)
{
    QImage image(pixels(points.width(), ratio), pixels(points.height(), ratio), QImage::Format_ARGB32_Premultiplied);
    // A side that rounds to 0 pixels, such as 0.2 points at ratio 1, gives a null image, so
    // callers test the result even after checking that the size is above 0.
    if (image.isNull()) return {};
    // A new QImage holds uninitialised pixels, and what is painted later may leave some uncovered,
    // such as the area outside a circle.
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return image;
}

// The source's pixels in a y-down pixel rectangle (a point rectangle times the ratio, edges rounded).
QRect pixelRect(const QRectF& points, qreal ratio)
{
    return YUpGeometry::toQtRect(QRectF(points.x() * ratio, points.y() * ratio, points.width() * ratio,
                                        points.height() * ratio));
}

// Draws the source pixels `from` scaled into the target pixels `to` (both y-down), piece by piece so that
// no piece samples its neighbours.
void drawPiece(QPainter& painter, const QImage& source, const QRect& from, const QRect& to)
{
    if (from.isEmpty() || to.isEmpty()) return;
    const QImage piece = source.copy(from);
    // Equal sizes are copied pixel for pixel without the scaling filter, which is what keeps the
    // corners of a stretched image sharp.
    if (from.size() == to.size())
        painter.drawImage(to.topLeft(), piece);
    else
        painter.drawImage(QRectF(to), piece, QRectF(piece.rect()));
}

} // namespace

QImage NSImageMac::imageWithCGImage(const QImage& bitmap)
{
    return QVImageExtensions::imageWithCGImage(bitmap);
}

QImage NSImageMac::imageWithData(const QByteArray& data)
{
    return QImage::fromData(data);
}

QImage NSImageMac::imageWithContentsOfFile(const QString& path)
{
    return QVImageExtensions::imageWithContentsOfFile(path);
}

QByteArray NSImageMac::dataOfImageType(const QImage& image, const char* format)
{
    if (image.isNull()) return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) return {};
    return data;
}

QImage NSImageMac::qx_imageWithColor(const QColor& color, const QSizeF& size, const QString& text, const QFont& font,
                                     const QColor& textColor, bool circular, qreal devicePixelRatio)
{
    // Written as !(x > 0) so that a NaN side is refused together with zero and negative ones.
    if (!color.isValid() || !(size.width() > 0) || !(size.height() > 0)) return {};
    QImage image = blank(size, devicePixelRatio > 0 ? devicePixelRatio : 1.0);
    if (image.isNull()) return {};
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), size);
    if (circular) {
        QPainterPath ellipse;
        ellipse.addEllipse(bounds);
        // The clip stays set for the text as well, so long text is cut at the ellipse and not at
        // the rectangle.
        painter.setClipPath(ellipse);
    }
    painter.fillRect(bounds, color);
    if (!text.isEmpty()) {
        const QSizeF t = TextMeasurer::shared().size(text, font);
        // Text larger than the image gets a negative origin and loses the same amount on both
        // sides: 60 points of text in a width of 40 start at -10.
        const QRectF box((size.width() - t.width()) / 2, (size.height() - t.height()) / 2, t.width(), t.height());
        painter.setFont(font);
        painter.setPen(textColor.isValid() ? textColor : QColor(Qt::white));
        painter.drawText(box, Qt::AlignCenter, text);
    }
    return image;
}

QRectF NSImageMac::resizeRegion(const QSizeF& source, const QSizeF& target)
{
    const double w = source.width(), h = source.height(), W = target.width(), H = target.height();
    const float scaleY = static_cast<float>(H / h);
    const float scaleX = static_cast<float>(W / w);
    double rw = w, rh = h;
    // The larger scale wins, so the target is filled and the other side is cropped. A 200 x 100
    // source for a 50 x 50 target has scaleY 0.5 and scaleX 0.25, hence rw = 50 / 0.5 = 100 and
    // the region (50, 0, 100, 100).
    if (scaleY >= scaleX)
        rw = std::floor(W / scaleY);
    else
        rh = std::floor(H / scaleX);
    return {std::floor((w - rw) / 2), std::floor((h - rh) / 2), rw, rh};
}

QImage NSImageMac::resizeImage(const QImage& image, const QSizeF& size)
{
    if (image.isNull() || !(size.width() > 0) || !(size.height() > 0)) return {};
    const qreal ratio = image.devicePixelRatio();
    const QSizeF source = pointSize(image);
    // resizeRegion answers y-up while QImage rows run downwards, so the region is flipped within
    // the source's height before it is turned into pixels.
    const QRectF regionDown = YUpGeometry::flipRect(resizeRegion(source, size), source.height());
    QImage out = blank(size, ratio);
    if (out.isNull()) return {};
    out.setDevicePixelRatio(1.0); // painted in pixels
    QPainter painter(&out);
    // Source mode writes the scaled pixels, alpha included, in place of the target's instead of
    // blending them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Low interpolation, as the rule asks: smooth scaling without mipmaps.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QImage plain = image;
    plain.setDevicePixelRatio(1.0);
    painter.drawImage(QRectF(0, 0, out.width(), out.height()), plain, QRectF(pixelRect(regionDown, ratio)));
    painter.end();
    out.setDevicePixelRatio(ratio);
    return out;
}

QImage NSImageMac::stretchableImageWithSize(const QImage& image, const QSizeF& size, const QMarginsF& insets)
{
    if (image.isNull() || !(size.width() > 0) || !(size.height() > 0)) return {};
    const qreal ratio = image.devicePixelRatio();
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(1.0);
    QImage out = blank(size, ratio);
    if (out.isNull()) return {};
    out.setDevicePixelRatio(1.0); // painted in pixels

    // Insets and sizes in pixels; the corners keep their pixels, so they are whole pixels on both sides.
    const int w = source.width(), h = source.height(), W = out.width(), H = out.height();
    auto px = [ratio](double points) { return std::max(0, pixels(points, ratio)); };
    // The left and top insets are served first and the opposite ones get what remains: insets of
    // 20 and 20 on a 30 pixel wide source become l = 20 and r = 10, with an empty middle column.
    const int l = std::min(px(insets.left()), w), r = std::min(px(insets.right()), w - l);
    const int t = std::min(px(insets.top()), h), b = std::min(px(insets.bottom()), h - t);
    const int tl = std::min(l, W), tr = std::min(r, W - tl), tt = std::min(t, H), tb = std::min(b, H - tt);

    // Columns and rows of the nine pieces, y-down: top edge first.
    const int sx[4] = {0, l, w - r, w}, sy[4] = {0, t, h - b, h};
    // Neighbouring pieces share a boundary, so they leave no gap and do not overlap. With 10 pixel
    // insets, a width of 30 stretched to 100 gives sx = 0, 10, 20, 30 and dx = 0, 10, 90, 100.
    const int dx[4] = {0, tl, W - tr, W}, dy[4] = {0, tt, H - tb, H};
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A QRect made from two points includes both corners, hence the - 1 on the far edge; an empty
    // span then has width or height 0 and drawPiece skips it.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            drawPiece(painter, source, QRect(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1)),
                      QRect(QPoint(dx[col], dy[row]), QPoint(dx[col + 1] - 1, dy[row + 1] - 1)));
    painter.end();
    out.setDevicePixelRatio(ratio);
    return out;
}

QImage NSImageMac::stretchableImageWithLeftCapWidth(const QImage& image, float left, float middle, float right)
{
    if (image.isNull()) return {};
    const double L = std::max(0.0f, left), M = std::max(0.0f, middle), R = std::max(0.0f, right);
    if (!(L + M + R > 0)) return {};
    const qreal ratio = image.devicePixelRatio();
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(1.0);
    const double hPoints = pointSize(image).height();
    QImage out = blank(QSizeF(L + M + R, hPoints), ratio);
    if (out.isNull()) return {};
    out.setDevicePixelRatio(1.0); // painted in pixels

    const int w = source.width(), h = source.height();
    const int l = std::min(pixels(L, ratio), w), r = std::min(pixels(R, ratio), w - l);
    // The right cap takes what is left of the rounded total, so rounding opens no gap: three
    // widths of 10.4 at ratio 1 make a 31 pixel image, split 10, 10 and 11.
    const int Lp = pixels(L, ratio), Mp = pixels(M, ratio), Rp = out.width() - Lp - Mp;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawPiece(painter, source, QRect(0, 0, l, h), QRect(0, 0, Lp, h));
    drawPiece(painter, source, QRect(l, 0, w - r - l, h), QRect(Lp, 0, Mp, h));
    drawPiece(painter, source, QRect(w - r, 0, r, h), QRect(Lp + Mp, 0, Rp, h));
    painter.end();
    out.setDevicePixelRatio(ratio);
    return out;
}
