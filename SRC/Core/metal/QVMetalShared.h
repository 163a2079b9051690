#pragma once

#include <memory>

#include <QSizeF>

namespace gpu {
class Device;
class Library;
} // namespace gpu

class QVMetalTextureCache;

// The engine's one device, its kernel library ("default.metallib", the registry of our kernels) and the
// process-wide texture pool. Class operations only; each value is made on first use and kept for the life
// of the process; any thread.
class QVMetalShared {
public:
    static std::shared_ptr<gpu::Device> sharedDevice();
    // Tried again on the next call when it cannot be opened.
    static std::shared_ptr<gpu::Library> sharedLibrary();
    // 4096 x 4096 whatever the device; nothing is limited by it.
    static QSizeF maxTextureSize();
    static std::shared_ptr<QVMetalTextureCache> textureCache();
};
