#pragma once

#include <deque>
#include <memory>

#include <QSizeF>

class PixelBuffer;
class VideoBufferObject;

// A small shared pool of pixel buffers for reuse: at most kCapacity, oldest first. One shared instance
// (cache()); thread-safe: every operation runs under the pool's lock.
class VideoPixelBufferCache {
public:
    // Four same-sized buffers cover the pictures in flight between render and encoder without allocation,
    // while the memory held stays bounded.
    static constexpr size_t kCapacity = 4;

    static VideoPixelBufferCache& cache();

    // Wraps the buffer (nothing for null), recording its format code and size; the oldest entry leaves when
    // the pool is full.
    void addPixelBuffer(std::shared_ptr<PixelBuffer> buffer);
    // The same for a holder; nothing unless it holds a pixel buffer.
    void addBufferObject(std::shared_ptr<VideoBufferObject> object);
    // The oldest entry with this format code and exactly this size, taken out of the pool; null when none.
    std::shared_ptr<PixelBuffer> newPixelBufferForType(int pixelFormat, const QSizeF& size);
    void clearAllObjects();
    size_t count() const;

private:
    VideoPixelBufferCache();
    ~VideoPixelBufferCache();
    struct Impl;
    std::unique_ptr<Impl> d_;
};
