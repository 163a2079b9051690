/*
 * Tests the dispatch layer with the test body itself running on the main thread. Blocks sent to
 * the main queue run only once that thread turns its event loop, so those tests poll through
 * QVTest::waitUntil, while tests of serial, concurrent and global queues mostly block on a sync, a
 * barrier or a group. Many blocks capture the test's locals by reference, so a test has to see its
 * blocks finished before its stack frame goes away.
 */
#include "foundation/Dispatch.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include "QVTestSupport.h"

namespace {

TEST(DispatchTest, AsyncToMainFromMainReturnsBeforeTheBlockRuns)
{
    bool ran = false;
    DispatchQueue::main()->async([&] { ran = true; });
    // The main thread has not gone back to its event loop yet, so the block can only have run here
    // if async called it inline.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(QVTest::waitUntil([&] { return ran; }));
}

TEST(DispatchTest, SyncToMainFromWorkerWaitsForTheBlock)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> workerSawIt{false};
    std::atomic<bool> workerDone{false};
    DispatchQueue::global()->async([&] {
        // The worker is blocked here until the main thread, turning its event loop in the wait
        // below, has run the inner block.
        DispatchQueue::main()->sync([&] { ranOnMain = DispatchQueue::isMainThread(); });
        workerSawIt = ranOnMain.load();
        // Stored last, because it lets the main thread go on and leave the frame that holds these
        // atomics.
        workerDone = true;
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return workerDone.load(); }));
    EXPECT_TRUE(workerSawIt);
}

TEST(DispatchTest, MainQueueKeepsSubmissionOrderAcrossThreads)
{
    std::vector<int> order;
    DispatchQueue::main()->async([&] { order.push_back(1); });
    // The outer sync returns only after block 2 has been handed to the main queue, which fixes the
    // submission order at 1, 2, 3. The main thread runs none of them until the wait below, and
    // order needs no lock because only main-queue blocks change it.
    DispatchQueue::global()->sync([&] { DispatchQueue::main()->async([&] { order.push_back(2); }); });
    DispatchQueue::main()->async([&] { order.push_back(3); });
    ASSERT_TRUE(QVTest::waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A long main queue does not keep the event loop from its timers: a drain leaves what is left after its budget
// to a later turn, in order.
TEST(DispatchTest, ALongMainQueueLetsTheEventLoopInBetween)
{
    constexpr int kBlocks = 60; // 2 ms each: far beyond one turn's budget
    std::vector<int> ran;
    // Minus one means the timer has not fired, so a count of zero still reads as fired.
    int ranWhenTheTimerFired = -1;
    for (int i = 0; i < kBlocks; ++i) {
        DispatchQueue::main()->async([&, i] {
            // Due as soon as the event loop gets a turn.
            if (i == 0) QTimer::singleShot(0, [&] { ranWhenTheTimerFired = int(ran.size()); });
            QElapsedTimer busy;
            busy.start();
            // Keeps the main thread busy instead of sleeping: 60 blocks of 2 ms make at least 120
            // ms of queued work.
            while (busy.nsecsElapsed() < 2'000'000) {
            }
            ran.push_back(i);
        });
    }
    ASSERT_TRUE(QVTest::waitUntil([&] { return int(ran.size()) == kBlocks && ranWhenTheTimerFired >= 0; }, 20000));
    // A drain that ran the whole queue in one go would let the timer fire only with all 60 entries
    // present.
    EXPECT_LT(ranWhenTheTimerFired, kBlocks);
    for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(ran[i], i);
}

TEST(DispatchTest, SerialQueueRunsBlocksOneAtATimeInOrder)
{
    auto q = DispatchQueue::createSerial(QStringLiteral("test.serial"));
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::vector<int> order; // touched only on q
    constexpr int kBlocks = 200;
    for (int i = 0; i < kBlocks; ++i) {
        q->async([&, i] {
            const int now = ++inside;
            int seen = maxInside.load();
            // Raises the recorded peak without a lock. A failed exchange reloads seen, so the loop
            // ends once this thread has stored its value or another has stored one at least as
            // large.
            while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
            }
            order.push_back(i);
            // Blocks 0, 50, 100 and 150 stay inside for a millisecond, which gives a second block
            // time to overlap if the queue let it.
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --inside;
        });
    }
    // An empty sync works as a fence: it queues behind the 200 blocks and returns after them, so
    // order can then be read from this thread.
    q->sync([] {});
    EXPECT_EQ(maxInside.load(), 1);
    ASSERT_EQ(order.size(), size_t(kBlocks));
    for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(order[size_t(i)], i);
}

TEST(DispatchTest, ConcurrentQueueRunsPlainBlocksTogetherAndBarriersAlone)
{
    auto q = DispatchQueue::createConcurrent(QStringLiteral("test.concurrent"));
    std::mutex m;
    std::vector<std::string> log; // guarded by m
    std::atomic<int> running{0};
    std::atomic<bool> barrierOverlap{false};
    std::atomic<int> maxPlain{0};

    // The first plain blocks wait (bounded) for a second one to be running too: they can only meet if the
    // queue runs them together, whatever the machine's load.
    std::atomic<int> arrived{0};
    auto plain = [&](int i) {
        q->async([&, i] {
            const int now = ++running;
            int seen = maxPlain.load();
            while (now > seen && !maxPlain.compare_exchange_weak(seen, now)) {
            }
            if (i < 4) {
                ++arrived;
                // The time limit turns a queue that runs blocks one by one into a failed maxPlain
                // check instead of a hang.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (arrived.load() < 2 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            {
                std::scoped_lock lock(m);
                log.push_back("p" + std::to_string(i));
            }
            --running;
        });
    };
    auto barrier = [&](int i) {
        q->barrierAsync([&, i] {
            // A barrier checks twice: on entry nothing may be running, and after its 2 ms sleep
            // the count must still be 1, its own. The first check catches earlier blocks that have
            // not finished, the second catches blocks that started too soon.
            if (running.load() != 0) barrierOverlap = true;
            ++running;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            {
                std::scoped_lock lock(m);
                log.push_back("b" + std::to_string(i));
            }
            if (running.load() != 1) barrierOverlap = true;
            --running;
        });
    };
    for (int i = 0; i < 4; ++i) plain(i);
    barrier(0);
    barrier(1);
    for (int i = 4; i < 8; ++i) plain(i);
    barrier(2);
    // Waits for everything submitted before it, so the log is complete and no block still uses the
    // locals.
    q->barrierSync([] {});

    EXPECT_FALSE(barrierOverlap.load());
    EXPECT_GT(maxPlain.load(), 1) << "plain blocks of a concurrent queue should overlap";
    std::scoped_lock lock(m);
    // Eight plain blocks and three barriers make 11 entries: plain at 0 to 3, b0 and b1 at 4 and
    // 5, plain at 6 to 9, b2 at 10. The order among plain blocks of one stretch is left open, so
    // only their letter is checked.
    ASSERT_EQ(log.size(), 11u);
    // Barriers stand exactly where they were submitted, in submission order.
    EXPECT_EQ(log[4], "b0");
    EXPECT_EQ(log[5], "b1");
    EXPECT_EQ(log[10], "b2");
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(log[i][0], 'p');
    for (size_t i = 6; i < 10; ++i) EXPECT_EQ(log[i][0], 'p');
}

TEST(DispatchTest, OnThisQueueHoldsOnlyInsideTheQueue)
{
    auto a = DispatchQueue::createSerial(QStringLiteral("test.a"));
    auto b = DispatchQueue::createSerial(QStringLiteral("test.b"));
    EXPECT_FALSE(a->isCurrent());
    EXPECT_TRUE(DispatchQueue::main()->isCurrent()); // the main thread outside any block
    // mainInA and aInB start as true because false is expected, so a block that never ran could
    // not pass.
    bool aInA = false, bInA = false, mainInA = true, aInB = true, bInB = false;
    a->sync([&] {
        aInA = a->isCurrent();
        bInA = b->isCurrent();
        mainInA = DispatchQueue::main()->isCurrent();
        // Queue a is still waiting in its own block while this one runs, yet only b may count as
        // current.
        b->sync([&] {
            aInB = a->isCurrent();
            bInB = b->isCurrent();
        });
    });
    EXPECT_TRUE(aInA);
    EXPECT_FALSE(bInA);
    EXPECT_FALSE(mainInA);
    EXPECT_FALSE(aInB);
    EXPECT_TRUE(bInB);

    // The key is passed by address; the number stored in it plays no part in the lookup.
    static const int key = 0;
    a->setSpecific(&key, std::make_shared<int>(7));
    std::shared_ptr<void> seen, outside;
    a->sync([&] { seen = DispatchQueue::getSpecific(&key); });
    outside = DispatchQueue::getSpecific(&key);
    ASSERT_TRUE(seen);
    EXPECT_EQ(*static_cast<int*>(seen.get()), 7);
    EXPECT_FALSE(outside);
}

TEST(DispatchTest, DelayedBlocksKeepTheirOrderAndWaitTheirTime)
{
    auto q = DispatchQueue::createSerial(QStringLiteral("test.after"));
    std::mutex m;
    std::vector<int> order;
    const auto start = std::chrono::steady_clock::now();
    std::atomic<long long> firstAtMs{-1};
    for (int i = 0; i < 20; ++i) {
        q->after(0.3, [&, i] {
            if (i == 0)
                firstAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                                .count();
            std::scoped_lock lock(m);
            order.push_back(i);
        });
    }
    // Submitted last but due after 10 ms against 300 ms, so its -1 comes first and moves the other
    // entries up by one index.
    q->after(0.01, [&] {
        std::scoped_lock lock(m);
        order.push_back(-1);
    });
    ASSERT_TRUE(QVTest::waitUntil([&] {
        std::scoped_lock lock(m);
        return order.size() == 21;
    }));
    // The clock started before the first submission, so the measured time includes the whole
    // delay; the bound leaves 5 ms of tolerance below 300.
    EXPECT_GE(firstAtMs.load(), 295);
    std::scoped_lock lock(m);
    EXPECT_EQ(order.front(), -1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[size_t(i) + 1], i);
}

TEST(DispatchTest, GlobalQueueGrowsWhileItsBlocksWait)
{
    // More waiting blocks than cores: each waits for the last one, which only runs if the pool grows.
    const int n = int(std::thread::hardware_concurrency()) * 2 + 4;
    DispatchSemaphore release(0);
    auto group = DispatchGroup::create();
    for (int i = 0; i < n; ++i) group->async(DispatchQueue::global(), [&] { release.wait(); });
    // The releasing block is in the group too: the wait covers its last signal, so nothing on this stack is
    // touched after the test returns.
    group->async(DispatchQueue::global(), [&release, n] {
        for (int i = 0; i < n; ++i) release.signal();
    });
    EXPECT_TRUE(group->wait(10.0));
}

TEST(DispatchTest, GroupNotifiesOnceAllLeftAndSemaphoreTimesOut)
{
    auto group = DispatchGroup::create();
    std::atomic<int> done{0};
    for (int i = 0; i < 8; ++i) group->async(DispatchQueue::global(), [&] { ++done; });
    // A plain bool is enough, since the main queue's block writes it on the same thread that polls
    // it.
    bool notified = false;
    group->notify(DispatchQueue::main(), [&] { notified = true; });
    ASSERT_TRUE(QVTest::waitUntil([&] { return notified; }));
    EXPECT_EQ(done.load(), 8);

    auto empty = DispatchGroup::create();
    EXPECT_TRUE(empty->wait(0));
    empty->enter();
    // The enter above has no matching leave yet, so the wait has to run out after 20 ms; with a
    // zero timeout wait only polls.
    EXPECT_FALSE(empty->wait(0.02));
    empty->leave();
    EXPECT_TRUE(empty->wait(0));

    // With a count of 1 the first wait takes the only unit, the second times out, and the signal
    // makes the third succeed.
    DispatchSemaphore sem(1);
    EXPECT_TRUE(sem.wait(0));
    EXPECT_FALSE(sem.wait(0.02));
    sem.signal();
    EXPECT_TRUE(sem.wait(0));
}

TEST(DispatchTest, OnceRunsExactlyOnceUnderConcurrentFirstUse)
{
    DispatchOnceToken token;
    std::atomic<int> runs{0};
    auto group = DispatchGroup::create();
    for (int i = 0; i < 16; ++i)
        group->async(DispatchQueue::global(), [&] { dispatchOnce(token, [&] { ++runs; }); });
    // Also keeps token and runs alive until all 16 racing callers have finished with them.
    ASSERT_TRUE(group->wait(5.0));
    EXPECT_EQ(runs.load(), 1);
}

TEST(DispatchTest, AThrowingBlockDoesNotStopTheQueue)
{
    auto q = DispatchQueue::createSerial(QStringLiteral("test.throw"));
    bool after = false;
    q->async([] { throw std::runtime_error("boom"); });
    // Queued behind the throwing block, so it returns only if the queue caught the exception and
    // went on.
    q->sync([&] { after = true; });
    EXPECT_TRUE(after);
}

TEST(DispatchTest, MainQueueSyncBeforeTheApplicationExistsFailsFast)
{
    // A fresh process: this one has its application object already.
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(QUELLIX_DISPATCH_PROBE), {QStringLiteral("sync-before-app")});
    ASSERT_TRUE(child.waitForStarted(30000));
    // A sync that waited for a main queue nobody drains would hang the child; the time limit turns
    // that into a failure.
    ASSERT_TRUE(child.waitForFinished(60000)) << "main-queue sync waited with nothing to drain it";
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.constData();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("sync-before-app: returned, block not run")) << out.constData();
}

} // namespace
