/*
 * Turns decoder records into images or planar frames, and images into planar frames. Packed RGB
 * data is consumed by the call that converts it, while planar records are only copied from. The
 * image route stretches the picture, runs the decoder's converter, packs the resulting planes
 * tight and feeds them to yuvFrameFromData, so both planar routes share the same checks and
 * copying.
 */
#include "metal/QVAVFrameConvert.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QPainter>

#include "decode/QVVideoGeneral.h"
#include "decode/QVYUVFrame.h"
#include "decode/VideoDecode.h"
#include "metal/QVMetalLog.h"
#include "values/DecodeFrame.h"

namespace {

// Copies up to `available` bytes of a plane into the frame's block, making the block when it has none.
QByteArray refill(const QByteArray& current, qsizetype size, const uint8_t* plane, size_t available)
{
    // QByteArray shares its bytes on copy, so block.data() detaches and the bytes behind `current`
    // aren't overwritten.
    QByteArray block = current.isEmpty() ? QByteArray(size, '\0') : current;
    const size_t n = std::min(size_t(block.size()), available);
    if (plane && n) std::memcpy(block.data(), plane, n);
    return block;
}

} // namespace

int QVAVFrameConvert::fetchOrientatationFromFrameData(const DecodeFrame& frame)
{
    const float rotation = std::isfinite(frame.rotation) ? frame.rotation : 0.0f;
    const long degrees = std::fabs(rotation) < 1e9f ? long(rotation) : 0;
    // Adding 360 brings a negative quarter turn into range: -90 gives 270 and code 4. Fractions
    // were cut before, so 90.7 counts as 90; angles matching no case read as upright.
    switch ((degrees + 360) % 360) {
    case 90: return 3;
    case 180: return 2;
    case 270: return 4;
    default: return 1;
    }
}

QImage QVAVFrameConvert::imageFromFrameData(DecodeFrame& frame)
{
    void* data = frame.data;
    // A record of another type keeps its pointer; ownership passes only after this check.
    if (frame.type != DecodeFrameType::PackedRGB) return {};
    frame.data = nullptr;
    struct Freed {
        void* p;
        ~Freed() { std::free(p); }
    } owner{data};
    if (!data || frame.dataSize <= 0 || frame.width <= 0 || frame.height <= 0) return {};
    // Derived from the data size, so padded rows are accepted: 6220800 bytes over 1080 rows gives
    // 5760, which is 3 * 1920. The check below rejects rows that would run past the data.
    const int rowLength = int(float(frame.dataSize) / float(frame.height));
    if (rowLength < 3 * frame.width || int64_t(rowLength) * frame.height > frame.dataSize) {
        qCWarning(lcMetal) << "packed frame rows do not fit its data:" << frame.width << "x" << frame.height
                           << frame.dataSize;
        return {};
    }
    // `view` only wraps the block, which `owner` frees on return, so the image passed on has to be
    // a deep copy.
    const QImage view(static_cast<const uchar*>(data), frame.width, frame.height, rowLength, QImage::Format_RGB888);
    return QVVideoGeneral::rotateImage(view.copy(), fetchOrientatationFromFrameData(frame), true);
}

std::shared_ptr<QVYUVFrame> QVAVFrameConvert::yuvFrameFromData(const DecodeFrame& frame)
{
    return yuvFrameFromData(frame, nullptr);
}

std::shared_ptr<QVYUVFrame> QVAVFrameConvert::yuvFrameFromData(const DecodeFrame& frame,
                                                               const std::shared_ptr<QVYUVFrame>& recover)
{
    // Each plane is copied as one block, so rows must have no padding: width 64 needs line sizes
    // 64, 32 and 32.
    if (frame.lineSize0 != frame.width || frame.lineSize1 != frame.lineSize0 / 2 || frame.lineSize2 != frame.lineSize1)
        return nullptr;
    if (frame.lineSize0 <= 0 || frame.height <= 0 || !frame.plane0 || !frame.plane1 || !frame.plane2) return nullptr;
    const int32_t h = frame.height;
    // A matching `recover` is overwritten in place and returned, so its other holders see the new
    // picture too.
    auto out = recover && recover->width() == float(frame.lineSize0) && recover->height() == float(h)
                   ? recover
                   : std::make_shared<QVYUVFrame>();
    const qsizetype lumaSize = qsizetype(frame.lineSize0) * h, chromaSize = qsizetype(frame.lineSize1) * (h / 2);
    out->setLuma(refill(out->luma(), lumaSize, frame.plane0, size_t(lumaSize)));
    out->setChromaB(refill(out->chromaB(), chromaSize, frame.plane1, size_t(chromaSize)));
    out->setChromaR(refill(out->chromaR(), chromaSize, frame.plane2, size_t(chromaSize)));
    out->setWidth(float(frame.lineSize0));
    out->setHeight(float(h));
    out->setPosition(frame.time);
    out->setDuration(frame.duration);
    out->setOrientation(fetchOrientatationFromFrameData(frame));
    return out;
}

std::shared_ptr<QVYUVFrame> QVAVFrameConvert::convertYUVDataFromImage(const QImage& image)
{
    if (image.isNull()) return nullptr;
    const float w = std::round(float(image.width())), h = std::round(float(image.height()));
    // A width of 1918 becomes 16 - 14 + 1918 = 1920 and a height of 1081 becomes 1080. A height of
    // 1 gives 0 and is refused below.
    const int W = 16 - int(w) % 16 + int(w), H = 2 * int(h * 0.5f);
    if (H <= 0 || W > PixelBuffer::kMaxSide || H > PixelBuffer::kMaxSide) return nullptr;
    QImage bitmap(W, H, QImage::Format_RGBA8888_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the bitmap's rows are read.
        QPainter painter(&bitmap);
        painter.drawImage(QRectF(0, 0, W, H), image);
    }
    // The converter reads rows of exactly 4 x W bytes.
    std::vector<uint8_t> rgba(size_t(W) * H * 4);
    for (int y = 0; y < H; ++y) std::memcpy(rgba.data() + size_t(y) * W * 4, bitmap.constScanLine(y), size_t(W) * 4);
    DecodeFrame record = VideoDecode::imageToYUV(rgba.data(), float(W), float(H));
    if (!record.plane0) return nullptr;
    // The converter's rows are aligned wider than the picture: repack them tight, as the frame keeps them.
    std::vector<uint8_t> y(size_t(W) * H), u(size_t(W / 2) * (H / 2)), v(u.size());
    for (int r = 0; r < H; ++r) std::memcpy(y.data() + size_t(r) * W, record.plane0 + size_t(r) * record.lineSize0, size_t(W));
    for (int r = 0; r < H / 2; ++r) {
        std::memcpy(u.data() + size_t(r) * (W / 2), record.plane1 + size_t(r) * record.lineSize1, size_t(W / 2));
        std::memcpy(v.data() + size_t(r) * (W / 2), record.plane2 + size_t(r) * record.lineSize2, size_t(W / 2));
    }
    // Padded planes would fail the line size test in yuvFrameFromData, so this copy of the record
    // points at the packed vectors.
    DecodeFrame tight = record;
    tight.plane0 = y.data(), tight.plane1 = u.data(), tight.plane2 = v.data();
    tight.lineSize0 = W, tight.lineSize1 = tight.lineSize2 = W / 2;
    tight.width = W, tight.height = H;
    tight.time = tight.duration = 0;
    tight.rotation = 0;
    auto frame = yuvFrameFromData(tight);
    // Takes the original record, since `tight` points into local vectors; the frame already holds
    // its own copy of the planes.
    VideoDecode::create()->releaseFrame(record);
    return frame;
}
