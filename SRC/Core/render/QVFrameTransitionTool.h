#pragma once

#include <QRectF>
#include <QSizeF>

// Geometry between the project's picture and a view: the fit rectangle the player views place the picture
// in, and frames scaled between base and view coordinates. No state; any thread.
class QVFrameTransitionTool {
public:
    // The largest rectangle of the view's aspect ratio inside the father, centred (no rounding). The zero
    // rectangle when either size has no area.
    static QRectF fetchFitRectWithFatherSize(QSizeF father, QSizeF view);
    // Origin and size multiplied by (divided by) the scale.
    static QRectF baseFrameToViewFrame(QRectF frame, double scale);
    static QSizeF baseSizeToViewSize(QSizeF size, double scale);
    static QRectF viewFrameToBaseFrame(QRectF frame, double scale);
};
