#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "render/QVWaterMark.h"

// A conversion task's watermark: its kind, opacity (0 to 1), image or text, and the text's font and colour.
// Plain value owned by its task; copied with the copy constructor. Main thread only (QFont).
class TaskWatermarkModel {
public:
    TaskWatermarkModel() = default;
    // Every field back to its reset value: empty image path and text (where a new record has none).
    void reset();

    // What the export lays over every frame of a `canvas`-sized project: the image of imageFilePath (when it
    // loads), else textWatermarkString drawn in textFont and textColor, at watermarkAlpha. With a `frame` of
    // some area (canvas pixels, origin at the top left) the mark is drawn there, turned by `rotateDegrees`
    // about its centre, into a transparent picture of the canvas that covers the whole frame; otherwise it
    // sits in the bottom right corner at a tenth of the picture. None when there is nothing to draw.
    std::optional<QVWaterMark> waterMarkForCanvas(QSizeF canvas, QRectF frame, float rotateDegrees) const;

    quint64 watermarkType = 0;
    double watermarkAlpha = 1.0;
    std::optional<QString> imageFilePath;
    std::optional<QString> textWatermarkString;
    QFont textFont{QStringLiteral("Arial"), 14};
    QColor textColor{Qt::white};
};
