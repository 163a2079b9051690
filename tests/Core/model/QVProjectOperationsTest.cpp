/*
 * Checks the project-level edits that touch more than one clip of a track: the media type of the
 * asset clips, transitions shared by neighbours, shifting later clips and ripple deletion. Each
 * test places clips with the helper, hands them to a new project through setAssetClips, runs one
 * operation and reads the result from the same shared clip objects. Clips on a second track act as
 * controls that an edit must leave alone.
 */
#include <gtest/gtest.h>

#include "ModelTestSources.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"

namespace {
// Gives every clip a length of 2, so one placed at 3 covers 3..5, and returns the pointer it was
// given so that calls can be nested in a list.
std::shared_ptr<QVSource> clip(std::shared_ptr<QVSource> s, double start, qint64 track)
{
    s->setStartTime(start);
    s->setDuration(2);
    s->setTrackIndex(track);
    return s;
}
} // namespace

TEST(QVProjectOperationsTest, MediaTypeOfTheAssetClips)
{
    auto p = QVProject::create();
    EXPECT_EQ(p->fetchMediaType(), 0);
    p->setAssetClips({clip(QVSource::create<TestAudioSource>(), 0, 0)});
    EXPECT_EQ(p->fetchMediaType(), 1);
    // Sound, image and video together give 3, where sound alone gave 1. The clips are listed
    // without regard to track or start.
    p->setAssetClips({clip(QVSource::create<TestAudioSource>(), 0, 0), clip(QVSource::create<TestImageSource>(), 0, 1),
                      clip(QVSource::create<TestVideoSource>(), 2, 0)});
    EXPECT_EQ(p->fetchMediaType(), 3);
    EXPECT_EQ(p->mediaType(), 3);
    // An image on its own gives 0, the same value as the project without clips.
    p->setAssetClips({clip(QVSource::create<TestImageSource>(), 0, 0)});
    EXPECT_EQ(p->mediaTypeWithAssetClips(), 0);
}

TEST(QVProjectOperationsTest, TransitionsBetweenNeighboursArePaired)
{
    auto p = QVProject::create();
    // Listed out of order: the pairing follows the track's order by start.
    auto second = clip(QVSource::create(), 2, 0), first = clip(QVSource::create(), 0, 0),
         third = clip(QVSource::create(), 4, 0), other = clip(QVSource::create(), 0, 1);
    p->setAssetClips({second, other, third, first});

    // The third argument picks the head side and the fourth asks for a partner. The clip before
    // second on track 0 is first (0..2), so one call must set the head here, with location 2, and
    // the tail there, with location 1.
    p->addTransitionWithType(7, 0.5f, true, true, second);
    const auto head = second->transitionParameter()->headTransition();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->sourceLocationType(), 2);
    const auto tail = first->transitionParameter()->tailTransition();
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->transitionType(), 7);
    EXPECT_EQ(tail->duration(), 0.5);
    EXPECT_EQ(tail->sourceLocationType(), 1);
    // The control starts at 0 just as first does, but it lies on track 1 and so is no neighbour of
    // second.
    EXPECT_FALSE(other->transitionParameter()->tailTransition());

    // Deleting from one side has to clear the partner as well, or first would keep a tail
    // transition that leads to nothing.
    p->deleteTransitionIsHead(true, second);
    EXPECT_FALSE(second->transitionParameter()->headTransition());
    EXPECT_FALSE(first->transitionParameter()->tailTransition());

    // Tail side with a given duration; a transition of the clip alone sets no partner.
    auto t = QVTransition::create();
    t->setTransitionType(3);
    t->setDuration(1);
    t->setSourceLocationType(1);
    // The 0.25 passed here wins over the 1 stored in t. The neighbour on the tail side is third,
    // whose half gets location 2 although t itself carries 1.
    p->addTransition(t, false, second, 0.25f);
    ASSERT_TRUE(third->transitionParameter()->headTransition());
    EXPECT_EQ(third->transitionParameter()->headTransition()->duration(), 0.25);
    EXPECT_EQ(third->transitionParameter()->headTransition()->sourceLocationType(), 2);
    p->addTransitionWithType(4, 1, false, false, third);
    EXPECT_EQ(third->transitionParameter()->tailTransition()->sourceLocationType(), 0);

    // Ends of the track have no partner to set or clear.
    p->addTransitionWithType(5, 1, true, true, first);
    EXPECT_EQ(first->transitionParameter()->headTransition()->transitionType(), 5);
    p->addTransitionWithType(6, 1, false, true, third);
    p->deleteTransitionIsHead(false, third);
    EXPECT_FALSE(third->transitionParameter()->tailTransition());
    EXPECT_TRUE(third->transitionParameter()->headTransition());
}

TEST(QVProjectOperationsTest, LaterClipsShiftOrPack)
{
    // Holds the offset applied after clip a and the starts expected for the second and third clips
    // of track 0.
    struct Case {
        float offset;
        double second, third;
    };
    // a 0..2, b 3..5, c 7..9 on track 0; b is shifted after a.
    for (const Case& c : {Case{-1.0f, 2, 4}, Case{2.5f, 5.5, 9.5}, Case{-0.5f, 2.5, 6.5}}) {
        // Names the offset in a failure message, since the three cases share the same assertions.
        SCOPED_TRACE(c.offset);
        auto p = QVProject::create();
        auto a = clip(QVSource::create(), 0, 0), b = clip(QVSource::create(), 3, 0), d = clip(QVSource::create(), 7, 0);
        auto elsewhere = clip(QVSource::create(), 3, 1);
        p->setAssetClips({a, b, d, elsewhere});
        // With 2.5 both later clips move alike, 3 to 5.5 and 7 to 9.5. With -1 a plain shift would
        // leave the last clip at 6, but it is expected at 4, where the second one (2..4) ends, so
        // the gap between them closes too.
        p->updateSourceWithStartTime(0, a, c.offset);
        EXPECT_EQ(a->startTime(), 0);
        EXPECT_EQ(b->startTime(), c.second);
        EXPECT_EQ(d->startTime(), c.third);
        EXPECT_EQ(elsewhere->startTime(), 3);
    }
    auto p = QVProject::create();
    auto a = clip(QVSource::create(), 0, 0);
    p->updateSourceWithStartTime(0, a, 1); // not on the project's track: nothing to do
    EXPECT_EQ(a->startTime(), 0);
}

TEST(QVProjectOperationsTest, DeleteRippleMovesTheClipAndLaterOnesLeft)
{
    auto p = QVProject::create();
    auto a = clip(QVSource::create(), 0, 0), b = clip(QVSource::create(), 2, 0), d = clip(QVSource::create(), 5, 0);
    auto elsewhere = clip(QVSource::create(), 5, 1);
    b->setTrimLocation(1.5);
    p->setAssetClips({a, b, d, elsewhere});
    SourceChangeList reported;
    int calls = 0;
    // The moves are expected in the third list only. The clip passed in is moved and reported
    // rather than listed as removed: it goes from 2 to 0 by its own length of 2, and the one at 5
    // goes to 3.
    p->deleteRippleSource(b, [&](const SourceChangeList& added, const SourceChangeList& removed, const SourceChangeList& c) {
        ++calls;
        EXPECT_TRUE(added.isEmpty());
        EXPECT_TRUE(removed.isEmpty());
        reported = c;
    });
    // Read straight after the call, so the callback must have run, once, before deleteRippleSource
    // returned.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(a->startTime(), 0);
    EXPECT_EQ(b->startTime(), 0);
    EXPECT_EQ(d->startTime(), 3);
    EXPECT_EQ(elsewhere->startTime(), 5);
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[0].source, b);
    EXPECT_EQ(reported[0].originalStartTime, 2);
    EXPECT_EQ(reported[0].startTime, 0);
    EXPECT_EQ(reported[0].trimTime, 1.5);
    EXPECT_EQ(reported[1].source, d);

    // A clip of length 0 leaves nothing to close up, so no change is reported and the later clip
    // on the same track stays at 5.
    auto empty = clip(QVSource::create(), 1, 1);
    empty->setDuration(0);
    p->setAssetClips(p->assetClips() + QVSourceList{empty});
    p->deleteRippleSource(empty, [&](auto&&, auto&&, const SourceChangeList& c) { EXPECT_TRUE(c.isEmpty()); });
    EXPECT_EQ(elsewhere->startTime(), 5);
}
