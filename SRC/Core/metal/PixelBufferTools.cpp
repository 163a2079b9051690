/*
 * Turns QImage pictures and raw ARGB bytes into pixel buffers, and translates between bitmap
 * layout flags and pixel format codes. For a picture, the layout flags give a format code, which
 * decides between a plain row copy, a copy that moves the alpha byte to the other end, and a
 * QPainter redraw onto opaque black. Rows are placed by the buffer's own bytes per row, which may
 * exceed four times the width. An unusable size, too few bytes or a failed allocation gives a null
 * pointer.
 */
#include "metal/PixelBufferTools.h"

#include <cmath>
#include <cstring>

#include <QPainter>

#include "av/PixelBuffer.h"
#include "metal/QImageMac.h"

namespace {

int side(double v)
{
    return std::isfinite(v) && v >= 1 && v <= 1e6 ? int(v) : 0;
}

// Copies rows of `image` (4 bytes a pixel) into the buffer, turning each pixel by `rotate`:
// 0 unchanged, +1 last byte to the front (R G B A -> A R G B), -1 first byte to the back.
void copyPixels(const QImage& image, PixelBuffer& buffer, int rotate)
{
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* s = image.constScanLine(y);
        uint8_t* d = buffer.baseAddressOfPlane(0) + size_t(y) * size_t(buffer.bytesPerRowOfPlane(0));
        if (rotate == 0) {
            // Copies the pixels only, not the row's padding, since the two sides may pad
            // differently.
            std::memcpy(d, s, size_t(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            if (rotate > 0) {
                // For example 10 20 30 255 becomes 255 10 20 30; the other branch undoes exactly
                // this.
                d[0] = s[3], d[1] = s[0], d[2] = s[1], d[3] = s[2];
            } else {
                d[0] = s[1], d[1] = s[2], d[2] = s[3], d[3] = s[0];
            }
        }
    }
}

} // namespace

uint32_t PixelBufferTools::pixelFormatTypeForBitmapInfo(uint32_t info)
{
    // rest keeps everything above the low four bits, so a further flag next to the byte order
    // makes both little and plain false, and the choice falls to the last format on each line.
    const uint32_t a = info & QVBitmapLayout::kAlphaMask, rest = info & ~uint32_t(0xF);
    const bool little = rest == QVBitmapLayout::kByteOrder32Little;
    const bool plain = rest == 0 || rest == QVBitmapLayout::kByteOrder32Big;
    // Little byte order reverses the four bytes in memory, so alpha first ends up as B G R A.
    if (QVBitmapLayout::isAlphaFirst(a)) return little ? kFormat32BGRA : kFormat32ARGB;
    if (QVBitmapLayout::isAlphaLast(a)) return little ? kFormat32ABGR : plain ? kFormat32RGBA : kFormat32ARGB;
    if (a == 0) return little ? kFormat24BGR : plain ? kFormat24RGB : kFormat32ARGB;
    return kFormat8Indexed;
}

// Not a full inverse of the function above: the 24-bit codes have no case and give 0.
uint32_t PixelBufferTools::bitmapInfoForPixelFormatType(uint32_t f)
{
    switch (f) {
    case kFormat8Indexed: return 7;
    case kFormat32ARGB: return 0x4006;
    case kFormat32ABGR: return 0x2001;
    case kFormat32BGRA: return 0x2006;
    case kFormat32RGBA: return 0x4001;
    default: return 0;
    }
}

bool PixelBufferTools::enableEncodeAccelerationForImage(const QImage& image)
{
    if (image.isNull()) return false;
    const uint32_t p = pixelFormatTypeForBitmapInfo(QVBitmapLayout::of(image).bitmapInfo);
    return p == kFormat32ARGB || p == kFormat32ABGR || p == kFormat32BGRA || p == kFormat32RGBA;
}

// Only the bits above the low eight count, so the alpha position is ignored: an R G B A picture is
// reported as ARGB.
uint32_t PixelBufferTools::pixelFormatTypeForImage(const QImage& image)
{
    return (QVBitmapLayout::of(image).bitmapInfo & ~uint32_t(0xFF)) == QVBitmapLayout::kByteOrder32Little ? kFormat32BGRA
                                                                                                       : kFormat32ARGB;
}

std::shared_ptr<PixelBuffer> PixelBufferTools::pixelBufferFromImage(const QImage& image)
{
    // Pictures with a side under 11 pixels are refused: 10 x 500 gives null, 11 x 11 goes on.
    if (image.isNull() || std::min(image.width(), image.height()) < 11) return nullptr;
    const QVBitmapLayout l = QVBitmapLayout::of(image);
    const uint32_t p = pixelFormatTypeForBitmapInfo(l.bitmapInfo);
    // Byte copies only for packed 8-bit, 4-byte pixels; any other layout is redrawn.
    const bool packed = l.bitsPerPixel == 32 && l.bitsPerComponent == 8 && !(l.bitmapInfo & QVBitmapLayout::kFloatComponents);
    // These two already have the byte order of a buffer format, so rows are copied unchanged.
    if (packed && (p == kFormat32ARGB || p == kFormat32BGRA)) {
        auto buffer = PixelBuffer::create(p == kFormat32BGRA ? kPixelFormat32BGRA : kPixelFormat32ARGB, image.width(),
                                          image.height());
        if (!buffer) return nullptr;
        copyPixels(image, *buffer, 0);
        return buffer;
    }
    if (packed && (p == kFormat32RGBA || p == kFormat32ABGR)) {
        // Each pixel's own alpha byte moves to the other end: R G B A -> A R G B, A B G R -> B G R A.
        const bool rgba = p == kFormat32RGBA;
        auto buffer = PixelBuffer::create(rgba ? kPixelFormat32ARGB : kPixelFormat32BGRA, image.width(), image.height());
        if (!buffer) return nullptr;
        copyPixels(image, *buffer, rgba ? 1 : -1);
        return buffer;
    }
    return pixelBufferFromCGImage(image, QSizeF(image.width(), image.height()));
}

// Stretches the picture to the given size without keeping its proportions. A null picture still
// gives a buffer, all opaque black.
std::shared_ptr<PixelBuffer> PixelBufferTools::pixelBufferFromCGImage(const QImage& image, QSizeF size)
{
    const int w = side(size.width()), h = side(size.height());
    auto buffer = w > 0 && h > 0 ? PixelBuffer::create(kPixelFormat32ARGB, w, h) : nullptr;
    if (!buffer) return nullptr;
    QImage canvas(w, h, QImage::Format_RGB32);
    if (canvas.isNull()) return nullptr;
    // A new QImage holds uninitialised memory; the fill also gives translucent pixels black to
    // blend with.
    canvas.fill(Qt::black);
    if (!image.isNull()) {
        // The painter lives in this block so that it has finished before the canvas is read below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, w, h), image);
    }
    // RGB32 memory is B, G, R, X; the buffer wants A (255), R, G, B.
    for (int y = 0; y < h; ++y) {
        const uchar* s = canvas.constScanLine(y);
        uint8_t* d = buffer->baseAddressOfPlane(0) + size_t(y) * size_t(buffer->bytesPerRowOfPlane(0));
        for (int x = 0; x < w; ++x, s += 4, d += 4) d[0] = 255, d[1] = s[2], d[2] = s[1], d[3] = s[0];
    }
    return buffer;
}

std::shared_ptr<PixelBuffer> PixelBufferTools::pixelBufferWithARGBData(const QByteArray& bytes, QSizeF size)
{
    const int w = side(size.width()), h = side(size.height());
    // Widened before multiplying, as two sides of up to 1e6 would overflow int. The input rows
    // must be tightly packed; surplus bytes are ignored.
    if (w <= 0 || h <= 0 || bytes.size() < qsizetype(w) * h * 4) return nullptr;
    auto buffer = PixelBuffer::create(kPixelFormat32ARGB, w, h);
    if (!buffer) return nullptr;
    for (int y = 0; y < h; ++y)
        std::memcpy(buffer->baseAddressOfPlane(0) + size_t(y) * size_t(buffer->bytesPerRowOfPlane(0)),
                    bytes.constData() + size_t(y) * size_t(w) * 4, size_t(w) * 4);
    return buffer;
}
