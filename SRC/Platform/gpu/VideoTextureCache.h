#pragma once

#include <memory>

#include "gpu/GPUTypes.h"

class PixelBuffer;

namespace gpu {

class Device;
class Texture;

// Makes textures over the planes of pixel buffers without copying: each texture aliases its plane's
// memory (with the plane's row stride) and keeps the pixel buffer alive. YUV plane textures carry the
// buffer's matrix and range. Owned by whoever made it; any thread. It keeps nothing between calls, so
// flushing has nothing to release.
class VideoTextureCache {
public:
    static std::shared_ptr<VideoTextureCache> create(std::shared_ptr<Device> device);

    // A texture of `format`, width x height, over `plane` of the buffer. Null when the plane does not exist,
    // its samples are not laid out as `format`, or the size is larger than the plane.
    std::shared_ptr<Texture> createTextureFromImage(const std::shared_ptr<PixelBuffer>& buffer, PixelFormat format,
                                                    uint32_t width, uint32_t height, int plane);
    void flush() {}

private:
    explicit VideoTextureCache(std::shared_ptr<Device> device) : device_(std::move(device)) {}
    std::shared_ptr<Device> device_;
};

} // namespace gpu
