/*
 * Exercises the edits on a project's timeline: cutting, changing speed, deleting with and without
 * closing the gap, moving, replacing and making room on other tracks. Clips are added through the
 * project without overlap handling, so a test can lay them out freely, overlaps included. Each
 * edit is then checked on the clips' start, length and trim, and where it matters also on the
 * project's lists, the tracks' own lists and the project's duration, which have to agree. Some
 * edits also report added, removed and changed clips to a callback, which a recorder collects.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QFile>

#include "ModelTestPrinters.h"
#include "QVTestSupport.h"
#include "TimelineTestSupport.h"
#include "model/QVAudioSource.h"
#include "model/QVContainer.h"
#include "model/QVImageSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVKeyFramesPoint.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVSourceClasses.h"
#include "model/QVSourceLink.h"
#include "model/QVTextSource.h"
#include "model/QVTrackItem.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"
#include "model/QVVideoSource.h"

using QVTest::ChangeCalls;
using QVTest::expectTiming;
using QVTest::recorder;

using QVTest::keyPoint;

namespace {

// Each test starts with a new project that has one track. Loops over cases put another project in
// its place, and the helpers work on whichever is current.
class QVProjectEditsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerBuiltInSourceClasses();
        project = QVProject::create();
    }

    // Length and trim are set before the clip is added, so the project takes it in complete.
    // SourceHandleTypeNone leaves other clips as they are even where the new one overlaps them,
    // which several tests need for their starting layout.
    template <class T = QVVideoSource>
    std::shared_ptr<T> clip(double start, double duration, qint64 track = 0, double trim = 0)
    {
        auto s = QVSource::create<T>();
        s->setDuration(duration);
        s->setTrimLocation(trim);
        project->addSource(s, start, track, SourceHandleTypeNone, {});
        return s;
    }

    // Counts the tracks on top of the first one: after addTracks(2) the indexes 0 to 2 can be
    // used.
    void addTracks(int count)
    {
        for (int i = 0; i < count; ++i) project->addTrack();
    }

    std::shared_ptr<QVProject> project;
};

// The tests pass location 0 for a transition at the head of a clip and 1 for one at its tail.
std::shared_ptr<QVTransition> transition(qint32 type, double duration, qint64 location)
{
    auto t = QVTransition::create();
    t->setTransitionType(type);
    t->setDuration(duration);
    t->setSourceLocationType(location);
    return t;
}

} // namespace

// At speed 2 one second on the timeline uses two seconds of media, so the trim of the second piece
// tells whether the cut takes the speed into account.
TEST_F(QVProjectEditsTest, CutSplitsTheClipWhereTheMediaContinues)
{
    auto source = QVSource::create<QVVideoSource>();
    source->setSpeed(2);
    source->setDuration(6);
    source->setTrimLocation(1);
    project->addSource(source, 2, 0, SourceHandleTypeNone, {});
    // Starts exactly where the clip ends, so a cut that changed the total length would leave a gap
    // or push this clip.
    auto next = clip(8, 2);
    source->transitionParameter()->setHeadTransition(transition(7, 1, 0));
    source->transitionParameter()->setTailTransition(transition(5, 0.5, 1));
    source->keyFramesParameter()->setOpacityArray({keyPoint(1, 0.2), keyPoint(4, 0.8)});

    // The position counts from the clip's start: 3 on a clip that starts at 2 cuts the timeline at
    // 5. The clip keeps the first part and the returned piece is the second.
    const auto piece = project->cutSource(source, 3, SourceHandleTypeOverwrite);
    ASSERT_TRUE(piece);
    EXPECT_NE(piece->sourceID(), source->sourceID());
    expectTiming(source, 2, 3, 1);
    expectTiming(piece, 5, 3, 1 + 2 * 3);
    expectTiming(next, 8, 2, 0);
    EXPECT_EQ(piece->trackIndex(), 0);
    EXPECT_EQ(project->fetchClipSourcesAtTrackIndex(0), (QVSourceList{source, piece, next}));

    // The cut point has no transition; the outer ends keep theirs.
    EXPECT_EQ(source->transitionParameter()->tailTransition()->transitionType(), 0);
    EXPECT_EQ(source->transitionParameter()->tailTransition()->duration(), 0);
    EXPECT_EQ(piece->transitionParameter()->headTransition()->transitionType(), 0);
    EXPECT_EQ(source->transitionParameter()->headTransition()->transitionType(), 7);
    EXPECT_EQ(piece->transitionParameter()->tailTransition()->transitionType(), 5);

    // Key frames of the second piece count from its own start.
    ASSERT_EQ(piece->keyFramesParameter()->opacityArray().size(), 1);
    EXPECT_DOUBLE_EQ(piece->keyFramesParameter()->opacityArray()[0]->time(), 1);
    // The first piece is now 3 s long but keeps both key frames, including the one at 4 beyond its
    // end. In the second piece that one sits at 4 - 3 = 1.
    EXPECT_EQ(source->keyFramesParameter()->opacityArray().size(), 2);

    // A picture keeps its trim offset.
    auto picture = clip<QVImageSource>(20, 4, 0, 0.5);
    const auto second = project->cutSource(picture, 1, SourceHandleTypeOverwrite);
    ASSERT_TRUE(second);
    // A still has no media time to advance: cut 1 s in, the second piece starts at 21 and keeps
    // the trim of 0.5 instead of getting 1.5.
    expectTiming(second, 21, 3, 0.5);
    EXPECT_DOUBLE_EQ(project->duration(), 24);
}

TEST_F(QVProjectEditsTest, CutOutsideTheClipChangesNothing)
{
    auto source = clip(2, 4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A cut at either end would leave a piece of no length. Comparisons with NaN are false, so it
    // can slip past a check that only looks for values that are too small or too large.
    for (double at : {0.0, 4.0, 5.0, -1.0, nan}) {
        SCOPED_TRACE(at);
        EXPECT_FALSE(project->cutSource(source, at, SourceHandleTypeOverwrite));
        expectTiming(source, 2, 4, 0);
        EXPECT_EQ(project->assetClips().size(), 1);
    }
    EXPECT_FALSE(project->cutSource(nullptr, 1, SourceHandleTypeOverwrite));
}

TEST_F(QVProjectEditsTest, CutIsSavedAndReopens)
{
    // A store in a temporary folder of its own, so the project name cannot meet one left by
    // another test.
    QVProjectManager store(QVTest::makeTempDir());
    project = store.createProjectWithName(QStringLiteral("cut"));
    ASSERT_TRUE(project);
    auto source = clip(0, 6, 0, 2);
    project->cutSource(source, 2.5, SourceHandleTypeOverwrite);
    // The edit queues its save, so the main queue has to run before the document is read back.
    QVTest::pumpFor(50);

    const auto reopened = QVProject::initWithFilePath(project->projectPath(), false);
    ASSERT_TRUE(reopened);
    const auto clips = reopened->fetchClipSourcesAtTrackIndex(0);
    ASSERT_EQ(clips.size(), 2);
    expectTiming(clips[0], 0, 2.5, 2);
    // The cut at 2.5 leaves 6 - 2.5 = 3.5 s. At speed 1 the trim moves by the same 2.5, from 2 to
    // 4.5.
    expectTiming(clips[1], 2.5, 3.5, 4.5);
    EXPECT_DOUBLE_EQ(reopened->duration(), 6);
}

// The shift is the change in the clip's length. Going from 4 s to 2 s moves the starts 5 and 8 to
// 3 and 6; going from 2 s to 4 s moves them to 7 and 10.
TEST_F(QVProjectEditsTest, SpeedChangesMoveTheLaterClips)
{
    // From 1 to 2: the clip halves and the later clips follow its new end, gaps kept. A change of exactly
    // one second shifts by one second like any other change.
    const struct {
        double duration, speed;
        double nextStart, lastStart;
    } cases[] = {{4, 2, 3, 6}, {2, 2, 4, 7}, {2, 0.5, 7, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        project = QVProject::create();
        addTracks(1);
        auto a = clip(0, c.duration);
        // There is 1 s between b and d, and the expected starts keep it. The clip on track 1
        // starts at the same time as b and must stay, since only the changed clip's own track
        // follows.
        auto b = clip(5, 2), d = clip(8, 1), elsewhere = clip(5, 2, 1);
        project->modifyClipSourceSpeed(c.speed, a);
        EXPECT_DOUBLE_EQ(a->speed(), c.speed);
        EXPECT_DOUBLE_EQ(a->duration(), c.duration / c.speed);
        EXPECT_DOUBLE_EQ(b->startTime(), c.nextStart);
        EXPECT_DOUBLE_EQ(d->startTime(), c.lastStart);
        EXPECT_DOUBLE_EQ(elsewhere->startTime(), 5);
        // A constant speed is also kept as a speed curve with a single point, so the two have to
        // agree.
        ASSERT_EQ(a->keyFramesParameter()->speedArray().size(), 1);
        EXPECT_DOUBLE_EQ(a->keyFramesParameter()->speedArray()[0]->value(), c.speed);
    }
}

TEST_F(QVProjectEditsTest, SpeedCurveLengthFollowsTheCoveredMedia)
{
    auto a = clip(0, 4);
    auto b = clip(6, 1);
    // Media 0..2 at 1x (2 s) and 2..4 at 2x (1 s).
    project->modifyClipSourceSpeeds({keyPoint(0, 1), keyPoint(2, 2)}, a);
    // With a curve in place the plain speed reads 1; the length comes from the points.
    EXPECT_DOUBLE_EQ(a->speed(), 1);
    EXPECT_EQ(a->keyFramesParameter()->speedArray().size(), 2);
    // The first 2 s of media play in 2 s, the other 2 s at double speed in 1 s. The clip gets 1 s
    // shorter, so the next one moves from 6 to 5.
    EXPECT_NEAR(a->duration(), 3, 1e-9);
    EXPECT_NEAR(b->startTime(), 5, 1e-6);
    // The end of the shortened clip still maps to the end of the media, so nothing was cut off.
    EXPECT_NEAR(a->videoTimeForPlayTime(a->duration()), 4, 1e-9);

    // Back to a constant speed: the same media at 1x again.
    project->modifyClipSourceSpeed(1, a);
    // The length is worked out from the media covered, 4 s, and not from the current 3 s, so
    // switching back does not lose anything.
    EXPECT_NEAR(a->duration(), 4, 1e-9);
    EXPECT_NEAR(b->startTime(), 6, 1e-6);
    EXPECT_EQ(a->keyFramesParameter()->speedArray().size(), 1);

    // Clips without a speed are left as they are, and so are the clips after them.
    addTracks(1);
    auto text = clip<QVTextSource>(0, 3, 1);
    auto after = clip<QVTextSource>(4, 1, 1);
    project->modifyClipSourceSpeed(2, text);
    EXPECT_DOUBLE_EQ(text->duration(), 3);
    EXPECT_DOUBLE_EQ(after->startTime(), 4);
    // A null clip has to be accepted and ignored.
    project->modifyClipSourceSpeed(2, nullptr);
}

// The removed clip covers 2 to 7, so at most 5 s can close. Clips on unlocked tracks that start
// after 2 move left together by one common amount, the smallest that any of those tracks has room
// for.
TEST_F(QVProjectEditsTest, RippleDeleteClosesTheGapAsFarAsEveryUnlockedTrackAllows)
{
    const struct {
        const char* name;
        // In the first case the clip at 1.5 ends at 2.5, which leaves 1 s before the one at 3.5.
        // In the second the clip at 3 can move no further than to 0. In the third nothing limits
        // the full 5 s.
        double otherFirst, otherSecond; // starts of two 1 s clips on track 1 (negative: none)
        double shift;
    } cases[] = {
        {"a clip 1 s after its neighbour limits the shift", 1.5, 3.5, 1},
        {"a track's first clip limits by its start", 3, -1, 3},
        {"nothing after the removed clip", 0, -1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project = QVProject::create();
        addTracks(2);
        auto before = clip(0, 2);
        auto removed = clip(2, 5);
        auto after = clip(9, 1);
        auto first = clip(c.otherFirst, 1, 1);
        std::shared_ptr<QVSource> second = c.otherSecond >= 0 ? clip(c.otherSecond, 1, 1) : nullptr;
        // A locked track neither limits the shift nor moves.
        project->tracks()[2]->setLock(true);
        // Being first on its track, this clip would limit the shift to 2.1 if locked tracks
        // counted, and the cases with 3 and 5 would fail.
        auto locked = clip(2.1, 1, 2);

        ChangeCalls calls;
        project->rippleDeleteWithSource(removed, recorder(calls));
        EXPECT_EQ(calls.count, 1);
        EXPECT_FALSE(project->assetClips().contains(removed));
        ASSERT_EQ(calls.removed.size(), 1);
        EXPECT_EQ(calls.removed[0].source, removed);
        EXPECT_TRUE(calls.added.isEmpty());

        EXPECT_DOUBLE_EQ(before->startTime(), 0);
        EXPECT_DOUBLE_EQ(after->startTime(), 9 - c.shift);
        EXPECT_DOUBLE_EQ(locked->startTime(), 2.1);
        // Clips that start before the removed one stay, even where they reach into its span, like
        // the one from 1.5 to 2.5.
        EXPECT_DOUBLE_EQ(first->startTime(), c.otherFirst > 2 ? c.otherFirst - c.shift : c.otherFirst);
        if (second) {
            EXPECT_DOUBLE_EQ(second->startTime(), c.otherSecond - c.shift);
        }
        // Counts the clip after the removed one and those on track 1 that start later than 2: two,
        // two and one for the three cases. The removed and the locked clip must not be reported as
        // changed.
        const qsizetype moved = 1 + (c.otherFirst > 2 ? 1 : 0) + (second ? 1 : 0);
        ASSERT_EQ(calls.changed.size(), moved);
        EXPECT_EQ(calls.changed[0].source, after);
        EXPECT_DOUBLE_EQ(calls.changed[0].originalStartTime, 9);
        EXPECT_DOUBLE_EQ(calls.changed[0].startTime, 9 - c.shift);
        // The last clip ends at 10 before the edit. The locked clip ends at 3.1 and would decide
        // the duration if the rest moved further left than that.
        EXPECT_DOUBLE_EQ(project->duration(), std::max(10 - c.shift, 3.1));
    }
}

TEST_F(QVProjectEditsTest, SelectionMovesKeepTheSelectionWhole)
{
    // Moving left by a second with overwrite: the member that lands first must not trim the main clip.
    auto a = clip(2, 2), b = clip(4, 2), c = clip(0, 1.5);
    // The layout is a from 2 to 4, b from 4 to 6 and c from 0 to 1.5. Moving a to 1 moves b by the
    // same second to 3, where it would still meet a in its old place.
    ChangeCalls calls;
    project->moveSource(a, {b}, 1, 0, 0, SourceHandleTypeOverwrite, false, recorder(calls));
    EXPECT_EQ(calls.count, 1);
    expectTiming(a, 1, 2, 0);
    expectTiming(b, 3, 2, 0);
    // The moved clip starts at 1, so c loses the half second between 1 and 1.5.
    expectTiming(c, 0, 1, 0); // trimmed by the main clip
    // The member gets its own record; the clip trimmed by the overlap step is reported too.
    QVSourceList changedSources;
    for (const auto& m : calls.changed) changedSources.append(m.source);
    EXPECT_TRUE(changedSources.contains(b));
    EXPECT_TRUE(changedSources.contains(c));
    // The main clip itself gets no record among the changes.
    EXPECT_FALSE(changedSources.contains(a));
    for (const auto& m : calls.changed)
        if (m.source == b) {
            EXPECT_DOUBLE_EQ(m.originalStartTime, 4);
            EXPECT_DOUBLE_EQ(m.startTime, 3);
        }
}

TEST_F(QVProjectEditsTest, MovesAcrossTracks)
{
    addTracks(1);
    auto a = clip(0, 2), b = clip(3, 2);
    // Longer than both moved clips and their gap, so each of them lands inside it.
    auto under = clip(0, 10, 1);
    ChangeCalls calls;
    // Both move one track up and a second later; the long clip on track 1 gives way: split around b, and its
    // first piece split again around a.
    project->moveSource(a, {b}, 1, 0, 1, SourceHandleTypeOverwrite, false, recorder(calls));
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(a->trackIndex(), 1);
    EXPECT_EQ(b->trackIndex(), 1);
    expectTiming(a, 1, 2, 0);
    expectTiming(b, 4, 2, 0);
    // The clips left the project's view of track 0, and the next check asks the same of the
    // track's own list, which is kept separately.
    EXPECT_TRUE(project->fetchSourcesAtTrackIndex(0).isEmpty());
    EXPECT_TRUE(project->tracks()[0]->sources().isEmpty());
    const auto track1 = project->fetchSourcesAtTrackIndex(1);
    EXPECT_EQ(project->tracks()[1]->sources(), track1);
    // under: [0,1] piece, then [3,4] and [6,10] left of it; no clip overlaps another.
    for (qsizetype i = 1; i < track1.size(); ++i)
        EXPECT_LE(track1[i - 1]->endTime(), track1[i]->startTime() + 1e-9) << i;
    EXPECT_DOUBLE_EQ(project->duration(), 10);
    // Around b, at 4 to 6, the clip splits into 0 to 4 and 6 to 10; around a, at 1 to 3, the first
    // part splits into 0 to 1 and 3 to 4. That makes two new pieces and five clips on the track.
    ASSERT_EQ(calls.added.size(), 2);
    for (const auto& m : calls.added) EXPECT_TRUE(track1.contains(m.source));
    ASSERT_EQ(track1.size(), 5);
    EXPECT_EQ(track1[1], a);
    EXPECT_EQ(track1[3], b);
    // The last piece starts 6 s into a clip that began at 0 with no trim, so its trim is 6 as
    // well.
    expectTiming(track1[4], 6, 4, 6);

    // The short form moves one clip.
    project->moveSource(a, 7, 1, 0, SourceHandleTypeNone, {});
    EXPECT_EQ(a->trackIndex(), 0);
    EXPECT_DOUBLE_EQ(a->startTime(), 7);
    EXPECT_EQ(project->tracks()[0]->sources(), QVSourceList{a});
    project->moveSource(nullptr, 7, 1, 0, SourceHandleTypeNone, {});
}

TEST_F(QVProjectEditsTest, MoveByIndex)
{
    addTracks(1);
    auto a = clip(0, 2);
    // For a clip on a track the two numbers after the start are the old and the new track.
    project->moveSourceAtIndex(a, 3, 0, 1, SourceHandleTypeNone, {});
    EXPECT_EQ(a->trackIndex(), 1);
    EXPECT_DOUBLE_EQ(a->startTime(), 3);
    EXPECT_TRUE(project->tracks()[0]->sources().isEmpty());
    EXPECT_EQ(project->tracks()[1]->sources(), QVSourceList{a});
    EXPECT_DOUBLE_EQ(project->duration(), 5);

    // Overlays change their position in the overlay list; their containers are numbered anew.
    auto t1 = clip<QVTextSource>(0, 1), t2 = clip<QVTextSource>(0, 1), t3 = clip<QVTextSource>(0, 1);
    // For an overlay the same two numbers are positions in the overlay list: t3 goes from 2 to 0
    // and pushes t1 to 1.
    project->moveSourceAtIndex(t3, 0.5, 2, 0, SourceHandleTypeNone, {});
    EXPECT_EQ(project->annotations(), (QVSourceList{t3, t1, t2}));
    EXPECT_DOUBLE_EQ(t3->startTime(), 0.5);
    EXPECT_EQ(t1->container()->index(), 1);
    // A target past the end of the list puts the overlay last.
    project->moveSourceAtIndex(t1, 0, 1, 99, SourceHandleTypeNone, {});
    EXPECT_EQ(project->annotations().last(), t1);
}

// The old clip covers 2 to 7 between two neighbours. The new one takes its start and its place in
// the lists, while its length depends on its kind: a video cannot be stretched past its own, a
// picture can.
TEST_F(QVProjectEditsTest, ReplaceTakesThePlaceOfTheOldClip)
{
    const struct {
        const char* name;
        bool video;
        double ownDuration, expected;
    } cases[] = {
        {"shorter video keeps its own length", true, 3, 3},
        {"longer video is cut to the old length", true, 8, 5},
        {"picture takes the old length", false, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project = QVProject::create();
        auto first = clip(0, 2), old = clip(2, 5), last = clip(7, 1);
        std::shared_ptr<QVSource> replacement;
        if (c.video)
            replacement = QVSource::create<QVVideoSource>();
        else
            replacement = QVSource::create<QVImageSource>();
        replacement->setDuration(c.ownDuration);
        // A new project's library need not be taken as empty, so the test looks at the growth by
        // one.
        const qsizetype libraryBefore = project->sourceLibrary().size();
        project->replaceSource(old, replacement, SourceHandleTypeNone);
        EXPECT_EQ(project->assetClips(), (QVSourceList{first, replacement, last}));
        EXPECT_EQ(replacement->project(), project);
        // The start of 2 comes from the old clip; the replacement was given none.
        expectTiming(replacement, 2, c.expected, 0);
        EXPECT_EQ(project->tracks()[0]->sources(), (QVSourceList{first, replacement, last}));
        EXPECT_EQ(project->sourceLibrary().size(), libraryBefore + 1);
    }

    // Overlays are replaced in the overlay list; a clip that is not in the project replaces nothing.
    auto text = clip<QVTextSource>(1, 2);
    auto other = QVSource::create<QVTextSource>();
    project->replaceSource(text, other, SourceHandleTypeNone);
    EXPECT_EQ(project->annotations(), QVSourceList{other});
    EXPECT_DOUBLE_EQ(other->startTime(), 1);
    auto stranger = QVSource::create<QVTextSource>();
    const auto clipsBefore = project->allSources();
    project->replaceSource(QVSource::create<QVTextSource>(), stranger, SourceHandleTypeNone);
    // Neither clip is in the project, so the second must not be added in spite of the first having
    // no place to give.
    EXPECT_EQ(project->allSources(), clipsBefore);
    project->replaceSource(nullptr, stranger, SourceHandleTypeNone);
    project->replaceSource(other, nullptr, SourceHandleTypeNone);
    EXPECT_EQ(project->annotations(), QVSourceList{other});
}

// Covers what removal has to clean up besides the clip list: the track's list, the link group, a
// file in the project's folder and the duration.
TEST_F(QVProjectEditsTest, RemovingClipsUpdatesListsLinksFilesAndDuration)
{
    QVProjectManager store(QVTest::makeTempDir());
    project = store.createProjectWithName(QStringLiteral("remove"));
    ASSERT_TRUE(project);
    // The default manager is shared by the whole process, so the last line of the test clears the
    // current project again.
    QVProjectManager::defaultManager()->setCurrentProject(project);
    auto a = clip(0, 2), b = clip(2, 6), c = clip(8, 1);
    // Spans the whole timeline, so it remains the clip that sets the duration of 9 after b and c
    // are gone.
    auto partner = clip(0, 9, 0);
    project->sourceLink()->addGroupWithSources({b, partner});
    // A legacy parameter file of b lies in the folder.
    const QString legacy = project->projectPath() + QLatin1Char('/') + b->parameterFileName() + QStringLiteral(".plist");
    QFile f(legacy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    // Checked before the removal, as otherwise the later check that the link is gone could pass
    // without any link having been made.
    ASSERT_TRUE(partner->isLink());

    project->removeSources({b, c}, SourceHandleTypeOverwrite);
    EXPECT_EQ(project->assetClips(), (QVSourceList{a, partner}));
    EXPECT_EQ(project->tracks()[0]->sources(), (QVSourceList{a, partner}));
    EXPECT_FALSE(QFile::exists(legacy));
    EXPECT_FALSE(partner->isLink()); // alone in its group
    EXPECT_DOUBLE_EQ(project->duration(), 9);
    // An empty list is accepted and changes nothing: the next removal still finds the partner
    // clip.
    project->removeSources({}, SourceHandleTypeOverwrite);
    project->removeSource(partner, SourceHandleTypeOverwrite);
    EXPECT_EQ(project->assetClips(), QVSourceList{a});
    // With the long clip gone, a is the last one left and ends at 2.
    EXPECT_DOUBLE_EQ(project->duration(), 2);
    QVProjectManager::defaultManager()->setCurrentProject(nullptr);
}

TEST_F(QVProjectEditsTest, MovingOtherTracksOutOfTheWay)
{
    addTracks(3);
    // The clip on track 0 was at 2 and now starts at 4: what starts in [2, 5) elsewhere moves by 2.
    auto source = clip(4, 3, 0);
    // Starts inside the moved span, but on the track of the source clip itself, so it must stay.
    auto own = clip(3, 0.5, 0);
    // Track 1: a moved clip lands inside a long one, which is split around it.
    auto holder = clip(0, 10, 1);
    auto inside = clip(3, 1, 1);
    // Track 2: the moved clip trims the tail of one and cuts the head of another.
    auto moved = clip(2.5, 1, 2);
    auto tail = clip(1, 3.9, 2, 0);
    auto head = clip(5.2, 2.8, 2, 1);
    // Track 3: a clip it covers leaves the list.
    auto mover = clip(4, 0.5, 3);
    auto covered = clip(6.1, 0.3, 3);

    // The clip already has its new start, and the old one is passed in; the shift is 4 - 2 = 2.
    project->moveAfterSourceWithStartTime(2, source);
    expectTiming(own, 3, 0.5, 0);
    expectTiming(inside, 5, 1, 0);
    // The clip inside moves to 5 to 6. The long one starts at 0, outside the span, so it does not
    // move but is split into 0 to 5 and 6 to 10.
    expectTiming(holder, 0, 5, 0);
    const auto track1 = project->fetchSourcesAtTrackIndex(1);
    ASSERT_EQ(track1.size(), 3);
    expectTiming(track1[2], 6, 4, 6);
    EXPECT_EQ(project->tracks()[1]->sources(), track1);

    expectTiming(moved, 4.5, 1, 0);
    // The moved clip now covers 4.5 to 5.5. The one before it ended at 4.9 and is cut back to 4.5,
    // which leaves 3.5 s.
    expectTiming(tail, 1, 3.5, 0);
    // Its first 0.3 s lie under the moved clip, so the start goes from 5.2 to 5.5, the length from
    // 2.8 to 2.5 and the trim from 1 to 1.3.
    expectTiming(head, 5.5, 2.5, 1.3);

    expectTiming(mover, 6, 0.5, 0);
    // The moved clip covers 6 to 6.5 and this one 6.1 to 6.4, so nothing of it would remain.
    EXPECT_FALSE(project->assetClips().contains(covered));
    EXPECT_EQ(project->tracks()[3]->sources(), QVSourceList{mover});
}
