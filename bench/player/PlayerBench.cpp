// Playback: a 1080p30 file with sound played by the player surface's controller for 10 s on its real clock
// (a precise timer, ticks of 1/30 s), the sound pulled by the null output at the device's pace. Prints the
// pictures the display view presented per second, the clock's ticks per second and the CPU seconds of this
// process over the 10 s; beside it, in the same run, the ffmpeg program decoding the same 10 s (picture and
// sound, `ffmpeg -t 10 -i FILE -f null -`) with its wall and CPU seconds. The compositor's refresh limit
// while playing caps the pictures shown (printed with the result).
//
// Then the player windows as a user leaves them: each window (the system-player window and the engine window)
// opened on the same file (offscreen platform, null sound), played to its end and left paused there, shown and
// then hidden, each state measured for 5 s: the CPU share of one core this process takes (goal: under 2 %),
// with the pictures the window took and painted meanwhile.
//
// Then backward play in both windows, at -1x, -2x and -4x from near the end, for a 1080p30 H.264 file with a
// one-second group of pictures and a 2160p30 HEVC file with an 8 s one: the rate the play head kept over the
// measured stretch (seconds of the file per second of wall time: the system player's clock waits for its
// pictures, the engine's is read from the last picture composed; both from the first picture backwards on,
// the wait for which is printed too) beside the rate asked and the last text the window's badge showed
// meanwhile (none at -1x when the rate is kept).
//
// Usage: bench_player [file] [seconds]; without a file one is made with the ffmpeg program: 1920 x 1080, 30 fps,
// 12 s of testsrc2 with a 1 kHz tone, x264 veryfast. Default 10 s of play. `bench_player reverse` runs only the
// backward play (`bench_player reverse system` or `... engine`: one window only).

#include <algorithm>
#include <cmath>
#include <atomic>
#include <functional>
#include <cstdio>

#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QApplication>
#include <QTimer>

#include "Core/audio/QVAudioProjectRender.h"
#include "Core/player/QVPlayerRenderController.h"
#include "app/player/PlayView.h"
#include "app/player/PlayWindow.h"
#include "app/player/PlayWindow_Pro.h"
#include "app/player/QVPlayerView.h"
#include "av/MediaPlayer.h"
#include "foundation/CpuBudget.h"
#include "foundation/Dispatch.h"
#include "metal/QVMetalImageView.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVSource.h"
#include "render/QVRenderThrottle.h"
#include "support/ChildProcessTiming.h"

namespace {

QString makeFile()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("quellix-bench-player-1080p30-12s.mp4"));
    if (QFileInfo(path).size() > 0) return path;
    std::printf("making %s ...\n", qPrintable(path));
    std::fflush(stdout);
    const QStringList args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=12"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=12"),
                              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                              QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                              QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), path};
    return bench::runProgram(args) ? path : QString();
}

// A file for backward play, made once into the temporary folder: testsrc2 at `size`, 30 fps, `seconds` long,
// with a key frame every `gop` pictures.
QString makeReverseFile(const QString& name, const QString& size, int seconds, const QStringList& codec)
{
    const QString path = QDir(QDir::tempPath()).filePath(name);
    if (QFileInfo(path).size() > 0) return path;
    std::printf("making %s ...\n", qPrintable(path));
    std::fflush(stdout);
    QStringList args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=%1:rate=30:duration=%2").arg(size).arg(seconds)};
    args << codec << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << path;
    return bench::runProgram(args) ? path : QString();
}

std::shared_ptr<QVProject> projectOf(const QString& path)
{
    const auto clip = QVSource::sourceWithFilePath(path);
    if (!clip) return nullptr;
    auto p = QVProject::create();
    p->setVideoSize(clip->originalSize());
    auto bg = QVProjectBackground::create();
    bg->setBackgroundType(0);
    bg->setColor(Qt::black);
    p->setProjectBackground(bg);
    p->setTracks({});
    p->setAssetClips({});
    p->addTrack();
    p->addSource(clip, 0, 0, 3, nullptr);
    clip->setBaseFrame(clip->fetchBaseFrame());
    return p;
}

// Runs an event loop for `seconds` and answers this process's CPU share of one core meanwhile. (A loop of its
// own: the application's quit would close every window.)
double idleShare(double seconds)
{
    const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return (bench::cpuSecondsOf(RUSAGE_SELF) - cpu0) / (wall.nsecsElapsed() / 1e9);
}

// Runs an event loop until `done` holds or `seconds` pass.
bool pumpUntil(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer wall;
    wall.start();
    while (!done() && wall.elapsed() < seconds * 1000) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

void pausedWindows(const QString& path)
{
    constexpr double kMeasure = 5.0;
    {
        PlayWindow* window = PlayWindow::windowWithFile(path);
        if (!window) return;
        window->show();
        const auto player = window->player();
        pumpUntil([&] { return player->status() == MediaPlayer::Status::ReadyToPlay; }, 20);
        window->seekTime(player->duration() - 0.3);
        window->autoPlay();
        pumpUntil([&] { return !window->isPlaying(); }, 20);
        pumpUntil([] { return false; }, 1.5); // the last picture and the settle after the end
        PlayView* view = window->playView();
        int taken = view->picturesTaken(), painted = view->paints();
        const double shown = idleShare(kMeasure);
        std::printf("system-player window paused at the end, shown:  cpu %5.2f %% of one core  %d pictures taken, %d paints\n",
                    100 * shown, view->picturesTaken() - taken, view->paints() - painted);
        window->hide();
        pumpUntil([] { return false; }, 0.5);
        taken = view->picturesTaken();
        const double hidden = idleShare(kMeasure);
        std::printf("system-player window paused at the end, hidden: cpu %5.2f %% of one core  %d pictures taken\n",
                    100 * hidden, view->picturesTaken() - taken);
        window->close();
        pumpUntil([] { return false; }, 0.5);
    }
    {
        PlayWindow_Pro* window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
        if (!window) return;
        window->show();
        QVPlayerView* view = window->playView();
        view->seekToTime(view->duration() - 0.3, 3);
        window->autoPlay();
        pumpUntil([&] { return view->playState() == 2; }, 20);
        pumpUntil([] { return false; }, 1.5);
        int shownPictures = 0;
        view->playerRenderView()->controller()->metalView()->setNeedsDisplayHandler([&shownPictures] { ++shownPictures; });
        const double shown = idleShare(kMeasure);
        std::printf("engine window paused at the end, shown:         cpu %5.2f %% of one core  %d pictures presented\n",
                    100 * shown, shownPictures);
        window->hide();
        pumpUntil([] { return false; }, 0.5);
        shownPictures = 0;
        const double hidden = idleShare(kMeasure);
        std::printf("engine window paused at the end, hidden:        cpu %5.2f %% of one core  %d pictures presented\n",
                    100 * hidden, shownPictures);
        view->playerRenderView()->controller()->metalView()->setNeedsDisplayHandler(nullptr);
        window->close();
        pumpUntil([] { return false; }, 0.5);
    }
}

// The rate kept while playing backwards: the play head's seconds per wall second over the stretch from
// `settle` seconds after the start of play until `measure` seconds later (or 0.3 s before the start of the
// file), read every 10 ms; `each` runs at every reading.
double keptRate(const std::function<double()>& now, double settle, double measure, const std::function<void()>& each)
{
    pumpUntil([] { return false; }, settle);
    const double t0 = now();
    QElapsedTimer wall;
    wall.start();
    pumpUntil([&] {
        each();
        return now() < 0.3;
    }, measure);
    const double seconds = wall.nsecsElapsed() / 1e9;
    return seconds > 0 ? (now() - t0) / seconds : 0;
}

void reversePlay(const QString& label, const QString& path, const QString& only)
{
    constexpr double kSettle = 0.5;
    constexpr double kMeasure = 2.0;
    for (const float rate : {-1.0f, -2.0f, -4.0f}) {
        if (only == QLatin1String("engine")) break;
        PlayWindow* window = PlayWindow::windowWithFile(path);
        if (!window) return;
        window->show();
        const auto player = window->player();
        pumpUntil([&] { return player->status() == MediaPlayer::Status::ReadyToPlay; }, 20);
        window->seekTime(player->duration() - 0.1);
        pumpUntil([] { return false; }, 1.0);
        const double start = player->currentTime();
        QElapsedTimer firstWall;
        firstWall.start();
        // The reverse button as a user presses it: -1x, then -2x, then -4x.
        for (float asked = 0; asked != rate;) {
            window->reservePlayAction();
            asked = asked == 0 ? -1.0f : asked * 2;
            pumpUntil([] { return false; }, 0.1);
        }
        // The clock waits for the first picture backwards (the whole group of pictures before the end decoded).
        pumpUntil([&] { return player->currentTime() < start - 0.01; }, 10.0);
        const double firstPicture = firstWall.nsecsElapsed() / 1e9;
        QString badge;
        const double kept = keptRate([&] { return player->currentTime(); }, kSettle, kMeasure, [&] {
            if (!window->rateBadgeText().isEmpty()) badge = window->rateBadgeText();
        });
        std::printf("%s  system-player window  asked %5.1fx  kept %6.2fx  badge \"%s\"  (first picture after %.2f s)\n",
                    qPrintable(label), rate, kept, qPrintable(badge), firstPicture);
        std::fflush(stdout);
        player->pause();
        window->close();
        pumpUntil([] { return false; }, 0.5);
    }
    for (const float rate : {-1.0f, -2.0f, -4.0f}) {
        if (only == QLatin1String("system")) break;
        PlayWindow_Pro* window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
        if (!window) return;
        window->show();
        QVPlayerView* view = window->playView();
        view->seekToTime(view->duration() - 0.1, 3);
        pumpUntil([] { return false; }, 1.0);
        const auto controller = view->playerRenderView()->controller();
        QElapsedTimer firstWall;
        firstWall.start();
        for (float asked = 0; asked != rate;) {
            window->reservePlayAction();
            asked = asked == 0 ? -1.0f : asked * 2;
            pumpUntil([] { return false; }, 0.1);
        }
        // The first picture backwards needs the whole group of pictures before the end decoded: the rate is
        // measured from that picture on, the wait for it printed beside.
        pumpUntil([&] { return !std::isnan(controller->composedTime()); }, 10.0);
        const double firstPicture = firstWall.nsecsElapsed() / 1e9;
        // The engine's clock runs on whatever the pictures do: the time of the last picture composed is what
        // the window shows.
        const auto pictureTime = [controller] { return controller->composedTime(); };
        const double clock0 = view->currentTime();
        QElapsedTimer clockWall;
        clockWall.start();
        QString badge;
        double kept = keptRate(pictureTime, kSettle, kMeasure, [&] {
            if (!window->rateBadgeText().isEmpty()) badge = window->rateBadgeText();
        });
        // No picture of its own time composed at all: nothing of the asked rate is kept.
        if (std::isnan(kept)) kept = 0;
        std::printf("%s  engine window         asked %5.1fx  kept %6.2fx  badge \"%s\"  (clock %6.2fx, first "
                    "picture after %.2f s)\n",
                    qPrintable(label), rate, kept, qPrintable(badge),
                    (view->currentTime() - clock0) / std::max(1e-9, clockWall.nsecsElapsed() / 1e9), firstPicture);
        std::fflush(stdout);
        view->pause();
        window->close();
        pumpUntil([] { return false; }, 0.5);
    }
}

void reversePlays(const QString& only = QString())
{
    const QString h264 = makeReverseFile(
        QStringLiteral("quellix-bench-reverse-1080p30-gop30.mp4"), QStringLiteral("1920x1080"), 12,
        {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
         QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-keyint_min"), QStringLiteral("30"),
         QStringLiteral("-sc_threshold"), QStringLiteral("0")});
    const QString hevc = makeReverseFile(
        QStringLiteral("quellix-bench-reverse-2160p30-hevc-gop240.mp4"), QStringLiteral("3840x2160"), 12,
        {QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
         QStringLiteral("-x265-params"), QStringLiteral("keyint=240:min-keyint=240:scenecut=0:log-level=error"),
         QStringLiteral("-tag:v"), QStringLiteral("hvc1")});
    std::printf("backward play, %d usable CPUs\n", CpuBudget::usableCpuCount());
    if (!h264.isEmpty()) reversePlay(QStringLiteral("1080p H.264 GOP 1 s"), h264, only);
    if (!hevc.isEmpty()) reversePlay(QStringLiteral("2160p HEVC GOP 8 s "), hevc, only);
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen windows and the null sound output: nothing here needs a display or a sound device.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    DispatchQueue::attachMainQueue();
    const QStringList args = app.arguments();
    if (args.size() > 1 && args.at(1) == QLatin1String("reverse")) {
        reversePlays(args.value(2));
        return 0;
    }
    const QString path = args.size() > 1 && !args.at(1).isEmpty() ? args.at(1) : makeFile();
    const double seconds = args.size() > 2 ? std::max(1.0, args.at(2).toDouble()) : 10.0;
    if (path.isEmpty()) return 1;
    auto project = projectOf(path);
    if (!project || project->duration() < seconds) {
        std::fprintf(stderr, "%s is no playable file of at least %.0f s\n", qPrintable(path), seconds);
        return 1;
    }

    QVPlayerRenderControllerOptions options;
    options.audioBackend = AudioOutput::Backend::Null;
    auto player = QVPlayerRenderController::create(QSizeF(960, 540), options);
    player->setProject(project);
    int shown = 0, ticks = 0;
    player->metalView()->setNeedsDisplayHandler([&shown] { ++shown; });
    player->setPlayReport([&ticks](double, bool) { ++ticks; });
    player->seekToTime(0, 3);
    // The first picture and the decoders' start are not playback.
    QTimer::singleShot(500, &app, [&app] { app.quit(); });
    app.exec();

    shown = ticks = 0;
    const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
    const int64_t filled0 = player->framesFilled();
    QElapsedTimer wall;
    wall.start();
    player->play();
    QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&app] { app.quit(); });
    app.exec();
    player->pause();
    const double playWall = wall.nsecsElapsed() / 1e9;
    const double playCpu = bench::cpuSecondsOf(RUSAGE_SELF) - cpu0;
    const int64_t filled = player->framesFilled() - filled0;
    const int mixRate = player->audioProjectRender() ? player->audioProjectRender()->sampleRate() : 0;
    player->metalView()->setNeedsDisplayHandler(nullptr);
    player->setPlayReport(nullptr);
    player->teardown();

    bench::Sample ff;
    const QString length = QString::number(seconds, 'f', 3);
    if (!bench::runProgram({QStringLiteral("-t"), length, QStringLiteral("-i"), path, QStringLiteral("-f"),
                            QStringLiteral("null"), QStringLiteral("-")},
                           &ff))
        return 1;

    const int cpus = CpuBudget::usableCpuCount();
    const bool normal = cpus >= QVPlayerRenderController::kNormalRefreshCpus;
    std::printf("file: %s, %.0f s played, %d usable CPUs, compositor limit while playing %.4f s (%.1f pictures/s)\n",
                qPrintable(path), seconds, cpus, QVRenderThrottle::limitFor(1, normal),
                1.0 / QVRenderThrottle::limitFor(1, normal));
    std::printf("player surface:     %6.2f pictures shown/s  %6.2f ticks/s  sound %.2f s mixed  cpu %6.2f s "
                "(%.0f %% of one CPU)\n",
                shown / playWall, ticks / playWall, double(filled) / std::max(1, mixRate), playCpu, 100 * playCpu / playWall);
    std::printf("ffmpeg -t %s -f null: wall %6.2f s  cpu %6.2f s  (%.0f x real time)\n", qPrintable(length), ff.wall,
                ff.cpu, seconds / std::max(1e-9, ff.wall));
    std::fflush(stdout);
    pausedWindows(path);
    reversePlays();
    return 0;
}
