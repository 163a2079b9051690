#include "Core/editor/timeline/QVTrackTableCutPreview.h"

#include <gtest/gtest.h>

namespace {

const QMarginsF kInset(5, 0, 5, 0);

QVTrackTableCellRecord cell(quintptr id, qint64 section, double contentX, double contentWidth) {
    QVTrackTableCellRecord r;
    r.id = id;
    r.indexPath = {section, 0, qint64(id)};
    r.startRect = r.frame = QRectF(contentX - 5, 0, contentWidth + 10, 76);
    r.inset = kInset;
    return r;
}

QVTrackTableCellRecord movedTo(QVTrackTableCellRecord r, double contentX) {
    r.frame.moveLeft(contentX - 5);
    return r;
}

QRectF content(const QRectF& frame) { return QVTrackTableDragRules::contentRect(frame, kInset); }

// A covered clip K with content 100..500 on the moving clips' track.
struct Preview {
    QVTrackTableCutPreview preview;
    explicit Preview(qint64 section = 0) { preview.begin({cell(1, section, 100, 400)}); }
    QRectF k() const { return content(preview.candidates().first().frame); }
};

TEST(QVTrackTableCutPreviewTest, MiddleCutsAndMakesPiece) {
    Preview p;
    const auto moving = cell(7, 0, 0, 100);
    p.preview.change({movedTo(moving, 200)});
    EXPECT_EQ(p.k(), QRectF(100, 0, 100, 76)); // ends at the moving clip's left edge
    EXPECT_TRUE(p.preview.isDragCut(1));
    const auto* piece = p.preview.piece(7);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->origin, 1u);
    EXPECT_EQ(content(piece->frame), QRectF(300, 0, 200, 76)); // the rest of K after the moving clip
    // Moving on inside K keeps the same piece; moving out drops it and restores K (still marked until the end).
    const auto generation = piece->generation;
    p.preview.change({movedTo(moving, 250)});
    EXPECT_EQ(p.preview.piece(7)->generation, generation);
    EXPECT_EQ(content(p.preview.piece(7)->frame), QRectF(350, 0, 150, 76));
    p.preview.change({movedTo(moving, 900)});
    EXPECT_FALSE(p.preview.piece(7));
    EXPECT_EQ(p.k(), QRectF(100, 0, 400, 76));
    EXPECT_TRUE(p.preview.isDragCut(1));
    p.preview.end();
    EXPECT_FALSE(p.preview.isDragCut(1));
}

TEST(QVTrackTableCutPreviewTest, TailAndHead) {
    Preview tail;
    tail.preview.change({movedTo(cell(7, 0, 0, 100), 450)});
    EXPECT_EQ(tail.k(), QRectF(100, 0, 350, 76));
    EXPECT_FALSE(tail.preview.piece(7));
    Preview head;
    head.preview.change({movedTo(cell(7, 0, 0, 100), 50)});
    EXPECT_EQ(head.k(), QRectF(150, 0, 350, 76));
    EXPECT_FALSE(head.preview.piece(7));
    // A moving clip covering K whole leaves it no content, never a negative width.
    Preview whole;
    whole.preview.change({movedTo(cell(7, 0, 0, 600), 50)});
    EXPECT_EQ(whole.k().width(), 0);
}

// Two moving clips inside K: the first one's piece reaches only up to the second.
TEST(QVTrackTableCutPreviewTest, TwoMoversKeepPieceToTheirGap) {
    Preview p;
    // Listed out of order: the moving clips' start positions order them.
    p.preview.change({movedTo(cell(8, 0, 60, 50), 350), movedTo(cell(7, 0, 0, 50), 200)});
    EXPECT_EQ(p.k(), QRectF(100, 0, 100, 76));
    ASSERT_TRUE(p.preview.piece(7));
    EXPECT_EQ(content(p.preview.piece(7)->frame), QRectF(250, 0, 100, 76));
    ASSERT_TRUE(p.preview.piece(8));
    EXPECT_EQ(content(p.preview.piece(8)->frame), QRectF(400, 0, 100, 76)); // the last one keeps K's rest
}

TEST(QVTrackTableCutPreviewTest, AnotherSectionIsNeverCut) {
    Preview p(1);
    p.preview.change({movedTo(cell(7, 0, 0, 100), 200)});
    EXPECT_EQ(p.k(), QRectF(100, 0, 400, 76));
    EXPECT_FALSE(p.preview.isDragCut(1));
    EXPECT_FALSE(p.preview.piece(7));
}

} // namespace
