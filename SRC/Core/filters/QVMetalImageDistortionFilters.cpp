/*
 * Gives ten distortion filters their kernel names and their pipeline loading, stamped out per
 * class by one macro. A load takes the node's lock, looks the kernel up in the node's library and
 * leaves the pipeline in cps_, or null there and false for the caller. Nothing else is overridden.
 */
#include "filters/QVMetalImageDistortionFilters.h"

#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "metal/QVMetalShared.h"

namespace {

// Builds the kernel's pipeline into `cps`; nothing is logged when the library lacks it.
bool loadQuietly(const std::shared_ptr<gpu::Library>& library, const char* name,
                 std::shared_ptr<gpu::ComputePipelineState>& cps)
{
    // A null library is treated like a missing kernel: both end in a null function.
    auto function = library ? library->newFunctionWithName(QString::fromLatin1(name)) : nullptr;
    QString error; // asked for by the whirlpool and relief filters, never logged
    // cps is assigned on failure too, so a failed load drops an earlier pipeline instead of
    // leaving a stale one behind a false result.
    cps = function ? QVMetalShared::sharedDevice()->newComputePipelineState(function, &error) : nullptr;
    return cps != nullptr;
}

} // namespace

// The one kernel argument feeds both methods, so the name reported is the name loaded. The guard
// lives until the return, which keeps the write to cps_ under the lock.
#define QV_DISTORTION_FILTER_IMPL(Class, kernel)                                                         \
    const char* Class::kernelName() { return kernel; }                                                   \
    bool Class::loadCPS()                                                                                \
    {                                                                                                    \
        auto guard = lockNode();                                                                         \
        return loadQuietly(defaultLibrary_, kernel, cps_);                                               \
    }

// Each class the header declares needs its entry here, or its methods stay undefined at link time.
QV_DISTORTION_FILTER_IMPL(QVMetalImageFlipFilter, "MetalImageFlipFilter")
QV_DISTORTION_FILTER_IMPL(QVMetalImageMirrorFilter, "MetalImageMirrorFilter")
QV_DISTORTION_FILTER_IMPL(QVMetalImageTriangleFilter, "MetalImageTriangleFilter")
QV_DISTORTION_FILTER_IMPL(QVMetalImageSwirlFilter, "MetalImageSwirlFilter")
QV_DISTORTION_FILTER_IMPL(QVMetalImageFishEyeFilter, "MetalImageFishEyeFilter")
QV_DISTORTION_FILTER_IMPL(QVMetalImageWaveFilter, "MetalImageWaveFilter")
QV_DISTORTION_FILTER_IMPL(QVMetalImageTVWallFilter, "MetalImageTVWallFilter")
QV_DISTORTION_FILTER_IMPL(QVMetalImageVideoWallFilter, "MetalImageVideoWallFilter")
QV_DISTORTION_FILTER_IMPL(QVMetalImageWhirlpoolFilter, "MetalImageWhirlpoolFilter")
QV_DISTORTION_FILTER_IMPL(QVMetalImageReliefFilter, "MetalImageReliefFilter")
