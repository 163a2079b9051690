/*
 * Checks how VideoDecode delivers sound: as 16-bit blocks in the requested format, forwards and
 * backwards, and as raw decoded frames when no resampler is set up. Most tests open a fixture
 * through open() and pull blocks through read(), which copies the samples and releases the
 * decoder's record at once. The decoder keeps one read position that readAudio, decodeAudioFrame
 * and the seeks all move, so the order of calls within a test decides which block comes next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "QVTestSupport.h"
#include "decode/VideoDecode.h"

namespace {

// An owned copy of one sound block, usable after the decoder's record is released. Times are in
// seconds.
struct Block {
    double time = 0, duration = 0;
    std::vector<int16_t> samples;  // interleaved
};

// Reads one block and takes its samples out of the record.
std::optional<Block> read(VideoDecode& d, bool reverse, int channels)
{
    std::vector<DecodeFrame> r = d.readAudio(reverse);
    // No record is an ordinary result, such as at the end of the file, so it becomes an empty
    // optional and not a test failure.
    if (r.empty()) return std::nullopt;
    EXPECT_EQ(r.size(), 1u);
    DecodeFrame& f = r.front();
    EXPECT_EQ(f.type, DecodeFrameType::SoundBlock);
    Block b{f.time, f.duration, {}};
    const auto* s = static_cast<const int16_t*>(f.data);
    // dataSize counts sample frames, not values: 1024 frames in stereo are 2048 values to copy.
    b.samples.assign(s, s + static_cast<size_t>(f.dataSize) * channels);
    // The samples must be copied before this call, which frees them and clears the record's
    // pointer.
    VideoDecode::releaseAudio(f);
    EXPECT_EQ(f.data, nullptr);
    return b;
}

int peak(const std::vector<int16_t>& s)
{
    int p = 0;
    // Widening to int lets -32768 give 32768, which an int16_t cannot hold.
    for (int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

// Gives null when the file cannot be opened, so callers assert on the pointer before using it.
std::unique_ptr<VideoDecode> open(const QString& path, int channels, int rate)
{
    auto d = VideoDecode::create();
    return d->open(path, channels, rate) ? std::move(d) : nullptr;
}

TEST(VideoDecodeAudio, ForwardReadsReturnConsecutiveBlocksAtTheTargetFormat)
{
    QV_REQUIRE_FIXTURE(path, "tone.m4a");  // 44.1 kHz stereo, 440 Hz, peak about 1448 (the sine source is at 1/8)
    auto d = open(path, 2, 44100);
    ASSERT_TRUE(d);
    std::optional<Block> prev = read(*d, false, 2);  // the first read seeks to the start
    ASSERT_TRUE(prev);
    EXPECT_NEAR(prev->time, 0, 0.03);
    for (int i = 0; i < 40; ++i) {
        std::optional<Block> b = read(*d, false, 2);
        ASSERT_TRUE(b) << i;
        EXPECT_NEAR(b->time, prev->time + prev->duration, 1e-9) << "no gap, no repeat at " << i;
        EXPECT_EQ(b->samples.size(), 2048u);
        EXPECT_NEAR(b->duration, 1024.0 / 44100, 1e-9);
        // The first few blocks are left out of the level check. A block lasts about 23 ms, some
        // ten periods of 440 Hz, so each later one contains the full peak.
        if (i > 4) {
            EXPECT_NEAR(peak(b->samples), 1448, 80) << i;
        }
        for (size_t k = 0; k + 1 < b->samples.size(); k += 2) ASSERT_NEAR(b->samples[k], b->samples[k + 1], 3);
        prev = b;
    }
}

TEST(VideoDecodeAudio, A48kHzSourceReadAt44100GivesFewerSampleFramesPerBlock)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto d = open(path, 2, 44100);
    ASSERT_TRUE(d);
    size_t frames = 0;
    double end = 0;
    while (end < 1.0) {
        std::optional<Block> b = read(*d, false, 2);
        ASSERT_TRUE(b);
        // 1024 source samples at 48 kHz become 940 at 44.1 kHz in this integer arithmetic. The
        // extra 64 leaves room for samples the resampler held back from earlier input.
        EXPECT_LE(b->samples.size() / 2, 1024u * 44100 / 48000 + 64);
        frames += b->samples.size() / 2;
        end = b->time + b->duration;
    }
    // The frames delivered must match the time covered, within 1500 frames or about 34 ms.
    EXPECT_NEAR(static_cast<double>(frames), end * 44100, 1500);
}

TEST(VideoDecodeAudio, AReversedReadReturnsThePreviousFrameBackwards)
{
    QV_REQUIRE_FIXTURE(path, "mono.wav");  // PCM: a frame decodes the same after a seek
    auto d = open(path, 2, 44100);
    ASSERT_TRUE(d);
    std::vector<Block> forward;
    for (int i = 0; i < 6; ++i) forward.push_back(*read(*d, false, 2));
    std::optional<Block> back = read(*d, true, 2);
    ASSERT_TRUE(back);
    // Six blocks were read, so the last one is forward[5] and a step back yields forward[4].
    const Block& previous = forward[4];
    // A reversed block is stamped one duration before its own start: a block that starts at 0.4
    // and lasts 0.1 reports 0.3.
    EXPECT_NEAR(back->time, previous.time - previous.duration, 1e-9);
    ASSERT_EQ(back->samples.size(), previous.samples.size());
    std::vector<int16_t> reversed = previous.samples;
    std::reverse(reversed.begin(), reversed.end());  // both channels are equal, so frames reverse like samples
    EXPECT_EQ(back->samples, reversed);
    EXPECT_NEAR(peak(back->samples), 2048, 2);  // the mono peak, kept in both channels
}

TEST(VideoDecodeAudio, TheEndOfTheFileGivesNothingEveryTime)
{
    QV_REQUIRE_FIXTURE(path, "short.mp4");  // 0.4 s
    auto d = open(path, 2, 44100);
    ASSERT_TRUE(d);
    int blocks = 0;
    while (read(*d, false, 2) && blocks < 100) ++blocks;
    // The limits allow for blocks of roughly 13 to 40 ms over the 0.4 s. The cap of 100 above ends
    // the loop if the decoder never runs dry.
    EXPECT_GT(blocks, 10);
    EXPECT_LT(blocks, 30);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(d->readAudio(false).empty());
}

TEST(VideoDecodeAudio, SeekAudioThenDecodeFrameLandsAfterTheDroppedPacket)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto d = open(path, 2, 44100);
    ASSERT_TRUE(d);
    d->seekAudio(1.0);
    DecodeFrame f = d->decodeAudioFrame();
    EXPECT_EQ(f.type, DecodeFrameType::SoundFrame);
    EXPECT_EQ(f.dataSize, 0) << "with a resampler the record carries no samples";
    EXPECT_EQ(f.data, nullptr);
    EXPECT_GT(f.time, 1.0);
    // The frame may start at most two 1024-sample frames after the target, so no later than about
    // 1.043 s.
    EXPECT_LE(f.time, 1.0 + 2 * 1024.0 / 48000 + 1e-6);
    EXPECT_DOUBLE_EQ(f.time, d->currentAudioTime());
    // The next block follows that frame.
    std::optional<Block> b = read(*d, false, 2);
    ASSERT_TRUE(b);
    // decodeAudioFrame used up its frame, so the block starts where that frame ended and does not
    // repeat it.
    EXPECT_NEAR(b->time, f.time + f.duration, 1e-9);
}

TEST(VideoDecodeAudio, WithoutAResamplerPlanarSamplesPassThroughInterleaved)
{
    QV_REQUIRE_FIXTURE(path, "tone.m4a");  // AAC decodes to planar float
    auto d = open(path, 0, 44100);         // no target channels: no resampler
    ASSERT_TRUE(d);
    for (int i = 0; i < 8; ++i) {
        DecodeFrame f = d->decodeAudioFrame();
        ASSERT_EQ(f.dataSize, 1024);
        ASSERT_TRUE(f.data);
        const auto* s = static_cast<const float*>(f.data);
        float p = 0;
        for (int k = 0; k < 1024; ++k) {
            // Left and right nearly equal: the two planes, interleaved (one plane read as two channels would
            // pair neighbouring samples, up to 0.003 apart).
            ASSERT_NEAR(s[2 * k], s[2 * k + 1], 0.0005) << "frame " << i << " sample " << k;
            p = std::max(p, std::fabs(s[2 * k]));
        }
        if (i > 2) {
            // Float samples run from -1 to 1, so the 16-bit peak of 1448 becomes about 0.044.
            EXPECT_NEAR(p, 1448.0 / 32768, 0.003);
        }
        VideoDecode::releaseAudio(f);
    }
    std::vector<DecodeFrame> r = d->readAudio(false);
    ASSERT_EQ(r.size(), 1u);
    // readAudio passes the frame through unconverted too, so its data would be floats here, not
    // the 16-bit values read() expects.
    EXPECT_EQ(r[0].dataSize, 1024);
    VideoDecode::releaseAudio(r[0]);
}

TEST(VideoDecodeAudio, BusySoundAndFilesWithoutSoundGiveNothing)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto d = open(path, 2, 44100);
    ASSERT_TRUE(d);
    d->audioBusy = true;
    // A busy decoder answers with the same empty result as the end of the file, but the read
    // succeeds once the flag is cleared.
    EXPECT_TRUE(d->readAudio(false).empty());
    d->audioBusy = false;
    std::vector<DecodeFrame> r = d->readAudio(false);
    ASSERT_EQ(r.size(), 1u);
    VideoDecode::releaseAudio(r[0]);

    QV_REQUIRE_FIXTURE(silent, "odd161x91.mkv");
    auto v = open(silent, 2, 44100);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->readAudio(false).empty());
    // -1 means there was no frame, unlike the 0 of a decoded frame whose samples went to the
    // resampler.
    EXPECT_EQ(v->decodeAudioFrame().dataSize, -1);
    // Nothing is checked afterwards: the call just has to return on a file without a sound stream.
    v->seekAudio(1.0);
}

TEST(VideoDecodeAudio, SixChannelsAreMixedDownAndAPictureSeekMovesTheSound)
{
    QV_REQUIRE_FIXTURE(surround, "surround51.wav");
    auto s = open(surround, 2, 48000);
    ASSERT_TRUE(s);
    std::optional<Block> b = read(*s, false, 2);
    ASSERT_TRUE(b);
    b = read(*s, false, 2);
    ASSERT_TRUE(b);
    EXPECT_GT(peak(b->samples), 1000);

    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto d = open(path, 2, 44100);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->seek(2.0, true));
    // Without the seek the first read would start at the beginning of the file, so a time near 2.0
    // shows that the picture seek moved the sound as well.
    std::optional<Block> after = read(*d, false, 2);
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->time, 2.0, 0.05);
}

} // namespace
