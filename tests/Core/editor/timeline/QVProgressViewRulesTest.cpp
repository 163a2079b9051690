/*
 * Checks the geometry of a progress bar and the way back from a point to a value. Both use a track
 * that starts 10 pt in and is 20 pt shorter than the view, and the results are held within 0 and
 * 1.
 */
#include "Core/editor/QVProgressViewRules.h"

#include <gtest/gtest.h>

namespace {

TEST(QVProgressViewRulesTest, HorizontalAndVerticalLayouts) {
    // 120 pt wide (L = 100) at 0.5: filled x 5 width 55, empty x 60 width 55, knob at 60.
    auto h = QVProgressViewRules::layout(QSizeF(120, 20), false, 0.5, 4);
    EXPECT_EQ(h.filled, QRectF(5, 8, 55, 4));
    EXPECT_EQ(h.empty, QRectF(60, 8, 55, 4));
    EXPECT_EQ(h.knobCenter, QPointF(60, 10));
    EXPECT_EQ(h.filledRadius, 2);
    // Ends: the parts always span 5 .. W − 5.
    for (double v : {0.0, 0.37, 1.0}) {
        auto l = QVProgressViewRules::layout(QSizeF(120, 20), false, v, 4);
        EXPECT_EQ(l.filled.left(), 5);
        EXPECT_EQ(l.empty.right(), 115);
    }
    // Vertical, 30 × 100 (L = 80) at 0.25: fills from the bottom.
    auto v = QVProgressViewRules::layout(QSizeF(30, 100), true, 0.25, 4);
    EXPECT_EQ(v.filled, QRectF(13, 5, 4, 25));
    EXPECT_EQ(v.empty, QRectF(13, 30, 4, 65));
    EXPECT_EQ(v.knobCenter, QPointF(15, 30));
}

// The value is (point − 10) / L: 60 gives 50 / 100 and the vertical 50 gives 40 / 80. A 10 pt view
// has no track length left and yields 0.
TEST(QVProgressViewRulesTest, ValuesAtPoints) {
    EXPECT_EQ(QVProgressViewRules::valueAt(QSizeF(120, 20), false, 10), 0.0);
    EXPECT_EQ(QVProgressViewRules::valueAt(QSizeF(120, 20), false, 200), 1.0);
    EXPECT_EQ(QVProgressViewRules::valueAt(QSizeF(120, 20), false, 60), 0.5);
    EXPECT_EQ(QVProgressViewRules::valueAt(QSizeF(120, 20), false, -5), 0.0);
    EXPECT_EQ(QVProgressViewRules::valueAt(QSizeF(30, 100), true, 50), 0.5);
    EXPECT_EQ(QVProgressViewRules::valueAt(QSizeF(10, 10), false, 50), 0.0);
}

}  // namespace
