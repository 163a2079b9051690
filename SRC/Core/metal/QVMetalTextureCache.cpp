/*
 * Recycles textures through stacks of numbered slots, one stack per descriptor. A fetch takes the
 * highest filled slot or asks the device for a new texture, and hands it out with one lock
 * counted; lockTexture() adds holders, and the unlock by the last one files the texture in a slot
 * again. Only textures whose counting flag is on take part in this. The pool's mutex is taken
 * first and the flag or lock-count mutex inside it; those two are never held together.
 */
#include "metal/QVMetalTextureCache.h"

#include <cmath>
#include <mutex>
#include <unordered_set>

#include "metal/QVMetalShared.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"
#include "metal/QVMetalLog.h"

namespace {

// A requested side as the device's unsigned side: 0 for nothing usable, one past the limit for too large
// (the device refuses both).
uint32_t toSide(double v)
{
    // Both checks come before the cast, because converting a NaN or an out-of-range double to an
    // unsigned integer is undefined.
    if (!std::isfinite(v) || v < 1.0) return 0;
    return v > double(gpu::kMaxTextureSide) ? gpu::kMaxTextureSide + 1 : uint32_t(v);
}

} // namespace

// lockLocked() and returnLocked() expect the caller to hold the pool's mutex. isCountedLocked()
// and setCounted() take flagsMutex themselves and are also called without the pool's lock.
struct QVMetalTextureCache::Impl {
    // The pool's lock: textureCache, textureTypeCounts, captureList, and the order of every operation.
    mutable std::mutex mutex;
    // Waiting textures only: a fetched one is erased, so while it is in use the pool's slots hold
    // no reference to it.
    QMap<QString, std::shared_ptr<gpu::Texture>> textureCache;
    // The next slot index to fill for each descriptor.
    QMap<QString, int64_t> textureTypeCounts;
    std::vector<std::shared_ptr<gpu::Texture>> captureList;

    // Taken inside the pool's lock, never the other way round.
    mutable std::mutex flagsMutex;
    // Guarded by flagsMutex. `counted` holds the identities whose flag is on, so that locking and unlocking
    // a texture the pool does not count (every texture made outside it) formats no key.
    QMap<QString, bool> referenceCountingEnableInfo;
    std::unordered_set<uint64_t> counted;

    mutable std::mutex lockInfoMutex;
    // A texture without an entry has no locks counted.
    QMap<QString, int32_t> lockInfo; // guarded by lockInfoMutex

    bool isCountedLocked(const gpu::Texture& t) const
    {
        std::scoped_lock lock(flagsMutex);
        return counted.count(t.identity()) != 0;
    }

    void setCounted(const gpu::Texture& t, bool on)
    {
        std::scoped_lock lock(flagsMutex);
        // Switching off stores false instead of removing the entry, so the map still lists the
        // texture, while the set holds only those switched on.
        referenceCountingEnableInfo.insert(textureKey(t), on);
        if (on) counted.insert(t.identity());
        else counted.erase(t.identity());
    }

    std::shared_ptr<gpu::Texture> lockLocked(const std::shared_ptr<gpu::Texture>& t)
    {
        if (!t || !isCountedLocked(*t)) return t;
        std::scoped_lock lock(lockInfoMutex);
        const QString key = textureKey(*t);
        lockInfo.insert(key, lockInfo.value(key, 0) + 1);
        return t;
    }

    void returnLocked(const std::shared_ptr<gpu::Texture>& t)
    {
        if (!t) return;
        // A texture already waiting is not filed twice; in two slots it could be handed to two
        // holders at once. The scan covers all descriptors.
        for (const auto& waiting : textureCache)
            if (waiting == t) return;
        // The key comes from the texture itself, so the caller need not remember what it asked
        // for. With a count of 2, the texture goes into slot 2 and the count becomes 3.
        const QString key = descriptorKey(double(t->width()), double(t->height()), t->pixelFormat(), t->storageMode(),
                                          t->usage(), int32_t(t->sampleCount()), t->mipmapLevelCount() > 1);
        const int64_t count = textureTypeCounts.value(key, 0);
        textureCache.insert(QStringLiteral("%1-%2").arg(key).arg(count), t);
        textureTypeCounts.insert(key, count + 1);
    }

    static QString descriptorKey(double w, double h, gpu::PixelFormat f, gpu::StorageMode s, uint32_t usage,
                                 int32_t samples, bool mipmapped)
    {
        // Every property that a fetch passes to the device is part of the key, so textures
        // differing in one of them land in separate stacks. The casts match the %lu arguments.
        return QString::asprintf("%.0fx%.0f %lu:%lu:%lu:%d:%d", w, h, static_cast<unsigned long>(f),
                                 static_cast<unsigned long>(s), static_cast<unsigned long>(usage), samples,
                                 mipmapped ? 1 : 0);
    }
};

std::shared_ptr<QVMetalTextureCache> QVMetalTextureCache::defaultTextureCache()
{
    // Never destroyed: completion handlers on pool threads may still return textures at exit.
    static auto* pool = new std::shared_ptr<QVMetalTextureCache>(std::make_shared<QVMetalTextureCache>());
    return *pool;
}

QVMetalTextureCache::QVMetalTextureCache() : d_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
QVMetalTextureCache::~QVMetalTextureCache() = default;

QString QVMetalTextureCache::textureKey(const gpu::Texture& t)
{
    return QStringLiteral("%1-%2").arg(t.identity()).arg(t.hash());
}

QString QVMetalTextureCache::hashForSize(QSizeF size, gpu::PixelFormat formart, gpu::StorageMode storageMode,
                                         uint32_t usage, int32_t sampleCount, bool mipmapped) const
{
    return Impl::descriptorKey(size.width(), size.height(), formart, storageMode, usage, sampleCount, mipmapped);
}

std::shared_ptr<gpu::Texture> QVMetalTextureCache::fetchTextureForSize(QSizeF size, gpu::PixelFormat formart,
                                                                       gpu::StorageMode storageMode, uint32_t usage,
                                                                       int32_t sampleCount, bool mipmapped)
{
    // Held through the device call too, so other pool operations wait while a texture is made.
    std::scoped_lock lock(d_->mutex);
    const QString key = hashForSize(size, formart, storageMode, usage, sampleCount, mipmapped);
    const int64_t count = d_->textureTypeCounts.value(key, 0);
    std::shared_ptr<gpu::Texture> texture;
    if (count >= 1) {
        // Searches from the top and stops at the first filled slot. With a count of 3 and slot 2
        // filled, slot 2 is taken and the count becomes 2, so the next return fills slot 2 again.
        for (int64_t slot = count - 1; slot >= 0 && !texture; --slot) {
            const QString slotKey = QStringLiteral("%1-%2").arg(key).arg(slot);
            const auto it = d_->textureCache.find(slotKey);
            if (it == d_->textureCache.end()) continue;
            texture = it.value();
            d_->textureCache.erase(it);
            d_->textureTypeCounts.insert(key, slot);
        }
        // No slot was filled, so numbering restarts at 0.
        if (!texture) d_->textureTypeCounts.insert(key, 0);
    }
    if (!texture) {
        gpu::TextureDescriptor desc =
            gpu::TextureDescriptor::texture2D(formart, toSide(size.width()), toSide(size.height()), mipmapped);
        desc.storageMode = storageMode;
        desc.usage = usage;
        // Clamped before the cast, so a negative count cannot wrap to a huge unsigned one.
        desc.sampleCount = sampleCount < 1 ? 0u : uint32_t(sampleCount);
        texture = QVMetalShared::sharedDevice()->newTexture(desc);
        if (!texture) {
            qCWarning(lcMetal) << "texture pool could not make" << key;
            return nullptr;
        }
        // Must precede lockLocked(), which counts nothing for an unflagged texture; the later
        // unlock would then never bring it back to the pool.
        d_->setCounted(*texture, true);
    }
    return d_->lockLocked(texture);
}

std::shared_ptr<gpu::Texture> QVMetalTextureCache::fetchTextureForSize(QSizeF size, gpu::PixelFormat formart,
                                                                       uint32_t usage)
{
    return fetchTextureForSize(size, formart, gpu::StorageMode::Managed, usage, 1, false);
}

std::shared_ptr<gpu::Texture> QVMetalTextureCache::fetchTextureForSize(QSizeF size, gpu::PixelFormat formart,
                                                                       uint32_t usage, bool mipmapped)
{
    return fetchTextureForSize(size, formart, gpu::StorageMode::Managed, usage, 1, mipmapped);
}

std::shared_ptr<gpu::Texture> QVMetalTextureCache::fetchTextureForSize(QSizeF size, gpu::PixelFormat formart,
                                                                       gpu::StorageMode storageMode, uint32_t usage,
                                                                       bool mipmapped)
{
    return fetchTextureForSize(size, formart, storageMode, usage, 1, mipmapped);
}

void QVMetalTextureCache::returnTextureToCache(const std::shared_ptr<gpu::Texture>& texture)
{
    std::scoped_lock lock(d_->mutex);
    d_->returnLocked(texture);
}

std::shared_ptr<gpu::Texture> QVMetalTextureCache::lockTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    std::scoped_lock lock(d_->mutex);
    return d_->lockLocked(texture);
}

std::shared_ptr<gpu::Texture> QVMetalTextureCache::unlockTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    if (!texture) return nullptr;
    std::scoped_lock lock(d_->mutex);
    if (!d_->isCountedLocked(*texture)) return texture;
    // Stays held while returnLocked() runs below, so that function must not take lockInfoMutex.
    std::scoped_lock inner(d_->lockInfoMutex);
    const QString key = textureKey(*texture);
    const int32_t count = d_->lockInfo.value(key, 0);
    // The last holder, or a counted texture with no lock recorded. After a fetch and one
    // lockTexture() the count is 2: the first unlock stores 1 and returns the texture, the second
    // files it and returns null.
    if (count < 2) {
        d_->lockInfo.remove(key);
        d_->returnLocked(texture);
        return nullptr;
    }
    d_->lockInfo.insert(key, count - 1);
    return texture;
}

void QVMetalTextureCache::enableReferenceCountingForTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    // Adds no lock: if the texture has none recorded, an unlock straight afterwards files it in
    // the pool.
    if (texture) d_->setCounted(*texture, true);
}

void QVMetalTextureCache::disableReferenceCountingForTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    // Leaves the lock count alone. While the flag is off, lock and unlock pass the texture
    // through; switching it on again resumes from the old count.
    if (texture) d_->setCounted(*texture, false);
}

bool QVMetalTextureCache::isEnableReferenceCountingForTexture(const std::shared_ptr<gpu::Texture>& texture) const
{
    return texture && d_->isCountedLocked(*texture);
}

void QVMetalTextureCache::purgeAllUnassignedFramebuffers()
{
    std::scoped_lock lock(d_->mutex);
    d_->textureCache.clear();
    d_->textureTypeCounts.clear();
    {
        std::scoped_lock inner(d_->lockInfoMutex);
        d_->lockInfo.clear();
    }
    // Textures still in use lose their flag as well, so unlocking them later returns them
    // unchanged and they do not re-enter the pool by that route.
    std::scoped_lock inner(d_->flagsMutex);
    d_->referenceCountingEnableInfo.clear();
    d_->counted.clear();
}

void QVMetalTextureCache::addTextureToActiveImageCaptureList(const std::shared_ptr<gpu::Texture>& texture)
{
    std::scoped_lock lock(d_->mutex);
    // The same texture can be listed several times; removal drops all its entries at once.
    if (texture) d_->captureList.push_back(texture);
}

void QVMetalTextureCache::removeTextureFromActiveImageCaptureList(const std::shared_ptr<gpu::Texture>& texture)
{
    std::scoped_lock lock(d_->mutex);
    std::erase(d_->captureList, texture);
}

QMap<QString, int32_t> QVMetalTextureCache::lockInfo() const
{
    // Takes only the count's own mutex, so this copy and those of the other tables need not show
    // the same moment.
    std::scoped_lock lock(d_->lockInfoMutex);
    return d_->lockInfo;
}

QMap<QString, bool> QVMetalTextureCache::referenceCountingEnableInfo() const
{
    std::scoped_lock lock(d_->flagsMutex);
    return d_->referenceCountingEnableInfo;
}

QMap<QString, std::shared_ptr<gpu::Texture>> QVMetalTextureCache::textureCache() const
{
    std::scoped_lock lock(d_->mutex);
    // The copy shares ownership, so textures in it outlive a purge for as long as the caller keeps
    // it.
    return d_->textureCache;
}

QMap<QString, int64_t> QVMetalTextureCache::textureTypeCounts() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->textureTypeCounts;
}

std::vector<std::shared_ptr<gpu::Texture>> QVMetalTextureCache::activeImageCaptureList() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->captureList;
}
