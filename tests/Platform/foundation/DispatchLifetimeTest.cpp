#include "foundation/DispatchLifetime.h"

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "foundation/Dispatch.h"

namespace {

// An owner that leaves work on the main queue; its blocks log its name into a list that outlives it.
struct Owner {
    Owner(QString name, std::vector<QString>& log) : name_(std::move(name)), log_(log) {}
    void leaveWork()
    {
        DispatchQueue::main()->async(lifetime_.guard([&log = log_, name = name_] { log.push_back(name); }));
    }

    QString name_;
    std::vector<QString>& log_;
    DispatchLifetime lifetime_;
};

TEST(DispatchLifetimeTest, ABlockDoesNotRunAfterItsOwnerIsGone)
{
    std::vector<QString> log;
    auto kept = std::make_unique<Owner>(QStringLiteral("kept"), log);
    auto gone = std::make_unique<Owner>(QStringLiteral("gone"), log);
    auto killed = std::make_unique<Owner>(QStringLiteral("killed"), log);
    kept->leaveWork();
    gone->leaveWork();
    // Destroyed from inside an earlier block of the same queue, before its own block's turn.
    DispatchQueue::main()->async([&] { killed.reset(); });
    killed->leaveWork();
    gone.reset();
    bool drained = false;
    DispatchQueue::main()->async([&] { drained = true; });
    ASSERT_TRUE(QVTest::waitUntil([&] { return drained; }));
    EXPECT_EQ(log, std::vector<QString>{QStringLiteral("kept")});
}

TEST(DispatchLifetimeTest, ADelayedBlockAndACallbackOfAnotherLayerStopWithTheirOwner)
{
    std::vector<QString> log;
    auto owner = std::make_unique<Owner>(QStringLiteral("owner"), log);
    DispatchQueue::main()->after(0.05, owner->lifetime_.guard([&] { log.push_back(QStringLiteral("late")); }));
    // A callback that takes arguments and answers, as another layer holds it.
    const std::function<int(int, const QString&)> callback =
        owner->lifetime_.guard([&](int n, const QString& text) {
            log.push_back(text);
            return n * 2;
        });
    EXPECT_EQ(callback(21, QStringLiteral("called")), 42);
    const DispatchLifetime::Watch watch = owner->lifetime_.watch();
    EXPECT_FALSE(watch.expired());

    owner.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(callback(21, QStringLiteral("after")), 0);
    bool drained = false;
    DispatchQueue::main()->after(0.1, [&] { drained = true; });
    ASSERT_TRUE(QVTest::waitUntil([&] { return drained; }));
    EXPECT_EQ(log, std::vector<QString>{QStringLiteral("called")});
    EXPECT_TRUE(DispatchLifetime::Watch().expired());
}

} // namespace
