/*
 * Checks that a plane of a pixel buffer can serve as a texture's memory as it stands, then asks
 * the device for a texture over it. planeFormat decides which single format fits each plane. The
 * remaining checks cover size, address and stride, and a failed check gives null. Planar buffers
 * also pass on their colour matrix and range.
 */
#include "gpu/VideoTextureCache.h"

#include "av/PixelBuffer.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"
#include "gpu/detail/GPULog.h"

namespace gpu {

namespace {

// The texture format that reads a plane's samples as they lie in memory.
PixelFormat planeFormat(uint32_t bufferFormat, int plane)
{
    switch (bufferFormat) {
    case kPixelFormat32BGRA:
        return plane == 0 ? PixelFormat::BGRA8Unorm : PixelFormat::Invalid;
    case kPixelFormat32RGBA:
        return plane == 0 ? PixelFormat::RGBA8Unorm : PixelFormat::Invalid;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange:
    case kPixelFormat420YpCbCr8BiPlanarFullRange:
        // Luma is one byte per sample and chroma an interleaved pair, hence one channel for plane
        // 0 and two for plane 1.
        return plane == 0 ? PixelFormat::R8Unorm : plane == 1 ? PixelFormat::RG8Unorm : PixelFormat::Invalid;
    case kPixelFormat420YpCbCr8Planar:
    case kPixelFormat420YpCbCr8PlanarFullRange:
        return plane <= 2 ? PixelFormat::R8Unorm : PixelFormat::Invalid;
    case kPixelFormat420YpCbCr10BiPlanarVideoRange:
        // Samples sit in 16-bit words and are read as word / 65535; nothing here rescales them.
        return plane == 0 ? PixelFormat::R16Unorm : plane == 1 ? PixelFormat::RG16Unorm : PixelFormat::Invalid;
    default:
        return PixelFormat::Invalid; // ARGB has no texture format that reads it unchanged
    }
}

YCbCrMatrix ycbcrMatrixOf(ColorMatrix m)
{
    switch (m) {
    case ColorMatrix::BT709: return YCbCrMatrix::BT709;
    case ColorMatrix::BT2020: return YCbCrMatrix::BT2020;
    // Any other matrix value, an unspecified one included, is treated as BT.601.
    default: return YCbCrMatrix::BT601;
    }
}

} // namespace

// Refusing a null device here lets createTextureFromImage use device_ unchecked. Plain new is
// needed because make_shared cannot reach the private constructor.
std::shared_ptr<VideoTextureCache> VideoTextureCache::create(std::shared_ptr<Device> device)
{
    if (!device) return nullptr;
    return std::shared_ptr<VideoTextureCache>(new VideoTextureCache(std::move(device)));
}

std::shared_ptr<Texture> VideoTextureCache::createTextureFromImage(const std::shared_ptr<PixelBuffer>& buffer,
                                                                   PixelFormat format, uint32_t width,
                                                                   uint32_t height, int plane)
{
    // Comes first because the per-plane queries below rely on a valid plane index.
    if (!buffer || plane < 0 || plane >= buffer->planeCount()) return nullptr;
    // The match is exact: asking for RGBA8 over a BGRA buffer gives null, not swapped channels.
    if (planeFormat(buffer->pixelFormat(), plane) != format) return nullptr;
    // A size smaller than the plane is accepted and covers its top left part. Widening to signed
    // 64 bits keeps a large unsigned size from turning negative in the comparison.
    if (width == 0 || height == 0 || int64_t(width) > buffer->widthOfPlane(plane)
        || int64_t(height) > buffer->heightOfPlane(plane))
        return nullptr;
    // A negative (bottom-up) or short stride cannot back a texture's rows.
    const int stride = buffer->bytesPerRowOfPlane(plane);
    // Padding after each row is fine: 1920 BGRA texels need 7680 bytes, so a stride of 8192 passes
    // and 7000 does not.
    if (!buffer->baseAddressOfPlane(plane) || stride <= 0
        || int64_t(stride) < int64_t(width) * buffer->bytesPerPixelOfPlane(plane))
        return nullptr;
    TextureDescriptor d = TextureDescriptor::texture2D(format, width, height, false);
    d.usage = TextureUsage::ShaderRead;
    d.storageMode = StorageMode::Shared;
    if (buffer->isPlanar()) { // every planar format here is YUV
        d.ycbcrEncoding = YCbCrEncoding{ycbcrMatrixOf(buffer->colorMatrix()), buffer->isFullRange()};
    }
    // The buffer goes along as the owner of the memory, and its own stride is used, so rows keep
    // their padding.
    return device_->newTextureWithBytesNoCopy(d, buffer->baseAddressOfPlane(plane),
                                              size_t(stride), buffer);
}

} // namespace gpu
