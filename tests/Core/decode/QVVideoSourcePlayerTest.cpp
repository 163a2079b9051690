/*
 * Checks which files QVVideoSourcePlayer accepts, how it judges their codec, and how its seeks
 * behave across threads. Players open asynchronously, so most tests go through readyPlayer(),
 * which waits until the opening has ended. Seeks are serialized by a lock: a seek waits for the
 * one in flight, and a completion or a cancel frees the way for the next. Completions may run on
 * another thread, so tests publish results through atomics and wait for them before locals
 * captured by reference go out of scope.
 */
#include "decode/QVVideoSourcePlayer.h"

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include "QVTestSupport.h"
#include "av/MediaAsset.h"
#include "av/PlayerVideoOutput.h"
#include "foundation/Dispatch.h"

namespace {

// Returns null when the file is refused. Otherwise it waits for the status to leave Unknown, which
// can also mean that opening failed, so a test that needs a ready player checks the status itself.
std::shared_ptr<QVVideoSourcePlayer> readyPlayer(const QString& path)
{
    auto p = QVVideoSourcePlayer::playerWithURL(QUrl::fromLocalFile(path));
    if (p) QVTest::waitUntil([&] { return p->status() != MediaPlayer::Status::Unknown; });
    return p;
}

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QVTest::makeTempDir() + QLatin1Char('/') + name;
    // The file object is destroyed on return, which flushes and closes it, so the caller can open
    // the path at once.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(QVVideoSourcePlayer, AcceptsFilesByExtensionAndDuration)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    QV_REQUIRE_FIXTURE(mkv, "pattern.mkv");
    QV_REQUIRE_FIXTURE(ts, "pattern.ts");
    QV_REQUIRE_FIXTURE(avi, "mjpeg422.avi");
    const QString dir = QVTest::makeTempDir();
    // The same playable file under refused names: the name decides, whatever the file holds.
    const QString clipAVI = dir + QStringLiteral("/Clip.AVI");
    const QString clipTs = dir + QStringLiteral("/clip.Ts");
    ASSERT_TRUE(QFile::copy(mp4, clipAVI));
    ASSERT_TRUE(QFile::copy(mp4, clipTs));
    // An accepted extension is needed but not enough: the missing and the broken .mp4 are refused
    // although their names would pass.
    struct Case {
        QString path;
        bool accepted;
    } cases[] = {
        {mp4, true},
        {mkv, true},
        {ts, false},
        {avi, false},
        {clipAVI, false},
        {clipTs, false},
        {QString(), false},
        {dir + QStringLiteral("/missing.mp4"), false},
        {writeFile(QStringLiteral("broken.mp4"), QByteArray(3000, '\x42')), false},
    };
    for (const Case& c : cases) EXPECT_EQ(QVVideoSourcePlayer::supportFile(c.path), c.accepted) << c.path.toStdString();
}

TEST(QVVideoSourcePlayer, DecoderSupportListIsExact)
{
    // Codes are compared as four exact characters, so the trailing space in "dvc " is part of the
    // code.
    for (const char* yes : {"avc1", "hvc1", "apch", "ap4x", "dvc ", "dvhq", "mp4v", "muxa", "jpeg", "SVQ1", "SVQ3", "vp09",
                            "cvid", "dmb1", "h263"})
        EXPECT_TRUE(QVVideoSourcePlayer::getAppleFormatSupportWithCode(MediaAsset::fourCharCode(yes))) << yes;
    // Near misses of accepted codes: other letter case, sibling codes such as avc3 beside avc1,
    // and an underscore where the space belongs.
    for (const char* no : {"svq1", "AVC1", "avc3", "hev1", "rle ", "FFV1", "dvc_"})
        EXPECT_FALSE(QVVideoSourcePlayer::getAppleFormatSupportWithCode(MediaAsset::fourCharCode(no))) << no;
    EXPECT_FALSE(QVVideoSourcePlayer::getAppleFormatSupportWithCode(0));
}

TEST(QVVideoSourcePlayer, MakesMutedPlayersAndJudgesTheirCodec)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    QV_REQUIRE_FIXTURE(rotated, "rotated90.mp4");
    QV_REQUIRE_FIXTURE(rle, "rle.mov");
    QV_REQUIRE_FIXTURE(ffv1, "ffv1.mkv");
    QV_REQUIRE_FIXTURE(tone, "tone.m4a");

    // This codec is refused outright with no player, unlike the FFV1 file below, which gets a
    // player that merely reports its decoder as unsupported.
    EXPECT_EQ(QVVideoSourcePlayer::playerWithURL(QUrl::fromLocalFile(rle)), nullptr) << "the animation codec";
    EXPECT_EQ(QVVideoSourcePlayer::playerWithURL(QUrl(QStringLiteral("http://127.0.0.1:9/clip.mp4"))), nullptr);

    auto avc = readyPlayer(mp4);
    ASSERT_NE(avc, nullptr);
    EXPECT_EQ(avc->status(), MediaPlayer::Status::ReadyToPlay);
    EXPECT_TRUE(avc->isAppleSupportDecoder());
    EXPECT_TRUE(avc->player()->isMuted());
    EXPECT_EQ(avc->player()->volume(), 0.0f);
    EXPECT_EQ(avc->videoSize(), QSizeF(320, 240));
    EXPECT_EQ(avc->orientation(), 1);
    // For a player made from a URL the current item is the player object itself, and playerItem()
    // stays null because no item was handed in.
    EXPECT_EQ(avc->currentItem(), avc->player());
    EXPECT_EQ(avc->playerItem(), nullptr);

    auto other = readyPlayer(ffv1);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->isAppleSupportDecoder());

    // The fixture carries a clockwise quarter turn.
    auto turned = readyPlayer(rotated);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->videoSize(), QSizeF(320, 240)) << "not rotated";
    // Code 3 is the clockwise quarter turn. The size above stays as coded, so whoever shows the
    // picture has to apply the turn and swap the sides.
    EXPECT_EQ(turned->orientation(), 3);

    // A file with sound alone still gets a player; orientation falls back to 1 and the size to
    // zero.
    auto sound = readyPlayer(tone);
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->isAppleSupportDecoder());
    EXPECT_EQ(sound->orientation(), 1);
    EXPECT_EQ(sound->videoSize(), QSizeF(0, 0));

    auto item = MediaPlayer::create(mp4);
    auto wrapped = QVVideoSourcePlayer::playerWithPlayerItem(item);
    EXPECT_EQ(wrapped->playerItem(), item);
    // Wrapping mutes the very item that was passed in, so the caller's own object changes.
    EXPECT_TRUE(item->isMuted());
    EXPECT_FALSE(wrapped->isAppleSupportDecoder()) << "no codec test for a given item";
}

TEST(QVVideoSourcePlayer, SeekBeforeReadyCompletesAtOnceWithNoAndLeavesTheLockFree)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    // Opening takes a round through the decode thread, which a loaded machine may finish before the first
    // seek: such a player's seek reports later, from another thread, and a new player is tried.
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto p = QVVideoSourcePlayer::playerWithURL(QUrl::fromLocalFile(mp4));
        ASSERT_NE(p, nullptr);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> calls{0};
        // The result starts as true so that the expected false can only come from the completion.
        std::atomic<bool> result{true}, duringCall{true}, atOnce{false};
        p->seekToTime(1.0, 0, 0, [&](bool finished) {
            // Both conditions are needed: a completion on another thread may also run before the
            // call returns, and that is not an answer given at once.
            if (duringCall.load() && std::this_thread::get_id() == caller) atOnce.store(true);
            result.store(finished);
            calls.fetch_add(1);
        });
        duringCall.store(false);
        if (!atOnce.load()) {
            // The completion refers to locals of this iteration, so it has to arrive before the
            // loop moves on to a new player.
            ASSERT_TRUE(QVTest::waitUntil([&] { return calls.load() == 1; }));
            continue;
        }
        EXPECT_EQ(calls.load(), 1);
        EXPECT_FALSE(result.load());
        EXPECT_FALSE(p->isAsyncSeeking());
        p->seekToTime(2.0); // would wait forever on a held lock
        // Gives a stray second completion time to arrive before the count is checked again.
        QVTest::pumpFor(100);
        EXPECT_EQ(calls.load(), 1);
        return;
    }
    GTEST_SKIP() << "every player was ready before its first seek";
}

TEST(QVVideoSourcePlayer, CancelledSeekNeverCompletesAndTheNextSeekProceeds)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    auto p = readyPlayer(mp4);
    ASSERT_NE(p, nullptr);
    // A seek whose completion holds the player's completion queue until the gate opens (bounded): the report
    // of the seek after it cannot come before the cancel, however slowly this thread runs.
    std::promise<void> gate;
    // A shared future can be copied into the completion, which then waits on its own copy.
    const std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> holding{false};
    p->seekToTime(2.0, 0, 0, [&holding, opened](bool) {
        holding.store(true);
        // The limit keeps a failed test from blocking the completion queue for good.
        opened.wait_for(std::chrono::seconds(20));
    });
    // From here on the completion queue is known to be held, so the next seek cannot report before
    // it is cancelled.
    ASSERT_TRUE(QVTest::waitUntil([&] { return holding.load(); }));
    std::atomic<int> first{0};
    p->seekToTime(3.0, 0, 0, [&](bool) { first.fetch_add(1); });
    EXPECT_TRUE(p->isAsyncSeeking());
    p->cancelPendingSeeks();
    // Cancelling clears the seeking state at once, without waiting for the held queue.
    EXPECT_FALSE(p->isAsyncSeeking());
    // Lets the queue run again; a report still pending for the cancelled seek would now come
    // through and be counted.
    gate.set_value();

    std::atomic<int> second{0};
    std::atomic<bool> landed{false};
    p->seekToTime(1.0, 0, 0, [&](bool finished) {
        landed.store(finished); // before the count the test waits on: the completion runs on another thread
        second.fetch_add(1);
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return second.load() == 1; }));
    EXPECT_TRUE(landed.load());
    // The extra time lets a late or repeated completion show up before the final counts.
    QVTest::pumpFor(200);
    EXPECT_EQ(first.load(), 0) << "a cancelled seek's completion is never called";
    EXPECT_EQ(second.load(), 1);
    EXPECT_FALSE(p->isAsyncSeeking());
}

TEST(QVVideoSourcePlayer, SeeksFromSeveralThreadsWaitForTheSeekInFlight)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    auto p = readyPlayer(mp4);
    ASSERT_NE(p, nullptr);
    std::atomic<int> done{0};
    std::atomic<int> landed{0};
    auto group = DispatchGroup::create();
    for (int i = 0; i < 6; ++i) {
        // The index is captured by value because the loop changes it while the blocks run. The
        // targets are 0, 0.5 and so on up to 2.5.
        group->async(DispatchQueue::global(), [&, i] {
            p->seekToTime(0.5 * i, 0, 0, [&](bool finished) {
                if (finished) landed.fetch_add(1);
                done.fetch_add(1);
            });
        });
    }
    // The group covers just the calls to seekToTime. Their completions may come later and are
    // awaited separately below, which also keeps the captured counters alive.
    ASSERT_TRUE(group->wait(10));
    ASSERT_TRUE(QVTest::waitUntil([&] { return done.load() == 6; }, 10000));
    // One at a time, no seek replaces another: every one lands.
    EXPECT_EQ(landed.load(), 6);
}

TEST(QVVideoSourcePlayer, ServesTheFrameForATime)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    auto p = readyPlayer(mp4);
    ASSERT_NE(p, nullptr);
    // The output asks for half the fixture's 320x240, so the pictures must arrive scaled as well
    // as converted.
    auto output = PlayerVideoOutput::create({kPixelFormat32BGRA, 160, 120});
    p->currentItem()->setVideoOutput(output);
    // Pictures start every 0.04 s, so 2.0 and 2.02 share the one at 2.0. The jump to 0.5 goes
    // backwards, and 3.98 falls in the last picture, which starts at 3.96.
    for (double t : {2.0, 2.02, 0.5, 3.98}) {
        std::shared_ptr<PixelBuffer> picture;
        double shown = -1;
        std::atomic<bool> done{false};
        p->cancelPendingSeeks();
        p->seekToTime(t, 0, 0, [&](bool finished) {
            // The picture is fetched inside the completion, once the seek has landed. The flag is
            // stored last, so the waiting thread reads picture and shown only after both are
            // written.
            if (finished) picture = output->copyPixelBufferForItemTime(t, &shown);
            done.store(true);
        });
        ASSERT_TRUE(QVTest::waitUntil([&] { return done.load(); }));
        ASSERT_NE(picture, nullptr) << t;
        EXPECT_EQ(picture->width(), 160);
        EXPECT_EQ(picture->height(), 120);
        // Together the two bounds say that the picture covers the time: for 2.02 it starts at 2.0,
        // not after the time, and ends at 2.04, after it. The small tolerance absorbs rounding in
        // the timestamps.
        EXPECT_LE(shown, t + 1e-9) << t;
        EXPECT_GT(shown + 0.04, t) << t;
    }
}
