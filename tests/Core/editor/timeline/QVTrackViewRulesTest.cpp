/*
 * Exercises the plain arithmetic behind the track view: clip times to cell rectangles and back,
 * limits on a trim, and the grouping of tracks into sections. Times are in seconds, and a scale in
 * points per second turns them into widths. Sections have a fixed order, type 2 tracks first and
 * type 1 tracks second, and the flat index and insertion tests count rows across them in that
 * order. The inputs are built in memory, so the tests need no view and no media file.
 */
#include "Core/editor/timeline/QVTrackViewRules.h"

#include <gtest/gtest.h>

#include "model/QVAudioSource.h"
#include "model/QVImageSource.h"
#include "model/QVSourceInfo.h"
#include "model/QVVideoSource.h"

namespace {

using namespace QVTrackViewRules;

std::shared_ptr<QVTrackItem> track(qint64 type, qint64 index)
{
    auto t = QVTrackItem::create();
    t->setTrackType(type);
    t->setTrackIndex(index);
    t->setSources({});
    return t;
}

TEST(QVTrackViewRulesTest, ClipRectangleAndBack) {
    const QRectF rect = sourceRect(2, 3, 5);
    // The rectangle is 5 points wider than the clip on both sides: x = 2 * 5 - 5 = 5 and width = 3
    // * 5 + 10 = 25. The margins passed below take those 5 points off again.
    EXPECT_EQ(rect, QRectF(5, 0, 25, 76));
    const CellTimes times = timesFromCellFrame(rect, QMarginsF(5, 0, 5, 0), 5);
    EXPECT_DOUBLE_EQ(times.startTime, 2);
    EXPECT_DOUBLE_EQ(times.duration, 3);
    // At the coarsest scale a fraction of a point is many seconds: nothing is lost on the way back.
    const double wos = 80.0 / 3600;
    // One point is 45 s at this scale, so the 17.25 s clip is only about 0.38 points wide.
    // Rounding to whole points anywhere on the way would lose it.
    const CellTimes coarse = timesFromCellFrame(sourceRect(1234.5, 17.25, wos), QMarginsF(5, 0, 5, 0), wos);
    EXPECT_NEAR(coarse.startTime, 1234.5, 1e-9);
    EXPECT_NEAR(coarse.duration, 17.25, 1e-9);
}

TEST(QVTrackViewRulesTest, TrimsAreBounded) {
    const double f = 1.0 / 30;
    struct Case {
        const char* name;
        TrimOrigin origin;
        CellTimes cell;
        bool left;
        TrimResult expected;
    };
    // The origin lists start, duration, in-point, speed and media length; the expected result
    // lists start, in-point and duration. At speed 2 a second on the timeline uses two of media:
    // with 1 s of media before the in-point, the left edge can move out only 0.5 s, from 10 to
    // 9.5. To the right, (20 - 1) / 2 = 9.5 s is the longest clip.
    const Case cases[] = {
        // Start 10 s, 4 s long, 1 s into the media of 20 s, normal speed.
        {"left in", {10, 4, 1, 1, 20}, {11, 3}, true, {11, 2, 3}},
        {"left out", {10, 4, 1, 1, 20}, {9.5, 4.5}, true, {9.5, 0.5, 4.5}},
        {"left before the media's start", {10, 4, 1, 1, 20}, {7, 7}, true, {9, 0, 5}},
        {"left before the timeline's 0", {0.5, 4, 3, 1, 20}, {-1, 5.5}, true, {0, 2.5, 4.5}},
        {"left past the right edge", {10, 4, 1, 1, 20}, {15, -1}, true, {14 - f, 1 + 4 - f, f}},
        {"left of a 2x clip", {10, 4, 1, 2, 20}, {11, 3}, true, {11, 3, 3}},
        {"left of a 2x clip before its media", {10, 4, 1, 2, 20}, {8, 6}, true, {9.5, 0, 4.5}},
        {"right keeps the in-point", {10, 4, 1, 1, 20}, {10, 6}, false, {10, 1, 6}},
        {"right past the media's end", {10, 4, 1, 1, 20}, {10, 30}, false, {10, 1, 19}},
        {"right of a 2x clip past its media", {10, 4, 1, 2, 20}, {10, 30}, false, {10, 1, 9.5}},
        {"right under one frame", {10, 4, 1, 1, 20}, {10, -2}, false, {10, 1, f}},
        {"right of a picture (no media end)", {10, 4, 0, 1, 0}, {10, 400}, false, {10, 0, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 30 is the frame rate, which makes 1/30 s the shortest clip a trim may leave, even
        // when the asked duration is negative.
        const TrimResult r = boundedTrim(c.origin, c.cell, c.left, 30);
        EXPECT_NEAR(r.startTime, c.expected.startTime, 1e-9);
        EXPECT_NEAR(r.trimTime, c.expected.trimTime, 1e-9);
        EXPECT_NEAR(r.duration, c.expected.duration, 1e-9);
        EXPECT_GE(r.trimTime, 0);
        // The small allowance absorbs rounding when the duration is worked out as a difference of
        // two times.
        EXPECT_GE(r.duration, f - 1e-12);
    }
}

TEST(QVTrackViewRulesTest, TrimOriginReadsSpeedAndMediaOfTimedClipsOnly) {
    auto video = QVSource::create<QVVideoSource>();
    video->info()->setOriginalDuration(20);
    video->setStartTime(3);
    video->setDuration(4);
    video->setTrimLocation(1);
    video->setSpeed(2);
    const TrimOrigin v = trimOriginOfSource(*video);
    EXPECT_EQ(v.speed, 2);
    EXPECT_EQ(v.mediaDuration, 20);
    EXPECT_EQ(v.trimLocation, 1);
    auto image = QVSource::create<QVImageSource>();
    image->info()->setOriginalDuration(20);
    // The picture's info says 20 s, yet the origin must read 0, the value that lets a trim to the
    // right go on without a media limit.
    const TrimOrigin i = trimOriginOfSource(*image);
    EXPECT_EQ(i.speed, 1);
    EXPECT_EQ(i.mediaDuration, 0);
}

TEST(QVTrackViewRulesTest, SectionsByTrackType) {
    const QVTrackList tracks{track(2, 0), track(2, 1), track(1, 2), track(1, 3), track(1, 4), track(0, 5)};
    // Type 2 goes to section 0 and type 1 to section 1. The type 0 track appears in neither, so
    // six tracks give five rows.
    const Sections sections = sectionsWithTracks(tracks);
    ASSERT_EQ(sections.size(), 2);
    ASSERT_EQ(sections[0].size(), 2);
    ASSERT_EQ(sections[1].size(), 3);
    EXPECT_EQ(sections[0][1].trackItem, tracks[1]);
    EXPECT_EQ(sections[1][1].trackItem, tracks[3]); // track 3 is the video section's row 1
    const Sections none = sectionsWithTracks({});
    EXPECT_EQ(none.size(), 2);
    EXPECT_TRUE(none[0].isEmpty() && none[1].isEmpty());
}

TEST(QVTrackViewRulesTest, FlatIndexesCountAcrossSections) {
    // Section 0 has two rows, so flat index 3 is row 3 - 2 = 1 of section 1. Valid indexes here
    // are 0 to 4; if either one is outside, there is no result at all.
    const auto rows = rowsOfFlatIndexes({2, 3}, 3, 4);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->first, (RowAddress{1, 1}));
    EXPECT_EQ(rows->second, (RowAddress{1, 2}));
    const auto same = rowsOfFlatIndexes({2, 3}, 1, 1);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->first, same->second);
    EXPECT_FALSE(rowsOfFlatIndexes({2, 3}, 1, 5));
    EXPECT_FALSE(rowsOfFlatIndexes({2, 3}, -1, 2));
    EXPECT_FALSE(rowsOfFlatIndexes({}, 0, 0));
}

TEST(QVTrackViewRulesTest, NewTracksGoToTheirSectionEvenWhenItIsEmpty) {
    // Video tracks 0 and 1 and no audio track: a new audio track at index 0 shows at once.
    Sections sections = sectionsWithTracks({track(1, 0), track(1, 1)});
    const auto audio = track(2, 0);
    insertTracks(sections, {audio});
    ASSERT_EQ(sections[0].size(), 1);
    EXPECT_EQ(sections[0][0].trackItem, audio);
    // A new video track at index 2 (after the audio row and one video row) lands between the two.
    const auto video = track(1, 2);
    // Track indexes count rows over both sections: 2 less the one audio row gives row 1 of the
    // video section.
    insertTracks(sections, {video});
    ASSERT_EQ(sections[1].size(), 3);
    EXPECT_EQ(sections[1][1].trackItem, video);

    // The same function also takes bare lists of tracks, one list for each section.
    QList<QVTrackList> rows(2);
    insertTracks(rows, {track(1, 7)}); // clamped to the end of its section
    ASSERT_EQ(rows[1].size(), 1);
    EXPECT_TRUE(rows[0].isEmpty());
}

}  // namespace
