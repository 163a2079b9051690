#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "gpu/GPUTypes.h"

namespace gpu {

struct TextureDescriptor {
    TextureType textureType = TextureType::Type2D;
    PixelFormat pixelFormat = PixelFormat::BGRA8Unorm;
    uint32_t width = 1;
    uint32_t height = 1;
    bool mipmapped = false;
    StorageMode storageMode = StorageMode::Managed;
    uint32_t usage = TextureUsage::ShaderRead;
    uint32_t sampleCount = 1;
    // Set on YUV plane textures whose encoding is known; fixed for the texture's life.
    std::optional<YCbCrEncoding> ycbcrEncoding;

    static TextureDescriptor texture2D(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped)
    {
        TextureDescriptor d;
        d.pixelFormat = format;
        d.width = width;
        d.height = height;
        d.mipmapped = mipmapped;
        return d;
    }
};

// A 2D texture of the CPU device: pixel memory of its own (zero-filled when made) or memory it aliases
// (a pixel-buffer plane, kept alive by the texture). Made by Device; shared by whoever holds it.
//
// Threads: the CPU calls (replaceRegion, getBytes) wait until the command buffers committed so far that
// use the texture have run, and a commit that uses the texture waits for a CPU copy in progress, so CPU
// access never races with the device. Kernels reach the memory through rowPointer() while their pass runs
// on the device's threads.
class Texture {
public:
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    PixelFormat pixelFormat() const { return desc_.pixelFormat; }
    TextureType textureType() const { return desc_.textureType; }
    uint32_t width() const { return desc_.width; }
    uint32_t height() const { return desc_.height; }
    uint32_t depth() const { return 1; }
    // Only level 0 holds pixels; the count is what a mipmapped texture of this size would have.
    uint32_t mipmapLevelCount() const { return mipLevels_; }
    uint32_t sampleCount() const { return desc_.sampleCount; }
    StorageMode storageMode() const { return desc_.storageMode; }
    uint32_t usage() const { return desc_.usage; }
    const std::optional<YCbCrEncoding>& ycbcrEncoding() const { return desc_.ycbcrEncoding; }
    bool aliasesExternalMemory() const { return external_ != nullptr; }

    // A process-unique number and a hash derived from it; both stable for the texture's life.
    uint64_t identity() const { return identity_; }
    uint64_t hash() const;

    size_t bytesPerRow() const { return bytesPerRow_; }

    // Copies rows of `bytes` (`bytesPerRow` apart) into the region of level 0. False for a region outside
    // the texture, another level, or rows shorter than the region.
    bool replaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow);
    // Copies the region of level 0 out into rows `bytesPerRow` apart. Same checks as replaceRegion.
    bool getBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level) const;

    // Kernel access, valid while a pass that binds the texture runs.
    uint8_t* rowPointer(uint32_t y) { return base_ + static_cast<size_t>(y) * bytesPerRow_; }
    const uint8_t* rowPointer(uint32_t y) const { return base_ + static_cast<size_t>(y) * bytesPerRow_; }

    // Device bookkeeping: committed command buffers that use the texture and have not run yet.
    void beginGPUUse() const;
    void endGPUUse() const;

private:
    friend class Device;
    Texture(const TextureDescriptor& desc, uint8_t* base, size_t bytesPerRow, bool owned,
            std::shared_ptr<const void> external);
    bool checkRegion(const Region& region, uint32_t level, size_t rowBytes) const;
    void waitForGPU() const;

    TextureDescriptor desc_;
    uint32_t mipLevels_ = 1;
    uint64_t identity_ = 0;
    uint8_t* base_ = nullptr;
    size_t bytesPerRow_ = 0;
    bool owned_ = false;
    std::shared_ptr<const void> external_;
    mutable std::mutex cpuAccess_; // held by CPU copies, and by commits while they count a use
    mutable std::atomic<int> pendingGPUUses_{0};
};

} // namespace gpu
