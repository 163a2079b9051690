/*
 * Checks which observers a post reaches, in which order and on which thread. An observer is
 * registered with a name, a sender, a queue and a block, where an empty name or a null sender
 * matches anything. Without a queue the block runs inside postNotification; with one it runs on
 * that queue, at once if the poster is already there. Blocks record their calls in locals, and the
 * returned token is what takes an observer out again.
 */
#include "foundation/NotificationCenter.h"

#include <atomic>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "foundation/Dispatch.h"

namespace {

TEST(NotificationCenterTest, MatchesByNameAndSenderIdentity)
{
    NotificationCenter center;
    // Both hold 0 and differ only in address, so a match on senderA shows that identity is
    // compared and not value.
    int senderA = 0, senderB = 0;
    QStringList seen;
    auto any = center.addObserver(QStringLiteral("kConvertStatusChangeNoti"), nullptr, nullptr,
                                  [&](const Notification& n) { seen << QStringLiteral("any:") + n.userInfo.value("v").toString(); });
    auto onlyA = center.addObserver(QStringLiteral("kConvertStatusChangeNoti"), &senderA, nullptr,
                                    [&](const Notification& n) { seen << QStringLiteral("a:") + n.userInfo.value("v").toString(); });
    auto all = center.addObserver(QString(), nullptr, nullptr, [&](const Notification& n) { seen << QStringLiteral("all:") + n.name; });

    center.postNotification(QStringLiteral("kConvertStatusChangeNoti"), &senderB, {{"v", "1"}});
    center.postNotification(QStringLiteral("kConvertStatusChangeNoti"), &senderA, {{"v", "2"}});
    center.postNotification(QStringLiteral("Other"), &senderA);
    // The post from senderB reaches any and all, the one from senderA reaches all three, and Other
    // reaches only the observer without a name.
    EXPECT_EQ(seen, (QStringList{"any:1", "all:kConvertStatusChangeNoti", "any:2", "a:2",
                                 "all:kConvertStatusChangeNoti", "all:Other"}));

    seen.clear();
    center.removeObserver(onlyA);
    center.removeObserver(any);
    center.removeObserver(all);
    center.postNotification(QStringLiteral("kConvertStatusChangeNoti"), &senderA);
    EXPECT_TRUE(seen.isEmpty());
}

TEST(NotificationCenterTest, QueueObserverRunsOnItsQueueAndNotAfterRemoval)
{
    NotificationCenter center;
    std::atomic<int> onMain{0};
    std::atomic<int> calls{0};
    auto token = center.addObserver(QStringLiteral("n"), nullptr, DispatchQueue::main(), [&](const Notification&) {
        ++calls;
        if (DispatchQueue::isMainThread()) ++onMain;
    });
    // Posting from a global-queue block makes the centre queue the delivery on the main queue. It
    // runs in the wait below, because this thread is held by the sync until then.
    DispatchQueue::global()->sync([&] { center.postNotification(QStringLiteral("n")); });
    ASSERT_TRUE(QVTest::waitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(onMain.load(), 1);

    // A delivery queued before removal never reaches the block.
    DispatchQueue::global()->sync([&] { center.postNotification(QStringLiteral("n")); });
    // The event loop has not turned since the second post, so its delivery is still pending when
    // the observer goes.
    center.removeObserver(token);
    // Gives the pending delivery its chance to run; without this the unchanged count would prove
    // nothing.
    QVTest::pumpFor(50);
    EXPECT_EQ(calls.load(), 1);
}

TEST(NotificationCenterTest, PostingFromTheObserversQueueDeliversAtOnce)
{
    NotificationCenter center;
    bool called = false;
    auto token = center.addObserver(QStringLiteral("n"), nullptr, DispatchQueue::main(),
                                    [&](const Notification&) { called = true; });
    center.postNotification(QStringLiteral("n"));
    // No event loop turn lies between the post and this check, so the block must have run within
    // postNotification.
    EXPECT_TRUE(called);
    center.removeObserver(token);
}

TEST(NotificationCenterTest, DeliversInTheOrderObserversWereAddedWhateverTheyMatchBy)
{
    NotificationCenter center;
    int sender = 0, other = 0;
    QStringList seen;
    std::vector<NotificationToken> tokens;
    // Registers an observer that appends its tag. The tag is captured by value because the
    // argument is a temporary that is gone when the block runs.
    const auto watch = [&](const QString& name, const void* object, const QString& tag) {
        tokens.push_back(center.addObserver(name, object, nullptr, [&seen, tag](const Notification&) { seen << tag; }));
    };
    watch(QStringLiteral("n"), &sender, QStringLiteral("sender1"));
    watch(QString(), nullptr, QStringLiteral("every1"));
    watch(QStringLiteral("n"), nullptr, QStringLiteral("name1"));
    watch(QStringLiteral("m"), nullptr, QStringLiteral("otherName"));
    watch(QStringLiteral("n"), &other, QStringLiteral("otherSender"));
    watch(QString(), &sender, QStringLiteral("everyFromSender"));
    watch(QStringLiteral("n"), &sender, QStringLiteral("sender2"));
    watch(QStringLiteral("n"), nullptr, QStringLiteral("name2"));

    center.postNotification(QStringLiteral("n"), &sender);
    // Observers by name, by sender, by both and by neither come out in one sequence, as they were
    // added; only otherName and otherSender are passed over.
    EXPECT_EQ(seen, (QStringList{"sender1", "every1", "name1", "everyFromSender", "sender2", "name2"}));
    seen.clear();
    center.postNotification(QStringLiteral("n"));
    // A post without a sender reaches only observers that asked for none, so everyFromSender stays
    // silent.
    EXPECT_EQ(seen, (QStringList{"every1", "name1", "name2"}));
    seen.clear();
    center.postNotification(QString(), &sender);
    // An empty name is a wildcard for an observer but not for a post: it reaches only the
    // observers registered without a name.
    EXPECT_EQ(seen, (QStringList{"every1", "everyFromSender"}));

    // Removing one leaves those of the same name and sender, and a token given twice removes nothing more.
    center.removeObserver(tokens[0]);
    center.removeObserver(tokens[0]);
    seen.clear();
    center.postNotification(QStringLiteral("n"), &sender);
    EXPECT_EQ(seen, (QStringList{"every1", "name1", "everyFromSender", "sender2", "name2"}));
    for (const auto& t : tokens) center.removeObserver(t);
    seen.clear();
    center.postNotification(QStringLiteral("n"), &sender);
    EXPECT_TRUE(seen.isEmpty());
}

TEST(NotificationCenterTest, AnObserverRemovedOrAddedDuringADeliveryIsNotCalledByIt)
{
    NotificationCenter center;
    int sender = 0;
    QStringList seen;
    // Declared ahead of the observers because the first block captures both by reference and reads
    // them when it runs, after later has been assigned.
    NotificationToken later, added;
    auto first = center.addObserver(QStringLiteral("n"), nullptr, nullptr, [&](const Notification&) {
        seen << QStringLiteral("first");
        center.removeObserver(later);
        // Adds the observer in the first delivery only; otherwise the second post would register
        // another one.
        if (!added)
            added = center.addObserver(QStringLiteral("n"), &sender, nullptr,
                                       [&](const Notification&) { seen << QStringLiteral("added"); });
    });
    // The block needs its own token, which exists only once addObserver has returned, so it reads
    // it through this holder.
    auto self = std::make_shared<NotificationToken>();
    *self = center.addObserver(QStringLiteral("n"), &sender, nullptr, [&](const Notification&) {
        seen << QStringLiteral("self");
        center.removeObserver(*self);
    });
    later = center.addObserver(QString(), &sender, nullptr, [&](const Notification&) { seen << QStringLiteral("later"); });

    center.postNotification(QStringLiteral("n"), &sender);
    // first removes later before its turn and adds added too late for this delivery, while self
    // still finishes its own call. The second post then finds first and added.
    EXPECT_EQ(seen, (QStringList{"first", "self"}));
    seen.clear();
    center.postNotification(QStringLiteral("n"), &sender);
    EXPECT_EQ(seen, (QStringList{"first", "added"}));
    center.removeObserver(first);
    center.removeObserver(added);
}

TEST(NotificationCenterTest, TokensOfAnotherCentreRemoveNothingHere)
{
    NotificationCenter center, elsewhere;
    int calls = 0;
    auto mine = center.addObserver(QStringLiteral("n"), nullptr, nullptr, [&](const Notification&) { ++calls; });
    auto theirs = elsewhere.addObserver(QStringLiteral("n"), nullptr, nullptr, [](const Notification&) {});
    // Each token is the first its centre handed out, so a centre that compared a bare running
    // number would remove mine here.
    center.removeObserver(theirs);
    center.postNotification(QStringLiteral("n"));
    EXPECT_EQ(calls, 1);
    center.removeObserver(mine);
}

} // namespace
