// A child process for the dispatch tests: each mode does one thing a test process cannot do to itself.
//   main-queue-race       a main-queue block and a worker block write the same variable with nothing ordering
//                         them: under ThreadSanitizer the run must end with a data-race report.
//   sync-before-app       a main-queue sync before the application object exists: must return at once
//                         without running the block.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <QCoreApplication>
#include <QTimer>

#include "TestEnvironment.h"
#include "foundation/Dispatch.h"

namespace {

// Written by both sides of the deliberate race. volatile keeps both stores in the code.
volatile int gRacedCounter = 0;

// Kept out of line so the race report names them.
[[gnu::noinline]] void writeOnMainQueue()
{
    gRacedCounter = gRacedCounter + 1;
}

[[gnu::noinline]] void writeOnWorker()
{
    gRacedCounter = gRacedCounter + 2;
}

int mainQueueRace(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DispatchQueue::attachMainQueue();
    // Relaxed flags order nothing, so the two writes stay unordered for the race checker.
    std::atomic<bool> mainDone{false};
    std::atomic<bool> workerDone{false};
    DispatchQueue::main()->async([&] {
        writeOnMainQueue();
        mainDone.store(true, std::memory_order_relaxed);
    });
    DispatchQueue::global()->async([&] {
        // The worker writes after the main queue has (seen through a relaxed flag, which orders nothing for the
        // race checker): it then holds no lock the main thread released, so no incidental ordering hides the
        // race whatever the scheduling. Bounded like the poll below.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!mainDone.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        writeOnWorker();
        workerDone.store(true, std::memory_order_relaxed);
    });
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        // Bounded: 30 s at most, then the run ends without the report the test looks for.
        if ((mainDone.load(std::memory_order_relaxed) && workerDone.load(std::memory_order_relaxed))
            || ++ticks > 3000)
            app.quit();
    });
    poll.start(10);
    app.exec();
    std::printf("main-queue-race: both writes done\n");
    return 0;
}

int syncBeforeApp()
{
    bool ran = false;
    DispatchQueue::main()->sync([&] { ran = true; });
    std::printf("sync-before-app: returned, block %s\n", ran ? "ran" : "not run");
    return ran ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QString root = setUpTestRoot();
    int rc = 2;
    if (argc > 1 && std::strcmp(argv[1], "main-queue-race") == 0)
        rc = mainQueueRace(argc, argv);
    else if (argc > 1 && std::strcmp(argv[1], "sync-before-app") == 0)
        rc = syncBeforeApp();
    else
        std::fprintf(stderr, "usage: %s main-queue-race|sync-before-app\n", argv[0]);
    std::fflush(stdout);
    removeTestRoot(root);
    return rc;
}
