/*
 * Fits a picture into a view and scales frames between the two coordinate systems, each function
 * working from its arguments alone.
 */
#include "render/QVFrameTransitionTool.h"

#include <cmath>

// The wider aspect ratio decides which side fills the father. A 1000 x 1000 view in 1920 x 1080
// has ratio 1 against 1.78, so the height fills: 1080 x 1080 at x 420, y 0.
QRectF QVFrameTransitionTool::fetchFitRectWithFatherSize(QSizeF father, QSizeF view)
{
    const bool usable = father.width() > 0 && father.height() > 0 && view.width() > 0 && view.height() > 0
                        && std::isfinite(father.width()) && std::isfinite(father.height())
                        && std::isfinite(view.width()) && std::isfinite(view.height());
    if (!usable) return {};
    const double c = view.width() / view.height();
    double w = 0, h = 0;
    if (c > father.width() / father.height()) {
        w = father.width(), h = father.width() / c;
    } else {
        w = c * father.height(), h = father.height();
    }
    return QRectF((father.width() - w) / 2, (father.height() - h) / 2, w, h);
}

QRectF QVFrameTransitionTool::baseFrameToViewFrame(QRectF frame, double scale)
{
    return QRectF(frame.x() * scale, frame.y() * scale, frame.width() * scale, frame.height() * scale);
}

QSizeF QVFrameTransitionTool::baseSizeToViewSize(QSizeF size, double scale)
{
    return size * scale;
}

QRectF QVFrameTransitionTool::viewFrameToBaseFrame(QRectF frame, double scale)
{
    // A zero scale has no inverse, so the frame comes back unchanged instead of becoming infinite.
    if (scale == 0) return frame;
    return QRectF(frame.x() / scale, frame.y() / scale, frame.width() / scale, frame.height() / scale);
}
