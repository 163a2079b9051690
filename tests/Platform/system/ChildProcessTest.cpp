#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include "system/ChildProcess.h"

namespace {

// Reads standard error until the child has ended and the pipe is empty.
QByteArray readToEnd(ChildProcess& child)
{
    QByteArray all;
    while (child.isRunning()) all += child.readStandardError(50);
    for (QByteArray rest = child.readStandardError(0); !rest.isEmpty(); rest = child.readStandardError(0)) all += rest;
    return all;
}

TEST(ChildProcessTest, RunsWithArgumentsAndReportsExitAndStandardError)
{
    ChildProcess child;
    // The argument reaches the program verbatim: no shell splits or expands it.
    ASSERT_TRUE(child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$0\" >&2; exit 3"),
                                                   QStringLiteral("a b;$HOME")}))
        << child.error().toStdString();
    EXPECT_EQ(readToEnd(child), QByteArray("a b;$HOME"));
    EXPECT_TRUE(child.normalExit());
    EXPECT_EQ(child.exitCode(), 3);
}

TEST(ChildProcessTest, LargeOutputDoesNotBlockTheChild)
{
    ChildProcess child;
    ASSERT_TRUE(child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("head -c 1000000 /dev/zero >&2")}));
    EXPECT_EQ(readToEnd(child).size(), 1000000);
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(ChildProcessTest, MissingProgramIsAnError)
{
    ChildProcess child;
    EXPECT_FALSE(child.start(QStringLiteral("/nonexistent/quellix-no-such-program"), {}));
    EXPECT_FALSE(child.error().isEmpty());
    EXPECT_FALSE(child.isRunning());
}

TEST(ChildProcessTest, KilledChildEndsAbnormallyAndTheDestructorReaps)
{
    ChildProcess child;
    ASSERT_TRUE(child.start(QStringLiteral("sleep"), {QStringLiteral("30")}));
    EXPECT_TRUE(child.isRunning());
    child.terminate();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_FALSE(child.normalExit());
    EXPECT_EQ(child.exitCode(), -1);

    int pid = -1;
    {
        ChildProcess running;
        ASSERT_TRUE(running.start(QStringLiteral("sleep"), {QStringLiteral("300")}));
        pid = running.processId();
    }
    // Killed and reaped: the process is gone, not a zombie left behind.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
