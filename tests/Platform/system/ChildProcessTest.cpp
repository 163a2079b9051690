/*
 * Starts real programs, often small shell scripts, and checks what comes back from them: output,
 * exit status, signals and environment. With ChildProcess the caller pulls output from the pipes
 * and then asks how the child ended; WatchedChildProcess pushes both to callbacks on a queue, here
 * the main one. Pipes have to be drained while a child runs, as a full one stops it. The last test
 * changes this process's own environment and looks at what a child inherits.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <unistd.h>

#include <QFile>
#include <QStringList>

#include "foundation/Dispatch.h"
#include "QVTestSupport.h"
#include "foundation/SecretEnvironment.h"
#include "system/ChildProcess.h"
#include "system/WatchedChildProcess.h"

namespace {

// Reads standard error until the child has ended and the pipe is empty.
QByteArray readToEnd(ChildProcess& child)
{
    // Each read waits up to 50 ms, so the loop notices the child's end soon without spinning.
    QByteArray all;
    while (child.isRunning()) all += child.readStandardError(50);
    // The child may exit with bytes still in the pipe. These are collected without waiting, until
    // a read comes back empty.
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
    // After "sh -c script", the next argument becomes $0. The space, semicolon and dollar sign in
    // it would each change the text if a shell had parsed it.
    EXPECT_EQ(readToEnd(child), QByteArray("a b;$HOME"));
    EXPECT_TRUE(child.normalExit());
    EXPECT_EQ(child.exitCode(), 3);
}

TEST(ChildProcessTest, LargeOutputDoesNotBlockTheChild)
{
    ChildProcess child;
    ASSERT_TRUE(child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("head -c 1000000 /dev/zero >&2")}));
    // A million bytes is far more than a pipe holds by default on Linux, so the child can finish
    // only because its output is read while it runs.
    EXPECT_EQ(readToEnd(child).size(), 1000000);
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(ChildProcessTest, StandardErrorJoinsTheOutputPipeInOrder)
{
    ChildProcess child;
    ChildProcess::Options options;
    options.standardOutput = ChildProcess::Options::Channel::Pipe;
    // Both streams share one pipe, so lines arrive in the order written; with two pipes their
    // relative order would be lost.
    options.standardError = ChildProcess::Options::Channel::Output;
    ASSERT_TRUE(child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo one; echo two >&2; echo three")},
                            options));
    QByteArray out;
    while (!child.standardOutputEnded()) out += child.readStandardOutput(100);
    EXPECT_EQ(out, QByteArray("one\ntwo\nthree\n"));
    EXPECT_TRUE(child.readStandardError(0).isEmpty());
    // The end of the output says only that the pipe was closed; the process itself is waited for
    // separately.
    ASSERT_TRUE(child.waitForFinished(10000));
}

TEST(ChildProcessTest, MissingProgramIsAnError)
{
    ChildProcess child;
    // The failure is reported by start itself, not as the exit status of a child that failed to
    // load the program.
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
    // A child ended by a signal has no exit code, and -1 stands for that.
    EXPECT_EQ(child.exitCode(), -1);

    // The id is kept outside the block because the object is destroyed at its end. The child would
    // sleep for 300 seconds, so its absence right afterwards is the destructor's doing.
    int pid = -1;
    {
        ChildProcess running;
        ASSERT_TRUE(running.start(QStringLiteral("sleep"), {QStringLiteral("300")}));
        pid = running.processId();
    }
    // Killed and reaped: the process is gone, not a zombie left behind.
    EXPECT_EQ(::kill(pid, 0), -1);
    // Signal 0 only probes for the process. A zombie would still be found, so ESRCH proves that it
    // was reaped as well as killed.
    EXPECT_EQ(errno, ESRCH);
}

// Meant for a process that is not a direct child of this one and so cannot be waited for here.
bool processGone(int pid)
{
    if (::kill(pid, 0) != 0) return true;
    // A zombie left to a parent that does not reap counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The process may vanish between the probe and this open.
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    // The line reads like "812 (perl) Z 1": the state follows the closing bracket and a space,
    // hence + 2. The search runs from the end because the program name may itself contain
    // brackets.
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

TEST(ChildProcessTest, StandardOutputOnAPipeAndSignalsToTheWholeGroup)
{
    ChildProcess child;
    ChildProcess::Options options;
    options.standardOutput = ChildProcess::Options::Channel::Pipe;
    options.standardError = ChildProcess::Options::Channel::Null;
    options.ownProcessGroup = true;
    // The helper resets the interrupt that a shell leaves ignored for its background jobs (and then prints
    // its id), so only a signal to the group can end it.
    ASSERT_TRUE(child.start(QStringLiteral("sh"),
                            {QStringLiteral("-c"), QStringLiteral("perl -e '$SIG{INT}=\"DEFAULT\"; $|=1; print \"$$\\n\"; sleep 600' & "
                                                                  "echo oops >&2; wait")},
                            options));
    // The helper's id doubles as a ready signal. It is printed after the interrupt has been reset
    // and without buffering, so once the line is here, an interrupt can no longer be ignored.
    QByteArray out;
    while (!out.contains('\n') && child.isRunning()) out += child.readStandardOutput(100);
    const int helper = out.trimmed().toInt();
    ASSERT_GT(helper, 0);
    // The shell leads its own group, whose id is its process id; the helper it started belongs to
    // the same group.
    EXPECT_EQ(::getpgid(child.processId()), child.processId());
    EXPECT_EQ(::getpgid(helper), child.processId());
    child.interrupt();
    ASSERT_TRUE(child.waitForFinished(10000));
    // The helper is a grandchild, so waiting for the child does not cover it and its end is polled
    // for.
    EXPECT_TRUE(QVTest::waitUntil([helper] { return processGone(helper); }, 10000));
    EXPECT_TRUE(child.readStandardError(0).isEmpty());
}

TEST(ChildProcessTest, WatchedChildHandsItsOutputAndThenItsEndToTheQueue)
{
    QByteArray output;
    int ends = 0;
    bool outputBeforeEnd = true;
    // Starts at a value that is neither the expected 4 nor the -1 of an abnormal end, so a
    // callback that never ran is noticed.
    int exitCode = -2;
    const auto child = WatchedChildProcess::start(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("for i in 1 2 3; do echo line$i; sleep 0.05; done; exit 4")},
        {}, DispatchQueue::main(),
        [&](const QByteArray& chunk) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            // Once false it stays false, so a single chunk delivered after the end is enough to
            // fail the test.
            outputBeforeEnd = outputBeforeEnd && ends == 0;
            output += chunk;
        },
        [&](bool normal, int code) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            EXPECT_TRUE(normal);
            exitCode = code;
            ++ends;
        });
    ASSERT_TRUE(child);
    // The callbacks refer to locals of this test, so it must not go on before the end has been
    // reported.
    ASSERT_TRUE(QVTest::waitUntil([&] { return ends == 1; }, 10000));
    // Only the joined text is compared; how the output is divided into chunks is left open.
    EXPECT_EQ(output, QByteArray("line1\nline2\nline3\n"));
    EXPECT_TRUE(outputBeforeEnd);
    EXPECT_EQ(exitCode, 4);
    EXPECT_FALSE(child->isRunning());

    QString error;
    // Failure gives no child object and a message through the last argument. Both callbacks may be
    // null.
    EXPECT_FALSE(WatchedChildProcess::start(QStringLiteral("/nonexistent/quellix-no-such-program"), {}, {},
                                            DispatchQueue::main(), nullptr, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());

    // A terminated child ends by its signal.
    bool normal = true;
    bool ended = false;
    const auto sleeper = WatchedChildProcess::start(QStringLiteral("sleep"), {QStringLiteral("300")}, {}, DispatchQueue::main(),
                                                    nullptr, [&](bool n, int) { normal = n; ended = true; });
    ASSERT_TRUE(sleeper);
    sleeper->terminate();
    ASSERT_TRUE(QVTest::waitUntil([&] { return ended; }, 10000));
    EXPECT_FALSE(normal);
}

TEST(ChildProcessTest, ChildrenGetNoSecretOfTheProgram)
{
    qputenv("QUELLIX_ANALYTICS_SECRET", "0f8fad5b-d9cb-469f-a165-70867728950e");
    // A harmless variable shows that the rest of the environment does get through; an empty one
    // would also contain no secret.
    qputenv("QUELLIX_CHILD_PLAIN", "plain");
    // The env program prints the environment it was given, so its output is exactly what a child
    // sees.
    auto childEnvironment = [] {
        ChildProcess child;
        ChildProcess::Options options;
        options.standardOutput = ChildProcess::Options::Channel::Pipe;
        EXPECT_TRUE(child.start(QStringLiteral("env"), {}, options)) << child.error().toStdString();
        QByteArray out;
        while (!child.standardOutputEnded()) out += child.readStandardOutput(100);
        child.waitForFinished(5000);
        return out;
    };
    // This first run happens while the variable is still set in this process, so ChildProcess
    // itself has to leave it out.
    const QByteArray printed = childEnvironment();
    EXPECT_FALSE(printed.contains("QUELLIX_ANALYTICS_SECRET")) << printed.toStdString();
    // Looking for part of the value as well catches it being passed on under another name.
    EXPECT_FALSE(printed.contains("70867728950e"));
    // The line breaks make this match a whole line; the first line has none before it, hence the
    // second condition.
    EXPECT_TRUE(printed.contains("\nQUELLIX_CHILD_PLAIN=plain\n") || printed.startsWith("QUELLIX_CHILD_PLAIN=plain\n"));

    // Taken at start-up: out of the environment that every child (the desktop's opener too) inherits, kept
    // for the program itself.
    SecretEnvironment::takeFromEnvironment();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QUELLIX_ANALYTICS_SECRET"));
    EXPECT_EQ(SecretEnvironment::value("QUELLIX_ANALYTICS_SECRET"), QByteArray("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_FALSE(childEnvironment().contains("QUELLIX_ANALYTICS_SECRET"));
    // Removed so that later tests in this process don't inherit it; the secret is already out of
    // the environment.
    qunsetenv("QUELLIX_CHILD_PLAIN");
}

} // namespace
