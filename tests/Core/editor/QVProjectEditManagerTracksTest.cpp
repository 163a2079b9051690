/*
 * Checks the track rules of the edit manager: which track a new clip gets, when tracks can be
 * added, deleted or moved, and what those operations do to the clips on them. Type 2 stands for
 * audio and type 1 for video, and in the mixed layouts here the audio tracks take the lower
 * indexes with video above them. A test lays out tracks from a list of types, puts clips and locks
 * on them, then asks the manager and compares the answer by index or by track pointer. The
 * operations report through a callback whose result is read right after the call, so they have to
 * complete before returning.
 */
#include <gtest/gtest.h>

#include "EditManagerTestSupport.h"
#include "model/QVAudioSource.h"

using QVTest::EditManagerTest;

namespace {

class QVProjectEditManagerTracksTest : public EditManagerTest {
protected:
    // The position of the track the search found, -1 for none.
    qint64 found(qint64 type, double t) const
    {
        // A null result is turned into -1 here, so the tables can give plain indexes. A track that
        // is returned but is not in the project would read as -1 too, since indexOf finds nothing.
        const auto track = manager->needAddTrack(type, t);
        return track ? project->tracks().indexOf(track) : -1;
    }
};

} // namespace

// Audio is searched downwards from track 2 and video upwards from track 3, so both start where the
// two groups meet. A clip counts as busy at both of its ends: with 2 to 4 s, t = 2 and t = 4 are
// taken and 4.001 is free. A lock rules out a track only when it has clips; an empty locked track
// is still chosen.
TEST_F(QVProjectEditManagerTracksTest, TheSearchTakesTheHighestFreeAudioAndTheLowestFreeVideoTrack)
{
    // Tracks 0-2 audio, 3-5 video; each non-empty track has one clip from 2 to 4 s, or none.
    struct Case {
        const char* name;
        std::initializer_list<int> busy;   // tracks with the 2-4 s clip
        std::initializer_list<int> locked; // locked tracks
        qint64 type;
        double t;
        qint64 expected;
    } cases[] = {
        {"empty top audio track first", {}, {}, 2, 3, 2},
        {"empty locked top audio track still taken", {}, {2}, 2, 3, 2},
        {"busy top audio: next one down", {2}, {}, 2, 3, 1},
        {"locked track with clips skipped", {2}, {1}, 2, 3, 0},
        {"all audio busy", {0, 1, 2}, {}, 2, 3, -1},
        {"clip ending exactly at t is busy", {2, 1}, {}, 2, 4, 0},
        {"clip ending before t is free", {2}, {}, 2, 4.001, 2},
        {"clip starting exactly at t is busy", {2}, {}, 2, 2, 1},
        {"empty lowest video track first", {}, {}, 1, 3, 3},
        {"empty locked lowest video track still taken", {}, {3}, 1, 3, 3},
        {"busy lowest video: next one up", {3}, {}, 1, 3, 4},
        {"busy and locked video skipped", {3}, {4}, 1, 3, 5},
        {"busy video is free at another time", {3}, {}, 1, 5, 3},
        {"all video busy", {3, 4, 5}, {}, 1, 3, -1},
        {"other types find nothing", {}, {}, 3, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected values count on tracks without clips or locks, so the layout is made anew
        // for every case.
        layout({2, 2, 2, 1, 1, 1});
        for (int b : c.busy) {
            // Indexes 0 to 2 are the audio tracks of this layout, so they get an audio clip and
            // the rest get the default one.
            if (b < 3)
                clip<QVAudioSource>(2, 2, b);
            else
                clip(2, 2, b);
        }
        for (int l : c.locked) track(l)->setLock(true);
        EXPECT_EQ(found(c.type, c.t), c.expected);
    }
}

TEST_F(QVProjectEditManagerTracksTest, TheSearchWithoutAudioTracksOrTracks)
{
    layout({1, 1});
    EXPECT_EQ(found(1, 0), -1);   // the first run is the video run: nothing above it
    EXPECT_EQ(found(2, 0), 1);    // the audio search starts at the top video track
    // The clip covers 0 to 5 s on track 1, so at t = 1 the audio search steps down to track 0,
    // even though both tracks are video.
    clip(0, 5, 1);
    EXPECT_EQ(found(2, 1), 0);
    layout({});
    EXPECT_EQ(found(1, 0), -1);
    EXPECT_EQ(found(2, 0), -1);
}

// The rows sit on both sides of each limit. Video can be added at 4 tracks but not at 5, audio at
// 9 but not at 10. A video track can be deleted at 3 but not at 2, an audio track at 2 but not at
// 1.
TEST_F(QVProjectEditManagerTracksTest, Limits)
{
    struct Case {
        int audio, video;
        bool addVideo, addAudio, deleteVideo, deleteAudio;
    } cases[] = {
        {1, 4, true, true, true, false},  {1, 5, false, true, true, false},
        {9, 2, true, true, false, true},  {10, 2, true, false, false, true},
        {2, 3, true, true, true, true},   {0, 1, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.audio << " audio, " << c.video << " video");
        project->setTracks({});
        // Audio goes in first, so index c.audio is the first video track, which the delete check
        // below relies on.
        for (int i = 0; i < c.audio; ++i) project->addTrackWithType(2);
        for (int i = 0; i < c.video; ++i) project->addTrackWithType(1);
        EXPECT_EQ(manager->isCanAddTrack(1), c.addVideo);
        EXPECT_EQ(manager->isCanAddTrack(2), c.addAudio);
        EXPECT_FALSE(manager->isCanAddTrack(3));
        EXPECT_EQ(manager->isCanDelete(track(c.audio)), c.deleteVideo);
        // With no audio tracks, index 0 holds a video track, so the audio answer is asked only
        // when there is one.
        if (c.audio > 0) EXPECT_EQ(manager->isCanDelete(track(0)), c.deleteAudio);
    }
    // A track of a third type is neither audio nor video, and deleting it is refused whatever the
    // counts are.
    auto other = QVTrackItem::create();
    other->setTrackType(3);
    EXPECT_FALSE(manager->isCanDelete(other));
}

// An empty track is not enough: its kind must also have more than it has to keep. With {2, 2, 1,
// 1} and track 0 busy, audio track 1 is empty and one audio track remains, so the answer is true.
// With both audio tracks busy, the empty ones are the two video tracks that must stay, so it is
// false.
TEST_F(QVProjectEditManagerTracksTest, DeleteEmptyTrackKeepsOneAudioAndTwoVideoTracks)
{
    struct Case {
        const char* name;
        std::initializer_list<qint64> types;
        std::initializer_list<int> busy;
        bool expected;
    } cases[] = {
        {"three empty audio tracks", {2, 2, 2, 1}, {}, true},
        {"one audio and two video, all empty", {2, 1, 1}, {}, false},
        {"three empty video tracks", {2, 1, 1, 1}, {0}, true},
        {"two audio tracks, one of them empty", {2, 2, 1, 1}, {0}, true},
        {"two audio both busy, two video", {2, 2, 1, 1}, {0, 1}, false},
        {"three video, all busy", {1, 1, 1}, {0, 1, 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        layout(c.types);
        for (int b : c.busy) clip(0, 1, b);
        EXPECT_EQ(manager->isCanDeleteEmptyTrack(nullptr), c.expected);
    }
}

// A track can only change places with a neighbour of its own type. Track 1 is audio and track 2
// video, so 1 cannot go up and 2 cannot go down, although both have a neighbour there.
TEST_F(QVProjectEditManagerTracksTest, MoveRules)
{
    layout({2, 2, 1, 1});
    struct Case {
        int track;
        bool up, down;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, false}, {3, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        EXPECT_EQ(manager->isCanMoveUp(track(c.track)), c.up);
        EXPECT_EQ(manager->isCanMoveDown(track(c.track)), c.down);
    }
    auto past = QVTrackItem::create();
    past->setTrackType(2);
    past->setTrackIndex(9);
    EXPECT_FALSE(manager->isCanMoveUp(past)); // nothing above the end
}

TEST_F(QVProjectEditManagerTracksTest, TrackOperationsCompleteAndRenumber)
{
    layout({2, 1});
    auto audioClip = clip<QVAudioSource>(0, 1, 0);
    auto videoClip = clip(0, 1, 1);
    auto added = QVTrackItem::create();
    added->setTrackType(2);
    added->setTrackIndex(0);
    int calls = 0;
    QVTrackList reported;
    const auto record = [&](bool ok, const QVTrackList& tracks) {
        // Only successful completions are counted, so a count one higher after each operation
        // shows that it succeeded and called back once.
        calls += ok;
        reported = tracks;
    };
    // Inserting at index 0 pushes the old tracks up by one, and their clips must follow: the audio
    // clip goes from 0 to 1 and the video clip from 1 to 2.
    manager->addTracks({added}, false, record);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reported, QVTrackList{added});
    EXPECT_EQ(track(0), added);
    EXPECT_EQ(audioClip->trackIndex(), 1);
    EXPECT_EQ(videoClip->trackIndex(), 2);

    // Moving to the same index changes nothing and completes.
    const QVTrackList before = project->tracks();
    manager->moveTrackIndex(1, 1, false, record);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(project->tracks(), before);

    // The audio clip's track goes down to 0 and the added track up to 1. Both are reported, the
    // displaced track first and the moved one second.
    manager->moveTrackIndex(1, 0, false, record);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(track(0), before[1]);
    EXPECT_EQ(audioClip->trackIndex(), 0);
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[0], track(1));
    EXPECT_EQ(reported[1], track(0));

    // Track 1 is now the empty track added above. Removing it closes the gap, so the video clip
    // drops from 2 to 1.
    const auto gone = track(1);
    manager->deleteTracks({gone}, false, record);
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(project->tracks().contains(gone));
    EXPECT_EQ(videoClip->trackIndex(), 1);

    // The automatic track: the found one, else a new one added at the index.
    layout({2, 1});
    clip(0, 5, 1);
    // The only video track is busy from 0 to 5 s, so a third track is made at index 2. The next
    // call finds that one free and returns it, so the count stays at 3 and the 3 passed there adds
    // nothing.
    const auto made = manager->addAutoTrack(1, 2, 1, record);
    EXPECT_EQ(reported, QVTrackList{made});
    EXPECT_EQ(project->tracks().size(), 3);
    EXPECT_EQ(track(2), made);
    EXPECT_EQ(manager->addAutoTrack(1, 3, 1, {}), made);
    EXPECT_EQ(project->tracks().size(), 3);
}

// Here a locked track is passed over even when it is empty, unlike in the search by time. Audio is
// taken from the top down and video from the bottom up. When all tracks of the type are locked, a
// new track is returned and reported but left out of the project.
TEST_F(QVProjectEditManagerTracksTest, HeadTrackForAddingAtTheStart)
{
    layout({2, 2, 1, 1});
    // Starting with one null entry makes the list non-empty, so the isEmpty check below proves
    // that the callback ran with an empty list.
    QVTrackList reported{nullptr};
    const auto record = [&](bool, const QVTrackList& tracks) { reported = tracks; };
    track(1)->setLock(true);
    EXPECT_EQ(manager->isCanAddSourceAtHeadWithTrackType(2, record), track(0)); // top unlocked audio
    EXPECT_TRUE(reported.isEmpty());
    track(2)->setLock(true);
    EXPECT_EQ(manager->isCanAddSourceAtHeadWithTrackType(1, record), track(3));
    track(0)->setLock(true);
    const auto fresh = manager->isCanAddSourceAtHeadWithTrackType(2, record);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(reported, QVTrackList{fresh});
    EXPECT_EQ(fresh->trackIndex(), 0);
    EXPECT_EQ(project->tracks().size(), 4); // not added
    // Both video tracks are now locked, so the new one gets index 4, just past the four existing
    // tracks, while the new audio track got 0.
    track(3)->setLock(true);
    const auto freshVideo = manager->isCanAddSourceAtHeadWithTrackType(1, record);
    ASSERT_TRUE(freshVideo);
    EXPECT_EQ(freshVideo->trackIndex(), 4);
}
