/*
 * Checks a strip of key-frame marks: where they sit, how plain and Command clicks change the
 * selection, and how quick repeated clicks become a double click. Each test builds its own
 * fixture, clicks marks through it, then reads back the selected points, the button states and the
 * recorded callbacks. Time comes from a settable clock, so a test decides whether two clicks
 * belong together without waiting.
 */
#include "app/editor/timeline/QVSourceCellKeyframeView.h"

#include <gtest/gtest.h>

#include <QTest>

#include "UserInput.h"

#include "app/editor/timeline/QVBaseButton.h"
#include "model/QVKeyFramesPoint.h"

namespace {

struct Marks {
    QVSourceCellKeyframeView view;
    double clock = 10;
    int selectedReports = 0;
    QList<std::shared_ptr<QVKeyFramesPoint>> doubleClicked;

    Marks() {
        view.resize(300, 20);
        view.setWidthOfSeconds(5);
        // The lambda reads the field at each call, so raising clock between clicks moves the
        // view's time. Steps of 0.3 keep clicks apart, while 0.1 joins them into a double click.
        view.setClock([this] { return clock; });
        for (double t : {1.0, 2.5, 6.0}) {
            auto p = QVKeyFramesPoint::create();
            p->setTime(t);
            view.keyframePointsArray().append(p);
        }
        // The points must be in the array by now: the buttons are built from it in the same order,
        // which is why mark(i) and point(i) belong together.
        view.addKeyframePointsView();
        view.keyframeDidSelected = [this](QVSourceCellKeyframeView&, const auto&) { ++selectedReports; };
        view.keyframeDoubleClicked = [this](QVSourceCellKeyframeView&, const auto& points) { doubleClicked = points; };
    }
    QVBaseButton& mark(int i) { return *view.keyframePointViewsArray()[i]; }
    std::shared_ptr<QVKeyFramesPoint> point(int i) { return view.keyframePointsArray()[i]; }
    void click(int i) {
        if (!view.isVisible()) {
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        }
        // The marks overlap at 5 pt/s: pressed near the left edge, which the next mark leaves uncovered.
        QVTest::clickLikeUser(&mark(i), QPoint(3, 10));
    }
};

TEST(QVSourceCellKeyframeViewTest, MarksSitAtTheirTimes) {
    Marks m;
    ASSERT_EQ(m.view.keyframePointViewsArray().size(), 3);
    EXPECT_EQ(m.mark(1).geometry(), QRect(13, 0, 20, 20));  // 2.5 s × 5 pt/s = 12.5, rounded
    EXPECT_EQ(m.mark(2).property("tag").toInt(), 12);
}

TEST(QVSourceCellKeyframeViewTest, ClicksSelectAloneOrWithCommand) {
    Marks m;
    m.click(0);
    m.clock += 0.3;
    m.click(1);  // without Command: only B
    EXPECT_EQ(m.view.selectPointArray(), QList<std::shared_ptr<QVKeyFramesPoint>>({m.point(1)}));
    EXPECT_FALSE(m.mark(0).isSelected());
    m.clock += 0.3;
    m.view.setIsHoldCommand(true);
    m.click(0);  // with Command: both
    EXPECT_EQ(m.view.selectPointArray().size(), 2);
    m.clock += 0.3;
    m.click(1);  // a Command click on a selected mark takes it alone out
    EXPECT_EQ(m.view.selectPointArray(), QList<std::shared_ptr<QVKeyFramesPoint>>({m.point(0)}));
    EXPECT_TRUE(m.mark(0).isSelected());
    EXPECT_FALSE(m.mark(1).isSelected());
    // One report per click, the deselecting one included.
    EXPECT_EQ(m.selectedReports, 4);
}

TEST(QVSourceCellKeyframeViewTest, ADoubleClickReportsThePoint) {
    Marks m;
    m.click(2);
    m.clock += 0.1;
    m.click(2);
    m.clock += 0.1;
    m.click(2);  // a third in the window does nothing
    // Only the first click reports a selection; the second goes to keyframeDoubleClicked instead.
    EXPECT_EQ(m.selectedReports, 1);
    EXPECT_EQ(m.doubleClicked, QList<std::shared_ptr<QVKeyFramesPoint>>({m.point(2)}));
    EXPECT_EQ(m.view.selectPointArray(), QList<std::shared_ptr<QVKeyFramesPoint>>({m.point(2)}));
    EXPECT_TRUE(m.mark(2).isSelected());
    // Selecting by point, without a click, also replaces the old selection.
    m.view.didSelectedKeyframePoint(m.point(0));
    EXPECT_TRUE(m.mark(0).isSelected());
    EXPECT_FALSE(m.mark(2).isSelected());
}

}  // namespace
