/*
 * Checks that the cache holds at most kMaxImages pictures and evicts them in insertion order,
 * while the path entries from setThumbInfo are counted apart and outlive their evicted pictures.
 * One test fills it from a single thread, the other from four at once.
 */
#include "Core/editor/timeline/QVThumbStripCache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QImage picture() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

TEST(QVThumbStripCacheTest, MemoryCapDropsTheOldestFirst) {
    QVThumbStripCache cache;
    for (int i = 0; i < 60; ++i) cache.saveImageInCached(picture(), QString::number(i));
    EXPECT_EQ(cache.cachedCount(), QVThumbStripCache::kMaxImages);
    // Keys 0 to 59 go in and 9 to 59 remain, so 51 pictures stay and the nine oldest are gone.
    EXPECT_TRUE(cache.cachedImage("8").isNull());
    EXPECT_FALSE(cache.cachedImage("9").isNull());
    EXPECT_FALSE(cache.cachedImage("59").isNull());

    cache.setThumbInfo("59", "/Thumbs/k/59.jpg");
    cache.removeThumb("59");
    EXPECT_FALSE(cache.hasThumbInfo("59"));
    EXPECT_TRUE(cache.cachedImage("59").isNull());
}

TEST(QVThumbStripCacheTest, CapHoldsUnderConcurrentInserts) {
    QVThumbStripCache cache;
    const QImage image = picture();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it; with it in the key, 4 threads times
        // 200 keys give 800 distinct entries.
        threads.emplace_back([&cache, &image, t] {
            for (int i = 0; i < 200; ++i) {
                const QString key = QStringLiteral("%1-%2").arg(t).arg(i);
                cache.setThumbInfo(key, key);
                cache.saveImageInCached(image, key);
                EXPECT_LE(cache.cachedCount(), QVThumbStripCache::kMaxImages);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(cache.cachedCount(), QVThumbStripCache::kMaxImages);
    EXPECT_EQ(cache.thumbInfoCount(), 800);
}

}  // namespace
