#include "Platform/audio/AudioRing.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Frames wrap around the end of the ring in order; a read takes only what was written.
TEST(AudioRing, WrapsAroundAndReadsOnlyWhatWasWritten)
{
    AudioRing ring(5, 2 * sizeof(int));
    std::vector<int> in(16), out(16, -1);
    for (int i = 0; i < 16; ++i) in[size_t(i)] = i;
    EXPECT_EQ(ring.space(), 5);
    EXPECT_EQ(ring.write(in.data(), 3), 3);
    EXPECT_EQ(ring.read(out.data(), 2), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 3);
    // 1 frame left; 4 more fit, crossing the end.
    EXPECT_EQ(ring.write(in.data() + 6, 8), 4) << "a write never passes the unread frames";
    EXPECT_EQ(ring.available(), 5);
    EXPECT_EQ(ring.read(out.data(), 8), 5);
    const std::vector<int> expected{4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 10), expected);
    EXPECT_EQ(ring.read(out.data(), 1), 0);
    EXPECT_EQ(ring.readPosition(), 7);
    EXPECT_EQ(ring.writePosition(), 7);
}

// After a discard the reader goes on with what is written next; the skipped frames keep their room until the
// reader has passed them.
TEST(AudioRing, DiscardSkipsWhatWasWritten)
{
    AudioRing ring(8, sizeof(float));
    const std::vector<float> a(6, 1.0f), b(3, 2.0f);
    ring.write(a.data(), 6);
    ring.discardWritten();
    EXPECT_EQ(ring.available(), 0);
    EXPECT_EQ(ring.space(), 2) << "the reader may still be copying the skipped frames";
    ring.write(b.data(), 2);
    std::vector<float> out(8, 0.0f);
    EXPECT_EQ(ring.read(out.data(), 8), 2);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(ring.space(), 8);
}

// One producer and one consumer at full speed: every frame arrives once, in order (run under TSan too).
TEST(AudioRing, ProducerAndConsumerThreadsKeepTheOrder)
{
    constexpr int64_t kFrames = 200000;
    AudioRing ring(257, sizeof(int64_t));
    std::atomic<bool> bad{false};
    std::thread producer([&] {
        std::vector<int64_t> block(61);
        int64_t next = 0;
        while (next < kFrames) {
            const int64_t n = std::min<int64_t>(std::min<int64_t>(61, ring.space()), kFrames - next);
            for (int64_t i = 0; i < n; ++i) block[size_t(i)] = next + i;
            next += ring.write(block.data(), n);
            if (n == 0) std::this_thread::yield();
        }
    });
    int64_t expected = 0;
    std::vector<int64_t> out(97);
    while (expected < kFrames) {
        const int64_t n = ring.read(out.data(), 97);
        for (int64_t i = 0; i < n; ++i)
            if (out[size_t(i)] != expected++) bad.store(true);
        if (n == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_FALSE(bad.load());
    EXPECT_EQ(ring.available(), 0);
}
