#pragma once

#include <memory>

namespace gpu {

class CommandBuffer;
class Fence;
class Texture;

namespace detail {
class BlitPass;
}

// Records a blit pass. Synchronising a texture for the CPU costs nothing here (texture memory is the
// CPU's), but it orders like any pass and holds the texture until the buffer has run.
// Belongs to the encoding thread.
class BlitCommandEncoder {
public:
    explicit BlitCommandEncoder(std::shared_ptr<CommandBuffer> buffer);
    ~BlitCommandEncoder();
    BlitCommandEncoder(const BlitCommandEncoder&) = delete;
    BlitCommandEncoder& operator=(const BlitCommandEncoder&) = delete;

    void synchronizeResource(std::shared_ptr<Texture> texture);
    void synchronizeTexture(std::shared_ptr<Texture> texture, uint32_t slice, uint32_t level);
    void waitForFence(std::shared_ptr<Fence> fence);
    void updateFence(std::shared_ptr<Fence> fence);
    void endEncoding();

private:
    std::weak_ptr<CommandBuffer> buffer_;
    std::unique_ptr<detail::BlitPass> pass_;
    bool ended_ = false;
};

} // namespace gpu
