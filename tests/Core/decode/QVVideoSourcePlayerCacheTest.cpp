/*
 * Checks the cache that keeps released players for reuse, keyed by path, render size and time. A
 * lookup takes the stored player with the nearest time out of the cache, so a player cannot be
 * handed to two users. Most tests build their own cache and compare players by pointer, without
 * playing anything. One test uses the shared default cache with a real file and empties it at the
 * end.
 */
#include "decode/QVVideoSourcePlayerCache.h"

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "decode/QVPlayerCacheObject.h"
#include "decode/QVVideoSourcePlayer.h"

namespace {

// Players to tell apart by identity; the cache does not look into them.
std::shared_ptr<QVVideoSourcePlayer> somePlayer()
{
    // The file need not exist, because the tests compare the pointers and do not wait for the
    // player to become ready.
    return QVVideoSourcePlayer::playerWithPlayerItem(MediaPlayer::create(QStringLiteral("/nonexistent/clip.mp4")));
}

} // namespace

TEST(QVVideoSourcePlayerCache, TakesTheNearestTimeOfTheSamePathAndExactSize)
{
    const QString p = QStringLiteral("/media/P.mp4");
    const QSizeF size(640, 360);
    auto at2 = somePlayer(), at5 = somePlayer(), at8 = somePlayer();
    // For 6.0 the distances to 2, 5 and 8 are 4, 1 and 2, so the player at 5 wins. There is no
    // limit on the distance: 100 still takes the player at 8. A size that differs by half a unit
    // is a miss and leaves all three entries in place.
    struct Case {
        double time;
        QSizeF size;
        std::shared_ptr<QVVideoSourcePlayer> expected;
        size_t left;
    } cases[] = {
        {6.0, size, at5, 2},
        {3.5, size, at2, 2}, // equal distance to 2.0 and 5.0: the earlier entry
        {100, size, at8, 2},
        {6.0, QSizeF(1280, 720), nullptr, 3},
        {6.0, QSizeF(640, 360.5), nullptr, 3}, // sizes compare exactly
    };
    for (const Case& c : cases) {
        // A hit removes its entry, so each case needs a freshly filled cache.
        QVVideoSourcePlayerCache cache;
        cache.addPlayer(at2, p, 2.0, size);
        cache.addPlayer(at5, p, 5.0, size);
        cache.addPlayer(at8, p, 8.0, size);
        EXPECT_EQ(cache.playerForPath(p, c.size, c.time), c.expected) << c.time;
        EXPECT_EQ(cache.count(), c.left) << c.time;
    }
}

TEST(QVVideoSourcePlayerCache, EachPlayerGoesToOneTaker)
{
    QVVideoSourcePlayerCache cache;
    auto a = somePlayer();
    cache.addPlayer(a, QStringLiteral("/a.mp4"), 1.0, QSizeF(320, 180));
    // A miss on another path must leave the stored player for the next lookup.
    EXPECT_EQ(cache.playerForPath(QStringLiteral("/b.mp4"), 1.0), nullptr);
    EXPECT_EQ(cache.playerForPath(QStringLiteral("/a.mp4"), 9.0), a) << "any size without the size condition";
    // The lookup above took the player out, so the same request now finds nothing.
    EXPECT_EQ(cache.playerForPath(QStringLiteral("/a.mp4"), 9.0), nullptr);
    EXPECT_EQ(cache.playerForPath(QString(), 1.0), nullptr);
}

TEST(QVVideoSourcePlayerCache, RefusesEntriesWithoutPlayerPathOrSize)
{
    QVVideoSourcePlayerCache cache;
    // A size with both sides zero counts as no size. The add is dropped silently, and the count
    // below is what reveals it.
    cache.addPlayer(somePlayer(), QStringLiteral("/a.mp4"), 0, QSizeF(0, 0));
    cache.addPlayer(nullptr, QStringLiteral("/a.mp4"), 0, QSizeF(10, 10));
    cache.addPlayer(somePlayer(), QString(), 0, QSizeF(10, 10));
    EXPECT_EQ(cache.count(), 0u);
    cache.addPlayer(somePlayer(), QStringLiteral("/a.mp4"), 0, QSizeF(0, 360));
    EXPECT_EQ(cache.count(), 1u) << "one side of zero is a size";
    // The entry's own factory also refuses an empty size, returning null in place of an object.
    EXPECT_EQ(QVPlayerCacheObject::objectWithPlayer(somePlayer(), QStringLiteral("/a"), 1, QSizeF(0, 0)), nullptr);
}

TEST(QVVideoSourcePlayerCache, ClearsByPathOrAll)
{
    QVVideoSourcePlayerCache cache;
    // Two entries per path, so clearing a path has to remove every match and not stop at the
    // first.
    for (double t : {1.0, 2.0}) {
        cache.addPlayer(somePlayer(), QStringLiteral("/a.mp4"), t, QSizeF(10, 10));
        cache.addPlayer(somePlayer(), QStringLiteral("/b.mp4"), t, QSizeF(10, 10));
    }
    cache.clearPlayerForPath(QStringLiteral("/a.mp4"));
    // The two left are those of the other path.
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.playerForPath(QStringLiteral("/a.mp4"), 1.0), nullptr);
    cache.clearAllPlayer();
    EXPECT_EQ(cache.count(), 0u);
}

TEST(QVVideoSourcePlayerCache, AReleasedPlayerIsHandedToTheNextReaderOfTheFile)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    auto& cache = QVVideoSourcePlayerCache::defaultCache();
    EXPECT_EQ(&cache, &QVVideoSourcePlayerCache::defaultCache());
    const QSizeF render(640, 360);
    // The first reader plays the file, then hands its player back where it stopped.
    auto first = QVVideoSourcePlayer::playerWithURL(QUrl::fromLocalFile(mp4));
    ASSERT_NE(first, nullptr);
    // The player must be ready before the seek, since a seek on a player that is not ready is
    // answered with a failure.
    ASSERT_TRUE(QVTest::waitUntil([&] { return first->status() == MediaPlayer::Status::ReadyToPlay; }));
    first->seekToTime(2.5, 0, 0);
    // The render size is only a lookup key and need not equal the size of the video itself.
    cache.addPlayer(first, mp4, 2.5, render);
    // The next reader of the same file at the same size gets that very player, positioned and ready.
    auto next = cache.playerForPath(mp4, render, 0.0);
    EXPECT_EQ(next, first);
    EXPECT_EQ(next->status(), MediaPlayer::Status::ReadyToPlay);
    // The player now belongs to the second reader, so a third request must not receive it too.
    EXPECT_EQ(cache.playerForPath(mp4, render, 0.0), nullptr);
    // The default cache outlives the test; entries left in it could be found by later tests.
    cache.clearAllPlayer();
}

TEST(QVVideoSourcePlayerCache, PastItsCapTheLeastRecentlyReleasedPlayerLeaves)
{
    QVVideoSourcePlayerCache cache;
    const QSizeF size(320, 180);
    // Holding a reference to each player keeps evicted ones alive, so a new player cannot reuse an
    // old address and be mistaken for it.
    std::vector<std::shared_ptr<QVVideoSourcePlayer>> players;
    // Three more than the cap, each under its own path, so exactly the first three additions have
    // to leave.
    for (size_t i = 0; i < QVVideoSourcePlayerCache::kMaxPlayers + 3; ++i) {
        players.push_back(somePlayer());
        cache.addPlayer(players.back(), QStringLiteral("/f%1.mp4").arg(i), 0, size);
        EXPECT_LE(cache.count(), QVVideoSourcePlayerCache::kMaxPlayers);
    }
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(cache.playerForPath(QStringLiteral("/f%1.mp4").arg(i), 0), nullptr) << i;
    // Each hit removes only its own entry, so the remaining players can still be checked one after
    // another.
    for (size_t i = 3; i < players.size(); ++i)
        EXPECT_EQ(cache.playerForPath(QStringLiteral("/f%1.mp4").arg(i), 0), players[i]) << i;
}
