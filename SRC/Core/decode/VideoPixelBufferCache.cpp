/*
 * Recycles pixel buffers through a locked queue of holders. Both add calls end in one step that
 * stamps the holder with its buffer's format and size, and a request searches those stamps instead
 * of asking the buffers. A match leaves the queue, so it cannot be handed out twice unless it is
 * added again. A miss returns null.
 */
#include "decode/VideoPixelBufferCache.h"

#include <mutex>

#include "av/PixelBuffer.h"
#include "decode/VideoBufferObject.h"

struct VideoPixelBufferCache::Impl {
    // Guards objects.
    mutable std::mutex mutex;
    std::deque<std::shared_ptr<VideoBufferObject>> objects;

    // The caller must hold the mutex and pass a holder with a non-null pixel buffer, since both
    // are used here unchecked.
    void addLocked(std::shared_ptr<VideoBufferObject> object)
    {
        const std::shared_ptr<PixelBuffer>& pb = object->pixBuffer();
        object->setPixelFormartType(static_cast<int>(pb->pixelFormat()));
        object->setBufferSize(QSizeF(pb->width(), pb->height()));
        // Evicting before the push keeps the size within kCapacity: a fifth buffer drops the
        // first.
        if (objects.size() >= kCapacity) objects.pop_front();
        objects.push_back(std::move(object));
    }
};

VideoPixelBufferCache::VideoPixelBufferCache() : d_(std::make_unique<Impl>()) {}
VideoPixelBufferCache::~VideoPixelBufferCache() = default;

VideoPixelBufferCache& VideoPixelBufferCache::cache()
{
    // Never destroyed: decoders released on worker threads may still hand buffers back while the process exits.
    static auto* instance = new VideoPixelBufferCache;
    return *instance;
}

void VideoPixelBufferCache::addPixelBuffer(std::shared_ptr<PixelBuffer> buffer)
{
    if (!buffer) return;
    auto object = VideoBufferObject::objectForPixbuffer(std::move(buffer));
    std::scoped_lock lock(d_->mutex);
    d_->addLocked(std::move(object));
}

void VideoPixelBufferCache::addBufferObject(std::shared_ptr<VideoBufferObject> object)
{
    if (!object || !object->pixBuffer()) return;
    std::scoped_lock lock(d_->mutex);
    d_->addLocked(std::move(object));
}

std::shared_ptr<PixelBuffer> VideoPixelBufferCache::newPixelBufferForType(int pixelFormat, const QSizeF& size)
{
    std::scoped_lock lock(d_->mutex);
    for (auto it = d_->objects.begin(); it != d_->objects.end(); ++it) {
        const VideoBufferObject& o = **it;
        // Compares each side exactly because QSizeF's own == is fuzzy.
        if (o.pixelFormartType() == pixelFormat && o.bufferSize().width() == size.width()
            && o.bufferSize().height() == size.height()) {
            // Copied before the erase, which ends the pool's hold on the object that o refers to.
            std::shared_ptr<PixelBuffer> pb = o.pixBuffer();
            d_->objects.erase(it);
            return pb;
        }
    }
    return nullptr;
}

void VideoPixelBufferCache::clearAllObjects()
{
    std::scoped_lock lock(d_->mutex);
    d_->objects.clear();
}

size_t VideoPixelBufferCache::count() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->objects.size();
}
