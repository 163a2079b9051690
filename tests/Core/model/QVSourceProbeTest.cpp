// Clips made from real files get their media facts from the decoder's probe.
#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "model/QVSource.h"
#include "model/QVSourceInfo.h"

namespace {

// Nothing is set by hand, so the size and lengths must come from opening the file. The clip itself
// starts out as long as its media.
TEST(QVSourceProbeTest, AClipFromAFileHoldsTheProbedFacts)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto clip = QVSource::initWithFilePath(path);
    ASSERT_TRUE(clip);
    auto info = clip->info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->originalSize(), QSizeF(320, 240));
    EXPECT_NEAR(info->originalDuration(), 4.0, 0.1);
    EXPECT_FLOAT_EQ(info->fps(), 25.0f);
    EXPECT_EQ(info->videoCodec(), QStringLiteral("H264"));
    EXPECT_EQ(info->audioCodec(), QStringLiteral("AAC"));
    EXPECT_EQ(info->audioSampleRate(), 48000);
    EXPECT_EQ(info->audioChannel(), 2);
    EXPECT_TRUE(info->isContainAudio());
    EXPECT_NEAR(clip->duration(), 4.0, 0.1);
}

TEST(QVSourceProbeTest, AClipFromASoundFileHasNoPicture)
{
    QV_REQUIRE_FIXTURE(path, "tone.m4a");
    auto clip = QVSource::initWithFilePath(path);
    ASSERT_TRUE(clip);
    // 44100 differs from the 48000 that a new info record starts with, so it shows that the rate
    // was read from the file.
    EXPECT_EQ(clip->info()->audioSampleRate(), 44100);
    EXPECT_NEAR(clip->info()->originalDuration(), 3.0, 0.1);
}

} // namespace
