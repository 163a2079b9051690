/*
 * Drives the selection through a fake table, with no widgets involved. Presses and setters go into
 * QVTrackTableSelection, which asks the host lambdas for cells, paths and links, writes each
 * cell's selected look back and reports the outcome. The tests therefore compare three things that
 * must agree: the selection's own lists, the looks and the order and size of the reports. Track
 * and clip selections exclude each other, and the modifier state decides whether a press replaces
 * or adds.
 */
#include "Core/editor/timeline/QVTrackTableSelection.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

namespace {

// Clip cells 1..4 on row 0 (clip row = id - 1); 2 and 3 are linked. Track cells 10 and 11.
struct Table {
    QHash<quintptr, bool> looks;
    QStringList reports;
    // Declared after looks and reports so that both exist before host() hands out lambdas that
    // capture this. Those lambdas also tie a Table to its address, so it must not be copied or
    // moved.
    QVTrackTableSelection selection{host()};

    QVTrackTableSelection::Host host() {
        QVTrackTableSelection::Host h;
        // An id that was never set reads as false, so a fresh table starts with nothing selected.
        h.isSelected = [this](quintptr id) { return looks.value(id); };
        h.setSelected = [this](quintptr id, bool v) { looks[id] = v; };
        h.indexPath = [](quintptr id) {
            return id >= 10 ? QVTrackIndexPath::trackPath(0, qint64(id - 10)) : QVTrackIndexPath{0, 0, qint64(id - 1)};
        };
        // An id of 0 stands for no cell, which is why the real ids start at 1.
        h.cachedTrackCell = [](const QVTrackIndexPath& p) { return p.trackRow < 2 ? quintptr(10 + p.trackRow) : 0; };
        h.cachedSourceCell = [](const QVTrackIndexPath& p) {
            return p.sourceRow >= 0 && p.sourceRow < 4 ? quintptr(p.sourceRow + 1) : 0;
        };
        h.linkedCells = [](quintptr id) { return id == 2 || id == 3 ? QList<quintptr>{2, 3} : QList<quintptr>{}; };
        // Each report is logged as name and number of paths, such as "selS:2". The lambda keeps
        // just the pointer to the name, which is fine for the string literals passed here.
        auto report = [this](const char* name) {
            return [this, name](const QVTrackTableSelection::Paths& p) {
                reports.append(QStringLiteral("%1:%2").arg(QLatin1String(name)).arg(p.size()));
            };
        };
        h.didSelectTracks = report("selT");
        h.didDeselectTracks = report("deselT");
        h.didSelectSources = report("selS");
        h.didDeselectSources = report("deselS");
        return h;
    }
    // Lists the ids in ascending order, whatever order they were selected in, so its result can
    // differ in order from sources().
    QList<quintptr> selectedLooks() const {
        QList<quintptr> out;
        for (quintptr id : {1, 2, 3, 4})
            if (looks.value(id)) out.append(id);
        return out;
    }
    // flagsChanged receives the whole set of held modifiers, so 0 means all released and
    // shift(true) also lets go of Ctrl.
    void ctrl(bool down) { selection.modifiers().flagsChanged(down ? QVTrackTableModifierState::kCommandFlag : 0); }
    void shift(bool down) { selection.modifiers().flagsChanged(down ? QVTrackTableModifierState::kShiftFlag : 0); }
};

TEST(QVTrackTableSelectionTest, PlainPresses) {
    Table t;
    t.selection.pressSource(2); // a linked clip brings its partner
    EXPECT_EQ(t.selection.sources(), (QList<quintptr>{2, 3}));
    // The deselect report for the other kind comes first, and it comes with 0 paths even though no
    // track was selected.
    EXPECT_EQ(t.reports, (QStringList{"deselT:0", "selS:2"}));
    t.selection.pressSource(3); // a press on a selected clip keeps the group
    EXPECT_EQ(t.selection.sources(), (QList<quintptr>{2, 3}));
    t.selection.pressSource(1);
    EXPECT_EQ(t.selection.sources(), (QList<quintptr>{1}));
    EXPECT_EQ(t.selectedLooks(), (QList<quintptr>{1}));
    t.selection.pressTrack(10);
    EXPECT_TRUE(t.selection.sources().isEmpty());
    EXPECT_EQ(t.selection.tracks(), (QList<quintptr>{10}));
    t.reports.clear();
    t.selection.pressTrack(10); // a press on the selected track deselects it
    EXPECT_TRUE(t.selection.tracks().isEmpty());
    // Deselecting by a second press is still reported through didSelectTracks, now with an empty
    // list, and not through didDeselectTracks.
    EXPECT_EQ(t.reports, (QStringList{"deselS:0", "selT:0"}));
}

TEST(QVTrackTableSelectionTest, CtrlAndShift) {
    Table t;
    t.selection.pressSource(1);
    t.ctrl(true);
    t.selection.pressSource(4); // adds
    EXPECT_EQ(t.selection.sources(), (QList<quintptr>{1, 4}));
    t.selection.pressSource(2); // adds with its linked clip
    EXPECT_EQ(t.selection.sources(), (QList<quintptr>{1, 4, 2, 3}));
    t.selection.pressSource(2); // a selected linked clip stays selected
    // Clip 2 moves to the end: the contents stay the same but the order changes from 2, 3 to 3, 2.
    EXPECT_EQ(t.selection.sources(), (QList<quintptr>{1, 4, 3, 2}));
    t.selection.pressSource(4); // a selected clip without links goes
    EXPECT_EQ(t.selection.sources(), (QList<quintptr>{1, 3, 2}));
    EXPECT_EQ(t.selectedLooks(), (QList<quintptr>{1, 2, 3}));
    t.ctrl(false);
    EXPECT_FALSE(t.selection.modifiers().holdCommand());
    t.shift(true);
    t.selection.pressSource(2); // Shift alone: no linked clips
    // Clip 2 was already selected, yet the group is not kept as in a plain press: 1 and 3 drop out
    // and 2 stays alone.
    EXPECT_EQ(t.selection.sources(), (QList<quintptr>{2}));
    EXPECT_EQ(t.selectedLooks(), (QList<quintptr>{2}));
}

TEST(QVTrackTableSelectionTest, ModifierState) {
    QVTrackTableModifierState m;
    m.flagsChanged(QVTrackTableModifierState::kCommandFlag);
    EXPECT_TRUE(m.holdCommand());
    // Ctrl held, then Shift: Command flips off.
    m.flagsChanged(QVTrackTableModifierState::kCommandFlag | QVTrackTableModifierState::kShiftFlag);
    EXPECT_FALSE(m.holdCommand());
    EXPECT_FALSE(m.holdShift());
    m.flagsChanged(0);
    // An ordinary key held: a modifier clears both.
    m.keyDown();
    // One key is down, so the count is 1 and Shift is not taken as held.
    m.flagsChanged(QVTrackTableModifierState::kShiftFlag);
    EXPECT_FALSE(m.holdShift());
    m.keyUp();
    // A stray key-up leaves the count at 0, so Ctrl works again at once.
    m.keyUp();
    EXPECT_EQ(m.keyCount(), 0);
    m.flagsChanged(QVTrackTableModifierState::kCommandFlag);
    EXPECT_TRUE(m.holdCommand());
    // Leaves both a held Ctrl and a counted key behind, so that reset has each of them to clear.
    m.keyDown();
    m.reset();
    EXPECT_EQ(m.keyCount(), 0);
    EXPECT_FALSE(m.holdCommand());
}

TEST(QVTrackTableSelectionTest, SettersAndEmptyPress) {
    Table t;
    // The paths name cells 1, 4 and 2. Each one replaces the selection before it, so the last wins
    // and brings its linked clip 3.
    t.selection.selectSources({{0, 0, 0}, {0, 0, 3}, {0, 0, 1}});
    EXPECT_EQ(t.selection.sources(), (QList<quintptr>{2, 3}));
    t.selection.selectTracks({QVTrackIndexPath::trackPath(0, 0), QVTrackIndexPath::trackPath(0, 1)});
    // The last path wins for tracks too, leaving 11 without 10.
    EXPECT_EQ(t.selection.tracks(), (QList<quintptr>{11}));
    EXPECT_TRUE(t.selection.sources().isEmpty());
    t.selection.pressSource(4);
    t.selection.pressEmpty(); // the list and the looks go together
    EXPECT_TRUE(t.selection.sources().isEmpty());
    EXPECT_TRUE(t.selectedLooks().isEmpty());
    t.reports.clear();
    t.selection.cancelAllSelect();
    // Both kinds are reported, tracks first, although nothing was selected any more.
    EXPECT_EQ(t.reports, (QStringList{"deselT:0", "deselS:0"}));
}

} // namespace
