#include "Core/editor/timeline/QVEditTrackViewRules.h"

#include <gtest/gtest.h>

namespace {

using namespace QVEditTrackViewRules;

TEST(QVEditTrackViewRulesTest, NeedleIsPinnedAndHiddenOutsideTheStrip) {
    struct Case {
        double contentX, visibleX, width;
        double x;
        bool hidden;
    };
    const Case cases[] = {
        {100, 0, 400, 295, false},
        {100, 150, 400, 195, true},  // left of the strip
        {0, 0, 400, 195, false},
        {400, 0, 400, 595, false},   // the strip's right end still shows it
        {700, 0, 400, 595, true},    // right of the strip
        {700, 400, 400, 495, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentX);
        const NeedlePlace p = needlePlace(c.contentX, c.visibleX, c.width);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.hidden, c.hidden);
    }
}

TEST(QVEditTrackViewRulesTest, NeedleDragTimes) {
    // Began at 1.234 s, 30 fps: the start is fixed at frame 37.
    const NeedleDrag began = needleDragTime(1, 0, 0, 1.234, 5, 30, 0, 400);
    EXPECT_DOUBLE_EQ(began.time, 37.0 / 30);
    EXPECT_DOUBLE_EQ(began.startTime, 37.0 / 30);
    // 40 pt to the right at 5 pt/s: 8 s later, frame-rounded.
    const double start = began.startTime;
    EXPECT_DOUBLE_EQ(needleDragTime(2, -40, start, 0, 5, 30, 0, 400).time, 277.0 / 30);
    // Past the visible end (80 s at 5 pt/s over 400 pt) it is held there while dragged, not on release.
    EXPECT_DOUBLE_EQ(needleDragTime(2, -1000, start, 0, 5, 30, 0, 400).time, 80);
    EXPECT_GT(needleDragTime(3, -1000, start, 0, 5, 30, 0, 400).time, 80);
    // Left of time 0 reports 0 in states 2 and 3.
    EXPECT_EQ(needleDragTime(2, 500, start, 0, 5, 30, 0, 400).time, 0);
    EXPECT_EQ(needleDragTime(3, 500, start, 0, 5, 30, 0, 400).time, 0);
    // A project rate of 0 rounds at 30 fps.
    EXPECT_DOUBLE_EQ(needleDragTime(1, 0, 0, 1.234, 5, 0, 0, 400).time, 37.0 / 30);
}

TEST(QVEditTrackViewRulesTest, ContentWidthLeavesOneScreenAfterTheEnd) {
    EXPECT_EQ(contentWidth(10, 5, 600), 1200);
    EXPECT_EQ(contentWidth(1000, 5, 600), 5600);
    EXPECT_EQ(contentWidth(0, 5, 600), 1200);
}

}  // namespace
