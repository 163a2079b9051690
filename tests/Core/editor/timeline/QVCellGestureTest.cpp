/*
 * Drives a clip cell's mouse handling with made-up events and checks what it reports and where its
 * frame ends up. A press selects and picks the possible action from the place hit, a drag begins a
 * move or a trim, and a release ends whatever was going on. The Recorder turns the delegate calls
 * into short texts, so a test can compare the whole sequence at once. In these texts state 1 is
 * the beginning, 2 a change and 3 the end, and type 5 is a move. Time comes from the recorder's
 * own clock, so double clicks do not depend on how fast the test runs.
 */
#include "Core/editor/timeline/QVCellGesture.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// A cell of a clip laid out at (100, 0) 200 × 76 with every report recorded as text, in order.
struct Recorder {
    QVCellGesture cell;
    QStringList reports;
    double clock = 100;

    // The handlers capture this, so a Recorder has to stay where it was built; a copy would still
    // write into the first one's list. Options and frame are set before any event, because a press
    // is judged against both.
    explicit Recorder(qint64 options = 15, QRectF frame = QRectF(100, 0, 200, 76)) {
        cell.setFrame(frame);
        cell.setOptions(options);
        cell.delegate.rightMouseDown = [this](const QVCellMouseEvent&) { reports << "right"; };
        cell.delegate.didSelected = [this](const QVCellMouseEvent&, QVCellHandleState s) {
            reports << QStringLiteral("selected %1").arg(s);
        };
        cell.delegate.didDoubleSelected = [this](const QVCellMouseEvent&, QVCellHandleState s) {
            reports << QStringLiteral("double %1").arg(s);
        };
        // Returning the proposed rectangle unchanged accepts it. Tests that need an owner who
        // corrects it replace this handler, and then no "rect" text is recorded.
        cell.delegate.dragRect = [this](const QRectF& r, QVCellHandleType t, const QVCellMouseEvent&) {
            reports << QStringLiteral("rect %1").arg(t);
            return r;
        };
        cell.delegate.drag = [this](const QVCellMouseEvent&, QVCellHandleType t, QVCellHandleState s) {
            reports << QStringLiteral("drag %1 %2").arg(t).arg(s);
        };
    }
    // Events carry the clock as it stands, so presses have the same time until a test moves the
    // clock forward.
    QVCellMouseEvent at(double x, double y) const { return {QPointF(x, y), clock}; }
    void press(double x, double y) { cell.mouseDown(at(x, y)); }
    void drag(double x, double y) { cell.mouseDragged(at(x, y)); }
    void release(double x, double y) { cell.mouseUp(at(x, y)); }
};

// The limit is the straight distance and must be exceeded: (3, 4) is exactly 5 and does not begin
// a move, though its parts add up to 7. Either axis alone can begin it, in both directions.
TEST(QVCellGestureTest, MoveBeginsOnlyBeyondFivePoints) {
    struct Case {
        double dx, dy;
        bool begins;
    };
    for (const Case c : {Case{5.0, 0, false}, Case{3.0, 4.0, false}, Case{5.1, 0, true}, Case{0, -5.1, true}}) {
        Recorder r;
        r.press(150, 30);
        r.drag(150 + c.dx, 30 + c.dy);
        EXPECT_EQ(r.cell.isDragging(), c.begins) << c.dx << "," << c.dy;
        EXPECT_EQ(r.reports.contains("drag 5 1"), c.begins);
        // The frame has not moved: the travel before the drag began is not applied.
        EXPECT_EQ(r.cell.frame(), QRectF(100, 0, 200, 76));
    }
}

TEST(QVCellGestureTest, MoveReportsInOrderAndOffsetsFromWhereTheDragBegan) {
    Recorder r;
    r.press(150, 30);
    r.drag(156, 30);         // begins the move here
    r.drag(196, 27);         // (+40, −3) from the begin point
    r.release(196, 27);
    // The first drag, 6 pt from the press, gives only the begin report. The second asks for a
    // rectangle before it reports the change, so the owner can correct the frame first.
    EXPECT_EQ(r.reports, QStringList({"selected 1", "drag 5 1", "rect 5", "drag 5 2", "drag 5 3"}));
    EXPECT_EQ(r.cell.frame(), QRectF(140, -3, 200, 76));
    EXPECT_EQ(r.cell.currentOffset(), QPointF(40, -3));
    // The release clears the options and the handle type, but the offset and the frame keep their
    // last values.
    EXPECT_EQ(r.cell.currentOptions(), 0);
    EXPECT_EQ(r.cell.handleType(), QVCellHandleTypeNone);
    EXPECT_FALSE(r.cell.isDragging());
}

// A trim needs no 5 pt of travel, but the movement that begins it is not applied either. In the
// first row the pointer goes from 295 to 296 to 297 and the width grows by 1, not 2. A left trim
// keeps the right edge at 300: moving by 30 gives x 130 and width 170. The change in y has no
// effect on the frame.
TEST(QVCellGestureTest, TrimsStartAtOnceFromAHandle) {
    struct Case {
        const char* name;
        double pressX;
        double dx;
        QVCellHandleType type;
        QRectF frame;
    };
    // Handles are 10 pt wide at each edge of the 200 pt cell at x 100.
    const Case cases[] = {
        {"right 1pt", 295, 1, QVCellHandleTypeRightTrim, QRectF(100, 0, 201, 76)},
        {"left +30", 104, 30, QVCellHandleTypeLeftTrim, QRectF(130, 0, 170, 76)},
        {"right -50", 299.5, -50, QVCellHandleTypeRightTrim, QRectF(100, 0, 150, 76)},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.press(c.pressX, 10);
        r.drag(c.pressX + 1, 10);  // any movement begins the trim
        ASSERT_TRUE(r.cell.isDragging()) << c.name;
        r.drag(c.pressX + 1 + c.dx, 12);
        EXPECT_EQ(r.cell.frame(), c.frame) << c.name;
        r.release(c.pressX + 1 + c.dx, 12);
        // Entry 0 is the selection from the press, so the begin of the trim is entry 1.
        EXPECT_EQ(r.reports.at(1), QStringLiteral("drag %1 1").arg(c.type)) << c.name;
        EXPECT_EQ(r.reports.last(), QStringLiteral("drag %1 3").arg(c.type)) << c.name;
    }
}

// The pointer moves 20 pt after the trim began, so width 220 is proposed and 217 comes back. The
// offset is taken from the accepted rectangle and is therefore 17, not 20.
TEST(QVCellGestureTest, TrimOffsetsFollowACorrectedRectangle) {
    Recorder r;
    // The owner snaps the right edge back by 3 pt.
    r.cell.delegate.dragRect = [](const QRectF& p, QVCellHandleType, const QVCellMouseEvent&) {
        return p.adjusted(0, 0, -3, 0);
    };
    r.press(295, 10);
    r.drag(296, 10);
    r.drag(316, 10);
    EXPECT_EQ(r.cell.frame(), QRectF(100, 0, 217, 76));
    EXPECT_EQ(r.cell.currentOffset(), QPointF(17, 0));
}

// A 15 pt cell is narrower than its two 10 pt handles together, so they overlap between 5 and 10.
// The press leaves one trim option standing, and the right one wins.
TEST(QVCellGestureTest, APointInBothHandlesIsTheRightOne) {
    Recorder r(15, QRectF(0, 0, 15, 76));
    r.press(7, 10);  // inside the left handle (0..10) and the right one (5..15)
    EXPECT_TRUE(r.cell.currentOptions() & QVDragOptionRightTrim);
    EXPECT_FALSE(r.cell.currentOptions() & QVDragOptionLeftTrim);
}

// The second press also reports as a selection; only the handle type shows that it was a double
// one. The third comes 0.29 s after the first but 0.19 s after the second, so the window cannot be
// counted from the first press alone.
TEST(QVCellGestureTest, ClicksCountInTheCellsOwnWindow) {
    Recorder r;
    r.press(150, 30);
    r.clock += 0.1;
    r.press(150, 30);
    r.clock += 0.19;
    r.press(150, 30);  // a third within 0.2 s of the second: nothing
    EXPECT_EQ(r.reports, QStringList({"selected 1", "selected 1"}));
    EXPECT_EQ(r.cell.handleType(), QVCellHandleTypeDoubleSelect);
    r.clock += 0.2;  // the window has passed: a new first click
    r.press(150, 30);
    EXPECT_EQ(r.reports.size(), 3);
    EXPECT_EQ(r.cell.handleType(), QVCellHandleTypeSelect);
    EXPECT_EQ(r.cell.clickCount(), 1);
}

TEST(QVCellGestureTest, DoublePressEndsWithTheDoubleSelectionOnATrimRelease) {
    Recorder r;
    r.press(295, 10);
    r.clock += 0.1;
    r.press(295, 10);
    r.release(295, 10);  // the trim handle press never moved: its end still comes
    EXPECT_EQ(r.reports, QStringList({"selected 1", "selected 1", "double 3"}));
}

// The press lies in the left handle, but without movement no trim begins. The release therefore
// closes the selection with state 3 and sends no drag report.
TEST(QVCellGestureTest, APressOnAHandleReleasedInPlaceEndsTheSelection) {
    Recorder r;
    r.press(104, 10);
    r.release(104, 10);
    EXPECT_EQ(r.reports, QStringList({"selected 1", "selected 3"}));
    EXPECT_EQ(r.cell.currentOptions(), 0);
}

// Options 8 allow neither trimming nor moving, so drags far beyond 5 pt leave the frame alone. The
// release sends no end report either, unlike a release on a handle.
TEST(QVCellGestureTest, PressesOnlyCellsNeverDrag) {
    Recorder r(8);
    r.press(150, 30);
    r.drag(200, 60);
    r.drag(260, 60);
    r.release(260, 60);
    r.clock += 0.1;
    r.press(150, 30);
    EXPECT_EQ(r.reports, QStringList({"selected 1", "selected 1"}));
    EXPECT_EQ(r.cell.frame(), QRectF(100, 0, 200, 76));
    EXPECT_FALSE(r.cell.hasLeftTrimView());
}

TEST(QVCellGestureTest, ALockedCellReportsOnlyItsRightPress) {
    Recorder r;
    r.cell.setLock(true);
    EXPECT_FALSE(r.cell.isCanEdit());
    r.press(150, 30);
    r.drag(170, 30);
    r.drag(190, 30);
    r.release(190, 30);
    r.clock += 0.1;
    r.press(150, 30);
    r.cell.rightMouseDown(r.at(150, 30));
    EXPECT_EQ(r.reports, QStringList({"right"}));
    EXPECT_EQ(r.cell.handleType(), QVCellHandleTypeNone);
    EXPECT_EQ(r.cell.frame(), QRectF(100, 0, 200, 76));

    // Unlocked again, the next move begins afresh with its own began report.
    r.cell.setLock(false);
    // A whole second puts the next press outside the double click window, so it counts as a first
    // click.
    r.clock += 1;
    r.press(150, 30);
    r.drag(160, 30);
    r.drag(170, 30);
    // Entry 0 is still the "right" from the locked part, so the comparison starts at entry 1.
    EXPECT_EQ(r.reports.mid(1, 2), QStringList({"selected 1", "drag 5 1"}));
}

// With no handler to answer, the proposed rectangle is used as it is. The move begins at (60, 10),
// and going on to (80, 20) shifts the cell by (20, 10).
TEST(QVCellGestureTest, WithoutADelegateTheCellStillMoves) {
    QVCellGesture cell;
    cell.setFrame(QRectF(0, 0, 100, 76));
    cell.setOptions(15);
    cell.mouseDown({QPointF(50, 10), 0});
    cell.mouseDragged({QPointF(60, 10), 0});
    cell.mouseDragged({QPointF(80, 20), 0});
    cell.mouseUp({QPointF(80, 20), 0});
    EXPECT_EQ(cell.frame(), QRectF(20, 10, 100, 76));
}

// The proposal is 40 pt to the right, but the owner answers with the starting rectangle. The
// offset follows that answer and not the pointer, so it stays zero.
TEST(QVCellGestureTest, AMoveAnsweredBackToTheStartKeepsAZeroOffset) {
    Recorder r;
    r.cell.delegate.dragRect = [&](const QRectF&, QVCellHandleType, const QVCellMouseEvent&) {
        return r.cell.startRect();
    };
    r.press(150, 30);
    r.drag(160, 30);
    r.drag(200, 30);
    EXPECT_EQ(r.cell.frame(), QRectF(100, 0, 200, 76));
    EXPECT_EQ(r.cell.currentOffset(), QPointF(0, 0));
}

}  // namespace
