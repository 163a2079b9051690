#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QImage>
#include <QSizeF>

class PixelBuffer;

// Bitmap layouts and pixel-buffer formats, and images to pixel buffers. Format codes are the pixel
// buffer's four-character codes (32 is ARGB bytes, 24 RGB bytes, 8 indexed). Class operations; stateless;
// any thread. Every buffer returned is new and owned by the caller.
class PixelBufferTools {
public:
    static constexpr uint32_t kFormat8Indexed = 8;
    static constexpr uint32_t kFormat24RGB = 24;
    static constexpr uint32_t kFormat32ARGB = 32;
    static constexpr uint32_t kFormat24BGR = 0x32344247;  // '24BG'
    static constexpr uint32_t kFormat32BGRA = 0x42475241; // 'BGRA'
    static constexpr uint32_t kFormat32RGBA = 0x52474241; // 'RGBA'
    static constexpr uint32_t kFormat32ABGR = 0x41424752; // 'ABGR'

    static uint32_t pixelFormatTypeForBitmapInfo(uint32_t bitmapInfo);
    // 0 (no alpha, default order) for formats outside the table.
    static uint32_t bitmapInfoForPixelFormatType(uint32_t pixelFormat);
    static bool enableEncodeAccelerationForImage(const QImage& image);
    static uint32_t pixelFormatTypeForImage(const QImage& image);

    // Null for a null image or one with a side under 11 pixels.
    static std::shared_ptr<PixelBuffer> pixelBufferFromImage(const QImage& image);
    // An ARGB buffer of the size (sides truncated), black, with the image (when given) stretched over it.
    static std::shared_ptr<PixelBuffer> pixelBufferFromCGImage(const QImage& image, QSizeF size);
    // An ARGB buffer of the size holding a copy of `bytes` (4 x width bytes per row); null when the bytes
    // are fewer than the size needs.
    static std::shared_ptr<PixelBuffer> pixelBufferWithARGBData(const QByteArray& bytes, QSizeF size);
};
