/*
 * Checks a section with two rows: the section height is the header plus the rows, 30 + 76 + 43 =
 * 149, and a row count of -1 leaves none.
 */
#include "Core/editor/timeline/QVTrackTableViewSection.h"

#include <gtest/gtest.h>

namespace {

TEST(QVTrackTableViewSectionTest, HeightsAndRows) {
    QVTrackTableViewSection section;
    const double rows[] = {76, 43};
    section.setNumberOfRows(2, rows);
    section.headerHeight = 30;
    section.rowsHeight = rows[0] + rows[1];
    EXPECT_EQ(section.sectionHeight(), 149);
    EXPECT_EQ(section.numberOfRows(), 2);
    EXPECT_EQ(section.rowHeights(), QList<double>({76, 43}));
    section.setNumberOfRows(-1, rows);
    EXPECT_EQ(section.numberOfRows(), 0);
}

}  // namespace
