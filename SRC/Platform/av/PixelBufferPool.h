#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class PixelBuffer;

namespace av_detail {

// Owning pixel buffers of one format and size, reused: a buffer handed out comes back to the pool when its
// last holder lets go, so steady playback allocates no picture memory. Shared by its user and by the buffers
// it handed out (weakly); thread-safe.
class PixelBufferPool : public std::enable_shared_from_this<PixelBufferPool> {
public:
    // Buffers kept for reuse; more come back only while the holders keep more alive (a player's queue).
    static constexpr size_t kMaxIdle = 8;

    static std::shared_ptr<PixelBufferPool> create(uint32_t pixelFormat, int width, int height);

    uint32_t pixelFormat() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // A buffer nobody else holds, made when none is idle; null for an unusable format or size.
    std::shared_ptr<PixelBuffer> take();

private:
    PixelBufferPool(uint32_t pixelFormat, int width, int height);
    void giveBack(std::shared_ptr<PixelBuffer> buffer);

    const uint32_t format_;
    const int width_;
    const int height_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<PixelBuffer>> idle_; // guarded by mutex_
};

} // namespace av_detail
