/*
 * Checks how QVVideoSourceGeneralReader serves sound and picture requests by time. A request a
 * little ahead of the current position steps the existing reader forward, while one behind it or
 * too far ahead replaces the reader. The tests tell these paths apart by comparing reader() before
 * and after a request, and by the exact start time of the returned buffer. The requests within a
 * test build on one another, since each starts from the position the previous one left.
 */
#include "decode/QVVideoSourceGeneralReader.h"

#include <gtest/gtest.h>

#include <QFile>

#include "QVTestSupport.h"
#include "av/AssetReader.h"
#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"

TEST(QVVideoSourceGeneralReader, StepsWithinFiveSecondsAheadAndResetsOtherwise)
{
    // Both times are cut to whole milliseconds, and a step is allowed from 0 up to and including
    // 5000 ms ahead. From 2.0, a request for 7.0 is exactly 5000 and steps, 7.1 is 5100 and
    // resets, and 1.9 is behind and resets.
    struct Case {
        double requested, current;
        bool reset;
    } cases[] = {
        {6.9, 2.0, false},   {7.1, 2.0, true},       {1.9, 2.0, true}, {7.0, 2.0, false},
        {2.0001, 2.0004, false}, // both are 2000 ms once truncated
        {2.0, 2.0, false},   {0.005, 0.0, false},    {-0.0004, 0.0, false}, // truncation toward zero: 0 ms
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVVideoSourceGeneralReader::needsReset(c.requested, c.current), c.reset)
            << c.requested << " from " << c.current;
}

TEST(QVVideoSourceGeneralReader, OpensFilesWithSoundOrPictures)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    QV_REQUIRE_FIXTURE(tone, "tone.m4a");
    QV_REQUIRE_FIXTURE(silent, "odd161x91.mkv");
    // Either kind of track is enough: the three files have both, sound alone and pictures alone.
    EXPECT_NE(QVVideoSourceGeneralReader::generalReaderWithFilePath(mp4), nullptr);
    EXPECT_NE(QVVideoSourceGeneralReader::generalReaderWithFilePath(tone), nullptr);
    EXPECT_NE(QVVideoSourceGeneralReader::generalReaderWithFilePath(silent), nullptr) << "pictures without sound";
    const QString dir = QVTest::makeTempDir();
    QFile f(dir + QStringLiteral("/broken.mov"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, '\x07'));
    // Closing writes the buffered bytes to disk, so the reader below meets the full junk file and
    // not an empty one.
    f.close();
    EXPECT_EQ(QVVideoSourceGeneralReader::generalReaderWithFilePath(f.fileName()), nullptr);
    EXPECT_EQ(QVVideoSourceGeneralReader::generalReaderWithFilePath(dir + QStringLiteral("/none.mp4")), nullptr);
}

TEST(QVVideoSourceGeneralReader, SoundRequestsStepOrRestartTheReader)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    auto r = QVVideoSourceGeneralReader::generalReaderWithFilePath(mp4);
    ASSERT_NE(r, nullptr);
    // A new reader already holds its first buffer before any request is made.
    ASSERT_NE(r->sampleBuffer(), nullptr);
    EXPECT_EQ(r->sampleBuffer(), r->nextSampleBuffer()) << "a sound step makes one buffer current and next";
    EXPECT_NEAR(r->currentTime(), 0.0, 1e-6);
    // Kept for comparison: the same reader afterwards means the request was served by stepping, a
    // different one means a restart.
    const auto reader = r->reader();

    auto sb = r->copyNextAudioBufferForTime(2.0);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb->sampleRate(), 44100);
    EXPECT_EQ(sb->channels(), 2);
    EXPECT_EQ(sb->sampleFormat(), SampleFormat::Int16);
    // The first buffer that starts at or after the time.
    EXPECT_GE(sb->presentationTime(), 2.0 - 1e-3);
    // The upper bound shows that stepping stops at the first suitable buffer and does not run on
    // past it.
    EXPECT_LT(sb->presentationTime(), 2.0 + 0.03);
    EXPECT_EQ(r->reader(), reader) << "stepped forward";

    ASSERT_NE(r->copyNextAudioBufferForTime(3.0), nullptr);
    EXPECT_EQ(r->reader(), reader);

    sb = r->copyNextAudioBufferForTime(2.5);
    EXPECT_NE(r->reader(), reader) << "behind the position: restarted";
    ASSERT_NE(sb, nullptr);
    // A restart begins at 2.5 - 0.01 = 2.49 and returns the buffer found there, whereas a step
    // would return one starting at 2.5 or later.
    EXPECT_NEAR(sb->presentationTime(), 2.49, 1e-3) << "restarted a hundredth of a second early, not stepped";

    sb = r->copyNextAudioBufferForTime(0.005);
    ASSERT_NE(sb, nullptr);
    // Here 0.005 - 0.01 would be negative, so the start is held at 0.
    EXPECT_NEAR(sb->presentationTime(), 0.0, 1e-6) << "a restart for 0.005 s reads from 0";

    // Past the end of the sound nothing is current; an earlier time within the window reads again.
    EXPECT_EQ(r->copyNextAudioBufferForTime(4.5), nullptr);
    EXPECT_EQ(r->sampleBuffer(), nullptr);
    sb = r->copyNextAudioBufferForTime(1.0);
    ASSERT_NE(sb, nullptr);
    // The start at 1.0 - 0.01 shows that the reader was restarted after reaching the end.
    EXPECT_NEAR(sb->presentationTime(), 0.99, 1e-3);
}

TEST(QVVideoSourceGeneralReader, PictureRequestsGiveTheFrameThatCoversTheTime)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    auto r = QVVideoSourceGeneralReader::generalReaderWithFilePath(mp4);
    ASSERT_NE(r, nullptr);
    const auto reader = r->reader();
    // Pictures are 0.04 s apart, so 1.5 falls in the one shown from 1.48 to 1.52. The last picture
    // starts at 3.96 and answers later times too, as 8.9 is only 4.94 s after it. The times must
    // ascend, or a request would restart the reader.
    struct Case {
        double time;
        double shown;
    } cases[] = {{1.5, 1.48}, {1.7, 1.68}, {3.99, 3.96}, {5.0, 3.96}, {8.9, 3.96}};
    for (const Case& c : cases) {
        auto sb = r->copyNextPixelBufferForTime(c.time);
        ASSERT_NE(sb, nullptr) << c.time;
        ASSERT_TRUE(sb->isVideo());
        EXPECT_EQ(sb->imageBuffer()->pixelFormat(), kPixelFormat32BGRA);
        EXPECT_EQ(sb->imageBuffer()->width(), 320);
        EXPECT_NEAR(sb->presentationTime(), c.shown, 1e-6) << c.time;
        EXPECT_EQ(r->reader(), reader) << c.time << ": the last picture stays for five seconds after it";
    }
    // With the last picture current there is no next one, and the end time takes this marker
    // value.
    EXPECT_EQ(r->videoPresentEndDuration(), QVVideoSourceGeneralReader::kNoNextBufferTime);
    // 9.5 is 5.54 s after the last picture, beyond the window.
    EXPECT_EQ(r->copyNextPixelBufferForTime(9.5), nullptr) << "further on the reader restarts past the end";
    EXPECT_NE(r->reader(), reader);
    auto again = r->copyNextPixelBufferForTime(0.5);
    ASSERT_NE(again, nullptr) << "and restarts again for a time in the file";
    EXPECT_NEAR(again->presentationTime(), 0.48, 1e-6);
}
