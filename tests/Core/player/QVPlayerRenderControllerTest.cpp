#include "Core/player/QVPlayerRenderController.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>

#include "Core/audio/QVAudioProjectRender.h"
#include "PlayerTestSupport.h"
#include "QVTestSupport.h"
#include "foundation/Dispatch.h"
#include "metal/QVMetalImageView.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVTimeMarker.h"
#include "model/QVTrackItem.h"
#include "render/QVProjectRender.h"
#include "values/CMTime.h"

using PlayerTest::FakeClock;
using Request = QVPlayerRenderController::Request;

namespace {

constexpr double kDt = 1.0 / 30.0;

struct Rig {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    QVTimeMarker marker;
    PlayerTest::Log log;
    std::shared_ptr<QVPlayerRenderController> controller;

    explicit Rig(std::shared_ptr<QVProject> project, double* markerNow = nullptr)
    {
        if (markerNow) marker.setClock([markerNow] { return *markerNow; });
        QVPlayerRenderController::Options options;
        options.clock = clock;
        options.throttle = PlayerTest::openThrottle();
        options.marker = &marker;
        options.audioBackend = AudioOutput::Backend::Null;
        controller = QVPlayerRenderController::create(QSizeF(320, 180), options);
        log.attach(*controller);
        if (project) controller->setProject(std::move(project));
        settle();
        log.take();
    }
    ~Rig()
    {
        controller->setRequestObserver(nullptr);
        controller->setPlayReport(nullptr);
        controller->teardown();
        settle();
        clock->clearDeferred();
        // Nothing keeps the controller once its jobs are done: no cycle through the output, clock or slot.
        std::weak_ptr<QVPlayerRenderController> weak = controller;
        controller.reset();
        EXPECT_TRUE(QVTest::waitUntil([&] { return weak.expired(); }, 20000));
    }
    // The tick's frame job has finished (the next tick may render again).
    void settle() const
    {
        EXPECT_TRUE(QVTest::waitUntil([this] { return !controller->tickJobRunning(); }, 20000));
    }
    void tick()
    {
        controller->runPlay();
        settle();
    }
    // Every frame committed to the device so far has reported (the device reports in commit order).
    static void drainDevice()
    {
        auto reported = std::make_shared<std::atomic<bool>>(false);
        QVRenderFrameReport::make([reported](const QVRenderFrame&) { reported->store(true); }, 0)->finishAfterDevice();
        EXPECT_TRUE(QVTest::waitUntil([&] { return reported->load(); }, 20000));
    }
};

} // namespace

// Ticks called directly on a 10 s project: times step by exactly rate / 30 s; the end and the rewind stop.
TEST(QVPlayerRenderController, TicksStepTheTimeAndStopAtTheEndsAsSpecified)
{
    struct Case {
        const char* name;
        bool hasProject;
        double start, rate;
        bool rewind;
        int ticks;
        std::vector<std::pair<double, bool>> reports;
        double currentTime;
        int tickRenders;
        int64_t playState;
    };
    const double from = 0.05;
    const Case cases[] = {
        {"end from 9.99 s", true, 9.99, 1, false, 1, {{10.0, true}}, 9.99 + kDt, 0, 2},
        {"rewind from 0.05 s", true, from, 1, true, 3,
         {{from - kDt, false}, {from - 2 * kDt, false}, {from - 3 * kDt, true}, {from - 3 * kDt, false}},
         from - 3 * kDt, 3, 2},
        {"rate 2 forwards", true, 1.0, 2, false, 2, {{1 + 2 * kDt, false}, {1 + 4 * kDt, false}}, 1 + 4 * kDt, 2, 1},
        // A seek to 0 stores 0.001.
        {"no project", false, 0, 1, false, 1, {{0.0, true}}, 0.001 + kDt, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.hasProject ? PlayerTest::emptyProject(QSizeF(320, 180), 10) : nullptr);
        auto& p = *rig.controller;
        p.setRate(c.rate);
        if (c.rewind) p.setIsRewind(true);
        p.seekToTime(c.start, 0);
        p.play();
        rig.settle();
        rig.log.take();
        for (int i = 0; i < c.ticks; ++i) rig.tick();
        ASSERT_EQ(rig.log.reports.size(), c.reports.size());
        for (size_t i = 0; i < c.reports.size(); ++i) {
            EXPECT_NEAR(rig.log.reports[i].first, c.reports[i].first, 1e-12) << i;
            EXPECT_EQ(rig.log.reports[i].second, c.reports[i].second) << i;
        }
        EXPECT_NEAR(p.currentTime(), c.currentTime, 1e-12);
        EXPECT_EQ(rig.log.count(Request::Tick), c.tickRenders);
        EXPECT_EQ(p.playState(), c.playState);
        EXPECT_EQ(rig.clock->isRunning(), c.playState == 1);
        if (c.rewind) {
            // The stop showed the frame it passed below 0 at, with a sound seek, and leaves the time below 0.
            int stops = 0;
            for (const auto& e : rig.log.take())
                if (e.request == Request::Render) stops += std::abs(e.time - (from - 2 * kDt)) < 1e-12;
            EXPECT_EQ(stops, 1);
            EXPECT_LT(p.currentTime(), 0);
        }
    }
}

TEST(QVPlayerRenderController, PlayWhilePlayingPausesPictureAndSound)
{
    Rig rig(PlayerTest::emptyProject(QSizeF(320, 180), 10));
    auto& p = *rig.controller;
    EXPECT_EQ(p.playState(), 0);
    p.play();
    EXPECT_EQ(p.playState(), 1);
    EXPECT_TRUE(rig.clock->isRunning());
    EXPECT_DOUBLE_EQ(rig.clock->interval(), kDt);
    ASSERT_TRUE(p.audioOutput());
    EXPECT_TRUE(p.audioOutput()->isPlaying());
    p.play();
    EXPECT_EQ(p.playState(), 2);
    EXPECT_FALSE(rig.clock->isRunning());
    EXPECT_FALSE(p.audioOutput()->isPlaying());
    // Paused from state 0 too.
    Rig fresh(PlayerTest::emptyProject(QSizeF(320, 180), 10));
    fresh.controller->pause();
    EXPECT_EQ(fresh.controller->playState(), 2);
}

TEST(QVPlayerRenderController, SeekStatesStoreTheTimeAndRenderOnlyWhenAsked)
{
    struct Case {
        double time;
        int64_t state;
        double stored;
        std::vector<Request> requests;
        size_t deferred;
    };
    const Case cases[] = {
        {0, 3, 0.001, {Request::Render}, 1},
        {2.5, 3, 2.5, {Request::Render}, 1},
        {0, 1, 0.001, {Request::Preview}, 0},
        {1.5, 2, 1.5, {Request::Preview}, 0},
        {2.5, 0, 2.5, {}, 0},
        {2.5, 7, 2.5, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " state " << c.state);
        Rig rig(PlayerTest::emptyProject(QSizeF(320, 180), 10));
        rig.controller->seekToTime(c.time, c.state);
        EXPECT_DOUBLE_EQ(rig.controller->currentTime(), c.stored);
        const auto sent = rig.log.take();
        ASSERT_EQ(sent.size(), c.requests.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].request, c.requests[i]);
            EXPECT_DOUBLE_EQ(sent[i].time, c.stored);
        }
        ASSERT_EQ(rig.clock->deferred().size(), c.deferred);
        if (c.deferred) {
            EXPECT_DOUBLE_EQ(rig.clock->deferred()[0].first, 0.1);
        }
    }
}

// The release's follow-up 0.1 s later renders again without a sound seek, unless a request waits in the slot.
TEST(QVPlayerRenderController, ReleaseFollowUpRendersOnlyWhenNothingWaits)
{
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "a request waits" : "nothing waits");
        Rig rig(PlayerTest::emptyProject(QSizeF(320, 180), 10));
        auto& p = *rig.controller;
        p.seekToTime(3.0, 3);
        // The seek's frame has reported (its report runs the slot): what waits below waits for the follow-up.
        rig.drainDevice();
        int ranWaiting = 0;
        if (waiting) p.setNextRender([&ranWaiting] { ++ranWaiting; });
        rig.log.take();
        EXPECT_EQ(rig.clock->runDeferred(), 1u);
        const auto sent = rig.log.take();
        if (waiting) {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(p.hasNextRender());
            p.pause(); // the slot runs at the clock's stop
            EXPECT_EQ(ranWaiting, 1);
            EXPECT_FALSE(p.hasNextRender());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].request, Request::RenderNoAudioSeek);
            EXPECT_DOUBLE_EQ(sent[0].time, 3.0);
        }
    }
}

// Drag previews are at least 1 / max(10, fps) apart on the process-wide mark.
TEST(QVPlayerRenderController, DragPreviewsAreLimitedByTheFrameRate)
{
    struct Case {
        double fps, gap;
        bool secondRenders;
    };
    const Case cases[] = {{25, 0.020, false}, {25, 0.040, true}, {5, 0.020, false}, {5, 0.099, false},
                          {5, 0.100, true},   {60, 0.010, false}, {60, 0.017, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.gap << " s apart");
        double now = 0;
        Rig rig(PlayerTest::emptyProject(QSizeF(320, 180), 10, c.fps), &now);
        rig.controller->seekToTime(1.0, 1);
        now += c.gap;
        rig.controller->seekToTime(1.1, 2);
        const auto sent = rig.log.take();
        ASSERT_EQ(sent.size(), c.secondRenders ? 2u : 1u);
        EXPECT_EQ(sent[0].request, Request::Preview);
        EXPECT_DOUBLE_EQ(rig.controller->currentTime(), 1.1); // stored either way
    }
}

TEST(QVPlayerRenderController, DragMarkIsSharedByEverySurface)
{
    double now = 50;
    Rig a(PlayerTest::emptyProject(QSizeF(320, 180), 10, 25), &now);
    Rig b(PlayerTest::emptyProject(QSizeF(320, 180), 10, 25));
    a.controller->seekToTime(1.0, 1);
    now += 0.02;
    // b's own marker never marked: it renders; a's second drag is inside a's limit.
    b.controller->seekToTime(1.0, 1);
    a.controller->seekToTime(1.2, 2);
    EXPECT_EQ(a.log.count(Request::Preview), 1);
    EXPECT_EQ(b.log.count(Request::Preview), 1);
    // The default marker is the shared one.
    QVTimeMarker::shareTimeMarker().setClock([&now] { return now; });
    QVTimeMarker::shareTimeMarker().removeMarkWithKey(QVPlayerRenderController::kPreviewMark);
    auto clockA = std::make_shared<FakeClock>(), clockB = std::make_shared<FakeClock>();
    QVPlayerRenderController::Options oa, ob;
    oa.clock = clockA;
    ob.clock = clockB;
    oa.audioBackend = ob.audioBackend = AudioOutput::Backend::Null;
    oa.throttle = ob.throttle = PlayerTest::openThrottle();
    auto pa = QVPlayerRenderController::create(QSizeF(320, 180), oa);
    auto pb = QVPlayerRenderController::create(QSizeF(320, 180), ob);
    pa->setProject(PlayerTest::emptyProject(QSizeF(320, 180), 10, 25));
    pb->setProject(PlayerTest::emptyProject(QSizeF(320, 180), 10, 25));
    PlayerTest::Log la, lb;
    la.attach(*pa);
    lb.attach(*pb);
    pa->seekToTime(1.0, 1);
    now += 0.02;
    pb->seekToTime(1.0, 1);
    EXPECT_EQ(la.count(Request::Preview), 1);
    EXPECT_EQ(lb.count(Request::Preview), 0);
    QVTimeMarker::shareTimeMarker().setClock({});
    QVTimeMarker::shareTimeMarker().removeMarkWithKey(QVPlayerRenderController::kPreviewMark);
    for (auto* p : {pa.get(), pb.get()}) {
        p->setRequestObserver(nullptr);
        p->setPlayReport(nullptr);
        p->teardown();
    }
}

TEST(QVPlayerRenderController, RenderSizeShrinksInTenPercentStepsAndRoundsHalfToEven)
{
    struct Case {
        QSizeF canvas, expected;
    };
    const Case cases[] = {{{3840, 2160}, {1837, 1033}}, {{1921, 1080}, {1729, 972}}, {{1920, 1080}, {1920, 1080}},
                          {{1080, 1920}, {1080, 1920}}, {{1000, 4000}, {478, 1913}}, {{320, 180}, {320, 180}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canvas.width() << "x" << c.canvas.height());
        EXPECT_EQ(QVPlayerRenderController::renderSizeForVideoSize(c.canvas), c.expected);
    }
    // Through the compositor, on setProject and again on setScale.
    Rig rig(PlayerTest::emptyProject(QSizeF(3840, 2160), 10));
    ASSERT_TRUE(rig.controller->projectRender());
    EXPECT_EQ(rig.controller->projectRender()->renderSize(), QSizeF(1837, 1033));
    rig.controller->project()->setVideoSize(QSizeF(1921, 1080));
    rig.controller->setScale(0.5);
    EXPECT_EQ(rig.controller->projectRender()->renderSize(), QSizeF(1729, 972));
    EXPECT_EQ(rig.log.count(Request::Preview), 1);
}

// A rate within 0.0001 of 1 reads on plainly; any other rate reads a range of rate x the pull's length.
TEST(QVPlayerRenderController, SoundPullReadsTheRateScaledRange)
{
    EXPECT_NEAR(QVPlayerRenderController::pullRangeValue(2, 512, 48000) / 2147483647.0, 0.021333, 1e-6);
    EXPECT_EQ(QVPlayerRenderController::pullRangeValue(1, 441, 44100), 21474836);

    Rig rig(PlayerTest::emptyProject(QSizeF(320, 180), 10));
    auto mix = rig.controller->audioProjectRender();
    ASSERT_TRUE(mix);
    const int r = mix->sampleRate();
    ASSERT_TRUE(rig.controller->audioOutput());
    EXPECT_EQ(rig.controller->audioOutput()->sampleRate(), r);
    EXPECT_EQ(rig.controller->audioOutput()->channels(), mix->channels());
    std::vector<float> buffer(512 * 2);
    struct Case {
        double rate, seconds;
    };
    const Case cases[] = {{1.00005, 512.0 / r}, {1.0, 512.0 / r},
                          {2.0, QVPlayerRenderController::pullRangeValue(2, 512, r) / 2147483647.0},
                          {0.5, QVPlayerRenderController::pullRangeValue(0.5, 512, r) / 2147483647.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        mix->seekToTime(CMTime::make(r, r));
        rig.controller->setRate(c.rate);
        EXPECT_EQ(rig.controller->fillFloatAudioData(buffer.data(), 512, 2), 512);
        EXPECT_NEAR(mix->currentTime().seconds() - 1.0, c.seconds, 1e-6);
    }
}

// A request refused as busy waits in the slot (the newest wins) and runs when the clock stops.
TEST(QVPlayerRenderController, BusyRequestsWaitInTheSlotNewestWins)
{
    Rig rig(PlayerTest::emptyProject(QSizeF(320, 180), 10));
    auto& p = *rig.controller;
    auto render = p.projectRender();
    QVTest::Gate entered, release;
    // Hold the render queue, then queue an update behind it: the compositor is busy until the update has run.
    std::thread holder([&] { render->syncRunRenderVideoQueue([&] { entered.open(); release.wait(); }); });
    ASSERT_TRUE(entered.wait());
    render->update();
    ASSERT_TRUE(render->isProcessing());
    p.seekToTime(2.0, 3);
    p.seekToTime(4.0, 3);
    EXPECT_TRUE(p.hasNextRender());
    // Both were refused; the follow-ups do not run while a request waits.
    EXPECT_EQ(rig.log.count(Request::Render), 0);
    rig.clock->runDeferred();
    EXPECT_EQ(rig.log.count(Request::RenderNoAudioSeek), 0);
    release.open();
    holder.join();
    // Once the compositor is idle the waiting request runs by itself (nothing else would run it on a paused
    // surface), and only the newest ran.
    ASSERT_TRUE(QVTest::waitUntil([&] { return rig.log.count(Request::Render) == 1 && !p.hasNextRender(); }, 20000));
    p.pause();
    const auto sent = rig.log.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request, Request::Render);
    EXPECT_DOUBLE_EQ(sent[0].time, 4.0);
    // Its sound seek was made with the picture.
    EXPECT_NEAR(p.audioProjectRender()->currentTime().seconds(), 4.0, 1e-4);
}

// A paused surface gets no frame that would run the slot: the controller's own update, once drawn, runs the
// request that its work made wait.
TEST(QVPlayerRenderController, AnUpdateRunsTheRequestItMadeWait)
{
    Rig rig(PlayerTest::emptyProject(QSizeF(320, 180), 10));
    auto& p = *rig.controller;
    auto render = p.projectRender();
    QVTest::Gate entered, release;
    std::thread holder([&] { render->syncRunRenderVideoQueue([&] { entered.open(); release.wait(); }); });
    ASSERT_TRUE(entered.wait());
    p.update();
    ASSERT_TRUE(render->isProcessing());
    p.seekToTime(3.0, 3);
    EXPECT_TRUE(p.hasNextRender());
    release.open();
    holder.join();
    ASSERT_TRUE(QVTest::waitUntil([&] { return rig.log.count(Request::Render) == 1; }, 20000));
    EXPECT_FALSE(p.hasNextRender());
}

// Stores race runs from other threads (completions, removeTimer): each request runs at most once, and the
// last one stored is the one that runs when the racing stops.
TEST(QVPlayerRenderController, PendingSlotRunsEachRequestAtMostOnce)
{
    Rig rig(nullptr);
    auto& p = *rig.controller;
    constexpr int kRequests = 2000;
    std::vector<std::atomic<int>> runs(kRequests);
    std::atomic<bool> done{false};
    std::vector<std::thread> runners;
    for (int i = 0; i < 3; ++i)
        runners.emplace_back([&] {
            while (!done.load()) p.runNextRender();
        });
    for (int i = 0; i < kRequests - 1; ++i) p.setNextRender([&runs, i] { runs[i].fetch_add(1); });
    done.store(true);
    for (auto& t : runners) t.join();
    p.setNextRender([&runs] { runs[kRequests - 1].fetch_add(1); });
    p.removeTimer();
    for (int i = 0; i < kRequests; ++i) ASSERT_LE(runs[i].load(), 1) << i;
    EXPECT_EQ(runs[kRequests - 1].load(), 1);
    EXPECT_FALSE(p.hasNextRender());
}

// A track update retries while no layer completion came, at most ten times; an empty list never retries.
TEST(QVPlayerRenderController, TrackUpdateRetriesAreCapped)
{
    Rig rig(PlayerTest::emptyProject(QSizeF(320, 180), 10));
    rig.controller->updateTracks({});
    EXPECT_TRUE(rig.clock->deferred().empty());
    // A track index no layer stands for.
    auto track = QVTrackItem::create();
    track->setTrackIndex(5);
    rig.controller->updateTracks({track});
    int retries = 0;
    for (int i = 0; i < 20 && !rig.clock->deferred().empty(); ++i) {
        ASSERT_TRUE(QVTest::waitUntil([&] { return !rig.controller->projectRender()->isProcessing(); }));
        retries += rig.clock->runDeferred() > 0;
    }
    // The layer cannot be found, yet the compositor may still answer an attempt with the whole picture, which
    // ends the retries early: the cap is what must hold.
    EXPECT_GE(retries, 1);
    EXPECT_LE(retries, QVPlayerRenderController::kTrackRetryLimit);
    EXPECT_TRUE(rig.clock->deferred().empty());
}

// A new project while playing: the clock goes on, the new output stays silent until the clock starts again.
TEST(QVPlayerRenderController, NewProjectWhilePlayingKeepsTheClock)
{
    Rig rig(PlayerTest::emptyProject(QSizeF(320, 180), 10));
    auto& p = *rig.controller;
    p.play();
    ASSERT_TRUE(QVTest::waitUntil([&] { return p.framesFilled() > 0; }));
    auto oldMix = p.audioProjectRender();
    p.setProject(PlayerTest::emptyProject(QSizeF(640, 360), 10));
    EXPECT_TRUE(rig.clock->isRunning());
    EXPECT_EQ(p.playState(), 1);
    EXPECT_NE(p.audioProjectRender(), oldMix);
    EXPECT_FALSE(p.audioOutput()->isPlaying());
    rig.tick();
    EXPECT_EQ(rig.log.count(Request::Tick), 1);
    p.pause();
    p.play();
    EXPECT_TRUE(p.audioOutput()->isPlaying());
    const int64_t before = p.framesFilled();
    EXPECT_TRUE(QVTest::waitUntil([&] { return p.framesFilled() > before; }));
}

// Release seeks on a real file while tick frames keep the compositor busy now and then: device completions
// run the slot on their thread while the main thread stores into it and runs it from removeTimer. Each
// release reaches the compositor at most once, and the last one does.
TEST(QVPlayerRenderController, ReleasesRaceCompletionsAndRemoveTimer)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto project = PlayerTest::fileProject(path);
    ASSERT_TRUE(project);
    ASSERT_GT(project->duration(), 3.5);
    Rig rig(project);
    auto& p = *rig.controller;
    p.play();
    constexpr int kSeeks = 60;
    for (int i = 0; i < kSeeks; ++i) {
        p.runPlay(); // a tick job on the global queue (or none while one runs)
        p.seekToTime(0.05 * (i + 1), 3);
        if (i % 7 == 3) p.removeTimer();
        if (i % 5 == 0) rig.clock->runDeferred();
        QVTest::waitUntil([] { return true; }, 1); // lets the main queue run its posted work
    }
    p.pause();
    // What still waits goes once the compositor is free.
    ASSERT_TRUE(QVTest::waitUntil(
        [&] {
            if (p.projectRender()->isProcessing() || p.tickJobRunning()) return false;
            p.runNextRender();
            return !p.hasNextRender();
        },
        30000));
    rig.settle();
    std::vector<int> runs(kSeeks + 1, 0);
    for (const auto& e : rig.log.take())
        if (e.request == Request::Render) ++runs[static_cast<size_t>(std::lround(e.time / 0.05))];
    for (int i = 1; i <= kSeeks; ++i) ASSERT_LE(runs[i], 1) << i;
    EXPECT_EQ(runs[kSeeks], 1);
}

// Two controllers playing a file on the real clock with the device's sound thread, one given a new project
// while it plays and the other torn down mid-play (the widgets' close): no report after teardown, the
// survivor goes on ticking and pulling.
TEST(QVPlayerRenderController, TwoPlayersNewProjectAndTeardownWhilePlaying)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    struct Player {
        std::shared_ptr<QVPlayerRenderController> controller;
        std::atomic<int> reports{0};
    };
    Player a, b;
    for (Player* p : {&a, &b}) {
        p->controller = QVPlayerRenderController::create(QSizeF(320, 240));
        p->controller->setPlayReport([p](double, bool) { ++p->reports; });
        p->controller->setProject(PlayerTest::fileProject(path));
        p->controller->play();
    }
    EXPECT_TRUE(QVTest::waitUntil([&] { return a.reports > 5 && b.reports > 5 && a.controller->framesFilled() > 0; },
                                  20000));
    a.controller->setProject(PlayerTest::fileProject(path));
    EXPECT_EQ(a.controller->playState(), 1);
    b.controller->setPlayReport(nullptr);
    b.controller->teardown();
    EXPECT_FALSE(b.controller->clockRunning());
    EXPECT_FALSE(b.controller->audioOutput());
    const int before = a.reports;
    EXPECT_TRUE(QVTest::waitUntil([&] { return a.reports > before + 5; }, 20000));
    // The new output starts with the clock's next start.
    a.controller->pause();
    a.controller->play();
    const int64_t filled = a.controller->framesFilled();
    EXPECT_TRUE(QVTest::waitUntil([&] { return a.controller->framesFilled() > filled; }, 20000));
    a.controller->setPlayReport(nullptr);
    a.controller->teardown();
    EXPECT_TRUE(QVTest::waitUntil(
        [&] { return !a.controller->tickJobRunning() && !b.controller->tickJobRunning(); }, 20000));
    b.controller.reset();
    a.controller.reset();
}

// While a tick's frame job waits for the compositor, later ticks report their time but send no job.
TEST(QVPlayerRenderController, TickJobsNeverPileUp)
{
    Rig rig(PlayerTest::emptyProject(QSizeF(320, 180), 10));
    auto& p = *rig.controller;
    auto render = p.projectRender();
    QVTest::Gate entered, release;
    std::thread holder([&] { render->syncRunRenderVideoQueue([&] { entered.open(); release.wait(); }); });
    ASSERT_TRUE(entered.wait());
    p.play();
    for (int i = 0; i < 6; ++i) p.runPlay();
    EXPECT_TRUE(p.tickJobRunning());
    EXPECT_EQ(rig.log.count(Request::Tick), 1);
    EXPECT_EQ(rig.log.reports.size(), 6u);
    release.open();
    holder.join();
    rig.settle();
    rig.tick();
    EXPECT_EQ(rig.log.count(Request::Tick), 2);
}

// A stall of the main thread for 0.5 s while a file plays on the real clock: the sound goes on meanwhile, and
// the first tick after the stall moves the play time over every interval it missed (none is queued), so the
// picture's time keeps with the sound's: picture minus sound, averaged over the ticks of a stretch, moves by
// less than a frame across the stall and stays within a frame plus the device's pull.
TEST(QVPlayerRenderController, AfterAStallThePictureIsAtTheSoundsTime)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4"); // 25 fps with a 1 kHz tone
    auto project = PlayerTest::fileProject(path);
    ASSERT_TRUE(project);
    ASSERT_GT(project->duration(), 3.5);
    QVPlayerRenderController::Options options;
    options.audioBackend = AudioOutput::Backend::Null;
    auto player = QVPlayerRenderController::create(QSizeF(320, 240), options);
    struct Sample {
        double picture;
        double sound;
        qint64 at; // ms since play
    };
    std::vector<Sample> samples;
    QElapsedTimer wall;
    player->setPlayReport([&](double time, bool isEnd) {
        if (!isEnd) samples.push_back({time, player->soundTime(), wall.elapsed()});
    });
    player->setProject(project);
    wall.start();
    player->play();
    ASSERT_TRUE(QVTest::waitUntil([&] { return wall.elapsed() >= 1000; }, 5000));
    // The stall: the main thread is held (no tick, no queue) while the sound goes on.
    const qint64 stallStart = wall.elapsed();
    while (wall.elapsed() < stallStart + 500) {
    }
    const qint64 stallEnd = wall.elapsed();
    ASSERT_TRUE(QVTest::waitUntil([&] { return wall.elapsed() >= stallEnd + 800; }, 5000));
    player->pause();
    player->setPlayReport(nullptr);

    auto offset = [&](qint64 from, qint64 to, int* count) {
        double sum = 0;
        *count = 0;
        for (const Sample& s : samples)
            if (s.at >= from && s.at < to && std::isfinite(s.sound)) {
                sum += s.picture - s.sound;
                ++*count;
            }
        return *count ? sum / *count : std::nan("");
    };
    int before = 0, after = 0;
    const double offsetBefore = offset(stallStart - 500, stallStart, &before);
    const double offsetAfter = offset(stallEnd + 200, stallEnd + 800, &after);
    ASSERT_GE(before, 5);
    ASSERT_GE(after, 5);
    EXPECT_LT(std::abs(offsetAfter - offsetBefore), kDt) << "before " << offsetBefore << " after " << offsetAfter;
    // The device's pull (a twentieth of a second at most) is the grain of the sound's time.
    EXPECT_LT(std::abs(offsetAfter), kDt + 0.05) << offsetAfter;
    // The first tick after the stall already shows the time of now.
    const auto first = std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.at >= stallEnd; });
    ASSERT_NE(first, samples.end());
    const auto last = std::prev(first);
    EXPECT_GT(first->picture - last->picture, 0.4) << "the ticks the stall missed were dropped";
    player->teardown();
}

// A request waiting for a busy compositor when the surface gets a new project is dropped, and what the old
// compositor still finishes never reaches the display: after it, the display shows the new project.
TEST(QVPlayerRenderController, AWaitingRequestIsDroppedWithItsProject)
{
    Rig rig(PlayerTest::emptyProject(QSizeF(320, 180), 10)); // background (20, 40, 60)
    auto& p = *rig.controller;
    auto oldRender = p.projectRender();
    QVTest::Gate entered, release;
    std::thread holder([&] { oldRender->syncRunRenderVideoQueue([&] { entered.open(); release.wait(); }); });
    ASSERT_TRUE(entered.wait());
    oldRender->update(); // a frame of the old project, drawn once the queue is free
    p.seekToTime(3.0, 3);
    ASSERT_TRUE(p.hasNextRender());
    auto next = PlayerTest::emptyProject(QSizeF(320, 180), 10);
    next->projectBackground()->setColor(QColor(200, 30, 30));
    p.setProject(next);
    EXPECT_FALSE(p.hasNextRender());
    release.open();
    holder.join();
    p.pause(); // would run a waiting request
    p.seekToTime(1.0, 3);
    auto centre = [&] {
        const QImage image = p.metalView()->presentedImage();
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    };
    auto isNew = [](const QColor& c) { return c.isValid() && c.red() > 150 && c.blue() < 80; };
    ASSERT_TRUE(QVTest::waitUntil([&] { return isNew(centre()); }, 20000));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !oldRender->isProcessing(); }, 20000));
    QVTest::waitUntil([] { return false; }, 300); // lets late pictures arrive
    EXPECT_TRUE(isNew(centre())) << centre().name().toStdString();
    for (const auto& e : rig.log.take())
        EXPECT_FALSE(e.request == Request::Render && std::abs(e.time - 3.0) < 1e-9) << "the old request ran";
}
