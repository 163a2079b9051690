/*
 * Pins down the pure rules behind a player window by calling the static functions of
 * PlayWindowRules with fixed numbers, so no window, file or player is needed. Transport presses
 * are checked as a step from the state before (playing, rate, position, duration) to a new rate
 * plus a possible jump to either end. The other groups check export sizes and their labels, GIF
 * frame counts, times and size estimates, and the window's size limits. The tests share only the
 * label helper and its multiplication sign, and can run in any order.
 */
#include "app/player/PlayWindowRules.h"

#include <gtest/gtest.h>

namespace {

const QString kTimes = QString(QChar(0x00D7));

// Builds a label such as 854×480 with U+00D7, not the letter x; the same text is parsed back
// through sizeFromItem below.
QString item(int w, int h)
{
    return QString::number(w) + kTimes + QString::number(h);
}

// State before a press and the rate expected after each speed button. The play button needs no
// column, since its result depends on playing alone.
struct RateCase {
    bool playing;
    float rate;
    bool canFastForward;
    float afterFastForward;
    float afterReverse;
};

// Every row of the transition table, with and without fast forward.
TEST(PlayWindowRules, RateTransitionsFollowTheTable)
{
    // Forward cycles 1, 2, 4, 1 and reverse -1, -2, -4, -1; changing direction starts at 1 or -1.
    // Without fast forward, either button pressed during playback gives 1, yet reverse from
    // stopped still gives -1.
    const RateCase cases[] = {
        {false, 0, true, 2, -1},  {false, 0, false, 1, -1},  {true, 1, true, 2, -1},   {true, 1, false, 1, 1},
        {true, 2, true, 4, -1},   {true, 2, false, 1, 1},    {true, 4, true, 1, -1},   {true, 4, false, 1, 1},
        {true, -1, true, 1, -2},  {true, -1, false, 1, 1},   {true, -2, true, 1, -4},  {true, -2, false, 1, 1},
        {true, -4, true, 1, -1},  {true, -4, false, 1, 1},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "playing " << c.playing << " rate " << c.rate << " ff " << c.canFastForward);
        // Position 5 of 10 is far from both ends, so the end jumps stay out of the rate check.
        EXPECT_FLOAT_EQ(PlayWindowRules::fastForwardPressed(c.playing, c.rate, c.canFastForward, 5, 10).rate,
                        c.afterFastForward);
        EXPECT_FLOAT_EQ(PlayWindowRules::reversePressed(c.playing, c.rate, c.canFastForward, 5, 10).rate,
                        c.afterReverse);
        EXPECT_FLOAT_EQ(PlayWindowRules::playPressed(c.playing, 5, 10).rate, c.playing ? 0.0f : 1.0f);
    }
}

TEST(PlayWindowRules, PressesNearTheEndsMoveThePlayHead)
{
    EXPECT_TRUE(PlayWindowRules::playPressed(false, 9.95, 10).seekToStart);
    EXPECT_FALSE(PlayWindowRules::playPressed(false, 9.85, 10).seekToStart);
    // A press while playing pauses, so it must not jump even 0.05 s before the end.
    EXPECT_FALSE(PlayWindowRules::playPressed(true, 9.95, 10).seekToStart);
    EXPECT_TRUE(PlayWindowRules::fastForwardPressed(false, 0, true, 9.95, 10).seekToStart);
    EXPECT_TRUE(PlayWindowRules::reversePressed(false, 0, true, 0.05, 10).seekToEnd);
    EXPECT_FALSE(PlayWindowRules::reversePressed(false, 0, true, 0.2, 10).seekToEnd);
    // Rates very close to zero count as stopped, and the sign is irrelevant: -0.02 is playing.
    EXPECT_FALSE(PlayWindowRules::isPlaying(0.005f));
    EXPECT_TRUE(PlayWindowRules::isPlaying(-0.02f));
}

TEST(PlayWindowRules, FourFastForwardsFromStoppedCycleTheBadge)
{
    float rate = 0;
    bool playing = false;
    QStringList badges;
    for (int i = 0; i < 4; ++i) {
        // Each result feeds the next press, giving rates 2, 4, 1, 2; normal speed has an empty
        // badge.
        rate = PlayWindowRules::fastForwardPressed(playing, rate, true, 1, 10).rate;
        playing = true;
        const auto badge = PlayWindowRules::badgeForRate(rate);
        EXPECT_TRUE(badge.forward);
        badges << badge.text;
    }
    EXPECT_EQ(badges, QStringList({"2x", "4x", "", "2x"}));
    EXPECT_EQ(PlayWindowRules::badgeForRate(-1).text, "");
    EXPECT_FALSE(PlayWindowRules::badgeForRate(-4).forward);
    EXPECT_EQ(PlayWindowRules::badgeForRate(-4).text, "4x");
}

TEST(PlayWindowRules, ChromeAndBar)
{
    EXPECT_FALSE(PlayWindowRules::chromeVisible(false, false, false));
    EXPECT_TRUE(PlayWindowRules::chromeVisible(false, true, false));
    EXPECT_TRUE(PlayWindowRules::chromeVisible(false, false, true));
    EXPECT_TRUE(PlayWindowRules::chromeVisible(true, false, false));
    EXPECT_EQ(PlayWindowRules::barHeight(false), 6);
    EXPECT_EQ(PlayWindowRules::barHeight(true), 10);
}

TEST(PlayWindowRules, SizeItemsForLandscapeAndPortrait)
{
    // The computed side is rounded, then one is added: 480 * 16 / 9 = 853.33 becomes 854, and an
    // exact 1280 becomes 1281.
    EXPECT_EQ(PlayWindowRules::itemsForVideoSize(QSizeF(1920, 1080)),
              QList<QString>({"Origin Size", item(1281, 720), item(1139, 640), item(854, 480), item(570, 320),
                              item(428, 240), item(285, 160), item(143, 80), "Custom"}));
    const auto hd = PlayWindowRules::itemsForVideoSize(QSizeF(1280, 720));
    // The 720 preset drops out because it is not smaller than the video's own height.
    EXPECT_EQ(hd.size(), 9 - 1);
    EXPECT_EQ(hd[1], item(1139, 640));
    const auto portrait = PlayWindowRules::itemsForVideoSize(QSizeF(1080, 1920));
    // In portrait the preset applies to the width, the shorter side.
    EXPECT_EQ(portrait[1], item(720, 1281));
    EXPECT_EQ(portrait[2], item(640, 1139));
    EXPECT_EQ(PlayWindowRules::itemsForVideoSize(QSizeF(0, 0)), QList<QString>({"Origin Size", "Custom"}));

    QSizeF size;
    EXPECT_TRUE(PlayWindowRules::sizeFromItem(item(854, 480), &size));
    EXPECT_EQ(size, QSizeF(854, 480));
    EXPECT_FALSE(PlayWindowRules::sizeFromItem("Custom", &size));
}

TEST(PlayWindowRules, CustomFieldsKeepTheAspectWithinTheVideo)
{
    const QSizeF video(1920, 1080);
    EXPECT_EQ(PlayWindowRules::customSizeForWidth(960, video), QSizeF(960, 541));
    // The typed side is capped at the video's, then the other is derived with the same extra one:
    // 1080 + 1 = 1081.
    EXPECT_EQ(PlayWindowRules::customSizeForWidth(4000, video), QSizeF(1920, 1081));
    EXPECT_EQ(PlayWindowRules::customSizeForHeight(540, video), QSizeF(961, 540));
    EXPECT_EQ(PlayWindowRules::customSizeForHeight(5000, video), QSizeF(1921, 1080));
    // A zero in either field falls back to the full video size; fractions are cut, so 960.7
    // becomes 960.
    EXPECT_EQ(PlayWindowRules::customSizeAtEnd(0, 541, video), video);
    EXPECT_EQ(PlayWindowRules::customSizeAtEnd(960, 0, video), video);
    EXPECT_EQ(PlayWindowRules::customSizeAtEnd(960.7, 541, video), QSizeF(960, 541));
}

TEST(PlayWindowRules, SizeEstimates)
{
    EXPECT_EQ(PlayWindowRules::gifSizeEstimate(QSizeF(1920, 1080), 10, 11), "17MB");
    EXPECT_EQ(PlayWindowRules::gifSizeEstimate(QSizeF(854, 480), 10, 11), "5MB");
    EXPECT_EQ(PlayWindowRules::gifSizeEstimate(QSizeF(160, 90), 2, 5), "37KB");
    // 43200 frames against 110 in the first case: the estimate grows with the frame count, and the
    // unit changes to GB.
    EXPECT_EQ(PlayWindowRules::gifSizeEstimate(QSizeF(1920, 1080), 3600, 12), "6.4GB");
}

TEST(PlayWindowRules, GifFramesOfTwoAndAHalfSecondsAtElevenFps)
{
    const int count = PlayWindowRules::gifFrameCount(2.5, 11);
    // Whole frame intervals plus the one at time zero: 2.5 * 11 = 27.5, cut to 27, plus 1. A zero
    // duration gives no frames at all.
    EXPECT_EQ(count, 28);
    const auto times = PlayWindowRules::gifFrameTimes(count, 11, 2.5);
    ASSERT_EQ(times.size(), 28);
    EXPECT_DOUBLE_EQ(times.front(), 0);
    EXPECT_DOUBLE_EQ(times.back(), 27.0 / 11);
    // The fourth frame would fall at 3 / 2 = 1.5 s.
    EXPECT_EQ(PlayWindowRules::gifFrameTimes(4, 2, 1.2).back(), 1.2); // capped at the duration
    EXPECT_EQ(PlayWindowRules::gifFrameCount(3600, 12), 43201);
    EXPECT_EQ(PlayWindowRules::gifFrameCount(0, 12), 0);
}

TEST(PlayWindowRules, WindowSizeRule)
{
    const QSizeF screen(1920, 1050);
    const QSizeF video(1920, 1080);
    // Width rises to the minimum of 660; height is the 124 of extra space plus 660 * 9 / 16 =
    // 371.25, cut to 371.
    EXPECT_EQ(PlayWindowRules::fixSize(QSizeF(500, 300), video, screen, 124), QSizeF(660, 124 + 371));
    // The picture alone would need about 3704, so the screen height limits the result.
    EXPECT_EQ(PlayWindowRules::fixSize(QSizeF(1000, 300), QSizeF(1080, 4000), screen, 124), QSizeF(1000, 1050));
    EXPECT_EQ(PlayWindowRules::fixSize(QSizeF(5000, 300), video, screen, 124).width(), 1920);
    // With an empty video size there is no aspect to apply, and the requested size returns
    // unchanged, even below the minimums.
    EXPECT_EQ(PlayWindowRules::fixSize(QSizeF(500, 100), QSizeF(0, 0), screen, 124), QSizeF(500, 100));
    // 700 * 100 / 4000 is only 17.5, so the minimum height of 220 applies.
    EXPECT_EQ(PlayWindowRules::fixSize(QSizeF(700, 10), QSizeF(4000, 100), screen, 0).height(), 220);
}

} // namespace
