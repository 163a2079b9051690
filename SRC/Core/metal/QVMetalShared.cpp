/*
 * Gives access to the process-wide device, kernel library and texture pool. Only the library is
 * held here; the device and pool come from their own classes' accessors.
 */
#include "metal/QVMetalShared.h"

#include <mutex>

#include "metal/QVMetalTextureCache.h"
#include "gpu/Device.h"
#include "gpu/Library.h"
#include "metal/QVMetalLog.h"

Q_LOGGING_CATEGORY(lcMetal, "quellix.metal")

namespace {

std::mutex libraryMutex;
std::shared_ptr<gpu::Library> library; // guarded by libraryMutex

} // namespace

std::shared_ptr<gpu::Device> QVMetalShared::sharedDevice()
{
    return gpu::Device::systemDefaultDevice();
}

std::shared_ptr<gpu::Library> QVMetalShared::sharedLibrary()
{
    // Held while the library opens, so simultaneous first callers wait and share one result. A
    // failure leaves the pointer null.
    std::scoped_lock lock(libraryMutex);
    if (!library) {
        library = sharedDevice()->newLibraryWithName(QString::fromLatin1(gpu::Device::kDefaultLibraryName));
        if (!library) qCWarning(lcMetal) << "kernel library" << gpu::Device::kDefaultLibraryName << "not found";
    }
    return library;
}

QSizeF QVMetalShared::maxTextureSize()
{
    return QSizeF(4096, 4096);
}

std::shared_ptr<QVMetalTextureCache> QVMetalShared::textureCache()
{
    return QVMetalTextureCache::defaultTextureCache();
}
