// The lock that says which process owns the user's data: one holder at a time, across processes, let go
// when the holder ends however it ends.

#include "foundation/InstanceLock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "system/ChildProcess.h"

namespace {

// The flock(1) program on the lock file: holds it while `command` runs (its exit code otherwise 1). Only flock
// itself holds it (-o): its end, which waitForFinished sees, lets it go, whenever its child's end comes.
bool startFlock(ChildProcess& child, const QStringList& command)
{
    ChildProcess::Options options;
    options.standardOutput = ChildProcess::Options::Channel::Pipe;
    options.ownProcessGroup = true;
    return child.start(QStringLiteral("flock"), QStringList{QStringLiteral("-n"), QStringLiteral("-o"), InstanceLock::lockFilePath()} + command,
                       options);
}

TEST(InstanceLockTest, OneHolderAcrossProcessesUntilItEnds)
{
    InstanceLock::release();
    {
        ChildProcess other;
        ASSERT_TRUE(startFlock(other, {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo held; exec sleep 30")}));
        QByteArray out;
        for (int i = 0; i < 100 && !out.contains("held"); ++i) out += other.readStandardOutput(100);
        ASSERT_TRUE(out.contains("held"));
        EXPECT_FALSE(InstanceLock::acquire()) << "another process holds it";
        EXPECT_FALSE(InstanceLock::isHeld());
        EXPECT_TRUE(InstanceLock::isHeldElsewhere());
        other.kill();
        ASSERT_TRUE(other.waitForFinished(5000));
    }
    // The holder ended (killed): the lock is free at once, no stale owner is left.
    ASSERT_TRUE(InstanceLock::acquire());
    EXPECT_TRUE(InstanceLock::isHeld());
    EXPECT_TRUE(InstanceLock::acquire()) << "held already";
    EXPECT_FALSE(InstanceLock::isHeldElsewhere());
    EXPECT_EQ(InstanceLock::holderProcessId(), qint64(::getpid()));
    EXPECT_EQ(InstanceLock::holderServerName(), QString());
    InstanceLock::noteServerName(QStringLiteral("/run/user/1000/quellix-converter.socket"));
    EXPECT_EQ(InstanceLock::holderServerName(), QStringLiteral("/run/user/1000/quellix-converter.socket"));
    EXPECT_EQ(InstanceLock::holderProcessId(), qint64(::getpid()));
    {
        ChildProcess other;
        ASSERT_TRUE(startFlock(other, {QStringLiteral("true")}));
        ASSERT_TRUE(other.waitForFinished(5000));
        EXPECT_EQ(other.exitCode(), 1) << "this process holds it";
    }
    InstanceLock::release();
    EXPECT_FALSE(InstanceLock::isHeld());
    ChildProcess other;
    ASSERT_TRUE(startFlock(other, {QStringLiteral("true")}));
    ASSERT_TRUE(other.waitForFinished(5000));
    EXPECT_EQ(other.exitCode(), 0);
}

} // namespace
