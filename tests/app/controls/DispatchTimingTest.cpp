// The dispatch helpers and the time marks and throttles on a clock the tests set.
#include <thread>

#include "QVTestSupport.h"
#include "controls/services/ControlClock.h"
#include "controls/services/IVGCD.h"
#include "controls/services/TimeControl.h"
#include "controls/services/TimeMarker.h"
#include "model/QVTimeMarker.h"

namespace {

// A clock the test moves by hand, installed for the test's life.
class ManualClock {
public:
    explicit ManualClock(double start = 1'000'000.0) : now_(std::make_shared<double>(start))
    {
        auto now = now_;
        ControlClock::setNowForTesting([now] { return *now; });
        TimeControl::resetForTesting();
    }
    ~ManualClock()
    {
        ControlClock::setNowForTesting({});
        TimeControl::resetForTesting();
    }
    void set(double t) { *now_ = t; }
    void advance(double dt) { *now_ += dt; }

private:
    std::shared_ptr<double> now_;
};

TEST(TimeMarker, MarksPerKeyNeverMarkedAndTheClockSetBack)
{
    ManualClock clock(5000);
    TimeMarker marker;
    EXPECT_EQ(marker.timeIntervalSinceLastMark(QStringLiteral("convertItemPreviewKey")), TimeMarker::kNeverMarked);
    EXPECT_EQ(TimeMarker::kNeverMarked, 3.4028234663852886e38);
    marker.markWithKey(QStringLiteral("a"));
    EXPECT_EQ(marker.timeIntervalSinceLastMark(QStringLiteral("a")), 0.0);
    clock.advance(2.5);
    marker.markWithKey(QStringLiteral("b"));
    EXPECT_EQ(marker.timeIntervalSinceLastMark(QStringLiteral("a")), 2.5);
    EXPECT_EQ(marker.timeIntervalSinceLastMark(QStringLiteral("b")), 0.0);
    clock.set(4990); // set back: the interval turns negative
    EXPECT_EQ(marker.timeIntervalSinceLastMark(QStringLiteral("a")), -10.0);
    EXPECT_EQ(marker.markerInfo().size(), 2);

    // Kept apart from the engine's marks.
    TimeMarker::shareTimeMarker().markWithKey(QStringLiteral("only-here"));
    EXPECT_EQ(QVTimeMarker::shareTimeMarker().timeIntervalSinceLastMark(QStringLiteral("only-here")),
              QVTimeMarker::kNeverMarked);
    EXPECT_EQ(&TimeMarker::shareTimeMarker(), &TimeMarker::shareTimeMarker());
}

TEST(TimeControl, ThrottlesPerKeyWithForceNoKeyAndNoBlock)
{
    ManualClock clock(100);
    int runs = 0;
    const auto block = [&] { ++runs; };
    const QString key = QStringLiteral("k");
    struct Step {
        double at;
        bool force;
        bool runs;
    };
    const Step steps[] = {
        {100.0, false, true},   // first call: last is 0
        {100.5, false, false},  // within the 1 s interval
        {100.75, true, true},   // forced
        {101.5, false, false},  // 0.75 s after the forced run
        {101.75, false, true},  // exactly the interval
        {90.0, false, false},   // clock set back: blocked until 102.75
        {102.5, false, false},
        {102.75, false, true},
    };
    int expected = 0;
    for (const Step& s : steps) {
        clock.set(s.at);
        EXPECT_EQ(TimeControl::timeControlForKey(key, 1.0, s.force, block), s.runs) << s.at;
        expected += s.runs ? 1 : 0;
        EXPECT_EQ(runs, expected) << s.at;
    }
    // No key: runs every time and records nothing.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(TimeControl::timeControlForKey(QString(), 10.0, false, block));
    EXPECT_EQ(runs, expected + 3);
    // No block: nothing recorded, so a later call with a block still runs.
    clock.set(200);
    EXPECT_FALSE(TimeControl::timeControlForKey(QStringLiteral("fresh"), 50.0, false, {}));
    EXPECT_TRUE(TimeControl::timeControlForKey(QStringLiteral("fresh"), 50.0, false, block));
    // The time recorded is read after the block ran.
    EXPECT_TRUE(TimeControl::timeControlForKey(QStringLiteral("slow"), 1.0, false, [&] { clock.advance(5); }));
    clock.advance(0.5);
    EXPECT_FALSE(TimeControl::timeControlForKey(QStringLiteral("slow"), 1.0, false, block));
}

TEST(IVGCD, DelayedRunsNeverRunInsideTheCallAndLandOnTheirQueues)
{
    for (float delay : {0.0f, -1.0f, 0.001f}) {
        bool ran = false;
        IVGCD::afterRunInMainThreadWithDelay(delay, [&] {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            ran = true;
        });
        EXPECT_FALSE(ran) << delay;
        EXPECT_TRUE(QVTest::waitUntil([&] { return ran; })) << delay;
    }
    bool frame = false;
    IVGCD::afterRunInMainThreadBlock([&] { frame = true; });
    EXPECT_FALSE(frame);
    EXPECT_TRUE(QVTest::waitUntil([&] { return frame; }));

    // From a worker thread the "current thread" form runs on the global queue, not on the main thread.
    std::atomic<int> where{0}; // 1 main, 2 elsewhere
    std::thread worker([&] {
        IVGCD::afterRunInCurrentThreadWithDelay(0.0f, [&] { where = DispatchQueue::isMainThread() ? 1 : 2; });
    });
    worker.join();
    EXPECT_TRUE(QVTest::waitUntil([&] { return where.load() != 0; }));
    EXPECT_EQ(where.load(), 2);
    // From the main thread it is the main queue.
    bool onMain = false;
    IVGCD::afterRunInCurrentThreadWithDelay(0.0f, [&] { onMain = DispatchQueue::isMainThread(); });
    EXPECT_TRUE(QVTest::waitUntil([&] { return onMain; }));
}

TEST(IVGCD, SyncRunsWaitAndSelfWaitsFailFast)
{
    // A sync to the main queue from the main thread would wait for itself: refused, block not run.
    bool ran = false;
    EXPECT_FALSE(IVGCD::syncRunInMainThreadWithBlock([&] { ran = true; }));
    EXPECT_FALSE(ran);

    // From the global queue, the sync to the main queue runs there and returns after it.
    std::atomic<bool> done{false};
    std::atomic<bool> order{false};
    IVGCD::asyncRunInGlobalThreadWithBlock([&] {
        bool inner = false;
        const bool ok = IVGCD::syncRunInMainThreadWithBlock([&] { inner = DispatchQueue::isMainThread(); });
        order = ok && inner;
        done = true;
    });
    EXPECT_TRUE(QVTest::waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(order.load());

    // A serial queue refuses a sync from one of its own blocks, and serves one from elsewhere.
    auto serial = DispatchQueue::createSerial(QStringLiteral("ivgcd-test"));
    int value = 0;
    EXPECT_TRUE(IVGCD::syncRunInQueue(serial, [&] { value = 1; }));
    EXPECT_EQ(value, 1);
    std::atomic<int> nested{-1};
    IVGCD::asyncRunInQueue(serial, [&] { nested = IVGCD::syncRunInQueue(serial, [] {}) ? 1 : 0; });
    EXPECT_TRUE(QVTest::waitUntil([&] { return nested.load() >= 0; }));
    EXPECT_EQ(nested.load(), 0);
    EXPECT_TRUE(IVGCD::syncRunInGlobalThreadWithBlock([&] { value = 2; }));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(IVGCD::syncRunInQueue(nullptr, [] {}));
}

} // namespace
