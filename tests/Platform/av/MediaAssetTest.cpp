/*
 * Loads fixtures through MediaAsset and compares duration, tracks, codec codes, picture size,
 * rotation and sound format with a table of expected values. One parameterized test runs once for
 * each table row and treats a missing track as a result to check, not as a reason to skip.
 * Separate tests cover the conversion between text and four-character codes, and the two kinds of
 * load failure: input refused up front and files the libraries fail to read.
 */
#include "av/MediaAsset.h"

#include <cmath>

#include <gtest/gtest.h>

#include <QFile>

#include "QVTestSupport.h"

namespace {

// The size is the one before rotation, so rotated90.mp4 is listed as 320 x 240 although it is
// presented as 240 x 320.
struct AssetCase {
    const char* fixture;
    double duration;
    const char* videoCode; // nullptr: no video
    double width, height;
    int rotation; // clockwise; the ffmpeg 5.1 program writes its rotate=90 tag as a counterclockwise turn
    int sampleRate; // 0: no audio
    int channels;
};

class MediaAssetFixtures : public ::testing::TestWithParam<AssetCase> {};

} // namespace

TEST_P(MediaAssetFixtures, DescribesDurationTracksAndCodes)
{
    const AssetCase& c = GetParam();
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(c.fixture));
    auto loaded = MediaAsset::load(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error().localizedDescription().toStdString();
    const auto& asset = loaded.value();
    ASSERT_TRUE(asset->hasDuration());
    EXPECT_NEAR(asset->duration(), c.duration, 0.06);
    const MediaTrack* video = asset->firstTrack(MediaType::Video);
    if (c.videoCode) {
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(MediaAsset::fourCharCodeText(video->codecType), QString::fromLatin1(c.videoCode));
        EXPECT_EQ(asset->naturalSize(), QSizeF(c.width, c.height));
        EXPECT_EQ(asset->rotation(), c.rotation);
        // Only a quarter turn swaps the sides; at 0 or 180 degrees the presentation size must
        // equal the natural one.
        const bool turned = c.rotation == 90 || c.rotation == 270;
        EXPECT_EQ(asset->presentationSize(), turned ? QSizeF(c.height, c.width) : QSizeF(c.width, c.height));
        EXPECT_GT(video->frameRate, 0);
    } else {
        // A sound-only file still loads: its size and rotation read as zero instead of giving an
        // error.
        EXPECT_EQ(video, nullptr);
        EXPECT_EQ(asset->naturalSize(), QSizeF(0, 0));
        EXPECT_EQ(asset->rotation(), 0);
    }
    const MediaTrack* audio = asset->firstTrack(MediaType::Audio);
    if (c.sampleRate) {
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->sampleRate, c.sampleRate);
        EXPECT_EQ(audio->channels, c.channels);
    } else {
        EXPECT_EQ(audio, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Platform, MediaAssetFixtures,
    ::testing::Values(AssetCase{"pattern.mp4", 4.0, "avc1", 320, 240, 0, 48000, 2},
                      AssetCase{"pattern.mkv", 4.0, "avc1", 320, 240, 0, 48000, 2}, // code from the codec
                      AssetCase{"rotated90.mp4", 4.0, "avc1", 320, 240, 90, 48000, 2},
                      AssetCase{"odd161x91.mkv", 2.0, "mp4v", 161, 91, 0, 0, 0},
                      AssetCase{"rle.mov", 1.0, "rle ", 64, 48, 0, 0, 0},
                      AssetCase{"mjpeg422.avi", 2.0, "jpeg", 320, 240, 0, 0, 0}, // the codec's, not AVI's "MJPG"
                      AssetCase{"tone.m4a", 3.0, nullptr, 0, 0, 0, 44100, 2},
                      AssetCase{"surround51.wav", 2.0, nullptr, 0, 0, 0, 48000, 6}),
    [](const auto& info) {
        QString n = QString::fromLatin1(info.param.fixture);
        // GoogleTest accepts only letters, digits and underscores here, so pattern.mp4 becomes
        // pattern_mp4. The extension stays in the name to keep it distinct from pattern_mkv.
        n.replace(QLatin1Char('.'), QLatin1Char('_'));
        return n.toStdString();
    });

TEST(MediaAsset, FourCharCodesAreBigEndianAndExact)
{
    // The first letter takes the top byte: 'a' 0x61, 'v' 0x76, 'c' 0x63, '1' 0x31.
    EXPECT_EQ(MediaAsset::fourCharCode("avc1"), 0x61766331u);
    // The trailing space counts as a character and gives the low byte 0x20.
    EXPECT_EQ(MediaAsset::fourCharCode("dvc "), 0x64766320u);
    // Text that is not exactly four characters long gives 0; it is neither padded nor cut.
    EXPECT_EQ(MediaAsset::fourCharCode("avc"), 0u);
    EXPECT_EQ(MediaAsset::fourCharCode("avc11"), 0u);
    EXPECT_EQ(MediaAsset::fourCharCodeText(0x53565131u), QStringLiteral("SVQ1"));
}

TEST(MediaAsset, UnreadableFilesGiveAnError)
{
    const QString dir = QVTest::makeTempDir();
    const QString garbage = dir + QStringLiteral("/broken.mp4");
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
    // Closing flushes QFile's buffer, so the load below sees all 4096 bytes.
    f.close();
    // A file the libraries cannot read gives their error; no file at all is refused before any open.
    auto broken = MediaAsset::load(garbage);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().domain, QStringLiteral("FFmpeg"));
    EXPECT_FALSE(MediaAsset::isRefusedInput(broken.error()));
    EXPECT_FALSE(broken.error().localizedDescription().isEmpty());
    for (const QString& path : {dir + QStringLiteral("/missing.mp4"), dir, QString()}) {
        auto loaded = MediaAsset::load(path);
        ASSERT_FALSE(loaded.ok()) << path.toStdString();
        EXPECT_TRUE(MediaAsset::isRefusedInput(loaded.error())) << path.toStdString();
        EXPECT_FALSE(loaded.error().localizedDescription().isEmpty());
    }
}
