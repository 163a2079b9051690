/*
 * Places a watermark in a picture: the size class gives a box, the image is fitted into it, and
 * the location and margin position the result.
 */
#include "render/QVWaterMark.h"

#include <cmath>

QRectF QVWaterMark::fetchFrameWithSize(QSizeF size) const
{
    if (image_.isNull() || image_.width() <= 0 || image_.height() <= 0) return {};
    double fw = 1, fh = 1;
    switch (waterSizeType_) {
    case 0: fw = fh = 0.1; break;
    case 1: fw = fh = 0.05; break;
    case 2: fw = fh = 0.2; break;
    case 3: fw = sizeScale_.width(), fh = sizeScale_.height(); break;
    default: break;
    }
    const double W = size.width(), H = size.height();
    const double boxW = fw * W, boxH = fh * H;
    // A box without area (or not a number) has no aspect ratio to fill.
    if (!(boxW > 0) || !(boxH > 0) || !std::isfinite(boxW) || !std::isfinite(boxH)) return {};
    const double r = double(image_.width()) / double(image_.height());
    double w = 0, h = 0;
    // The wider shape is bound by width. In a 1000 x 500 picture class 0 gives a 100 x 50 box: a
    // 400 x 100 image becomes 100 x 25, a square one 50 x 50.
    if (r > boxW / boxH) {
        w = boxW, h = boxW / r;
    } else {
        w = boxH * r, h = boxH;
    }
    const double s = space_;
    double x = 0, y = 0;
    switch (location_) {
    case 0: x = s, y = H - h - s; break;
    case 1:
    case 4: x = W - w - s, y = H - h - s; break;
    case 2: x = s, y = s; break;
    case 3: x = W - w - s, y = s; break;
    default: break;
    }
    return QRectF(x, y, w, h);
}
