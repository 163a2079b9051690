// Composes a 1080p project frame after frame through the compositor, as an export does (one request per
// frame, each waited for before the next), and reports milliseconds per frame, wall and CPU (median
// [min max] over alternating runs), beside memcpy of one 1920 x 1080 BGRA frame in the same run.
//
// Projects: one full-frame video clip; three tracks over a colour background: the video placed at three
// quarters of the canvas with its blurred copy filling the canvas behind it (the canvas background's blur),
// a half-transparent picture and a half-transparent text field; the same with the export's YUV output.
//
// Usage: bench_render_compositor [runs] [frames] [case]; `case` (0, 1, 2) runs one project only (for a
// profiler). QUELLIX_BENCH_SAVE=<folder> saves each project's first picture there. The 1080p clip is made
// with the ffmpeg program once.

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include "foundation/CpuBudget.h"
#include "model/QVImageSource.h"
#include "model/QVProject.h"
#include "model/QVBackgroundFilter.h"
#include "model/QVProjectBackground.h"
#include "model/QVRenderParameter.h"
#include "model/QVSourceInfo.h"
#include "model/QVTextParameter.h"
#include "model/QVTextSource.h"
#include "model/QVTrackItem.h"
#include "model/QVVideoSource.h"
#include "metal/QVMetalImageOutputProtocal.h"
#include "render/QVProjectRender.h"

namespace {

const QSizeF kSize(1920, 1080);
const QRectF kFull(0, 0, 1920, 1080);
// The placed video of the blurred-background project, and the blur radius of the canvas background.
const QRectF kPlaced(240, 135, 1440, 810);
constexpr double kBlurRadius = 20;

// User plus system time of this process, summed over its threads, so work the compositor spreads
// over several cores can exceed the wall time. For example 1 s 250000 us user and 0 s 500000 us
// system give 1.75. Child processes are not counted.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Answers the clip's path, or an empty string when ffmpeg fails or takes longer than ten minutes.
// A non-empty file from an earlier start is reused as it is, so after changing the arguments below
// the old file has to be deleted. The clip holds 6 s at 25 fps, 150 pictures.
QString makeVideo()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("quellix-bench-compositor-1080p.mp4"));
    if (QFileInfo(path).size() > 0) return path;
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=6"), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("fast"), QStringLiteral("-g"),
             QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
    return p.waitForFinished(600000) && p.exitCode() == 0 ? path : QString();
}

// Drawn anew at each start. The left 960 of 1920 columns are opaque and the rest fully
// transparent, so the layers beneath show through one half; the format needs an alpha channel for
// that.
QString makePicture()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("quellix-bench-compositor-half.png"));
    QImage image(1920, 1080, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 960; ++x) image.setPixelColor(x, y, QColor(200, 40, 40));
    image.save(path);
    return path;
}

// Puts one clip on a track of its own with index n. Position and size are set to the full canvas
// here, so a caller that wants another frame must set it after this call.
void addTrack(const std::shared_ptr<QVProject>& p, qint64 type, const std::shared_ptr<QVSource>& clip, int n)
{
    // Counts on across projects, so no two clips of one process share an ID, even though each run
    // builds its projects again.
    static int id = 0;
    clip->setSourceID(QStringLiteral("bench%1").arg(++id));
    clip->setStartTime(0);
    // Matches the length of the generated clip. Requests are 1/25 s apart, so the default 100
    // frames end at 99 / 25 = 3.96 s, while a count above 150 asks for times from 6 s on, past the
    // clips' end.
    clip->setDuration(6);
    clip->setBaseFrame(kFull);
    clip->setOriginalSize(kSize);
    clip->setTrackIndex(n);
    clip->setProject(p);
    // The list is read, extended and set again, which keeps the tracks added before.
    auto tracks = p->tracks();
    auto track = QVTrackItem::create();
    track->setTrackIndex(n);
    track->setTrackType(type);
    track->setSources({clip});
    tracks.append(track);
    p->setTracks(tracks);
    auto clips = p->assetClips();
    clips.append(clip);
    p->setAssetClips(clips);
}

std::shared_ptr<QVProject> makeProject(const QString& video, const QString& picture, bool threeTracks)
{
    auto p = QVProject::create();
    p->setVideoSize(kSize);
    auto bg = QVProjectBackground::create();
    bg->setColor(QColor(30, 90, 160));
    p->setProjectBackground(bg);
    p->setTracks({});
    p->setAssetClips({});
    auto v = QVSource::create<QVVideoSource>();
    v->setFilePath(video);
    v->info()->setOriginalDuration(6);
    addTrack(p, 1, v, 0);
    if (threeTracks) {
        // Has to follow addTrack, which set the full canvas. The placed frame leaves 240 pixels
        // free at the left and right and 135 above and below, where the canvas background is seen.
        v->setBaseFrame(kPlaced);
        v->renderParameter()->backgroundFilter()->setEnableBackGround(true);
        auto i = QVSource::create<QVImageSource>();
        i->setFilePath(picture);
        addTrack(p, 1, i, 1);
        auto t = QVSource::create<QVTextSource>();
        t->setText(QStringLiteral("Quellix"));
        auto style = QVTextParameter::create();
        // Alpha 100 of 255, about 39 % opaque, so the field has to be blended with the layers
        // below it.
        style->setFieldColor(QColor(255, 255, 255, 100));
        t->setTextParameter(style);
        addTrack(p, 3, t, 2);
        p->setBlurRadius(kBlurRadius);
    }
    return p;
}

// Times are averages per frame of one run. A picture count below the number of frames means that
// some requests brought no picture, and the times then cover less work.
struct Sample {
    double wallMs = 0, cpuMs = 0;
    int pictures = 0;
};

Sample compose(QVProjectRender& render, int frames, bool yuv, const QString& savePath)
{
    std::mutex m;
    std::condition_variable cv;
    Sample s;
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    // Started before the first request, so whatever the render sets up for its first picture is
    // part of the average.
    t.start();
    for (int k = 0; k < frames; ++k) {
        bool done = false;
        render.encoderForTime(k / 25.0, nullptr, yuv, [&, k](const QVRenderFrame& f) {
            // Count and flag change under the mutex because the handler may run on another thread.
            // The waiting side takes the lock after the request has returned and tests the flag,
            // so an answer that comes during the call neither blocks nor gets lost.
            std::scoped_lock lock(m);
            if (f.hasPicture()) ++s.pictures;
            if (k == 0 && !savePath.isEmpty() && f.hasPicture() && f.texture && f.node)
                f.node->imageWithTexture(f.texture).save(savePath);
            done = true;
            cv.notify_all();
        });
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
    }
    s.wallMs = t.nsecsElapsed() / 1e6 / frames;
    s.cpuMs = (cpuSeconds() - cpu0) * 1e3 / frames;
    return s;
}

// The yardstick for the compositor rows: 1920 x 1080 x 4 = 8,294,400 bytes per copy.
Sample copyFrames(int frames)
{
    std::vector<uint8_t> a(1920 * 1080 * 4, 7), b(a.size());
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < frames; ++k) {
        // Changes one source byte per round so that no two successive copies are the same work.
        // The index is the round, so `frames` must not exceed the buffer's size in bytes.
        a[size_t(k)] = uint8_t(k);
        std::memcpy(b.data(), a.data(), a.size());
    }
    // Reading the target through a volatile keeps the optimizer from dropping the copies as
    // unused.
    volatile uint8_t sink = b[size_t(frames / 2)];
    (void)sink;
    return {t.nsecsElapsed() / 1e6 / frames, (cpuSeconds() - cpu0) * 1e3 / frames, frames};
}

// Needs at least one sample. Wall and CPU times are sorted separately, so the two medians may come
// from different runs; with an even count the upper middle value is taken, the third of four. The
// picture count is the first run's.
void printRow(const char* name, std::vector<Sample> v)
{
    auto spread = [&](bool cpu) {
        std::vector<double> x;
        for (const Sample& s : v) x.push_back(cpu ? s.cpuMs : s.wallMs);
        std::sort(x.begin(), x.end());
        return std::array<double, 3>{x[x.size() / 2], x.front(), x.back()};
    };
    const auto w = spread(false), c = spread(true);
    std::printf("%-34s wall %8.3f ms [%8.3f %8.3f]  cpu %8.3f ms [%8.3f %8.3f]  pictures %d\n", name, w[0], w[1], w[2],
                c[0], c[1], c[2], v.front().pictures);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is made, which reads it to choose the platform; a
    // value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 5;
    const int frames = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 100;
    // -1 runs all projects. A number beyond the last case matches none, which leaves the memcpy
    // row alone.
    const int only = args.size() > 3 ? args.at(3).toInt() : -1;
    const QString saveFolder = qEnvironmentVariable("QUELLIX_BENCH_SAVE");
    const QString video = makeVideo();
    if (video.isEmpty()) return 1;
    const QString picture = makePicture();

    struct Case {
        const char* name;
        bool three, yuv;
    };
    const Case cases[] = {{"one clip", false, false},
                          {"three tracks, blurred background", true, false},
                          {"the same, YUV output", true, true}};
    std::vector<std::vector<Sample>> results(std::size(cases));
    std::vector<Sample> copies;
    // The cases take turns within a run, so a slow change in the machine's speed touches all of
    // them and not just one.
    for (int r = 0; r < runs; ++r) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (only >= 0 && size_t(only) != i) continue;
            // Project and render are new for each sample and made before compose starts its clock,
            // so building them is not measured.
            auto render = QVProjectRender::renderForProject(makeProject(video, picture, cases[i].three), nullptr, kSize);
            // Saving happens inside the timed loop, so it is limited to the first run; the median
            // of several runs hardly feels it.
            const QString save =
                r == 0 && !saveFolder.isEmpty() ? QDir(saveFolder).filePath(QStringLiteral("case%1.png").arg(i)) : QString();
            results[i].push_back(compose(*render, frames, cases[i].yuv, save));
        }
        // Ten times as many rounds, 1000 by default, because a single copy is short; the result is
        // still per copy.
        copies.push_back(copyFrames(frames * 10));
    }
    std::printf("1920 x 1080, %d frames per run, %d runs, %d usable CPUs\n", frames, runs, CpuBudget::usableCpuCount());
    for (size_t i = 0; i < std::size(cases); ++i)
        if (!results[i].empty()) printRow(cases[i].name, results[i]);
    printRow("memcpy of one BGRA frame", copies);
    return 0;
}
