#pragma once

#include <memory>
#include <vector>

#include <QMap>
#include <QSizeF>
#include <QString>

#include "gpu/GPUTypes.h"

namespace gpu {
class Texture;
}

// The texture pool: keeps textures it made, keyed by descriptor, for reuse, and counts locks on them so
// that a pooled texture goes back only when its last holder unlocks it. Textures it did not make pass
// through lock and unlock untouched. One process-wide pool (defaultTextureCache); thread-safe.
//
// Keys: texture "identity-hash"; descriptor "WxH format:storage:usage:samples:mipmapped"; slot
// "descriptor-index". Each descriptor is a stack of slots 0 .. count - 1; taken slots leave gaps.
class QVMetalTextureCache {
public:
    static std::shared_ptr<QVMetalTextureCache> defaultTextureCache();
    QVMetalTextureCache();
    ~QVMetalTextureCache();
    QVMetalTextureCache(const QVMetalTextureCache&) = delete;
    QVMetalTextureCache& operator=(const QVMetalTextureCache&) = delete;

    // A texture locked once: a waiting one of that descriptor (the slot returned last), or a new one with
    // reference counting on. Null when the device cannot make the texture.
    std::shared_ptr<gpu::Texture> fetchTextureForSize(QSizeF size, gpu::PixelFormat formart, gpu::StorageMode storageMode,
                                                      uint32_t usage, int32_t sampleCount, bool mipmapped);
    // Managed storage, one sample, no mipmaps.
    std::shared_ptr<gpu::Texture> fetchTextureForSize(QSizeF size, gpu::PixelFormat formart, uint32_t usage);
    std::shared_ptr<gpu::Texture> fetchTextureForSize(QSizeF size, gpu::PixelFormat formart, uint32_t usage,
                                                      bool mipmapped);
    std::shared_ptr<gpu::Texture> fetchTextureForSize(QSizeF size, gpu::PixelFormat formart, gpu::StorageMode storageMode,
                                                      uint32_t usage, bool mipmapped);

    void returnTextureToCache(const std::shared_ptr<gpu::Texture>& texture);
    std::shared_ptr<gpu::Texture> lockTexture(const std::shared_ptr<gpu::Texture>& texture);
    // The texture while it is still held or not pooled; null when it went back to the pool (or was null).
    std::shared_ptr<gpu::Texture> unlockTexture(const std::shared_ptr<gpu::Texture>& texture);

    void enableReferenceCountingForTexture(const std::shared_ptr<gpu::Texture>& texture);
    void disableReferenceCountingForTexture(const std::shared_ptr<gpu::Texture>& texture);
    bool isEnableReferenceCountingForTexture(const std::shared_ptr<gpu::Texture>& texture) const;

    QString hashForSize(QSizeF size, gpu::PixelFormat formart, gpu::StorageMode storageMode, uint32_t usage,
                        int32_t sampleCount, bool mipmapped) const;
    static QString textureKey(const gpu::Texture& texture);

    // Drops every waiting texture and forgets all counts; textures in use stay valid.
    void purgeAllUnassignedFramebuffers();

    void addTextureToActiveImageCaptureList(const std::shared_ptr<gpu::Texture>& texture);
    void removeTextureFromActiveImageCaptureList(const std::shared_ptr<gpu::Texture>& texture);

    // Copies of the pool's tables.
    QMap<QString, int32_t> lockInfo() const;
    QMap<QString, bool> referenceCountingEnableInfo() const;
    QMap<QString, std::shared_ptr<gpu::Texture>> textureCache() const;
    QMap<QString, int64_t> textureTypeCounts() const;
    std::vector<std::shared_ptr<gpu::Texture>> activeImageCaptureList() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
