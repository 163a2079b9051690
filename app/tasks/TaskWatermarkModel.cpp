/*
 * Builds the watermark handed to the compositor from a picture file, or from text when no picture
 * could be loaded. With a usable frame and canvas, the mark is painted into a transparent picture
 * shaped like the canvas; otherwise it goes out alone with a corner margin. Opacity is painted
 * into the pixels in both cases.
 */
#include "tasks/TaskWatermarkModel.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace {

// Canvas sides above this are drawn at this size: the compositor scales the picture to its render size.
constexpr int kMaxCanvasSide = 8192;
// Margin of a mark placed in its corner, in pixels of the picture.
constexpr double kCornerSpace = 10;

} // namespace

void TaskWatermarkModel::reset()
{
    *this = TaskWatermarkModel();
    // Set after the whole-object assignment, which would overwrite them.
    imageFilePath = QString(QLatin1String(""));
    textWatermarkString = QString(QLatin1String(""));
}

std::optional<QVWaterMark> TaskWatermarkModel::waterMarkForCanvas(QSizeF canvas, QRectF frame, float rotateDegrees) const
{
    QImage mark;
    if (imageFilePath && !imageFilePath->isEmpty()) {
        QImageReader reader(*imageFilePath);
        reader.setAutoTransform(true);
        mark = reader.read();
    }
    // Text also steps in when a path is set but its file cannot be read.
    if (mark.isNull() && textWatermarkString && !textWatermarkString->isEmpty()) {
        const QFontMetricsF metrics(textFont);
        const QSizeF box = metrics.size(0, *textWatermarkString);
        // Rounding up keeps a fractional edge of the text, and the minimum of 1 avoids a null
        // image.
        const QSize size(std::clamp(int(std::ceil(box.width())), 1, kMaxCanvasSide),
                         std::clamp(int(std::ceil(box.height())), 1, kMaxCanvasSide));
        mark = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is cleared before drawing.
        mark.fill(Qt::transparent);
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(textFont);
        painter.setPen(textColor);
        painter.drawText(QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignLeft | Qt::AlignTop, *textWatermarkString);
    }
    if (mark.isNull()) return std::nullopt;
    // NaN would pass through the clamp, so a non-finite alpha counts as opaque.
    const double alpha = std::clamp(std::isfinite(watermarkAlpha) ? watermarkAlpha : 1.0, 0.0, 1.0);

    QVWaterMark result;
    const bool placed = frame.width() > 0 && frame.height() > 0 && canvas.width() >= 1 && canvas.height() >= 1 &&
                        std::isfinite(canvas.width()) && std::isfinite(canvas.height());
    if (!placed) {
        if (alpha < 1.0) {
            QImage faded(mark.size(), QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            QPainter painter(&faded);
            painter.setOpacity(alpha);
            painter.drawImage(0, 0, mark);
            painter.end();
            mark = faded;
        }
        result.setImage(mark);
        result.setWaterSizeType(0);
        result.setLocation(1);
        result.setSpace(kCornerSpace);
        return result;
    }
    // The mark where the user put it: a transparent picture of the canvas's shape covering the whole frame.
    const double scale = std::min(1.0, double(kMaxCanvasSide) / std::max(canvas.width(), canvas.height()));
    // A 16384 x 4096 canvas has scale 0.5 and becomes 8192 x 2048; smaller canvases keep their
    // size. The minimum of 1 keeps a very thin canvas from rounding to nothing.
    const QSize size(std::max(1, int(std::lround(canvas.width() * scale))), std::max(1, int(std::lround(canvas.height() * scale))));
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(alpha);
    const QRectF target(frame.x() * scale, frame.y() * scale, frame.width() * scale, frame.height() * scale);
    // Moving the origin to the frame's centre makes the rotation turn the mark in place; the
    // picture is then drawn from minus half its size.
    painter.translate(target.center());
    if (std::isfinite(rotateDegrees)) painter.rotate(rotateDegrees);
    painter.drawImage(QRectF(-target.width() / 2, -target.height() / 2, target.width(), target.height()), mark);
    painter.end();
    result.setImage(picture);
    result.setWaterSizeType(-1); // the whole picture
    result.setLocation(2);
    result.setSpace(0);
    return result;
}
