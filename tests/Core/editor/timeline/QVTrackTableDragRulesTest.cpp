#include "Core/editor/timeline/QVTrackTableDragRules.h"

#include <gtest/gtest.h>

namespace {

namespace R = QVTrackTableDragRules;

const QMarginsF kInset(5, 0, 5, 0);

// Six 76-point track rows of section 0 from y 0, row 3 locked when asked.
QList<QVTrackTableCellRecord> tracks(bool lockRow3 = false) {
    QList<QVTrackTableCellRecord> out;
    for (qint64 t = 0; t < 6; ++t) {
        QVTrackTableCellRecord r;
        r.indexPath = QVTrackIndexPath::trackPath(0, t);
        r.startRect = r.frame = QRectF(0, 76 * t, 1000, 76);
        r.lock = lockRow3 && t == 3;
        out.append(r);
    }
    return out;
}

QVTrackTableCellRecord clip(qint64 row, double x, double w, qint64 sourceRow = 0) {
    QVTrackTableCellRecord r;
    r.indexPath = {0, row, sourceRow};
    r.startRect = r.frame = QRectF(x, 76 * row, w, 76);
    r.inset = kInset;
    return r;
}

struct Correction {
    QRectF proposed;
    double mouseY;
    bool lock;
    QRectF expected;
    qint64 target;
};

// The target row follows the mouse; a locked target sends the clip back to its start x and own row; x >= 0 and
// width >= 20; the mouse between rows keeps the target.
TEST(QVTrackTableDragRulesTest, TargetTrackCorrection) {
    const Correction cases[] = {
        {{300, 170, 100, 76}, 170, false, {300, 152, 100, 76}, 2},
        {{-30, 80, 10, 76}, 100, false, {0, 76, 20, 76}, 1},
        {{300, 240, 100, 76}, 240, true, {200, 76, 100, 76}, 1},
        {{300, 240, 100, 76}, 5000, false, {300, 76, 100, 76}, 1},
    };
    for (const auto& c : cases) {
        const auto dragged = clip(1, 200, 100);
        R::TrackCorrection in;
        in.dragged = &dragged;
        in.mouseY = c.mouseY;
        in.trackCells = tracks(c.lock);
        in.rowsInSection = [](qint64) { return 6; };
        std::optional<QVTrackIndexPath> target = dragged.indexPath;
        EXPECT_EQ(R::correctionTrackFrame(c.proposed, in, target), c.expected) << c.mouseY;
        ASSERT_TRUE(target);
        EXPECT_EQ(target->trackRow, c.target);
    }
}

// A group on rows 1 to 3 dragged by its clip on row 2 keeps its target between rows 1 and 4.
TEST(QVTrackTableDragRulesTest, GroupStaysInsideItsSection) {
    const auto dragged = clip(2, 200, 100);
    R::TrackCorrection in;
    in.dragged = &dragged;
    in.trackCells = tracks();
    in.selection = {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}};
    in.rowsInSection = [](qint64) { return 6; };
    for (auto [mouseRow, expected] : {std::pair{0, 1}, {5, 4}, {3, 3}}) {
        std::optional<QVTrackIndexPath> target = dragged.indexPath;
        in.mouseY = 76 * mouseRow + 10;
        R::correctionTrackFrame({200, 0, 100, 76}, in, target);
        EXPECT_EQ(target->trackRow, expected) << mouseRow;
    }
    // Members in two sections keep the group on its own rows.
    in.selection = {{0, 1, 0}, {1, 0, 0}};
    std::optional<QVTrackIndexPath> target = dragged.indexPath;
    in.mouseY = 10;
    R::correctionTrackFrame({200, 0, 100, 76}, in, target);
    EXPECT_EQ(target->trackRow, 2);
}

// Another clip ends at x 500 (content). Catches: 9 points right of it yes, 10 no, 10.5 left yes, 11 no.
TEST(QVTrackTableDragRulesTest, SnappingCatchWindow) {
    const auto other = clip(0, 395, 110); // content 400..500
    const auto points = R::fetchAnnotationAdsorptionPoints({other}, QRectF(0, 0, 1000, 500), 500, 10);
    ASSERT_EQ(points.size(), 3); // start, end, time zero
    struct Case {
        double contentX;
        bool caught;
    } cases[] = {{509, true}, {510, false}, {489.5, true}, {489, false}};
    for (const auto& c : cases) {
        const QRectF moving(c.contentX - 5, 76, 60, 76);
        const auto s = R::sourceViewAdsorption(moving, kInset, points, 10);
        EXPECT_EQ(s.head, c.caught) << c.contentX;
        EXPECT_EQ(s.frame.x(), c.caught ? 495 : moving.x()) << c.contentX;
        EXPECT_EQ(s.frame.width(), 60);
    }
}

// The points are tried in ascending x and the first that catches decides, not the nearest; an end is caught
// when the start is not.
TEST(QVTrackTableDragRulesTest, FirstCatchInXOrderWins) {
    QList<QVAdsorptionItem> points;
    points.append({QRectF(305 - 10, 0, 20, 76), {305, 0}, QVAdsorptionItem::kStartEdge});
    points.append({QRectF(296 - 10, 0, 20, 76), {296, 0}, QVAdsorptionItem::kEndEdge});
    auto s = R::sourceViewAdsorption(QRectF(298, 0, 105, 76), kInset, points, 10); // content 303..398
    EXPECT_TRUE(s.head);
    EXPECT_EQ(s.frame.x(), 291);
    points = {{QRectF(395 - 10, 0, 20, 76), {395, 0}, QVAdsorptionItem::kEndEdge}};
    s = R::sourceViewAdsorption(QRectF(298, 0, 105, 76), kInset, points, 10);
    EXPECT_TRUE(s.tail);
    EXPECT_FALSE(s.head);
    EXPECT_EQ(s.frame.x() + 5 + 95, 395);
    // Time zero is there without any clip and pulls a start within reach.
    const auto zero = R::fetchAnnotationAdsorptionPoints({}, QRectF(), 300, 10);
    ASSERT_EQ(zero.size(), 1);
    EXPECT_EQ(R::sourceViewAdsorption(QRectF(2, 0, 60, 76), kInset, zero, 10).frame.x(), -5);
    // A clip off screen gives no points.
    EXPECT_EQ(R::fetchAnnotationAdsorptionPoints({clip(0, 5000, 100)}, QRectF(0, 0, 1000, 500), 500, 10).size(), 1);
}

// A clip at x 0 dragged further left goes to -inset (its content starts at 0); a group stops on its leftmost.
TEST(QVTrackTableDragRulesTest, LeftStop) {
    auto single = clip(0, 100, 60);
    single.frame.moveLeft(0);
    EXPECT_EQ(R::limitGroupLeft({0, 0, 60, 76}, -40, single, {single}).x(), -5);
    EXPECT_EQ(R::limitGroupLeft({0, 0, 60, 76}, 10, single, {single}).x(), 0);
    auto lead = clip(1, 50, 60);
    auto dragged = clip(0, 150, 60);
    lead.frame.moveLeft(0);
    dragged.frame.moveLeft(100);
    EXPECT_EQ(R::limitGroupLeft({100, 0, 60, 76}, 60, dragged, {lead, dragged}).x(), 95);
}

// After a move each track's cells are keyed by x, a piece right after the cell that made it.
TEST(QVTrackTableDragRulesTest, RekeyByPosition) {
    const QList<QPair<QVTrackIndexPath, QRectF>> rows = {{QVTrackIndexPath::trackPath(0, 0), {0, 0, 1000, 76}},
                                                          {QVTrackIndexPath::trackPath(0, 1), {0, 76, 1000, 76}}};
    const QList<R::RekeyCell> cells = {{1, {300, 0, 50, 76}, 0},
                                       {2, {100, 0, 50, 76}, 4},
                                       {3, {0, 76, 50, 76}, 0},
                                       {5, {0, 900, 50, 76}, 0}}; // meets no row
    const auto keyed = R::resetAllSourceData(cells, rows);
    EXPECT_EQ(keyed.value({0, 0, 0}), 2u);
    EXPECT_EQ(keyed.value({0, 0, 1}), 4u);
    EXPECT_EQ(keyed.value({0, 0, 2}), 1u);
    EXPECT_EQ(keyed.value({0, 1, 0}), 3u);
    EXPECT_EQ(keyed.size(), 4);
}

// Track 3 of 5 over row 1: rows 1 and 2 move up by its height, 0 and 4 stay; back at 3 all are home.
TEST(QVTrackTableDragRulesTest, ReorderFrames) {
    const double h = 76;
    auto frames = [&](qint64 target) {
        QList<double> ys;
        for (qint64 r = 0; r < 5; ++r) ys.append(R::reorderFrame(r, QRectF(0, h * r, 100, h), 3, target, h).y());
        return ys;
    };
    EXPECT_EQ(frames(1), (QList<double>{0, 2 * h, 3 * h, 3 * h, 4 * h}));
    EXPECT_EQ(frames(3), (QList<double>{0, h, 2 * h, 3 * h, 4 * h}));
    EXPECT_EQ(frames(4), (QList<double>{0, h, 2 * h, 3 * h, 3 * h}));
    EXPECT_EQ(R::reorderPictureX(900, 200), 100);
    EXPECT_EQ(R::reorderPictureX(-900, 200), -100);
}

// Mirroring 1 -> 3 and 3 -> 1: the rows between shift by one, the moved row's cells land on the target.
TEST(QVTrackTableDragRulesTest, MirrorBothWays) {
    QHash<QVTrackIndexPath, quintptr> tc, sc;
    for (qint64 r = 0; r < 5; ++r) {
        tc.insert(QVTrackIndexPath::trackPath(0, r), 10 + r);
        sc.insert({0, r, 0}, 100 + r);
    }
    sc.insert({0, 1, 1}, 201);
    QHash<QVTrackIndexPath, quintptr> b, d;
    R::mirrorReorder(QVTrackIndexPath::trackPath(0, 1), QVTrackIndexPath::trackPath(0, 3), tc, sc, b, d);
    EXPECT_EQ(b.value({0, 1, -1}), 12u);
    EXPECT_EQ(b.value({0, 2, -1}), 13u);
    EXPECT_EQ(b.value({0, 3, -1}), 11u);
    EXPECT_EQ(d.value({0, 1, 0}), 102u);
    EXPECT_EQ(d.value({0, 2, 0}), 103u);
    EXPECT_EQ(d.value({0, 3, 0}), 101u);
    EXPECT_EQ(d.value({0, 3, 1}), 201u);
    R::mirrorReorder(QVTrackIndexPath::trackPath(0, 3), QVTrackIndexPath::trackPath(0, 1), tc, sc, b, d);
    EXPECT_EQ(b.value({0, 2, -1}), 11u);
    EXPECT_EQ(b.value({0, 3, -1}), 12u);
    EXPECT_EQ(b.value({0, 1, -1}), 13u);
    EXPECT_EQ(d.value({0, 2, 0}), 101u);
    EXPECT_EQ(d.value({0, 3, 0}), 102u);
    EXPECT_EQ(d.value({0, 1, 0}), 103u);
    EXPECT_EQ(b.value({0, 0, -1}), 10u);
    EXPECT_EQ(b.value({0, 4, -1}), 14u);
    EXPECT_EQ(R::movedRecord(QList<int>{0, 1, 2, 3}, 1, 3), (QList<int>{0, 2, 3, 1}));
}

} // namespace
