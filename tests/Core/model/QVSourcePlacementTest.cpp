/*
 * Checks where clips land on the tracks of a project and what happens to their neighbours under
 * the different handle modes. A test builds a layout with SourceHandleTypeNone, which moves
 * nothing, then adds or updates one clip in the mode under test and compares start, duration and
 * trim. The recorder passed as callback collects the added, removed and changed clips, so a test
 * can also tell a refused placement from a completed one. The last test sends a clip from a real
 * file through save and reopen.
 */
#include <gtest/gtest.h>

#include "ModelTestPrinters.h"
#include "QVTestSupport.h"
#include "TimelineTestSupport.h"
#include "model/QVAudioSource.h"
#include "model/QVImageSource.h"
#include "model/QVPreviewLayerConfig.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVSourceClasses.h"
#include "model/QVSourceGroup.h"
#include "model/QVSourceInfo.h"
#include "model/QVSourceLink.h"
#include "model/QVTextSource.h"
#include "model/QVVideoSource.h"

using QVTest::ChangeCalls;
using QVTest::expectTiming;
using QVTest::recorder;

namespace {

class QVSourcePlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The built-in source classes are registered before a project is made, so that clips can
        // be read back as their own kinds.
        registerBuiltInSourceClasses();
        project = QVProject::create();
    }

    // Puts a video clip on the track without touching what is there, so overlapping layouts can be
    // set up on purpose. Duration and trim are set before the clip is added, because adding may
    // fill in a duration.
    std::shared_ptr<QVSource> clip(double start, double duration, double trim = 0, qint64 track = 0)
    {
        auto s = QVSource::create<QVVideoSource>();
        s->setDuration(duration);
        s->setTrimLocation(trim);
        project->addSource(s, start, track, SourceHandleTypeNone, {});
        return s;
    }

    std::shared_ptr<QVProject> project;
};

} // namespace

TEST_F(QVSourcePlacementTest, AddingClampsTheTrackAndDefaultsTheDuration)
{
    project->addTrack();
    project->addTrack(); // three tracks
    // A still without a length gets 4 s (the first case); a video keeps what its data holds, none made up.
    const struct {
        // With three tracks the valid indexes are 0 to 2: asking for 7 gives 2, asking for -1
        // gives 0, and 1 stays as it is.
        bool still;
        qint64 asked, placed;
        double duration, expected;
    } cases[] = {{true, 7, 2, 0, 4.0}, {false, -1, 0, 0.5, 0.5}, {false, 1, 1, 2, 2}};
    {
        // The video of zero length goes into a project of its own, so it does not disturb the
        // track counts and the total duration checked below.
        auto other = QVProject::create();
        auto video = QVSource::create<QVVideoSource>();
        other->addSource(video, 0, 0, SourceHandleTypeNone, {});
        EXPECT_EQ(video->duration(), 0.0);
    }
    for (const auto& c : cases) {
        std::shared_ptr<QVSource> s;
        if (c.still) s = QVSource::create<QVImageSource>();
        else s = QVSource::create<QVVideoSource>();
        s->setDuration(c.duration);
        ChangeCalls calls;
        project->addSource(s, 1.5, c.asked, SourceHandleTypeNone, recorder(calls));
        EXPECT_EQ(s->trackIndex(), c.placed);
        EXPECT_EQ(s->duration(), c.expected);
        EXPECT_EQ(s->startTime(), 1.5);
        EXPECT_EQ(s->project(), project);
        EXPECT_EQ(calls.count, 1);
        EXPECT_TRUE(project->assetClips().contains(s));
    }
    // Mode 0 leaves overlaps, with three empty lists; a text goes to the overlays.
    auto text = QVSource::create<QVTextSource>();
    ChangeCalls calls;
    project->addSource(text, 0, 2, SourceHandleTypeNone, recorder(calls));
    EXPECT_TRUE(project->annotations().contains(text));
    // Track 2 holds the still from the first case and the text.
    EXPECT_EQ(project->fetchSourcesAtTrackIndex(2).size(), 2);
    EXPECT_TRUE(calls.added.isEmpty() && calls.removed.isEmpty() && calls.changed.isEmpty());
    // The text starts at 0 and the still at 1.5, so the text comes first although it was added
    // later.
    EXPECT_EQ(project->fetchSourceIndex(text, 2), 0);
    EXPECT_EQ(project->fetchSourceIndex(text, 1), 1); // not on track 1: its count
    // The latest end decides the length: the still runs from 1.5 for 4 s and ends at 5.5.
    EXPECT_DOUBLE_EQ(project->duration(), 5.5);
    // Nothing at all for a null clip.
    project->addSource(nullptr, 0, 0, SourceHandleTypeNone, recorder(calls));
    // The count is still 1 from the text, so the callback did not run for the null clip.
    EXPECT_EQ(calls.count, 1);
}

TEST_F(QVSourcePlacementTest, OverwriteSplitsTrimsAndRemoves)
{
    // Placed inside: a new first piece is added, the clip keeps its tail with an advanced trim.
    auto a = clip(0, 10);
    // The audio partner is in the link group but is not added to the project; it is there to show
    // what happens to the group when a is split.
    auto partner = QVSource::create<QVAudioSource>();
    project->sourceLink()->addGroupWithSources({a, partner});
    auto placed = QVSource::create<QVVideoSource>();
    placed->setDuration(3);
    ChangeCalls calls;
    project->addSource(placed, 2, 0, SourceHandleTypeOverwrite, recorder(calls));
    ASSERT_EQ(calls.added.size(), 1);
    ASSERT_EQ(calls.changed.size(), 1);
    EXPECT_TRUE(calls.removed.isEmpty());
    // The placed clip covers 2 to 5 of a's 0 to 10. The new piece takes 0 to 2 with trim 0, and a
    // itself moves to 5 with 5 s left and trim 5.
    const auto piece = calls.added.first().source;
    expectTiming(piece, 0, 2, 0);
    EXPECT_EQ(calls.added.first().originalDuration, 2);
    expectTiming(a, 5, 5, 5);
    // The change record keeps the timing from before the split, while a already holds the new
    // values.
    EXPECT_EQ(calls.changed.first().originalStartTime, 0);
    EXPECT_EQ(calls.changed.first().originalDuration, 10);
    EXPECT_EQ(calls.changed.first().trimTime, 5);
    EXPECT_TRUE(project->assetClips().contains(piece));
    // The new piece joins the group of the clip it was cut from, so both halves stay linked to the
    // partner.
    const auto groups = project->sourceLink()->fetchSourceGroupWithSources({a});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups.first()->allSources().contains(piece));
    EXPECT_EQ(project->fetchSourcesAtTrackIndex(0).size(), 3);
}

TEST_F(QVSourcePlacementTest, OverwriteCases)
{
    // The o columns describe the clip already on the track, the p columns the one placed over it,
    // and the last three the timing expected if the old clip survives. In "head", 2 to 10 loses
    // its first 2 s to a clip ending at 4, so it starts at 4, lasts 6 and its trim goes from 1 to
    // 3. A picture has no media position to advance and keeps trim 0. In "after the end" the clips
    // touch at 5, which is no overlap.
    const struct {
        const char* name;
        double oStart, oDuration, oTrim;
        bool image;
        double pStart, pDuration;
        bool removed;
        double start, duration, trim;
    } cases[] = {
        {"covered", 3, 1, 0, false, 0, 10, true, 0, 0, 0},
        {"tail", 0, 10, 0, false, 8, 4, false, 0, 8, 0},
        {"head", 2, 8, 1, false, 0, 4, false, 4, 6, 3},
        {"head of a picture", 2, 8, 1, true, 0, 4, false, 4, 6, 0},
        {"after the end", 5, 2, 0, false, 0, 5, false, 5, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project = QVProject::create();
        // Both branches of the conditional need one common type, so the first is converted to the
        // base pointer explicitly.
        std::shared_ptr<QVSource> o = c.image ? std::shared_ptr<QVSource>(QVSource::create<QVImageSource>())
                                              : QVSource::create<QVVideoSource>();
        o->setDuration(c.oDuration);
        o->setTrimLocation(c.oTrim);
        project->addSource(o, c.oStart, 0, SourceHandleTypeNone, {});
        auto placed = QVSource::create<QVVideoSource>();
        placed->setDuration(c.pDuration);
        ChangeCalls calls;
        project->addSource(placed, c.pStart, 0, SourceHandleTypeOverwrite, recorder(calls));
        EXPECT_EQ(calls.removed.size(), c.removed ? 1 : 0);
        EXPECT_EQ(project->assetClips().contains(o), !c.removed);
        if (!c.removed) expectTiming(o, c.start, c.duration, c.trim);
    }
    // Members of the selection are never trimmed.
    project = QVProject::create();
    auto kept = clip(0, 10);
    auto placed = QVSource::create<QVVideoSource>();
    placed->setDuration(4);
    project->addSource(placed, 2, 0, SourceHandleTypeNone, {});
    // placed lies at 2 to 6, inside kept, and would split it as in the test above; being listed as
    // selected protects kept.
    project->updateSourceWithStartTime(0, placed, {kept}, SourceHandleTypeOverwrite, {});
    expectTiming(kept, 0, 10, 0);
}

TEST_F(QVSourcePlacementTest, AfterPreviousInsertAndPack)
{
    {
        auto prev = clip(0, 10);
        auto next = clip(10, 10);
        auto s = QVSource::create<QVVideoSource>();
        s->setDuration(4);
        // Position 5 falls inside prev, so the clip goes to prev's end at 10, and next moves on by
        // the inserted 4 s to 14.
        project->addSource(s, 5, 0, SourceHandleTypeAfterPrevious, {});
        expectTiming(s, 10, 4, 0);
        expectTiming(next, 14, 10, 0);
        expectTiming(prev, 0, 10, 0);
    }
    {
        project = QVProject::create();
        auto a = clip(0, 10, 1);
        auto b = clip(10, 10);
        auto s = QVSource::create<QVVideoSource>();
        s->setDuration(2);
        project->addSource(s, 4, 0, SourceHandleTypeInsert, {});
        // Unlike overwrite, insert leaves the front part to the original clip and gives the tail
        // to a new one. The inserted 2 s push b from 10 to 12.
        expectTiming(a, 0, 4, 1);
        expectTiming(b, 12, 10, 0);
        const auto track = project->fetchSourcesAtTrackIndex(0);
        ASSERT_EQ(track.size(), 4);
        // The second piece of A goes on where the first stops in the media.
        expectTiming(track[2], 6, 6, 5);
        EXPECT_EQ(track[3], b);
    }
    {
        project = QVProject::create();
        auto s = clip(1, 2);
        auto gap = clip(6, 1);
        auto overlap = clip(6.5, 3);
        // Packing works from the end of s at 3: gap closes up to 3 and ends at 4, and overlap,
        // which began inside gap, is moved to 4 behind it.
        project->updateSourceWithStartTime(0, s, {}, SourceHandleTypePack, {});
        expectTiming(gap, 3, 1, 0);
        expectTiming(overlap, 4, 3, 0);
    }
    // A lone clip: no mode changes anything.
    project = QVProject::create();
    auto alone = clip(3, 2);
    for (qint32 mode : {1, 2, 3, 4, 9}) {
        // The 0 passed here does not become the clip's start, which stays at 3.
        project->updateSourceWithStartTime(0, alone, {}, mode, {});
        expectTiming(alone, 3, 2, 0);
    }
}

TEST_F(QVSourcePlacementTest, AudioTrackRule)
{
    // The only clip of the only track: the track becomes an audio track.
    auto audio = QVSource::create<QVAudioSource>();
    ChangeCalls calls;
    project->addSource(audio, 0, 0, SourceHandleTypeOverwrite, recorder(calls));
    // Track type 2 is the audio track that the next steps rely on.
    EXPECT_EQ(project->tracks().first()->trackType(), 2);
    EXPECT_EQ(calls.count, 1);

    // Beside a video clip on a video track: refused, no callback; it stays in its list.
    project = QVProject::create();
    clip(0, 5);
    auto refused = QVSource::create<QVAudioSource>();
    ChangeCalls none;
    project->addSource(refused, 1, 0, SourceHandleTypeOverwrite, recorder(none));
    EXPECT_EQ(none.count, 0);
    EXPECT_NE(project->tracks().first()->trackType(), 2);
    EXPECT_TRUE(project->annotations().contains(refused));

    // Other kinds go on an audio track freely.
    project->addTrackWithType(2);
    auto text = QVSource::create<QVTextSource>();
    // The new audio track has index 1. The recorder that stayed at 0 for the refused clip is used
    // again, so a count of 1 belongs to the text alone.
    project->addSource(text, 0, 1, SourceHandleTypeNone, recorder(none));
    EXPECT_EQ(none.count, 1);
}

TEST_F(QVSourcePlacementTest, OverlaysAtATimeLeaveOutHiddenKinds)
{
    auto text = QVSource::create<QVTextSource>();
    text->setAnnotaionLayerIndex(1);
    project->addSource(text, 1, 0, SourceHandleTypeNone, {});
    auto sticker = QVSource::create<QVImageSource>();
    // An image of subtype 2 is found among the overlays, while the plain still in the first test
    // landed in the asset clips.
    sticker->setSubType(2);
    sticker->setAnnotaionLayerIndex(5);
    project->addSourceAtIndex(sticker, 1, 0, SourceHandleTypeNone);
    // Neither overlay was given a length, yet both run from 1 to 5. The sticker on layer 5 is
    // listed before the text on layer 1.
    EXPECT_EQ(project->fetchAnnotationsAtTime(5.0), (QVSourceList{sticker, text})); // both ends included
    EXPECT_TRUE(project->fetchAnnotationsAtTime(5.1).isEmpty());
    project->previewLayerConfig()->setIsTextInvisible(true);
    EXPECT_EQ(project->fetchAnnotationsAtTime(3), (QVSourceList{sticker}));
}

TEST_F(QVSourcePlacementTest, FixtureClipSurvivesSaveAndReopen)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mp4");
    auto store = QVProjectManager::defaultManager();
    auto created = store->createProjectWithName(QStringLiteral("pattern"));
    ASSERT_TRUE(created);
    auto source = QVSource::sourceWithFilePath(path);
    ASSERT_TRUE(std::dynamic_pointer_cast<QVVideoSource>(source));
    created->addSource(source, 0, 0, SourceHandleTypeNone, {});
    bool written = false;
    created->save(false, [&](bool ok) { written = ok; });
    // The flag is read right after save returns, so this holds only if save has called back by
    // then.
    ASSERT_TRUE(written);

    auto reopened = QVProject::initWithFilePath(created->projectPath());
    ASSERT_TRUE(reopened);
    const auto clips = reopened->fetchSourcesAtTrackIndex(0);
    ASSERT_EQ(clips.size(), 1);
    auto back = std::dynamic_pointer_cast<QVVideoSource>(clips.first());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sourceID(), source->sourceID());
    EXPECT_EQ(back->filePath(), path);
    EXPECT_EQ(back->startTime(), 0);
    EXPECT_EQ(back->trackIndex(), 0);
    // The length of a media file is seldom exactly round, hence the tolerance; the next check is
    // exact, because saving must not alter the value.
    EXPECT_NEAR(back->duration(), 4.0, 0.1);
    EXPECT_EQ(back->duration(), source->duration());
    EXPECT_EQ(back->speed(), 1.0);
    EXPECT_EQ(back->originalSize(), QSizeF(320, 240));
    EXPECT_EQ(back->info()->fps(), source->info()->fps());
    EXPECT_NEAR(back->fps(), 25, 0.01);
    EXPECT_DOUBLE_EQ(reopened->duration(), created->duration());
}
