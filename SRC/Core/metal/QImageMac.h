#pragma once

#include <cstdint>
#include <memory>

#include <QImage>
#include <QRectF>

#include "gpu/GPUTypes.h"

class PixelBuffer;

namespace gpu {
class Texture;
}

// How a picture's bytes are laid out, in the terms the conversions below decide on: the alpha kind (low
// five bits: 0 none, 1 premultiplied last, 2 premultiplied first, 3 last, 4 first, 5 none skip last,
// 6 none skip first, 7 alpha only), the byte order (0, 0x1000/0x3000 16-bit, 0x2000 32-bit little,
// 0x4000 32-bit big) and the float flag 0x100.
struct QVBitmapLayout {
    static constexpr uint32_t kAlphaMask = 0x1F;
    static constexpr uint32_t kFloatComponents = 0x100;
    static constexpr uint32_t kByteOrder16Little = 0x1000;
    static constexpr uint32_t kByteOrder32Little = 0x2000;
    static constexpr uint32_t kByteOrder16Big = 0x3000;
    static constexpr uint32_t kByteOrder32Big = 0x4000;

    uint32_t bitmapInfo = 0;
    int bitsPerPixel = 0;
    int bitsPerComponent = 0;
    qsizetype bytesPerRow = 0;

    // The layout of a QImage's memory (ARGB32_Premultiplied is premultiplied first, 32-bit little endian:
    // bytes B, G, R, A; RGBA8888 is last, 32-bit big endian: bytes R, G, B, A; RGB888 is 24 bits, no alpha).
    static QVBitmapLayout of(const QImage& image);
    uint32_t alphaKind() const { return bitmapInfo & kAlphaMask; }
    // Alpha kinds whose alpha (or skipped) byte leads the pixel, and those where it trails.
    static constexpr bool isAlphaFirst(uint32_t kind) { return kind == 2 || kind == 4 || kind == 6; }
    static constexpr bool isAlphaLast(uint32_t kind) { return kind == 1 || kind == 3 || kind == 5; }
    // The bitmap info with its low four bits cleared.
    uint32_t rest() const { return bitmapInfo & ~uint32_t(0xF); }
};

// Conversions between images and textures: the image extension of the engine (textures made from images
// keep the image's bytes unchanged wherever a texture format holds them as they are; texture row 0 is the
// picture's top row, so nothing is flipped). Class operations; stateless; any thread.
class QImageMac {
public:
    // Texture format for the image's layout (70 RGBA8, 80 BGRA8, 180 for packed layouts without alpha,
    // 0 when none fits).
    static gpu::PixelFormat mtl_formatType(const QImage& image);
    // -1 for layouts whose alpha byte sits at the other end of the pixel from the matching format's, else 0.
    static int mtl_bytesOffset(const QImage& image);
    // The image as a texture (bytes unchanged when the layout allows, else redrawn); null for a null or
    // empty image or one the device cannot hold.
    static std::shared_ptr<gpu::Texture> texture(const QImage& image);
    static std::shared_ptr<gpu::Texture> old_texture(const QImage& image);
    // The image redrawn premultiplied RGBA (R, G, B, A bytes).
    static QImage imageWithAlphaChannel(const QImage& image);
    // A new "RGBA" pixel buffer holding the image (alpha byte skipped); null for a null image.
    static std::shared_ptr<PixelBuffer> pixelBuffer(const QImage& image);

    // The texture as an image, upright and byte for byte for BGRA8 and RGBA8 textures (premultiplied
    // formats), other formats converted to premultiplied RGBA. Null for no texture.
    static QImage imageWithTexture(const std::shared_ptr<gpu::Texture>& texture);
    // The same for a region given in the flipped coordinates of the picture: y runs up from -height (the
    // bottom edge) to 0 (the top edge); parts outside the texture are transparent.
    static QImage imageWithTexture(const std::shared_ptr<gpu::Texture>& texture, QRectF rect);
    // The image mirrored top to bottom.
    static QImage getCorrectPositionImage(const QImage& image);
    // The texture's bytes as an image of the matching layout: BGRA8, RGBA8(Uint), R8(Uint), A8. Null for
    // other formats (two-channel textures have no image layout here).
    static QImage ciImageWithTexture(const std::shared_ptr<gpu::Texture>& texture);
};
