// Read-back outputs and pipeline warm-up of QVMetalImageOutput.
#include "av/PixelBuffer.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "gpu/Texture.h"
#include "metal/QImageMac.h"
#include "metal/QVMetalImageOutput.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"

// Sizes the array from one outputTexture() call, then lets the other overload fetch the texture
// again. If a render swaps in an output of another size between the two, that overload's size
// check fails and the result is empty rather than a torn picture. A missing texture, or one
// without 4 bytes per pixel, also gives an empty array.
QByteArray QVMetalImageOutput::data()
{
    const auto texture = outputTexture();
    if (!texture || gpu::bytesPerPixel(texture->pixelFormat()) != 4) return {};
    const uint32_t w = texture->width(), h = texture->height();
    // The product is formed in qsizetype, so it cannot wrap at 32 bits; 1920 x 1080 takes
    // 8,294,400 bytes in rows of 7,680. Leaving them uninitialized is fine because a failed copy
    // drops the array.
    QByteArray bytes(qsizetype(w) * h * 4, Qt::Uninitialized);
    if (!data(reinterpret_cast<uint8_t*>(bytes.data()), size_t(w) * 4, w, h)) return {};
    return bytes;
}

// The node's lock is held only inside outputTexture(), not during the copy; the local pointer
// keeps the texture alive meanwhile. As that accessor takes the non-recursive lock, render hooks
// must not call this.
bool QVMetalImageOutput::data(uint8_t* bytes, size_t bytesPerRow, uint32_t width, uint32_t height)
{
    const auto texture = outputTexture();
    if (!bytes || !texture || gpu::bytesPerPixel(texture->pixelFormat()) != 4) return false;
    // The size is a check, not a crop: a 1280 x 720 request on a 1920 x 1080 output is refused, so
    // a caller with an outdated size never gets a partial picture.
    if (texture->width() != width || texture->height() != height) return false;
    return texture->getBytes(bytes, bytesPerRow, gpu::Region::make2D(0, 0, width, height), 0);
}

// The copy goes directly from the texture into a new buffer, without data()'s packed array in
// between. If the copy fails, the buffer is released here and the caller gets null.
std::shared_ptr<PixelBuffer> QVMetalImageOutput::pixbuffer()
{
    const auto texture = outputTexture();
    if (!texture || gpu::bytesPerPixel(texture->pixelFormat()) != 4) return nullptr;
    const int w = int(texture->width()), h = int(texture->height());
    auto buffer = PixelBuffer::create(kPixelFormat32BGRA, w, h);
    if (!buffer) return nullptr;
    // Straight into the buffer's rows, whatever their padding.
    if (!texture->getBytes(buffer->baseAddressOfPlane(0), size_t(buffer->bytesPerRowOfPlane(0)),
                           gpu::Region::make2D(0, 0, uint32_t(w), uint32_t(h)), 0))
        return nullptr;
    return buffer;
}

// Hands on whatever outputTexture() returns, null included, and converts it after the node's lock
// has been released.
QImage QVMetalImageOutput::image()
{
    return imageWithTexture(outputTexture());
}

QImage QVMetalImageOutput::imageWithTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    return QImageMac::imageWithTexture(texture);
}

QImage QVMetalImageOutput::imageWithTexture(const std::shared_ptr<gpu::Texture>& texture, QRectF rect)
{
    return QImageMac::imageWithTexture(texture, rect);
}

// The list is built on the first call, which C++ makes thread-safe for a local static, and the
// reference stays valid until the program ends. It has 63 entries, and its size is the total that
// metalLibLoadingProgress() reports, so an added kernel changes the progress figures too.
const std::vector<const char*>& QVMetalImageOutput::warmUpKernelNames()
{
    // The engine's kernels in warm-up order ("MetalImageGaussianBlurFilter" appears twice).
    static const std::vector<const char*> names = {
        "MetalImageYUV2RGBFilter", "MetalImageAdjustFilter", "MetalImageLookupFilter", "MetalImageContrastFilter",
        "MetalImageParticleFilter", "MetalImageRemoveBackgroundColor", "MetalTailoringFilter",
        "MetalImageiOSBlurFilter", "MetalImageGaussianBlurFilter", "MetalImageGrayscaleFilter",
        "MetalImageRGB2YUVFilter", "MetalImageTransitionFilter", "MetalImageWhiteBalanceFilter",
        "MetalImageAlphaBlendFilter", "MetalImageHSBFilter", "QVMetalImageHighLightShadowFilter",
        "MetalImageBrightnessFilter", "MetalImageTwoMergeFilter", "MetalImageOutlineFilter",
        "MetalImageTrackMixFilter", "MetalImageWaterRippleFilter", "MetalImageCustomFilter05",
        "MetalImageCustomFilter01", "MetalImageCustomFilter06", "MetalImageCustomFilter08",
        "MetalImageCustomFilter02", "MetalImageGaussianBlurFilter2", "MetalImageOutput", "MetalImageCustomFilter07",
        "kBilateralFilter", "kSingleComponentGaussianBlurFilter", "kDirectionalSobelEdgeDetection",
        "kDirectionalNonmaximumSuppression", "kNearbyTexelSamplingFilter", "kBeautifyFilter",
        "MetalImageCustomFilter03", "MetalImageGaussianBlurFilter", "MetalImageCustomFilter10",
        "MetalImageCustomFilter04", "MetalImageWhirlpoolFilter", "kCVPixelBufferYUV2RGBFilter",
        "QVMetalImageFeatherFilter", "MetalImageNeonFilter", "MetalImageMaskFilter", "MetalImageFilterGhost",
        "MetalImageRadiaBlurFilter", "MetalImageLinearBlueFilter", "QVMetalImageHVFlipFilter",
        "MetalImageMirrorFilter", "MetalImageMosaicFilter", "MetalImageTriangleFilter", "MetalImageSwirlFilter",
        "MetalImageFishEyeFilter", "MetalImageWaveFilter", "MetalImageTVWallFilter", "MetalImageVideoWallFilter",
        "QVMetalImageShakeFilter", "QVMetalImageOpening02", "QVMetalBlendFilter", "QVMetalImageOpening01",
        "MetalImageGlitchFilter", "QVMetalImageVerticleClosingRotateFilter", "QVMetalImageVerticleOpeningFilter",
    };
    return names;
}

// Loads a library separately from the shared one and returns without waiting for the build. The
// handler ignores both the pipeline and the error text, so callers learn nothing of the outcome.
void QVMetalImageOutput::initialize1()
{
    auto device = QVMetalShared::sharedDevice();
    auto library = device->newDefaultLibrary();
    if (!library) return;
    device->newComputePipelineStateAsync(library->newFunctionWithName(QStringLiteral("MetalImageOutput")),
                                         [](std::shared_ptr<gpu::ComputePipelineState>, QString) {});
}

// Blocks the calling thread until the last kernel is done, and both callbacks run on that same
// thread. Either may be empty. No node is involved, so no node lock is held while they run.
void QVMetalImageOutput::metalLibLoadingProgress(
    const std::function<void(int32_t, int64_t, const QString&)>& progress, const std::function<void(bool)>& complention)
{
    auto library = QVMetalShared::sharedLibrary();
    auto device = QVMetalShared::sharedDevice();
    const auto& names = warmUpKernelNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const QString name = QString::fromLatin1(names[i]);
        qCInfo(lcMetal).noquote() << QStringLiteral("lodingName %1").arg(name);
        if (library) {
            // A missing kernel gives no pipeline and is passed over; nothing is kept.
            QString error;
            device->newComputePipelineState(library->newFunctionWithName(name), &error);
        }
        // Reported even when the kernel is missing or there is no library, so the count always
        // reaches the total. The repeated blur kernel is counted at both places, as 9 of 63 and
        // again as 37 of 63.
        if (progress) progress(int32_t(i + 1), int64_t(names.size()), name);
    }
    // True says that the loop has finished, not that each pipeline was built.
    if (complention) complention(true);
}
