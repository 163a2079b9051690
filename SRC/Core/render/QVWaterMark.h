#pragma once

#include <cstdint>

#include <QImage>
#include <QRectF>
#include <QSizeF>

// A picture laid over every exported frame: the image, a size class, a corner and a margin. The export job
// holds one (optionally) and the compositor asks it for its frame in the picture once. Plain value; any
// thread.
class QVWaterMark {
public:
    QImage image() const { return image_; }
    void setImage(const QImage& image) { image_ = image; }
    // 0: a tenth of the picture, 1: a twentieth, 2: a fifth, 3: sizeScale, any other: the whole picture.
    int64_t waterSizeType() const { return waterSizeType_; }
    void setWaterSizeType(int64_t type) { waterSizeType_ = type; }
    // Width and height fractions of the picture for size class 3.
    QSizeF sizeScale() const { return sizeScale_; }
    void setSizeScale(QSizeF scale) { sizeScale_ = scale; }
    // 0 (s, H - h - s), 1 and 4 (W - w - s, H - h - s), 2 (s, s), 3 (W - w - s, s); any other: (0, 0).
    int32_t location() const { return location_; }
    void setLocation(int32_t location) { location_ = location; }
    // Margin to the picture's edges, in pixels.
    double space() const { return space_; }
    void setSpace(double space) { space_ = space; }

    // The watermark's frame in a picture of `size` (a clip's base-frame coordinates): the image's aspect
    // ratio filling the size class's box in one direction. The zero rectangle without an image, and for an
    // image, a picture or a box without area.
    QRectF fetchFrameWithSize(QSizeF size) const;

private:
    QImage image_;
    int64_t waterSizeType_ = 0;
    QSizeF sizeScale_{0, 0};
    int32_t location_ = 0;
    double space_ = 0;
};
