// Built into the ThreadSanitizer build only: proves that the race checker, with the suppressions every test
// runs under, still reports a race between main-queue code and a worker thread.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

TEST(TsanCanaryTest, AMainQueueRaceIsReported)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child's own suppressions (the same as every test's) stay in force; only halting is fixed here.
    env.insert(QStringLiteral("TSAN_OPTIONS"), QStringLiteral("halt_on_error=1:exitcode=66"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(QUELLIX_DISPATCH_PROBE), {QStringLiteral("main-queue-race")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(120000)) << "the probe did not end";
    const QByteArray out = child.readAll();
    EXPECT_TRUE(out.contains("WARNING: ThreadSanitizer: data race")) << out.constData();
    // The report is about the deliberate race, with the main-queue side in it.
    EXPECT_TRUE(out.contains("writeOnMainQueue")) << out.constData();
    EXPECT_TRUE(out.contains("writeOnWorker")) << out.constData();
    EXPECT_EQ(child.exitCode(), 66) << out.constData();
}

} // namespace
