/*
 * Moves pictures between QImage, GPU textures and pixel buffers, uploading an image's bytes as
 * they are where a texture format fits them. An upload reduces the image to a QVBitmapLayout,
 * whose alpha kind and byte order pick BGRA8 or RGBA8; layouts without a direct match are first
 * converted to premultiplied RGBA. Reading back goes either through readRegion, which clips to the
 * texture and decodes less direct formats texel by texel, or through ciImageWithTexture, which
 * copies raw rows and refuses formats it has no image layout for.
 */
#include "metal/QImageMac.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "av/PixelBuffer.h"
#include "gpu/Device.h"
#include "gpu/TexelAccess.h"
#include "gpu/Texture.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"

namespace {

// Rejects sides of zero or less before the casts to uint32_t, which would turn a negative side
// into a huge one.
std::shared_ptr<gpu::Texture> makeTexture(gpu::PixelFormat format, int w, int h)
{
    if (w <= 0 || h <= 0) return nullptr;
    auto d = gpu::TextureDescriptor::texture2D(format, uint32_t(w), uint32_t(h), false);
    d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;
    d.storageMode = gpu::StorageMode::Managed;
    return QVMetalShared::sharedDevice()->newTexture(d);
}

// Nothing is converted here, so `format` has to describe the image's bytes exactly. A null from
// makeTexture is handed on to the caller.
std::shared_ptr<gpu::Texture> textureWithBytes(gpu::PixelFormat format, const QImage& image)
{
    auto t = makeTexture(format, image.width(), image.height());
    if (t) {
        t->replaceRegion(gpu::Region::make2D(0, 0, uint32_t(image.width()), uint32_t(image.height())), 0,
                         image.constBits(), size_t(image.bytesPerLine()));
    }
    return t;
}

// The texels of `area` (top-left coordinates, may reach outside the texture) as an image; outside reads as
// transparent.
QImage readRegion(const gpu::Texture& t, const QRect& area)
{
    if (area.width() <= 0 || area.height() <= 0) return {};
    const gpu::PixelFormat f = t.pixelFormat();
    const QImage::Format format = f == gpu::PixelFormat::BGRA8Unorm ? QImage::Format_ARGB32_Premultiplied
                                                                    : QImage::Format_RGBA8888_Premultiplied;
    QImage out(area.size(), format);
    if (out.isNull()) return {};
    // QImage leaves new memory uninitialised, so this fill is what makes the parts of `area`
    // beyond the texture transparent. An area wholly outside comes back as a transparent image,
    // not a null one.
    out.fill(Qt::transparent);
    const QRect inside = area.intersected(QRect(0, 0, int(t.width()), int(t.height())));
    if (inside.isEmpty()) return out;
    const size_t bpp = gpu::bytesPerPixel(f);
    std::vector<uint8_t> row(size_t(inside.width()) * bpp);
    // QRect::bottom() is the last row inside the rectangle, hence `<=`. One failed row read drops
    // the whole image.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        if (!t.getBytes(row.data(), row.size(), gpu::Region::make2D(uint32_t(inside.left()), uint32_t(y),
                                                                      uint32_t(inside.width()), 1), 0))
            return {};
        // Shifts from texture to image coordinates. With `area` starting at x = -10 and 50 wide on
        // a texture 100 wide, `inside` covers columns 0 to 39 and each row is written from byte (0
        // + 10) * 4 = 40.
        uchar* dst = out.scanLine(y - area.top()) + size_t(inside.left() - area.left()) * 4;
        if (f == gpu::PixelFormat::BGRA8Unorm || f == gpu::PixelFormat::RGBA8Unorm || f == gpu::PixelFormat::RGBA8Uint) {
            std::memcpy(dst, row.data(), row.size());
            continue;
        }
        // The output format is premultiplied, so colour is multiplied by alpha here: a decoded red
        // of 1 with alpha 0.5 is stored as 0.5 in both channels.
        for (int x = 0; x < inside.width(); ++x) {
            const gpu::Float4 v = gpu::decodeTexel(f, row.data() + size_t(x) * bpp);
            dst[4 * x + 0] = gpu::toUnorm8(v.x * v.w);
            dst[4 * x + 1] = gpu::toUnorm8(v.y * v.w);
            dst[4 * x + 2] = gpu::toUnorm8(v.z * v.w);
            dst[4 * x + 3] = gpu::toUnorm8(v.w);
        }
    }
    return out;
}

} // namespace

// Combines alpha kind, byte order and float flag into bitmapInfo. Format_ARGB32_Premultiplied
// gives 2 | 0x2000 = 0x2002, which splits into alphaKind() 2 and rest() 0x2000 and so becomes
// BGRA8Unorm in mtl_formatType. Formats whose components aren't 8 bits have to override the
// default set before the switch.
QVBitmapLayout QVBitmapLayout::of(const QImage& image)
{
    QVBitmapLayout l;
    l.bytesPerRow = image.bytesPerLine();
    l.bitsPerPixel = image.depth();
    l.bitsPerComponent = 8;
    switch (image.format()) {
    case QImage::Format_ARGB32_Premultiplied: l.bitmapInfo = 2 | kByteOrder32Little; break;
    case QImage::Format_ARGB32: l.bitmapInfo = 4 | kByteOrder32Little; break;
    case QImage::Format_RGB32: l.bitmapInfo = 6 | kByteOrder32Little; break;
    case QImage::Format_RGBA8888_Premultiplied: l.bitmapInfo = 1 | kByteOrder32Big; break;
    case QImage::Format_RGBA8888: l.bitmapInfo = 3 | kByteOrder32Big; break;
    case QImage::Format_RGBX8888: l.bitmapInfo = 5 | kByteOrder32Big; break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8: l.bitmapInfo = 0; break;
    case QImage::Format_Alpha8: l.bitmapInfo = 7; break;
    case QImage::Format_Grayscale16: l.bitmapInfo = kByteOrder16Little; l.bitsPerComponent = 16; break;
    case QImage::Format_RGBA64_Premultiplied: l.bitmapInfo = 1 | kByteOrder16Little; l.bitsPerComponent = 16; break;
    case QImage::Format_RGBA64: l.bitmapInfo = 3 | kByteOrder16Little; l.bitsPerComponent = 16; break;
    case QImage::Format_RGBX64: l.bitmapInfo = 5 | kByteOrder16Little; l.bitsPerComponent = 16; break;
    case QImage::Format_RGBA16FPx4_Premultiplied:
        l.bitmapInfo = 1 | kByteOrder16Little | kFloatComponents; l.bitsPerComponent = 16; break;
    case QImage::Format_RGBA16FPx4: l.bitmapInfo = 3 | kByteOrder16Little | kFloatComponents; l.bitsPerComponent = 16; break;
    case QImage::Format_RGBX16FPx4: l.bitmapInfo = 5 | kByteOrder16Little | kFloatComponents; l.bitsPerComponent = 16; break;
    case QImage::Format_RGBA32FPx4_Premultiplied:
        l.bitmapInfo = 1 | kByteOrder32Little | kFloatComponents; l.bitsPerComponent = 32; break;
    case QImage::Format_RGBA32FPx4: l.bitmapInfo = 3 | kByteOrder32Little | kFloatComponents; l.bitsPerComponent = 32; break;
    case QImage::Format_RGBX32FPx4: l.bitmapInfo = 5 | kByteOrder32Little | kFloatComponents; l.bitsPerComponent = 32; break;
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_A2BGR30_Premultiplied: l.bitmapInfo = 2 | kByteOrder32Little; l.bitsPerComponent = 10; break;
    case QImage::Format_RGB30:
    case QImage::Format_BGR30: l.bitmapInfo = 6 | kByteOrder32Little; l.bitsPerComponent = 10; break;
    default:
        // Packed 16-bit and 1-bit layouts, and odd component sizes.
        l.bitmapInfo = (image.hasAlphaChannel() ? 4 : 0) | kByteOrder16Little;
        // A value other than 8 keeps these formats off the direct upload, so they get redrawn.
        // Format_RGB16 gets 5, Format_Mono gets 1.
        l.bitsPerComponent = image.depth() >= 16 ? 5 : 1;
        break;
    }
    return l;
}

// Looks at bitmapInfo only, not at component size: Format_A2RGB30_Premultiplied carries 2 | 0x2000
// and also yields BGRA8Unorm, so texture() has to check for 8-bit components itself. The float
// flag and the 16-bit orders stay in rest(), match no case and end as Invalid.
gpu::PixelFormat QImageMac::mtl_formatType(const QImage& image)
{
    const QVBitmapLayout l = QVBitmapLayout::of(image);
    const uint32_t a = l.alphaKind(), rest = l.rest();
    if (QVBitmapLayout::isAlphaFirst(a) || QVBitmapLayout::isAlphaLast(a)) {
        if (rest == 0 || rest == QVBitmapLayout::kByteOrder32Big) return gpu::PixelFormat::RGBA8Unorm;
        if (rest == QVBitmapLayout::kByteOrder32Little) return gpu::PixelFormat::BGRA8Unorm;
        return gpu::PixelFormat::Invalid;
    }
    if (a == 0 && (rest == 0 || rest == QVBitmapLayout::kByteOrder32Big)) return gpu::PixelFormat::ETC2_RGB8;
    return gpu::PixelFormat::Invalid;
}

// The byte order decides the format in mtl_formatType; this tells whether alpha lands where that
// format has it. Kind 2 with 0x4000 means bytes A, R, G, B under RGBA8Unorm, giving -1; with
// 0x2000 it means B, G, R, A under BGRA8Unorm, giving 0.
int QImageMac::mtl_bytesOffset(const QImage& image)
{
    const QVBitmapLayout l = QVBitmapLayout::of(image);
    const uint32_t a = l.alphaKind(), rest = l.rest();
    if (QVBitmapLayout::isAlphaFirst(a) && (rest == 0 || rest == QVBitmapLayout::kByteOrder32Big)) return -1;
    if (QVBitmapLayout::isAlphaLast(a) && rest == QVBitmapLayout::kByteOrder32Little) return -1;
    return 0;
}

std::shared_ptr<gpu::Texture> QImageMac::texture(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return nullptr;
    const gpu::PixelFormat f = mtl_formatType(image);
    const QVBitmapLayout l = QVBitmapLayout::of(image);
    // Direct upload needs tightly packed 32-bit pixels with 8-bit integer components; RGB888 and
    // Grayscale8 images, for example, leave here to be converted.
    if (l.bitsPerPixel == 24 || l.bytesPerRow != qsizetype(4) * image.width()
        || !(l.bitsPerPixel == 32 && l.bitsPerComponent == 8) || (l.bitmapInfo & QVBitmapLayout::kFloatComponents))
        return old_texture(image);
    const uint32_t order = l.bitmapInfo & 0x7000;
    // Alpha is uploaded as stored, so Format_ARGB32 reaches the texture with straight alpha, while
    // an image redrawn by old_texture arrives premultiplied.
    if (order == QVBitmapLayout::kByteOrder32Little) {
        if (QVBitmapLayout::isAlphaFirst(l.alphaKind()) && f != gpu::PixelFormat::Invalid)
            return textureWithBytes(f, image);
    } else if (order == 0 || order == QVBitmapLayout::kByteOrder32Big) {
        if (QVBitmapLayout::isAlphaLast(l.alphaKind())) return textureWithBytes(gpu::PixelFormat::RGBA8Unorm, image);
    }
    return old_texture(image);
}

std::shared_ptr<gpu::Texture> QImageMac::old_texture(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return nullptr;
    const QVBitmapLayout l = QVBitmapLayout::of(image);
    const uint32_t order = l.bitmapInfo & 0x7000, a = l.alphaKind();
    // Same conditions as in texture(), needed again since this method can also be called directly.
    if (l.bitsPerPixel == 32 && l.bitsPerComponent == 8 && l.bytesPerRow == qsizetype(4) * image.width()
        && !(l.bitmapInfo & QVBitmapLayout::kFloatComponents)) {
        if (order == QVBitmapLayout::kByteOrder32Little && QVBitmapLayout::isAlphaFirst(a))
            return textureWithBytes(gpu::PixelFormat::BGRA8Unorm, image);
        if (order == QVBitmapLayout::kByteOrder16Little || order == QVBitmapLayout::kByteOrder16Big)
            return textureWithBytes(gpu::PixelFormat::BGRA8Unorm, image);
        if ((order == 0 || order == QVBitmapLayout::kByteOrder32Big) && QVBitmapLayout::isAlphaLast(a))
            return textureWithBytes(gpu::PixelFormat::RGBA8Unorm, image);
    }
    // Redrawn premultiplied into R, G, B, A bytes.
    const QImage redrawn = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (redrawn.isNull()) return nullptr;
    return textureWithBytes(gpu::PixelFormat::RGBA8Unorm, redrawn);
}

QImage QImageMac::imageWithAlphaChannel(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

std::shared_ptr<PixelBuffer> QImageMac::pixelBuffer(const QImage& image)
{
    if (image.isNull()) return nullptr;
    const QImage rgbx = image.convertToFormat(QImage::Format_RGBX8888);
    auto buffer = PixelBuffer::create(kPixelFormat32RGBA, rgbx.width(), rgbx.height());
    if (!buffer) return nullptr;
    // Copied row by row because the buffer's stride may differ from the image's.
    for (int y = 0; y < rgbx.height(); ++y)
        std::memcpy(buffer->baseAddressOfPlane(0) + size_t(y) * size_t(buffer->bytesPerRowOfPlane(0)), rgbx.constScanLine(y),
                    size_t(rgbx.width()) * 4);
    return buffer;
}

QImage QImageMac::imageWithTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    if (!texture) return {};
    return readRegion(*texture, QRect(0, 0, int(texture->width()), int(texture->height())));
}

QImage QImageMac::imageWithTexture(const std::shared_ptr<gpu::Texture>& texture, QRectF rect)
{
    // Regions past this many pixels from the origin cannot be held by an image anyway.
    constexpr double kBound = double(1 << 24);
    // Rejects NaN and infinity as well as large values, so the rounding to int below stays in
    // range.
    auto sane = [&](double v) { return std::isfinite(v) && std::fabs(v) < kBound; };
    if (!texture || !sane(rect.x()) || !sane(rect.y()) || !sane(rect.width()) || !sane(rect.height())
        || rect.width() <= 0 || rect.height() <= 0)
        return {};
    // Flipped y (from -height at the top row up to 0) to rows counted from the top.
    const QRectF topDown(rect.x(), -(rect.y() + rect.height()), rect.width(), rect.height());
    // On a texture 100 rows high, y = -100 with height 30 gives a top of -(-100 + 30) = 70, the
    // bottom 30 rows. toAlignedRect rounds outward: x = 0.5 with width 2 becomes columns 0 to 2.
    return readRegion(*texture, topDown.toAlignedRect());
}

QImage QImageMac::getCorrectPositionImage(const QImage& image)
{
    return image.mirrored(false, true);
}

QImage QImageMac::ciImageWithTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    if (!texture) return {};
    QImage::Format format;
    // Each pair must agree in pixel size and byte order, because getBytes below writes straight
    // into the scan lines.
    switch (texture->pixelFormat()) {
    case gpu::PixelFormat::BGRA8Unorm: format = QImage::Format_ARGB32_Premultiplied; break;
    case gpu::PixelFormat::RGBA8Unorm:
    case gpu::PixelFormat::RGBA8Uint: format = QImage::Format_RGBA8888_Premultiplied; break;
    case gpu::PixelFormat::R8Unorm:
    case gpu::PixelFormat::R8Uint: format = QImage::Format_Grayscale8; break;
    case gpu::PixelFormat::A8Unorm: format = QImage::Format_Alpha8; break;
    default: return {};
    }
    QImage out(int(texture->width()), int(texture->height()), format);
    if (out.isNull()) return {};
    // Length of the texels alone, without the padding QImage adds to align rows to 4 bytes: an R8
    // texture 5 wide reads 5 bytes into an 8-byte line.
    const size_t row = size_t(texture->width()) * gpu::bytesPerPixel(texture->pixelFormat());
    for (int y = 0; y < out.height(); ++y)
        texture->getBytes(out.scanLine(y), row, gpu::Region::make2D(0, uint32_t(y), texture->width(), 1), 0);
    return out;
}
