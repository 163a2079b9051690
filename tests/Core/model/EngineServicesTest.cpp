#include <atomic>
#include <mutex>
#include <vector>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "foundation/Dispatch.h"
#include "model/IVDisplayLink.h"
#include "model/QVMachineInfo.h"
#include "model/QVTimeMarker.h"
#include "model/ScreenTools.h"
#include "model/ThreadTools.h"

namespace {

TEST(EngineServicesTest, TimeMarkerAnswersTheLargestFloatForUnmarkedNames)
{
    QVTimeMarker marker;
    EXPECT_EQ(marker.timeIntervalSinceLastMark(QStringLiteral("kUpdateRenderForTime")), 3.4028234663852886e38);
    marker.markWithKey(QStringLiteral("previewForTime"));
    QVTest::pumpFor(30);
    const double first = marker.timeIntervalSinceLastMark(QStringLiteral("previewForTime"));
    EXPECT_GE(first, 0.02);
    marker.markWithKey(QStringLiteral("previewForTime")); // the later mark replaces the earlier one
    EXPECT_LT(marker.timeIntervalSinceLastMark(QStringLiteral("previewForTime")), first);
    EXPECT_EQ(&QVTimeMarker::shareTimeMarker(), &QVTimeMarker::shareTimeMarker());
}

TEST(EngineServicesTest, DisplayLinkPassesOnlyTicksStrictlyPastTheRateCap)
{
    auto link = IVDisplayLink::displayLink();
    EXPECT_FLOAT_EQ(link->fps(), 30.0f);
    std::vector<double> passed;
    link->setHander([&](IVDisplayLink&, double t) { passed.push_back(t); });
    link->setLastTimeInterval(100.0);
    const double step = 1.0 / 30.0;
    link->tickAtTime(100.0 + step);        // exactly 1/30 s later: skipped
    link->tickAtTime(100.0 + step + 1e-6); // passes
    link->tickAtTime(100.0 + step + 0.01); // too soon after the last passed tick
    link->tickAtTime(100.5);
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_DOUBLE_EQ(passed[1], 100.5);
    EXPECT_DOUBLE_EQ(link->timeStamp(), 100.5);

    // Refreshes at 60 and 240 Hz over one second: never more than thirty handler calls. At 60 Hz a tick
    // exactly 1/30 s after the last passed one is skipped, so every third passes (every ninth at 240 Hz).
    for (int hz : {60, 240}) {
        passed.clear();
        link->setLastTimeInterval(0);
        for (int i = 1; i <= hz; ++i) link->tickAtTime(200.0 + double(i) / hz);
        EXPECT_LE(passed.size(), 30u) << hz;
        EXPECT_GE(passed.size(), hz == 60 ? 20u : 26u) << hz;
    }
}

TEST(EngineServicesTest, DisplayLinkRefreshesKeepAFixedScheduleAndDropMissedOnes)
{
    const double i = IVDisplayLink::kRefreshInterval;
    const struct {
        double due, now, next;
    } cases[] = {
        {10.0, 10.0, 10.0 + i},          // on time
        {10.0, 10.0 + 0.9 * i, 10.0 + i}, // a handler that took most of an interval: still the next slot
        {10.0, 10.0 + 1.5 * i, 10.0 + 2 * i}, // one refresh missed: dropped
        {10.0, 10.0 + 7.2 * i, 10.0 + 8 * i}, // many missed: the first slot after now, no burst
        {10.0, 9.0, 10.0 + i},            // early wake-up
    };
    for (const auto& c : cases) EXPECT_NEAR(IVDisplayLink::nextTickTime(c.due, c.now), c.next, 1e-9) << c.now;
    // A hundred refreshes later the schedule is exactly where it began plus a hundred intervals.
    double due = 50.0;
    for (int k = 0; k < 100; ++k) due = IVDisplayLink::nextTickTime(due, due + 0.3 * i);
    EXPECT_NEAR(due, 50.0 + 100 * i, 1e-9);
}

TEST(EngineServicesTest, DisplayLinkTicksOffTheMainThreadUntilStopped)
{
    auto link = IVDisplayLink::displayLink();
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    link->startWithHander([&](IVDisplayLink&, double) {
        if (DispatchQueue::isMainThread()) onMain = true;
        ++calls;
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return calls.load() >= 3; }));
    link->stop();
    EXPECT_FALSE(link->isRunning());
    const int atStop = calls.load();
    QVTest::pumpFor(120);
    EXPECT_LE(calls.load(), atStop + 1); // a tick already running may still finish
    EXPECT_FALSE(onMain.load());
}

TEST(EngineServicesTest, ThreadToolsRunWhereTheySay)
{
    bool ran = false;
    ThreadTools::asyncInMainThread([&] { ran = true; });
    EXPECT_FALSE(ran); // returns before the block runs, even on the main thread
    ASSERT_TRUE(QVTest::waitUntil([&] { return ran; }));

    bool inline_ = false;
    ThreadTools::runInMainThread([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
    thread_tools_sync_in_main([&] { inline_ = false; });
    EXPECT_FALSE(inline_);

    std::atomic<bool> offMain{false};
    ThreadTools::syncInGlobalThread([&] { offMain = !DispatchQueue::isMainThread(); });
    EXPECT_TRUE(offMain.load());

    std::atomic<bool> workerDone{false};
    std::atomic<bool> mainRan{false};
    thread_tools_async_in_global([&] {
        ThreadTools::syncInMainThread([&] { mainRan = DispatchQueue::isMainThread(); });
        workerDone = true;
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return workerDone.load(); }));
    EXPECT_TRUE(mainRan.load());
    ThreadTools::asyncInMainThread(nullptr); // an empty block does nothing
}

TEST(EngineServicesTest, OneSleepInhibitionAtATime)
{
    ScreenTools::preventSystemSleep();
    ScreenTools::preventSystemSleep();
    EXPECT_TRUE(ScreenTools::isPreventingSleep());
    ScreenTools::stopPreventSystemSleep();
    EXPECT_FALSE(ScreenTools::isPreventingSleep());
    ScreenTools::stopPreventSystemSleep();
    EXPECT_FALSE(ScreenTools::isPreventingSleep());
}

TEST(EngineServicesTest, MachineQueriesReadDmiAndOsRelease)
{
    const QString root = QVTest::makeTempDir();
    QDir().mkpath(root + "/sys/class/dmi/id");
    QDir().mkpath(root + "/etc");
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(root + "/sys/class/dmi/id/product_name", "Precision 5570\n");
    write(root + "/sys/class/dmi/id/board_name", "0ABC12\n");
    write(root + "/etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    EXPECT_EQ(copy_platform_property_at(root, "model"), QStringLiteral("Precision 5570"));
    EXPECT_EQ(copy_platform_property_at(root, "compatible"), QStringLiteral("Precision 5570")); // no family
    EXPECT_EQ(copy_platform_property_at(root, "name"), QStringLiteral("0ABC12"));
    EXPECT_TRUE(copy_platform_property_at(root, "serial").isEmpty());
    EXPECT_EQ(os_product_version_at(root), QStringLiteral("12"));
    write(root + "/sys/class/dmi/id/product_family", "Precision\n");
    EXPECT_EQ(copy_platform_property_at(root, "compatible"), QStringLiteral("Precision"));

    const QString empty = QVTest::makeTempDir();
    EXPECT_TRUE(copy_platform_property_at(empty, "model").isEmpty());
    EXPECT_TRUE(os_product_version_at(empty).isEmpty());
}

} // namespace
