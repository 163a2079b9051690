#include "foundation/NotificationCenter.h"

#include <atomic>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "foundation/Dispatch.h"

namespace {

TEST(NotificationCenterTest, MatchesByNameAndSenderIdentity)
{
    NotificationCenter center;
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
    DispatchQueue::global()->sync([&] { center.postNotification(QStringLiteral("n")); });
    ASSERT_TRUE(QVTest::waitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(onMain.load(), 1);

    // A delivery queued before removal never reaches the block.
    DispatchQueue::global()->sync([&] { center.postNotification(QStringLiteral("n")); });
    center.removeObserver(token);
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
    EXPECT_TRUE(called);
    center.removeObserver(token);
}

} // namespace
