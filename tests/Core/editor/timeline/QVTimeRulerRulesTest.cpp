#include "Core/editor/timeline/QVTimeRulerRules.h"

#include <gtest/gtest.h>

#include "QVTestSupport.h"

namespace {

using namespace QVTimeRulerRules;

TEST(QVTimeRulerRulesTest, ZoomGivesCodeAndScaleAt30Fps) {
    struct Case {
        double zoom;
        qint64 code;
        double widthOfSecond;
    };
    const Case cases[] = {
        {0, 72, 80.0 / 3600},
        {0.5, 65, 2 * (0.5 - 5.0 / 11) * 10 + 80.0 / 30}, // about 3.576
        {0.95, 5, 600 * (0.95 - 10.0 / 11) * 10 + 480},    // about 725.5
        {1, 5, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(timeStepFormZoom(c.zoom, 30), c.code);
        EXPECT_NEAR(widthOfSecondForZoom(c.zoom, 30), c.widthOfSecond, 1e-9);
    }
    EXPECT_NEAR(widthOfSecondForZoom(0.5, 30), 3.576, 1e-3);
    EXPECT_NEAR(widthOfSecondForZoom(0.95, 30), 725.5, 0.1);
    EXPECT_EQ(stepOfSecondWithZoom(0.5, 30), 30);
    EXPECT_EQ(numbersOfSmallStepsForTSType(65), 6);
}

TEST(QVTimeRulerRulesTest, ZoomOutsideTheRangeCountsAsItsEnd) {
    EXPECT_EQ(widthOfSecondForZoom(1.7, 30), widthOfSecondForZoom(1, 30));
    EXPECT_EQ(widthOfSecondForZoom(-3, 30), widthOfSecondForZoom(0, 30));
    EXPECT_EQ(timeStepFormZoom(-3, 30), 72);
}

TEST(QVTimeRulerRulesTest, FrameCodesFollowTheRate) {
    struct Case {
        double fps;
        qint64 coarse, fine;
    };
    const Case cases[] = {{15, 5, 3}, {24, 12, 6}, {25, 15, 5}, {30, 10, 5}, {60, 30, 10}, {0, 10, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        const QList<qint64> codes = validTimeStepTypes(c.fps);
        ASSERT_EQ(codes.size(), 11);
        EXPECT_EQ(codes.first(), 72);
        EXPECT_EQ(codes[8], 60);
        EXPECT_EQ(codes[9], c.coarse);
        EXPECT_EQ(codes[10], c.fine);
        // The finest band at zoom 1: 80 pt per big step plus the growth of a tenth of a band.
        const double rate = timelineFps(c.fps);
        EXPECT_NEAR(widthOfSecondForZoom(1, c.fps), rate / c.fine * 100 * 0.1 * 10 + 80 / (c.fine / rate), 1e-9);
    }
}

TEST(QVTimeRulerRulesTest, LabelsCountHoursMinutesSecondsAndFrames) {
    EXPECT_EQ(labelText(65, 3, 30), QStringLiteral("00:01:30:00"));
    EXPECT_EQ(labelText(10, 4, 30), QStringLiteral("00:00:01:10"));
    EXPECT_EQ(labelText(72, 27, 30), QStringLiteral("27:00:00:00")); // hours do not wrap
    EXPECT_EQ(labelText(12, 5, 24), QStringLiteral("00:00:02:12"));
    // 29.97 fps counts 30 frames a second; a frame that rounds to 30 carries into the seconds.
    EXPECT_EQ(labelText(10, 950, 29.97), QStringLiteral("00:05:17:00")); // 316.98 s
}

TEST(QVTimeRulerRulesTest, LabelsIgnoreTheUsersLocale) {
    QVTest::DecimalCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale on this machine";
    EXPECT_EQ(labelText(10, 4, 30), QStringLiteral("00:00:01:10"));
}

TEST(QVTimeRulerRulesTest, FitFindsTheWidestZoomThatShowsTheProject) {
    EXPECT_EQ(trackAutoFitWithDuration(0, 600, 30), 0.5);
    EXPECT_EQ(trackAutoFitWithDuration(-2, 600, 30), 0.5);
    // A tenth of a second fits at every zoom.
    EXPECT_EQ(trackAutoFitWithDuration(0.1, 600, 30), 1.0);
    // A hundred hours is too wide even at zoom 0: the coarsest zoom, never below it.
    EXPECT_EQ(trackAutoFitWithDuration(360000, 600, 30), 0.0);
    // Two minutes in 600 pt: the fitted zoom shows it, the next step would not.
    const double z = trackAutoFitWithDuration(120, 600, 30);
    EXPECT_GT(z, 0);
    EXPECT_LT(z, 1);
    EXPECT_LE(widthOfSecondForZoom(z, 30) * 120, 600);
    EXPECT_GT(widthOfSecondForZoom(z + 0.01, 30) * 120, 600);
}

TEST(QVTimeRulerRulesTest, FramesRoundInSinglePrecisionTiesToEven) {
    EXPECT_DOUBLE_EQ(roundToFrame(1.234, 30), 37.0 / 30);
    EXPECT_DOUBLE_EQ(roundToFrame(1.234, 0), 37.0 / 30); // a rate of 0 counts as 30
    EXPECT_DOUBLE_EQ(roundToFrame(0.5 / 25, 25), 0);      // half a frame rounds to the even frame
    EXPECT_DOUBLE_EQ(roundToFrame(1.5 / 25, 25), 2.0 / 25);
    EXPECT_FLOAT_EQ(static_cast<float>(clickTime(100, 3)), 100.0f / 3);
    EXPECT_EQ(clickTime(100, 0), 0);
}

}  // namespace
