#include "Core/editor/timeline/QVTrackTableLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(QVTrackTableLayoutTest, DefaultsWithoutAnswers) {
    QVTrackTableLayout layout;
    layout.setWidth(300);
    layout.rebuild({});
    ASSERT_EQ(layout.numberOfSections(), 1);
    EXPECT_EQ(layout.numberOfTrackRows(0), 1);
    EXPECT_EQ(layout.numberOfSources(QVTrackIndexPath::trackPath(0, 0)), 0);
    EXPECT_EQ(layout.rectForTrack(QVTrackIndexPath::trackPath(0, 0)), QRectF(0, 0, 300, 43));
    EXPECT_EQ(layout.rectForHeader(0).height(), 0);
    EXPECT_EQ(layout.totalHeight(), 43);
}

// Two sections of 80 and 120 points: section 1 starts at 80, its header lies at the top, rows rise from the
// footer, and a header height without a view counts 0.
TEST(QVTrackTableLayoutTest, SectionsRowsAndHeaders) {
    QVTrackTableLayout layout;
    layout.setWidth(500);
    QVTrackTableLayout::Source src;
    src.numberOfSections = [] { return 2; };
    src.numberOfTracks = [](qint64 s) { return s == 0 ? 2 : 1; };
    src.numberOfSources = [](const QVTrackIndexPath& p) { return p.section == 1 ? 2 : 0; };
    src.trackHeight = [](const QVTrackIndexPath& p) { return p.section == 0 ? 30.0 : 76.0; };
    src.sourceRect = [](const QVTrackIndexPath& p) { return QRectF(10 + 100 * p.sourceRow, 0, 50, 76); };
    src.headerHeight = [](qint64 s) { return s == 0 ? 15.0 : 30.0; };
    src.footerHeight = [](qint64 s) { return s == 1 ? 14.0 : 5.0; };
    src.hasHeaderView = [](qint64 s) { return s == 1; };
    src.hasFooterView = [](qint64) { return true; };
    layout.rebuild(src);
    EXPECT_EQ(layout.rectForSection(0), QRectF(0, 0, 500, 65));  // 5 + 60, header without a view is 0
    layout.sections()[0].headerHeight = 15;                      // as if it had one: 80 high
    EXPECT_EQ(layout.rectForSection(0).height(), 80);
    EXPECT_EQ(layout.rectForSection(1), QRectF(0, 80, 500, 120));
    EXPECT_EQ(layout.rectForHeader(1), QRectF(0, 170, 500, 30));
    EXPECT_EQ(layout.rectForFooter(1), QRectF(0, 80, 500, 14));
    EXPECT_EQ(layout.rectForTrack(QVTrackIndexPath::trackPath(0, 0)), QRectF(0, 5, 500, 30));
    EXPECT_EQ(layout.rectForTrack(QVTrackIndexPath::trackPath(0, 1)), QRectF(0, 35, 500, 30));
    // A clip takes y and height from its row whatever the delegate gave.
    EXPECT_EQ(layout.rectForSource({1, 0, 1}), QRectF(110, 94, 50, 76));
    for (const QVTrackIndexPath& p : {QVTrackIndexPath{1, 0, 2}, QVTrackIndexPath{0, 2, -1}, QVTrackIndexPath{2, 0, 0},
                                      QVTrackIndexPath{-1, 0, 0}})
        EXPECT_EQ(layout.rectForSource(p), QRectF()) << p.section << p.trackRow << p.sourceRow;
    EXPECT_EQ(layout.rectForTrack({0, 2, -1}), QRectF());
}

// A track row added on top moves the header up, never the existing rows.
TEST(QVTrackTableLayoutTest, AddedRowMovesHeaderOnly) {
    QVTrackTableLayout layout;
    layout.setWidth(100);
    qint64 rows = 2;
    QVTrackTableLayout::Source src;
    src.numberOfTracks = [&](qint64) { return rows; };
    src.headerHeight = [](qint64) { return 10.0; };
    src.hasHeaderView = [](qint64) { return true; };
    layout.rebuild(src);
    const QRectF row1 = layout.rectForTrack({0, 1, -1});
    const QRectF header = layout.rectForHeader(0);
    rows = 3;
    layout.rebuild(src);
    EXPECT_EQ(layout.rectForTrack({0, 1, -1}), row1);
    EXPECT_EQ(layout.rectForHeader(0), header.translated(0, 43));
}

} // namespace
