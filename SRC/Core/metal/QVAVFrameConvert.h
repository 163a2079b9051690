#pragma once

#include <memory>

#include <QImage>

struct DecodeFrame;
class QVYUVFrame;

// Conversions of the decoder's frame record: a packed RGB record to an image, a planar 4:2:0 record to a
// QVYUVFrame (refilling one of the same size when given), and an image to a QVYUVFrame. Class operations
// only; stateless; any thread.
class QVAVFrameConvert {
public:
    QVAVFrameConvert() = delete;

    // The record's rotation as an orientation code: 1 upright, 2 turned 180 degrees, 3 turned 90, 4 turned 270.
    static int fetchOrientatationFromFrameData(const DecodeFrame& frame);

    // A packed RGB record (type 1) as an image turned upright by its rotation; null for another type, no
    // data, or rows that do not fit the record's bytes. Takes ownership of frame.data (a malloc'd block,
    // freed here whatever the result) and clears it in the record.
    static QImage imageFromFrameData(DecodeFrame& frame);

    // The planes of a planar 4:2:0 record copied into a frame: `recover` when it has the record's line size
    // as width and its height, else a new one. Null unless the Y line size equals the width and both chroma
    // line sizes are half the Y line size. The record keeps its memory.
    static std::shared_ptr<QVYUVFrame> yuvFrameFromData(const DecodeFrame& frame);
    static std::shared_ptr<QVYUVFrame> yuvFrameFromData(const DecodeFrame& frame, const std::shared_ptr<QVYUVFrame>& recover);

    // The image stretched to a width rounded up past a multiple of 16 (1920 becomes 1936) and an even height,
    // converted to 4:2:0 by the decoder's converter; null for an empty image.
    static std::shared_ptr<QVYUVFrame> convertYUVDataFromImage(const QImage& image);
};
