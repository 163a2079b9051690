/*
 * Recycles picture buffers through the deleter of the pointers it hands out. take wraps an owning
 * pointer in a second one, whose deleter passes the owner to giveBack for a later take.
 */
#include "av/PixelBufferPool.h"

#include "av/PixelBuffer.h"

namespace av_detail {

PixelBufferPool::PixelBufferPool(uint32_t pixelFormat, int width, int height)
    : format_(pixelFormat), width_(width), height_(height)
{
}

std::shared_ptr<PixelBufferPool> PixelBufferPool::create(uint32_t pixelFormat, int width, int height)
{
    return std::shared_ptr<PixelBufferPool>(new PixelBufferPool(pixelFormat, width, height));
}

std::shared_ptr<PixelBuffer> PixelBufferPool::take()
{
    std::shared_ptr<PixelBuffer> owner;
    {
        std::scoped_lock lock(mutex_);
        if (!idle_.empty()) {
            owner = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    // Allocates with the mutex released, so other threads can take and return buffers meanwhile. A
    // reused buffer still has its last pixels and colour matrix.
    if (!owner) owner = PixelBuffer::create(format_, width_, height_);
    if (!owner) return nullptr;
    PixelBuffer* raw = owner.get();
    // The handed-out pointer's deleter returns the owning pointer to the pool (or frees it with the pool gone).
    std::weak_ptr<PixelBufferPool> pool = weak_from_this();
    return std::shared_ptr<PixelBuffer>(raw, [pool, owner = std::move(owner)](PixelBuffer*) mutable {
        if (auto p = pool.lock()) p->giveBack(std::move(owner));
    });
}

void PixelBufferPool::giveBack(std::shared_ptr<PixelBuffer> buffer)
{
    std::scoped_lock lock(mutex_);
    // Beyond kMaxIdle the buffer is not stored and is freed with its last owner.
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(buffer));
}

} // namespace av_detail
