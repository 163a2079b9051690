/*
 * Exercises the shared pixel buffer pool: its limit of four, the oldest-first order of eviction
 * and lookup, exact matching on format and size, and use from several threads at once. The pool is
 * one object for the whole process, so the fixture empties it before and after each test.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "av/PixelBuffer.h"
#include "decode/VideoBufferObject.h"
#include "decode/VideoPixelBufferCache.h"

namespace {

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { VideoPixelBufferCache::cache().clearAllObjects(); }
    void TearDown() override { VideoPixelBufferCache::cache().clearAllObjects(); }
    VideoPixelBufferCache& pool = VideoPixelBufferCache::cache();
};

TEST_F(PoolTest, KeepsFourOldestFirstAndHandsOutExactMatches)
{
    std::vector<std::shared_ptr<PixelBuffer>> buffers;
    for (int i = 0; i < 5; ++i) buffers.push_back(PixelBuffer::create(kPixelFormat32BGRA, 1920, 1080));
    for (auto& b : buffers) pool.addPixelBuffer(b);
    EXPECT_EQ(pool.count(), 4u);
    // The vector holds one reference itself, so a count of 1 means the pool has let go of its own.
    EXPECT_EQ(buffers[0].use_count(), 1) << "the fifth pushed out the oldest";

    const int bgra = static_cast<int>(kPixelFormat32BGRA);
    EXPECT_EQ(pool.newPixelBufferForType(bgra, QSizeF(1919.5, 1080)), nullptr) << "sizes compare exactly";
    EXPECT_EQ(pool.newPixelBufferForType(static_cast<int>(kPixelFormat420YpCbCr8Planar), QSizeF(1920, 1080)), nullptr);
    auto taken = pool.newPixelBufferForType(bgra, QSizeF(1920, 1080));
    EXPECT_EQ(taken, buffers[1]) << "the oldest match";
    // A buffer that is handed out leaves the pool, so four become three.
    EXPECT_EQ(pool.count(), 3u);
    EXPECT_EQ(pool.newPixelBufferForType(bgra, QSizeF(1920, 1080)), buffers[2]);

    pool.addPixelBuffer(nullptr);
    pool.addBufferObject(std::make_shared<VideoBufferObject>());  // holds no pixel buffer
    // Two takes left buffers 3 and 4, and neither call above adds an entry.
    EXPECT_EQ(pool.count(), 2u);
    auto small = PixelBuffer::create(kPixelFormat420YpCbCr8BiPlanarFullRange, 64, 48);
    pool.addBufferObject(VideoBufferObject::objectForPixbuffer(small));
    EXPECT_EQ(pool.newPixelBufferForType(static_cast<int>(kPixelFormat420YpCbCr8BiPlanarFullRange), QSizeF(64, 48)),
              small);
    pool.clearAllObjects();
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_EQ(buffers[4].use_count(), 1);
}

TEST_F(PoolTest, ConcurrentUseKeepsTheBound)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 200; ++i) {
                pool.addPixelBuffer(PixelBuffer::create(kPixelFormat32BGRA, 16, 16));
                pool.newPixelBufferForType(static_cast<int>(kPixelFormat32BGRA), QSizeF(16, 16));
            }
        });
    for (auto& t : threads) t.join();
    // The takes in the threads go unchecked, because another thread may have emptied the pool
    // first. The count is read after the joins, when nothing changes it.
    EXPECT_LE(pool.count(), VideoPixelBufferCache::kCapacity);
}

} // namespace
