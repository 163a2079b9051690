/*
 * Exercises a pool that lends out textures and takes them back for reuse. A fetch hands out a
 * texture already held once; locks and unlocks move that count, and the last unlock files the
 * texture under a key made from its descriptor, where the next fetch of the same kind finds it.
 * Textures created elsewhere pass through uncounted. Each test makes a pool of its own, so counts
 * and waiting lists start empty.
 */
#include "metal/QVMetalTextureCache.h"

#include <gtest/gtest.h>

#include "gpu/Device.h"
#include "gpu/Texture.h"
#include "metal/QVMetalShared.h"

namespace {

// The three flags combine to 7, the usage number that appears in the first expected key.
constexpr uint32_t kUsage7 = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;

// Comes straight from the device, so no pool has a count for it.
std::shared_ptr<gpu::Texture> plainTexture()
{
    return QVMetalShared::sharedDevice()->newTexture(
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, 8, 8, false));
}

} // namespace

TEST(QVMetalTextureCacheTest, DescriptorKeysAndSharedObjects)
{
    QVMetalTextureCache pool;
    // The key is the size, then format, storage mode, usage, the fifth argument and the flag as 0
    // or 1. Any difference in these keeps textures apart. Fractions of a size are dropped from the
    // text: 100.4 reads as 100.
    EXPECT_EQ(pool.hashForSize(QSizeF(1920, 1080), gpu::PixelFormat::BGRA8Unorm, gpu::StorageMode::Managed, kUsage7, 1,
                               false),
              QStringLiteral("1920x1080 80:1:7:1:0"));
    EXPECT_EQ(pool.hashForSize(QSizeF(100.4, 7), gpu::PixelFormat::R8Unorm, gpu::StorageMode::Private, 1, 4, true),
              QStringLiteral("100x7 10:2:1:4:1"));
    EXPECT_EQ(QVMetalShared::maxTextureSize(), QSizeF(4096, 4096));
    EXPECT_EQ(QVMetalShared::textureCache(), QVMetalTextureCache::defaultTextureCache());
    EXPECT_TRUE(QVMetalShared::sharedLibrary());
    EXPECT_EQ(QVMetalShared::sharedDevice(), QVMetalShared::sharedDevice());
}

TEST(QVMetalTextureCacheTest, TexturesItDidNotMakePassThrough)
{
    QVMetalTextureCache pool;
    auto t = plainTexture();
    EXPECT_EQ(pool.lockTexture(t), t);
    EXPECT_EQ(pool.unlockTexture(t), t);
    // A second unlock gives the same answer, since there is no count to run down.
    EXPECT_EQ(pool.unlockTexture(t), t);
    EXPECT_FALSE(pool.unlockTexture(nullptr));
    EXPECT_FALSE(pool.lockTexture(nullptr));
    EXPECT_TRUE(pool.lockInfo().isEmpty());
    EXPECT_TRUE(pool.textureCache().isEmpty());
    EXPECT_TRUE(pool.textureTypeCounts().isEmpty());
    EXPECT_TRUE(pool.referenceCountingEnableInfo().isEmpty());
}

TEST(QVMetalTextureCacheTest, LockCountsDecideWhenATextureGoesBack)
{
    QVMetalTextureCache pool;
    auto t = pool.fetchTextureForSize(QSizeF(64, 32), gpu::PixelFormat::BGRA8Unorm, kUsage7);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 64u);
    EXPECT_EQ(t->storageMode(), gpu::StorageMode::Managed);
    EXPECT_TRUE(pool.isEnableReferenceCountingForTexture(t));
    // The fetch itself counts as the first lock, so a caller who never locks still owes one
    // unlock.
    EXPECT_EQ(pool.lockInfo().value(QVMetalTextureCache::textureKey(*t)), 1);

    // The count goes 1, 2, 1, 0: the first unlock returns the texture, and the second returns null
    // and puts it in the pool.
    pool.lockTexture(t);
    EXPECT_EQ(pool.unlockTexture(t), t) << "still held once";
    EXPECT_TRUE(pool.textureCache().isEmpty());
    EXPECT_FALSE(pool.unlockTexture(t)) << "the last unlock returns it to the pool";
    EXPECT_EQ(pool.textureCache().size(), 1);
    EXPECT_FALSE(pool.lockInfo().contains(QVMetalTextureCache::textureKey(*t)));

    auto again = pool.fetchTextureForSize(QSizeF(64, 32), gpu::PixelFormat::BGRA8Unorm, kUsage7);
    EXPECT_EQ(again, t) << "the same descriptor reuses the waiting texture";
    EXPECT_TRUE(pool.textureCache().isEmpty());
    // Only the last argument differs from the fetch above, and that is enough for another key.
    auto other = pool.fetchTextureForSize(QSizeF(64, 32), gpu::PixelFormat::BGRA8Unorm, kUsage7, true);
    EXPECT_NE(other, t) << "another descriptor makes a new texture";

    // With counting off, an unlock hands the texture back and never pools it, even though it was
    // held just once.
    pool.disableReferenceCountingForTexture(t);
    EXPECT_EQ(pool.unlockTexture(t), t);
    EXPECT_TRUE(pool.textureCache().isEmpty());
}

TEST(QVMetalTextureCacheTest, ReturnedTexturesComeBackLastInFirstOut)
{
    QVMetalTextureCache pool;
    const QSizeF size(16, 16);
    auto a = pool.fetchTextureForSize(size, gpu::PixelFormat::R8Unorm, 1);
    auto b = pool.fetchTextureForSize(size, gpu::PixelFormat::R8Unorm, 1);
    ASSERT_TRUE(a && b && a != b);
    // Spells out the values the short fetch calls leave to their defaults; they have to match or
    // the lookups below would find nothing.
    const QString key = pool.hashForSize(size, gpu::PixelFormat::R8Unorm, gpu::StorageMode::Managed, 1, 1, false);
    pool.returnTextureToCache(a);
    pool.returnTextureToCache(b);
    pool.returnTextureToCache(b); // already waiting: nothing
    EXPECT_EQ(pool.textureTypeCounts().value(key), 2);
    // The waiting textures work as a stack: a went in first, b second, so b comes out first.
    EXPECT_EQ(pool.fetchTextureForSize(size, gpu::PixelFormat::R8Unorm, 1), b) << "last returned first";
    EXPECT_EQ(pool.textureTypeCounts().value(key), 1);
    EXPECT_EQ(pool.fetchTextureForSize(size, gpu::PixelFormat::R8Unorm, 1), a);
    EXPECT_EQ(pool.textureTypeCounts().value(key), 0);
    EXPECT_TRUE(pool.textureCache().isEmpty());

    // Both textures are out on loan by now, so the purge has to forget their counts as well as the
    // waiting ones.
    pool.purgeAllUnassignedFramebuffers();
    EXPECT_TRUE(pool.textureCache().isEmpty());
    EXPECT_TRUE(pool.lockInfo().isEmpty());
    EXPECT_TRUE(pool.referenceCountingEnableInfo().isEmpty());
    EXPECT_EQ(pool.unlockTexture(a), a) << "after a purge the texture is no longer counted";
}

TEST(QVMetalTextureCacheTest, BadSizesGiveNoTextureAndCaptureListKeepsOrder)
{
    QVMetalTextureCache pool;
    EXPECT_FALSE(pool.fetchTextureForSize(QSizeF(0, 10), gpu::PixelFormat::BGRA8Unorm, 1));
    EXPECT_FALSE(pool.fetchTextureForSize(QSizeF(-5, 10), gpu::PixelFormat::BGRA8Unorm, 1));
    EXPECT_FALSE(pool.fetchTextureForSize(QSizeF(qQNaN(), 10), gpu::PixelFormat::BGRA8Unorm, 1));
    EXPECT_FALSE(pool.fetchTextureForSize(QSizeF(1e12, 10), gpu::PixelFormat::BGRA8Unorm, 1));
    // A refused fetch must leave no count behind.
    EXPECT_TRUE(pool.lockInfo().isEmpty());
    auto a = plainTexture(), b = plainTexture();
    pool.addTextureToActiveImageCaptureList(a);
    pool.addTextureToActiveImageCaptureList(b);
    // Removal goes by identity: a and b have the same descriptor, yet only a leaves.
    pool.removeTextureFromActiveImageCaptureList(a);
    ASSERT_EQ(pool.activeImageCaptureList().size(), 1u);
    EXPECT_EQ(pool.activeImageCaptureList()[0], b);
}
