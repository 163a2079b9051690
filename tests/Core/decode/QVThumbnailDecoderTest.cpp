#include "decode/QVThumbnailDecoder.h"

#include <vector>

#include <gtest/gtest.h>

#include "DecodeTestSupport.h"
#include "QVTestSupport.h"


// The first key picture at or after the time (the last one past every key), with an index (MP4), reordered
// pictures (B-frames), packets read without an index (TS) and HEVC's open groups; one picture decoded and one
// conversion made, whatever lies between the key pictures.
TEST(QVThumbnailDecoder, TheFirstKeyPictureAtOrAfterTheTimeDecodedAloneAndScaledOnce)
{
    struct Case {
        const char* fixture;
        double at;
        double keyTime;
        int number; // drawn by the pattern: the time in hundredths
    };
    const Case cases[] = {
        {"numbered.mp4", 0.0, 0.0, 0},   {"numbered.mp4", 1.0, 1.0, 100}, {"numbered.mp4", 1.3, 2.0, 200},
        {"numbered.mp4", 3.5, 3.0, 300}, {"numberedB.mp4", 0.5, 1.0, 100}, {"numbered.ts", 1.3, 2.0, 200},
        {"sweep_hevc.mkv", 2.5, 4.0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " at " + std::to_string(c.at));
        QV_REQUIRE_FIXTURE(path, c.fixture);
        const auto picture = QVThumbnailDecoder::pictureAt(path, c.at, QSize());
        ASSERT_TRUE(picture.ok()) << qPrintable(picture.error().localizedDescription());
        EXPECT_NEAR(picture.value().time, c.keyTime, 0.02);
        EXPECT_EQ(picture.value().image.size(), QSize(320, 240));
        EXPECT_EQ(DecodeTest::drawnNumber(picture.value().image), c.number);
        EXPECT_EQ(picture.value().decodedPictures, 1);
        EXPECT_EQ(picture.value().scales, 1);
    }
}

// The asked size is the coded picture's once scaled; a quarter turn swaps the sides as shown.
TEST(QVThumbnailDecoder, ScaledToTheAskedSizeAndTurnedAsTheFileSays)
{
    QV_REQUIRE_FIXTURE(upright, "numbered.mp4");
    QV_REQUIRE_FIXTURE(rotated, "rotated90.mp4");
    const auto small = QVThumbnailDecoder::pictureAt(upright, 0, QSize(160, 120));
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small.value().image.size(), QSize(160, 120));
    EXPECT_EQ(small.value().scales, 1);
    const auto turned = QVThumbnailDecoder::pictureAt(rotated, 0, QSize(160, 120));
    ASSERT_TRUE(turned.ok());
    EXPECT_EQ(turned.value().image.size(), QSize(120, 160));
}

TEST(QVThumbnailDecoder, FilesWithoutAPictureEndWithAnError)
{
    EXPECT_FALSE(QVThumbnailDecoder::pictureAt(QStringLiteral("/nonexistent/clip.mp4"), 0, QSize(64, 48)).ok());
    const QString junk = DecodeTest::writeTemp(QStringLiteral("junk.mp4"), QByteArray(4096, 'x'));
    EXPECT_FALSE(QVThumbnailDecoder::pictureAt(junk, 0, QSize(64, 48)).ok());
    QV_REQUIRE_FIXTURE(sound, "tone.m4a");
    const auto none = QVThumbnailDecoder::pictureAt(sound, 0, QSize(64, 48));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().domain, QVThumbnailDecoder::kErrorDomain);
}
