/*
 * Checks the two ends of a decoder's work: sample chunks built from decoded records, and the pool
 * that parks decoders for reuse. A chunk copies its record's samples and stores them as float. The
 * pool files decoders under path and sample rate together; a successful lookup removes the
 * decoder, so whoever receives it holds it alone until it is added again.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "decode/QVAudioSourceDecoder.h"
#include "decode/QVAudioSourceDecoderCache.h"
#include "values/DecodeFrame.h"
#include "values/QVAudioData.h"

TEST(QVAudioData, CopiesTheRecordsSamples)
{
    std::vector<int16_t> samples(2048);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
    DecodeFrame f;
    f.type = DecodeFrameType::SoundBlock;
    f.data = samples.data();
    // The size counts frames, not bytes or samples: 1024 frames x 2 channels x 4 bytes per float
    // give the 8192 bytes expected below.
    f.dataSize = 1024;
    f.time = 1.5;
    f.duration = 0.021333;
    auto d = QVAudioData::audioDataWithFrameData(f, 2, 48000);
    ASSERT_TRUE(d);
    samples[5] = -1;  // the chunk owns a copy
    EXPECT_EQ(d->data().size(), 8192) << "widened to float";
    EXPECT_EQ(d->samplesCount(), 1024);
    EXPECT_EQ(d->samples()[5], 5.0f / 32768);
    EXPECT_EQ(d->samples()[2047], 2047.0f / 32768);
    // Float records are copied as they are.
    std::vector<float> floats(2048, -0.75f);
    f.data = floats.data();
    auto g = QVAudioData::audioDataWithFrameData(f, 2, 48000, true);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->samplesCount(), 1024);
    EXPECT_EQ(g->samples()[2047], -0.75f);
    EXPECT_DOUBLE_EQ(d->endTime(), 1.521333);
    EXPECT_EQ(d->sampleRate(), 48000);
    // A record without frames yields no chunk at all, rather than an empty one.
    f.dataSize = 0;
    EXPECT_FALSE(QVAudioData::audioDataWithFrameData(f, 2, 48000));
}

TEST(QVAudioSourceDecoderCache, ChecksOutTheOldestMatchingDecoderOnce)
{
    QVAudioSourceDecoderCache cache;
    auto a = QVAudioSourceDecoder::decoderForSource(nullptr);
    auto b = QVAudioSourceDecoder::decoderForSource(nullptr);
    cache.addDecoder(a, 48000, "/m/x.mp4");
    cache.addDecoder(b, 48000, "/m/x.mp4");
    // Ignored: no decoder, no path, rate 0.
    cache.addDecoder(nullptr, 48000, "/m/x.mp4");
    cache.addDecoder(a, 48000, QString());
    cache.addDecoder(a, 0, "/m/x.mp4");
    EXPECT_EQ(cache.decodersInfo().size(), 2);
    // A failed lookup must leave the pool as it was, since a is still expected first afterwards.
    EXPECT_FALSE(cache.decoderForPath("/m/x.mp4", 44100)) << "the rate is part of the key";
    EXPECT_FALSE(cache.decoderForPath("/m/x.mp4", 0));
    EXPECT_FALSE(cache.decoderForPath(QString(), 48000));
    EXPECT_EQ(cache.decoderForPath("/m/x.mp4", 48000), a);
    EXPECT_EQ(cache.decoderForPath("/m/x.mp4", 48000), b);
    EXPECT_FALSE(cache.decoderForPath("/m/x.mp4", 48000));

    cache.addDecoder(a, 48000, "/m/x.mp4");
    cache.addDecoder(b, 44100, "/m/y.mp4");
    cache.clearDecoderForPath("/m/x.mp4");
    EXPECT_FALSE(cache.decoderForPath("/m/x.mp4", 48000));
    cache.clearAllDecoder();
    EXPECT_FALSE(cache.decoderForPath("/m/y.mp4", 44100));
}

TEST(QVAudioSourceDecoderCache, ConcurrentCheckOutsNeverShareADecoder)
{
    QVAudioSourceDecoderCache cache;
    // The pool parks at most kMaxDecoders; every parked one is handed out exactly once.
    constexpr int kCount = static_cast<int>(QVAudioSourceDecoderCache::kMaxDecoders);
    // Adding four times the limit shows that the surplus is not kept: the threads together must
    // collect exactly kCount.
    for (int i = 0; i < kCount * 4; ++i) cache.addDecoder(QVAudioSourceDecoder::decoderForSource(nullptr), 48000, "/p");
    std::vector<std::shared_ptr<QVAudioSourceDecoder>> got[4];
    std::vector<std::thread> threads;
    // Each thread fills its own vector, so the cache is the only object they share, and the
    // vectors are read only after the joins.
    for (auto& g : got)
        threads.emplace_back([&cache, &g] {
            while (auto d = cache.decoderForPath("/p", 48000)) g.push_back(d);
        });
    for (auto& t : threads) t.join();
    std::vector<QVAudioSourceDecoder*> all;
    for (auto& g : got)
        for (auto& d : g) all.push_back(d.get());
    // Sorting puts equal pointers side by side, where unique() finds them. The vectors still own
    // the decoders, so no address can have been reused.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kCount));
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
}
