/*
 * Checks the pure calculations behind the thumbnail strip: which slots a visible stretch needs,
 * how large a picture is, which media time it shows and where it is stored. Slot times travel as
 * text with one decimal, and that same text becomes the file name, so its exact form matters.
 */
#include "Core/editor/timeline/QVThumbStripRules.h"

#include <gtest/gtest.h>

namespace {

using Rules = QVThumbStripRules;

TEST(QVThumbStripRulesTest, SlotsOfTheVisiblePart) {
    // 40 × 30 slots at 10 pt/s, visible from x 100, 300 wide: a slot every 4 s, nine slots from 8.0 s.
    const auto s = Rules::slotsForVisible(60, 10, 100, 300, 40);
    ASSERT_TRUE(s);
    // The step is 40 / 10 = 4 s. The left edge falls at 100 / 40 = 2.5 slots and rounds down to 2,
    // so the half-visible slot is kept. The slot starting exactly at the right edge, x 400, is
    // included as 40.0.
    EXPECT_EQ(s->step, 4.0);
    EXPECT_EQ(s->beginCount, 2);
    EXPECT_EQ(s->stripTimes, QStringList({"8.0", "12.0", "16.0", "20.0", "24.0", "28.0", "32.0", "36.0", "40.0"}));

    const auto fromZero = Rules::slotsForVisible(60, 10, 0, 300, 40);
    ASSERT_TRUE(fromZero);
    EXPECT_EQ(fromZero->stripTimes.mid(0, 3), QStringList({"0.0", "4.0", "8.0"}));
    const auto negative = Rules::slotsForVisible(60, 10, -30, 300, 40);
    ASSERT_TRUE(negative);
    // Rounding -30 / 40 down would give slot -1; the start is held at 0 so that no time is
    // negative.
    EXPECT_EQ(negative->beginCount, 0);
    EXPECT_EQ(negative->stripTimes.first(), QStringLiteral("0.0"));
}

TEST(QVThumbStripRulesTest, StopsGiveNoSlots) {
    struct Case {
        const char* name;
        double duration, wos, x, width, tw;
    };
    // Each case sets one input to zero and leaves the rest usable, so a failure points at the
    // check for that input. A zero scale would otherwise divide the slot width by zero.
    const Case cases[] = {
        {"no duration", 0, 10, 0, 300, 40},
        {"scale 0", 60, 0, 0, 300, 40},
        {"nothing visible", 60, 10, 0, 0, 40},
        {"slot width 0", 60, 10, 0, 300, 0},
    };
    for (const Case& c : cases) EXPECT_FALSE(Rules::slotsForVisible(c.duration, c.wos, c.x, c.width, c.tw)) << c.name;
}

TEST(QVThumbStripRulesTest, SizesTimesAndKeys) {
    EXPECT_EQ(Rules::thumbSize(QSizeF(1920, 1080), 30), QSizeF(1920 * 30 / 1080.0, 30));
    // A source without a size has no aspect ratio to scale by, so the slot becomes a square of the
    // given height.
    EXPECT_EQ(Rules::thumbSize(QSizeF(0, 0), 30), QSizeF(30, 30));
    // Speed 2 from 3.0 s into the media: strip time 4.0 shows media time 11.0.
    EXPECT_EQ(Rules::timeText(Rules::mediaTime(Rules::stripTimeFromText("4.0"), 2, 3.0)), QStringLiteral("11.0"));
    EXPECT_EQ(Rules::thumbPath("abc", "12.5"), QStringLiteral("/Thumbs/abc/12.5.jpg"));
    // The path need not exist: the key has its 32 characters and repeats for the same path even
    // without a file to read.
    const QString key = Rules::folderKey(QStringLiteral("/no/such/file.mp4"));
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(key, Rules::folderKey(QStringLiteral("/no/such/file.mp4")));
    EXPECT_NE(key, Rules::folderKey(QStringLiteral("/no/such/other.mp4")));
}

}  // namespace
