/*
 * Drives single timeline cells with hand-built Qt mouse events and checks what they report through
 * their delegate and where their frame ends up. CellFixture turns a y-up document point into a
 * widget-local event and delivers it with sendEvent, which returns only after the cell has handled
 * it, so the report list can be read straight away. The cell takes its time from the fixture's
 * clock field, so multi-press timing does not depend on how fast the test runs. The last test
 * sends its events by hand to a track cell.
 */
#include "app/editor/timeline/QVTrackTableViewCell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>

#include "app/editor/timeline/QVTrackTableViewSourceCell.h"
#include "model/QVVideoSource.h"

namespace {

// A clip cell at (100, 20) 210 × 76 in a 600 × 200 document, every report recorded in order. Events are sent
// at document points given in y-up coordinates, as the table sees them.
struct CellFixture {
    QWidget document;
    QVTrackTableViewSourceCell* cell = nullptr;
    QStringList reports;
    double clock = 50;

    // The callbacks capture this, so the fixture must stay where it was constructed; a copy would
    // leave them writing to the old object.
    CellFixture() {
        document.resize(600, 200);
        auto clip = QVSource::create<QVVideoSource>();
        clip->setDuration(20);
        // The kind is passed separately from the source: this cell is an Audio one although its
        // clip is a QVVideoSource.
        cell = new QVTrackTableViewSourceCell(QVClipCellKind::Audio, &document);
        cell->setSource(clip);
        cell->setFrame(QRectF(100, 20, 210, 76));
        cell->setClock([this] { return clock; });
        auto& d = cell->delegate();
        d.rightMouseDown = [this](const QVCellMouseEvent&) { reports << "right"; };
        d.didSelected = [this](const QVCellMouseEvent&, QVCellHandleState s) { reports << QStringLiteral("selected %1").arg(s); };
        d.didDoubleSelected = [this](const QVCellMouseEvent&, QVCellHandleState s) { reports << QStringLiteral("double %1").arg(s); };
        // Gets the rectangle the cell proposes and hands it back unchanged, so the frames checked
        // below are the cell's own arithmetic.
        d.dragRect = [this](const QRectF& r, QVCellHandleType t, const QVCellMouseEvent&) {
            reports << QStringLiteral("rect %1").arg(t);
            return r;
        };
        d.drag = [this](const QVCellMouseEvent&, QVCellHandleType t, QVCellHandleState s) {
            reports << QStringLiteral("drag %1 %2").arg(t).arg(s);
        };
        document.show();
    }

    void send(QEvent::Type type, QPointF yUpDocPoint, Qt::MouseButton button = Qt::LeftButton) {
        const QPointF qtDoc(yUpDocPoint.x(), document.height() - yUpDocPoint.y());
        // With the cell's top at 200 − 20 − 76 = 104, the point (150, 50) becomes (150, 150) in
        // the document and (50, 46) in the cell. The position is read again for every event, so
        // points stay right after a drag has moved the cell.
        const QPointF local = qtDoc - QPointF(cell->pos());
        // Qt's held-button set no longer contains the button being released, while a move names no
        // causing button but still has the left one held.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, local, document.mapToGlobal(qtDoc), button == Qt::NoButton ? Qt::NoButton : button,
                      type == QEvent::MouseMove ? Qt::MouseButtons(Qt::LeftButton) : buttons, Qt::NoModifier);
        QApplication::sendEvent(cell, &e);
    }
    void press(double x, double y) { send(QEvent::MouseButtonPress, {x, y}); }
    void doubleClick(double x, double y) { send(QEvent::MouseButtonDblClick, {x, y}); }
    void move(double x, double y) { send(QEvent::MouseMove, {x, y}, Qt::NoButton); }
    void release(double x, double y) { send(QEvent::MouseButtonRelease, {x, y}); }
};

TEST(QVTrackTableViewCellTest, AMoveByMouseReportsInOrderAndPlacesTheWidget) {
    CellFixture f;
    f.press(150, 50);
    f.move(155, 50);  // 5.0 pt: no move yet
    EXPECT_FALSE(f.cell->gesture().isDragging());
    // 5.1 pt from the press starts the move, and this point, not the press, becomes its origin. It
    // reports state 1 only; the rectangle is first asked for on the next move.
    f.move(155.1, 50);
    f.move(195.1, 47);  // (+40, −3) from where the move began
    f.release(195.1, 47);
    EXPECT_EQ(f.reports, QStringList({"selected 1", "drag 5 1", "rect 5", "drag 5 2", "drag 5 3"}));
    EXPECT_EQ(f.cell->frame(), QRectF(140, 17, 210, 76));
    // Widget geometry is rounded from the y-up frame: top = 200 − 17 − 76.
    EXPECT_EQ(f.cell->geometry(), QRect(140, 107, 210, 76));
}

TEST(QVTrackTableViewCellTest, TrimFromAHandleKeepsTheResizeCursor) {
    CellFixture f;
    f.press(305, 50);  // the right handle: the last 10 pt
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    // One point is enough to start a trim, unlike the move above. The width is counted from here:
    // 276 − 306 = −30 takes 210 to 180, and the 5 pt of vertical travel changes nothing.
    f.move(306, 50);
    f.move(276, 55);
    f.release(276, 55);
    EXPECT_EQ(f.reports, QStringList({"selected 1", "drag 6 1", "rect 6", "drag 6 2", "drag 6 3"}));
    EXPECT_EQ(f.cell->frame(), QRectF(100, 20, 180, 76));
    // The override cursor belongs to the whole application, so one left after the release would
    // carry over into other tests.
    EXPECT_FALSE(QApplication::overrideCursor());
}

TEST(QVTrackTableViewCellTest, QtDoubleClicksTakeThePressPath) {
    CellFixture f;
    f.press(150, 50);
    f.release(150, 50);
    f.clock += 0.1;
    f.doubleClick(150, 50);  // Qt's double-click event: the cell's own window counts it as the second press
    f.release(150, 50);
    f.clock += 0.1;
    f.press(150, 50);
    EXPECT_EQ(f.reports, QStringList({"selected 1", "selected 1"}));
    EXPECT_EQ(f.cell->gesture().handleType(), QVCellHandleTypeDoubleSelect);
}

TEST(QVTrackTableViewCellTest, ALockedCellReportsOnlyItsRightPress) {
    CellFixture f;
    f.cell->setLock(true);
    EXPECT_EQ(f.cell->alpha(), 0.5);
    f.press(150, 50);
    // 20 and then 40 pt of travel is far beyond what starts a move on an unlocked cell, so the
    // silence comes from the lock.
    f.move(170, 50);
    f.move(190, 50);
    f.release(190, 50);
    f.send(QEvent::MouseButtonPress, {150, 50}, Qt::RightButton);
    EXPECT_EQ(f.reports, QStringList({"right"}));
    EXPECT_EQ(f.cell->frame(), QRectF(100, 20, 210, 76));
}

}  // namespace

#include "app/editor/timeline/QVTrackTableViewTrackCell.h"
#include "model/QVTrackItem.h"

namespace {

TEST(QVTrackTableViewTrackCellTest, TakesTheTracksLockAndVisibilityAndNeverDrags) {
    auto track = std::make_shared<QVTrackItem>();
    track->setLock(true);
    track->setVisible(false);
    QWidget document;
    document.resize(400, 100);
    auto* cell = new QVTrackTableViewTrackCell(track, &document);
    EXPECT_EQ(cell->options(), QVDragOptionPressed);
    EXPECT_TRUE(cell->isLock());
    EXPECT_FALSE(cell->isCanEdit());
    EXPECT_FALSE(cell->isCellVisible());
    // Unlocked and handed over again before the mouse events; with the lock still on, a missing
    // drag could be due to the lock and not to the options.
    track->setLock(false);
    cell->setTrackItem(track);
    EXPECT_TRUE(cell->isCanEdit());
    cell->setFrame(QRectF(0, 0, 400, 76));
    QStringList reports;
    cell->delegate().didSelected = [&](const QVCellMouseEvent&, QVCellHandleState s) { reports << QString::number(s); };
    cell->delegate().drag = [&](const QVCellMouseEvent&, QVCellHandleType, QVCellHandleState) { reports << "drag"; };
    cell->setClock([] { return 1.0; });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 30), cell->mapToGlobal(QPointF(50, 30)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cell, &press);
    // 100 pt sideways would start a move on the clip cell above; with only the Pressed option the
    // press is reported and the frame stays.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 30), cell->mapToGlobal(QPointF(150, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cell, &move);
    EXPECT_EQ(reports, QStringList({"1"}));
    EXPECT_EQ(cell->frame(), QRectF(0, 0, 400, 76));
}

}  // namespace
