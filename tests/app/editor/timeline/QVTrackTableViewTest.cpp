#include "UserInput.h"
#include "app/editor/timeline/QVTrackTableView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "Core/editor/timeline/QVTrackTableCutPreview.h"
#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/timeline/QVTrackTableViewSourceCell.h"
#include "app/editor/timeline/QVTrackTableViewTrackCell.h"
#include "app/editor/timeline/QVTrackTransitionView.h"
#include "model/QVTrackItem.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"
#include "model/QVVideoSource.h"

namespace {

constexpr double kWos = 20;   // points per second
constexpr double kRow = 76;

std::shared_ptr<QVSource> video(double start, double duration) {
    auto s = QVSource::create<QVVideoSource>();
    s->setStartTime(start);
    s->setDuration(duration);
    return s;
}

// An owner as the track view and the header column are: sections of tracks with their clips, clip rectangles
// from times, and every report recorded.
struct Owner : QVTrackTableViewDataSource, QVTrackTableViewDelegate {
    QList<QList<std::shared_ptr<QVTrackItem>>> sections;
    bool clips = true;
    bool draggableTracks = false;
    QList<qint64> moveStates;
    std::optional<QVTrackIndexPath> moveTarget;
    QList<QList<QVTrackIndexPath>> selected;
    QList<std::pair<qint64, qint64>> exchanges; // (state, target row or -1)
    int scrolls = 0;
    QScrollArea* scrolledView = nullptr;
    QVTrackTableView* mirror = nullptr;

    std::shared_ptr<QVTrackItem> track(const QVTrackIndexPath& p) const { return sections[p.section][p.trackRow]; }
    qint64 numberOfSectionsInTableView(QVTrackTableView&) override { return sections.size(); }
    qint64 numberOfTracksInSection(QVTrackTableView&, qint64 s) override { return sections[s].size(); }
    qint64 numberOfSourcesInTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& p) override {
        return clips ? track(p)->sources().size() : 0;
    }
    QVTrackTableViewTrackCell* cellForTrackAtIndexPath(QVTrackTableView& t, const QVTrackIndexPath& p) override {
        auto* cell = t.dequeueReusableCellWithTrackItem(track(p));
        if (!cell) cell = new QVTrackTableViewTrackCell(track(p));
        cell->setBackgroundColor(p.trackRow % 2 ? QColor(0x2A, 0x2A, 0x30) : QColor(0x24, 0x24, 0x29));
        cell->setWidthOfSeconds(kWos);
        if (draggableTracks) cell->setOptions(QVDragOptionMove | QVDragOptionPressed);
        return cell;
    }
    QVTrackTableViewSourceCell* cellForSourceAtIndexPath(QVTrackTableView& t, const QVTrackIndexPath& p) override {
        const auto source = track(p)->sources()[p.sourceRow];
        auto* cell = t.dequeueReusableCellWithSource(source);
        return cell ? cell : QVTrackTableViewSourceCell::cellForSource(source, nullptr);
    }
    bool providesSourceCells() const override { return clips; }

    double heightForTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&) override { return kRow; }
    QRectF rectForSourceAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& p) override {
        const auto s = track(p)->sources()[p.sourceRow];
        return {s->startTime() * kWos - 5, 0, s->duration() * kWos + 10, kRow};
    }
    void didSelectSources(QVTrackTableView&, const QList<QVTrackIndexPath>& p) override { selected.append(p); }
    void moveSourceCell(QVTrackTableView&, QVTrackTableViewSourceCell*, const QVTrackIndexPath&,
                        const std::optional<QVTrackIndexPath>& to, const QList<QVTrackIndexPath>&,
                        QVCellHandleState state) override {
        moveStates.append(state);
        moveTarget = to;
    }
    void exchangeTrackIndex(QVTrackTableView&, const QVTrackIndexPath& from, const std::optional<QVTrackIndexPath>& to,
                            QVCellHandleState state) override {
        exchanges.append({state, to ? to->trackRow : -1});
        if (mirror) mirror->moveTrackIndexPath(from, to.value_or(from), state);
    }
    void didScroll(QVTrackTableView&, QScrollArea* view, QPointF) override {
        ++scrolls;
        scrolledView = view;
    }
};

std::shared_ptr<QVTrackItem> trackWith(QVSourceList sources) {
    auto t = QVTrackItem::create();
    t->setSources(sources);
    return t;
}

// Sends a mouse event to a cell at a point of the document's y-up space.
void send(QWidget& cell, QEvent::Type type, QPointF yUp, Qt::MouseButtons buttons = Qt::LeftButton,
          Qt::KeyboardModifiers modifiers = {}) {
    auto* c = dynamic_cast<QVTrackTableViewCell*>(&cell);
    ASSERT_TRUE(c);
    const QRectF f = c->frame();
    const QPointF local(yUp.x() - f.x(), f.height() - (yUp.y() - f.y()));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, cell.mapToGlobal(local), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : buttons,
                  modifiers);
    QApplication::sendEvent(&cell, &e);
}

// Two sections: one audio-like track with one clip, and two video tracks: a long clip K on row 0 and a short
// clip M on row 1.
struct ClipTable {
    Owner owner;
    QVTrackTableView table;
    std::shared_ptr<QVSource> k = video(1, 10), m = video(2, 2), a = video(0, 3);
    ClipTable() {
        owner.sections = {{trackWith({a})}, {trackWith({k}), trackWith({m})}};
        table.resize(600, 240);
        table.setDataSource(&owner);
        table.setDelegate(&owner);
        table.reloadData();
        table.show();
    }
};

TEST(QVTrackTableViewTest, LayoutReuseAndDelete) {
    ClipTable t;
    EXPECT_EQ(t.table.documentHeight(), 3 * kRow);
    auto* kCell = t.table.cellForSourceRowAtSource(t.k);
    ASSERT_TRUE(kCell);
    EXPECT_EQ(t.table.indexPathForCell(kCell), (QVTrackIndexPath{1, 0, 0}));
    EXPECT_EQ(kCell->frame(), QRectF(15, kRow, 210, kRow));
    // y-up: the lowest row sits at the bottom of the widget.
    EXPECT_EQ(t.table.cellForSourceRowAtSource(t.a)->geometry().bottom() + 1, int(3 * kRow));
    t.table.updateAllSource();
    EXPECT_EQ(t.table.cellForSourceRowAtSource(t.k), kCell); // a cell stays with its path
    EXPECT_EQ(t.table.dequeueReusableCellWithSource(video(1, 10)), nullptr);
    t.table.deleteRowWithIndexPaths({QVTrackIndexPath::trackPath(1, 0)});
    EXPECT_EQ(t.table.cachedSourceCells().size(), 3); // the reload asks for every cell again
    EXPECT_NE(t.table.cellForSourceRowAtSource(t.k), nullptr);
}

// A clip dragged over the middle of a longer one: states 1, 2..., 3, the covered clip cut as the plain rules
// cut it, a piece of it after the moving clip, and the cache keyed by position after the drop.
TEST(QVTrackTableViewTest, ClipDragShowsCutPreview) {
    ClipTable t;
    t.k->transitionParameter()->setHeadTransition([] {
        auto tr = QVTransition::create();
        tr->setTransitionType(3);
        tr->setDuration(1);
        return tr;
    }());
    t.table.reloadData();
    auto* kCell = t.table.cellForSourceRowAtSource(t.k);
    auto* mCell = t.table.cellForSourceRowAtSource(t.m);
    ASSERT_TRUE(kCell && mCell);
    const QRectF kStart = kCell->frame(), mStart = mCell->frame();
    const QPointF press(mStart.x() + 25, mStart.y() + 38);
    send(*mCell, QEvent::MouseButtonPress, press);
    send(*mCell, QEvent::MouseMove, press + QPointF(6, 0));
    const QPointF begin = press + QPointF(6, 0);
    send(*mCell, QEvent::MouseMove, begin + QPointF(30, -kRow));
    send(*mCell, QEvent::MouseMove, begin + QPointF(60, -kRow));
    EXPECT_EQ(t.owner.moveStates, (QList<qint64>{1, 2, 2}));
    ASSERT_TRUE(t.owner.moveTarget);
    EXPECT_EQ(*t.owner.moveTarget, QVTrackIndexPath::trackPath(1, 0).track());
    EXPECT_EQ(mCell->frame(), mStart.translated(60, -kRow));

    QVTrackTableCutPreview rules;
    QVTrackTableCellRecord kRec{1, {1, 0, 0}, kStart, kStart, kCell->contentViewInset()};
    QVTrackTableCellRecord mRec{2, {1, 1, 0}, mCell->frame(), mStart, mCell->contentViewInset()};
    rules.begin({kRec});
    rules.change({mRec});
    EXPECT_EQ(kCell->frame(), rules.candidates().first().frame);
    EXPECT_EQ(kCell->frame(), QRectF(15, kRow, 90, kRow)); // content 20..100, up to the moving clip
    EXPECT_TRUE(kCell->isDragCut());
    ASSERT_TRUE(rules.piece(2));
    QVTrackTableViewSourceCell* piece = nullptr;
    for (auto* w : t.table.documentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* c = dynamic_cast<QVTrackTableViewSourceCell*>(w); c && c != kCell && c->source() == t.k && c->isVisible())
            piece = c;
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->frame(), rules.piece(2)->frame);
    EXPECT_TRUE(t.table.transitionViewsArray().isEmpty()); // none while a clip moves
    QVTest::grabWidget(t.table, "track_table", "cut_preview");

    send(*mCell, QEvent::MouseButtonRelease, begin + QPointF(60, -kRow));
    EXPECT_EQ(t.owner.moveStates.last(), 3);
    EXPECT_EQ(t.table.cachedSourceCells().value({1, 0, 0}), kCell);
    EXPECT_EQ(t.table.cachedSourceCells().value({1, 0, 1}), mCell);
    EXPECT_EQ(t.table.cachedSourceCells().value({1, 0, 2}), piece);
    EXPECT_FALSE(kCell->isDragCut());
    // Buttons again after the drop: K's start carries a transition and shows; empty ends stay hidden.
    int shown = 0;
    for (auto* b : t.table.transitionViewsArray()) shown += b->state() != QVTrackTransitionView::kHidden;
    EXPECT_EQ(shown, 1);
    QVTest::grabWidget(t.table, "track_table", "after_drop");
}

// A button whose icon takes no presses (its track hidden) hands a press and drag on its area to the clip beneath.
TEST(QVTrackTableViewTest, TransitionButtonPassesDragsToTheClip) {
    ClipTable t;
    auto tr = QVTransition::create();
    tr->setTransitionType(11);
    tr->setDuration(1);
    t.k->transitionParameter()->setHeadTransition(tr);
    t.owner.sections[1][0]->setVisible(false);
    t.table.reloadData();
    QVTrackTransitionView* button = nullptr;
    for (auto* b : t.table.transitionViewsArray())
        if (b->state() != QVTrackTransitionView::kHidden) button = b;
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnable());
    EXPECT_EQ(button->frame(), QRectF(22, kRow + 26, 24, 24));
    EXPECT_EQ(button->iconImageButton()->normalImage(), QStringLiteral("transition_clockwipe01_nor"));
    // Through the window: the button is what lies under the pointer, and it hands the drag on. The table
    // takes its transition buttons away while a clip moves, so the drag goes on in the window's coordinates.
    QWidget* top = button->window();
    const QPoint at = button->mapTo(top, button->rect().center());
    QVTest::pressLikeUser(button, button->rect().center());
    QVTest::moveLikeUser(top, at + QPoint(8, 0));
    QVTest::moveLikeUser(top, at + QPoint(30, 0));
    QVTest::releaseLikeUser(top, at + QPoint(30, 0));
    ASSERT_FALSE(t.owner.moveStates.isEmpty()) << "the clip beneath saw no drag";
    EXPECT_EQ(t.owner.moveStates.first(), 1);
    EXPECT_EQ(t.owner.moveStates.last(), 3);
    EXPECT_GT(t.table.cellForSourceRowAtSource(t.k)->frame().x(), 15);
}

TEST(QVTrackTableViewTest, CtrlClickAddsToSelection) {
    ClipTable t;
    QWindow* window = t.table.window()->windowHandle();
    ASSERT_TRUE(window);
    auto* aCell = t.table.cellForSourceRowAtSource(t.a);
    auto* kCell = t.table.cellForSourceRowAtSource(t.k);
    auto click = [](QVTrackTableViewCell* c, Qt::KeyboardModifiers mods = {}) {
        const QPointF p = c->frame().center();
        send(*c, QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
        send(*c, QEvent::MouseButtonRelease, p, Qt::LeftButton, mods);
    };
    click(aCell);
    QTest::keyPress(window, Qt::Key_Control);
    EXPECT_TRUE(t.table.holdCommand());
    click(kCell, Qt::ControlModifier);
    QTest::keyRelease(window, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(t.table.holdCommand());
    EXPECT_EQ(t.table.multiSelectedSourceCellArray().size(), 2);
    EXPECT_TRUE(aCell->isSelected() && kCell->isSelected());
    EXPECT_EQ(t.owner.selected.last().size(), 2);
    // Ordinary keys count; a stray key-up never leaves the count below zero.
    QTest::keyRelease(window, Qt::Key_A);
    EXPECT_EQ(t.table.keyCount(), 0);
    // A press on empty space (above the document, which is shorter than the table) clears the list and the looks.
    QVTest::clickLikeUser(t.table.scrollView()->viewport(), QPoint(590, 4));
    EXPECT_TRUE(t.table.multiSelectedSourceCellArray().isEmpty());
    EXPECT_FALSE(aCell->isSelected() || kCell->isSelected());
}

// A header drag in one table moves the rows of a mirroring table while it goes.
TEST(QVTrackTableViewTest, HeaderDragMirrors) {
    ClipTable clips;
    Owner headerOwner;
    headerOwner.clips = false;
    headerOwner.draggableTracks = true;
    headerOwner.sections = {{trackWith({}), trackWith({}), trackWith({})}};
    headerOwner.mirror = &clips.table;
    clips.owner.sections = {{trackWith({video(0, 2)}), trackWith({video(3, 2)}), trackWith({video(6, 2)})}};
    clips.table.reloadData();
    QVTrackTableView header;
    header.resize(195, 240);
    header.setDataSource(&headerOwner);
    header.setDelegate(&headerOwner);
    header.reloadData();
    header.show();

    auto* row0 = header.trackCellAtIndexPath(QVTrackIndexPath::trackPath(0, 0));
    auto* mirrored = clips.table.trackCellAtIndexPath(QVTrackIndexPath::trackPath(0, 0));
    auto* mirroredClip = clips.table.sourceCellAtIndexPath({0, 0, 0});
    ASSERT_TRUE(row0 && mirrored && mirroredClip);
    const QPointF p(50, 38);
    send(*row0, QEvent::MouseButtonPress, p);
    send(*row0, QEvent::MouseMove, p + QPointF(0, 6));
    send(*row0, QEvent::MouseMove, p + QPointF(0, kRow + 6)); // over row 1
    EXPECT_EQ(clips.table.trackCellAtIndexPath(QVTrackIndexPath::trackPath(0, 1)), mirrored);
    EXPECT_EQ(mirrored->frame().y(), kRow);
    EXPECT_EQ(mirroredClip->frame().y(), kRow);
    EXPECT_EQ(header.trackCellAtIndexPath(QVTrackIndexPath::trackPath(0, 1))->frame().y(), 0); // made room
    send(*row0, QEvent::MouseMove, p + QPointF(0, 2 * kRow + 6)); // row 2
    EXPECT_EQ(mirrored->frame().y(), 2 * kRow);
    send(*row0, QEvent::MouseMove, p + QPointF(0, 6)); // back to the start
    EXPECT_EQ(mirrored->frame().y(), 0);
    send(*row0, QEvent::MouseButtonRelease, p + QPointF(0, 6));
    EXPECT_EQ(headerOwner.exchanges,
              (QList<std::pair<qint64, qint64>>{{1, -1}, {2, 1}, {2, 2}, {2, 0}, {3, 0}}));
    EXPECT_FALSE(clips.table.isTrackDragging());

    // A first target of row 0 is not reported at state 2: nothing was reported yet.
    headerOwner.exchanges.clear();
    auto* row1 = header.trackCellAtIndexPath(QVTrackIndexPath::trackPath(0, 1));
    send(*row1, QEvent::MouseButtonPress, QPointF(50, kRow + 38));
    send(*row1, QEvent::MouseMove, QPointF(50, kRow + 44));
    send(*row1, QEvent::MouseMove, QPointF(50, 30));
    send(*row1, QEvent::MouseButtonRelease, QPointF(50, 30));
    EXPECT_EQ(headerOwner.exchanges, (QList<std::pair<qint64, qint64>>{{1, -1}, {3, 0}}));
}

TEST(QVTrackTableViewTest, UserScrollsReportAndCodeDoesNot) {
    ClipTable t;
    Owner other;
    other.sections = {{trackWith({})}};
    other.clips = false;
    QVTrackTableView second;
    second.setDataSource(&other);
    second.setDelegate(&other);
    t.table.resize(600, 100); // shorter than the document: it scrolls
    QApplication::processEvents();
    t.table.setContentOffset({0, 50});
    EXPECT_EQ(t.owner.scrolls, 0);
    EXPECT_EQ(t.table.contentOffset(), QPointF(0, 50));
    QWidget* viewport = t.table.scrollView()->viewport();
    QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(t.owner.scrolls, 1);
    EXPECT_EQ(other.scrolls, 1); // every table hears it
    EXPECT_EQ(other.scrolledView, t.table.scrollView());
}

} // namespace
