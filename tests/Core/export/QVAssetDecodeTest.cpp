// The quick convert's decoder: paced pictures, sound at the clamped rate in fixed chunks, the speed map.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "QVTestSupport.h"
#include "av/PixelBuffer.h"
#include "decode/QVAudioFrame.h"
#include "decode/QVPixelBufferFrame.h"
#include "export/QVAssetDecode.h"

namespace {

TEST(QVAssetDecodeTest, PicturesHoldUntilPlayTimeCatchesUp)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4"); // 25 fps: frames at 0, 0.04, 0.08 ...
    auto d = QVAssetDecode::initWithFilePath(path, 48000, 1024);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->inputFPS(), 25, 0.01);
    EXPECT_EQ(d->orientation(), 1);
    d->start();
    // A held frame keeps the play time it was first handed out at.
    struct Row {
        float play;
        double frame;
        float position;
    };
    // The rows depend on each other, since the decoder carries its current picture over. At 0.02
    // play time is past frame 0, so frame 0.04 comes out stamped 0.02; at 0.04 it has not passed
    // that frame, so the same picture returns; 0.06 moves on to 0.08.
    for (const Row& row : {Row{0, 0, 0}, Row{0.02f, 0.04, 0.02f}, Row{0.04f, 0.04, 0.02f}, Row{0.06f, 0.08, 0.06f},
                           Row{0.08f, 0.08, 0.06f}}) {
        d->setCurrentTime(row.play);
        // Starts at the opposite of the expected value, so the check below proves the call wrote
        // it.
        bool finished = true;
        const auto frame = d->readNextVideoDataAndIsFinished(&finished);
        ASSERT_TRUE(frame) << row.play;
        EXPECT_NEAR(frame->framePosition(), row.frame, 1e-3) << row.play;
        EXPECT_FLOAT_EQ(static_cast<float>(frame->position()), row.position) << row.play;
        EXPECT_FALSE(finished);
        ASSERT_TRUE(frame->pixelBuffer());
        EXPECT_EQ(frame->pixelBuffer()->width(), 320);
    }
    // Far past the end of the clip. Only the flag matters here, so the returned frame is ignored.
    d->setCurrentTime(100);
    bool finished = false;
    d->readNextVideoDataAndIsFinished(&finished);
    EXPECT_TRUE(finished);
}

TEST(QVAssetDecodeTest, SoundComesAtTheClampedRateInWholeChunks)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4"); // 4 s with a 48 kHz tone
    // Asks for 48000, yet the sound is expected at 44100: the requested rate is an upper wish, not
    // a promise.
    auto d = QVAssetDecode::initWithFilePath(path, QSizeF(160, 120), 48000, 1024);
    ASSERT_TRUE(d);
    d->start();
    std::optional<AudioChunkList> first = d->readNextAudioData();
    ASSERT_TRUE(first && !first->isEmpty());
    const auto& buffer = first->front();
    // Length over duration gives samples per second, so dataLength counts samples, not bytes.
    EXPECT_NEAR(buffer->dataLength() / buffer->duration(), 44100, 50) << "the reader delivers 44.1 kHz";
    EXPECT_TRUE(buffer->isAutoRelease());

    // Counts the chunk taken above, which the loop will not see again.
    qint64 samples = buffer->dataLength();
    for (;;) {
        const AudioChunkList chunks = d->readNextAudioWithMaxTime(0.08f);
        // With this call an empty list marks the end of the sound.
        if (chunks.isEmpty()) break;
        for (const auto& c : chunks) {
            EXPECT_EQ(c->dataLength(), 1024);
            samples += c->dataLength();
            // The length is read first, because the chunk is given up here.
            AudioMerge::releaseChunk(*c);
        }
    }
    // The whole 4 s arrive, short of the last partial chunk.
    EXPECT_NEAR(static_cast<double>(samples) / 44100, 4.0, 0.05);
}

TEST(QVAssetDecodeTest, SlowSpeedStretchesTheSound)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto d = QVAssetDecode::initWithFilePath(path, 44100, 1024);
    ASSERT_TRUE(d);
    // Each pair is a media time and the speed from there on; it is set before start.
    d->setSpeeds({{0, 0.5}});
    d->start();
    qint64 samples = 0;
    // Here the end is an empty optional; an empty list would only pass through the inner loop.
    for (std::optional<AudioChunkList> next = d->readNextAudioData(); next; next = d->readNextAudioData())
        for (const auto& c : *next) {
            samples += c->dataLength();
            AudioMerge::releaseChunk(*c);
        }
    // 4 s of media at speed 0.5 play for 4 / 0.5 = 8 s.
    EXPECT_NEAR(static_cast<double>(samples) / 44100, 8.0, 0.3) << "half speed doubles the sound";
}

TEST(QVAssetDecodeTest, SpeedMapExamples)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto d = QVAssetDecode::initWithFilePath(path, 44100, 1024);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->videoTimeForPlayTime(2.0), 2.0);
    // The range starts at media time 10, so play time 2 maps to 10 + 2 = 12. The map is plain
    // arithmetic: nothing is started or decoded.
    d->setTimeRange(10, 5);
    EXPECT_DOUBLE_EQ(d->videoTimeForPlayTime(2.0), 12.0);
    EXPECT_FLOAT_EQ(d->fetchSpeedWithVideoTime(3), 1.0f);

    auto m = QVAssetDecode::initWithFilePath(path, 44100, 1024);
    m->setSpeeds({{4, 1.0}, {0, 2.0}}); // kept in time order
    EXPECT_DOUBLE_EQ(m->videoTimeForPlayTime(3.0), 5.0); // 2 s of play cover 4 s of media, then speed 1
    // The inverse of the line above: 4 s at speed 2 take 2 s, and the last second at speed 1 takes
    // one more.
    EXPECT_DOUBLE_EQ(m->playTimeForVideoTime(5.0), 3.0);
    EXPECT_DOUBLE_EQ(m->videoTimeForPlayTime(1.0), 2.0);
    EXPECT_FLOAT_EQ(m->fetchSpeedWithVideoTime(1), 2.0f);
    // Media time 9 lies after the last entry, at 4, whose speed holds from there on.
    EXPECT_FLOAT_EQ(m->fetchSpeedWithVideoTime(9), 1.0f);
}

TEST(QVAssetDecodeTest, RotationAndRefusals)
{
    QV_REQUIRE_FIXTURE(rotated, "rotated90.mp4");
    auto r = QVAssetDecode::initWithFilePath(rotated, 44100, 1024);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->orientation(), 3);
    EXPECT_EQ(r->videoSize(), QSizeF(240, 320));

    QV_REQUIRE_FIXTURE(ts, "numbered.ts");
    QTemporaryDir dir;
    // A transport stream is refused under an upper-case suffix as well.
    const QString upper = dir.filePath("clip.TS");
    ASSERT_TRUE(QFile::copy(ts, upper));
    EXPECT_FALSE(QVAssetDecode::initWithFilePath(upper, 44100, 1024));
    EXPECT_FALSE(QVAssetDecode::initWithFilePath(QString(), 44100, 1024));
    EXPECT_FALSE(QVAssetDecode::initWithFilePath(dir.filePath("missing.mp4"), 44100, 1024));
    const QString junk = dir.filePath("junk.mp4");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists and has a video suffix, so only its contents can get it refused.
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_FALSE(QVAssetDecode::initWithFilePath(junk, 44100, 1024));
}

} // namespace
