// Exports a one-clip 1080p30 project to H.264/AAC MP4 through TechVideoExport (the compositor's frame source,
// the asset-writer encoder, the MP4 preset's high bit rate) beside the ffmpeg program transcoding the same
// file with the asset writer's x264 settings (`ffmpeg -i SAME -c:v libx264 -preset veryfast -profile:v high -g 8
// -b:v 12000k -c:a aac OUT.mp4`), alternating, in one run.
//
// Each side runs as a child of this program, so that its CPU time and peak resident memory are its own
// (wait4). Our export runs in this same program started with --child; it times itself from the export call
// to its completion, so process start-up is not counted. The ffmpeg program reports its own transcoding time
// (-benchmark), which likewise leaves out its start-up. Every output is read back with ffprobe (frames,
// durations, sound) so that a broken export cannot pass for a fast one.
//
// Usage: bench_export_project [runs] [source]; without a source, 20 s of 1920 x 1080 at 30 fps (testsrc2
// with a little noise, H.264 at about 8 Mbit/s, GOP 250, with B-frames) and a 440 Hz tone (AAC) are made
// with the ffmpeg program first.
// Goal: at least 0.9 of ffmpeg's frame rate; peak memory no more than ffmpeg's plus 300 MiB.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "export/QVConvertManager.h"
#include "export/TechAssetEncoder.h"
#include "export/TechExportProjectSource.h"
#include "export/TechVideoExport.h"
#include "foundation/CpuBudget.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVSourceClasses.h"
#include "model/QVSourceInfo.h"
#include "model/QVTrackItem.h"
#include "model/QVVideoSource.h"
#include "support/ChildProcessTiming.h"

namespace {

using bench::Spread;
using bench::spreadOf;

constexpr int kWidth = 1920, kHeight = 1080, kFps = 30;
constexpr double kSeconds = 20;
constexpr int kFrames = int(kSeconds * kFps);
constexpr double kMiB = 1024.0;

QString makeSource()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("quellix-bench-export-1080p30-20s.mp4"));
    if (QFileInfo(path).size() > 0) return path;
    std::printf("making %s ...\n", qPrintable(path));
    const QStringList args = {
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=20,noise=alls=10:allf=t+u"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=20"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("fast"),
        QStringLiteral("-b:v"), QStringLiteral("8M"), QStringLiteral("-maxrate"), QStringLiteral("10M"),
        QStringLiteral("-bufsize"), QStringLiteral("16M"), QStringLiteral("-g"), QStringLiteral("250"),
        QStringLiteral("-bf"), QStringLiteral("3"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
        QStringLiteral("-ac"), QStringLiteral("2"), path};
    return bench::runProgram(args) ? path : QString();
}

// The project: 1920 x 1080 at 30 fps, the source as one full-frame clip (with its sound) over black.
std::shared_ptr<QVProject> makeProject(const QString& source)
{
    registerBuiltInSourceClasses();
    auto p = QVProject::create();
    p->setVideoSize(QSizeF(kWidth, kHeight));
    auto bg = QVProjectBackground::create();
    bg->setBackgroundType(0);
    bg->setColor(Qt::black);
    p->setProjectBackground(bg);
    auto clip = QVSource::create<QVVideoSource>();
    clip->setFilePath(source);
    clip->setSourceID(QStringLiteral("bench-clip"));
    clip->setTrimLocation(0);
    clip->setStartTime(0);
    clip->setDuration(kSeconds);
    clip->info()->setOriginalDuration(float(kSeconds));
    clip->setBaseFrame(QRectF(0, 0, kWidth, kHeight));
    clip->setOriginalSize(QSizeF(kWidth, kHeight));
    clip->setTrackIndex(0);
    auto track = QVTrackItem::create();
    track->setTrackIndex(0);
    track->setTrackType(1);
    track->setSources({clip});
    p->setTracks({track});
    p->setAssetClips({clip});
    p->setFps(kFps);
    p->setDuration(kSeconds);
    p->publishSnapshot();
    return p;
}

// --child SOURCE OUT REPORT: one export; writes "wall cpu" (seconds of the export alone) into REPORT.
int runChildExport(const QString& source, const QString& out, const QString& report)
{
    const int kbps = int(QVConvertManager::deafultManager().KbpsFromQuality(2, QStringLiteral("MP4"),
                                                                            QStringLiteral("H264")));
    auto job = TechVideoExport::initWithProject(makeProject(source), TechExportProjectSource::factory());
    QEventLoop loop;
    bool success = false;
    QString message;
    const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    job->exportWithPath(out, QSizeF(kWidth, kHeight), kFps, QStringLiteral("H264"), kbps, QStringLiteral("AAC"),
                        128, 48000, QStringLiteral("Stereo"), nullptr,
                        [&](bool ok, const std::optional<QVError>& e) {
                            success = ok;
                            if (e) message = e->userInfo.value(QStringLiteral("message")).toString();
                            loop.quit();
                        });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = t.nsecsElapsed() / 1e9, cpu = bench::cpuSecondsOf(RUSAGE_SELF) - cpu0;
    if (!success) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(message));
        return 1;
    }
    QFile f(report);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(QByteArray::number(wall, 'f', 6) + ' ' + QByteArray::number(cpu, 'f', 6) + '\n');
    return 0;
}

struct Run {
    double wall = 0, cpu = 0;
    double peakMiB = 0;
    double fps() const { return wall > 0 ? kFrames / wall : 0; }
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ffprobe of an output: video frames, video and audio durations, size. False (and why) when it is not a
// whole 1080p30 H.264/AAC export of the source.
bool checkOutput(const QString& path, const QString& scratch)
{
    const QString out = scratch + QStringLiteral("/probe.txt");
    const auto run = bench::runChild(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_type,codec_name,width,height,nb_read_packets,duration"), QStringLiteral("-of"),
         QStringLiteral("compact"), path},
        out);
    if (!run.ok) {
        std::fprintf(stderr, "ffprobe could not read %s\n", qPrintable(path));
        return false;
    }
    const QString text = QString::fromUtf8(readAll(out));
    auto field = [](const QString& line, const char* key) {
        const QRegularExpression re(QStringLiteral("\\b%1=([^|\\n]*)").arg(QLatin1String(key)));
        return re.match(line).captured(1);
    };
    bool video = false, audio = false;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString type = field(line, "codec_type");
        const double duration = field(line, "duration").toDouble();
        if (type == QLatin1String("video")) {
            const int frames = field(line, "nb_read_packets").toInt();
            video = field(line, "codec_name") == QLatin1String("h264") && field(line, "width").toInt() == kWidth &&
                    field(line, "height").toInt() == kHeight && frames == kFrames &&
                    std::abs(duration - kSeconds) <= 1.0 / kFps + 1e-3;
            if (!video)
                std::fprintf(stderr, "%s: video %s %dx%d, %d frames, %.3f s\n", qPrintable(path),
                             qPrintable(field(line, "codec_name")), field(line, "width").toInt(),
                             field(line, "height").toInt(), frames, duration);
        } else if (type == QLatin1String("audio")) {
            audio = field(line, "codec_name") == QLatin1String("aac") && std::abs(duration - kSeconds) <= 0.05;
            if (!audio) std::fprintf(stderr, "%s: audio %.3f s\n", qPrintable(path), duration);
        }
    }
    if (!audio && !text.contains(QLatin1String("codec_type=audio"))) std::fprintf(stderr, "%s: no sound\n", qPrintable(path));
    return video && audio;
}

bool runOurs(const QString& self, const QString& source, const QString& scratch, Run* r)
{
    const QString out = scratch + QStringLiteral("/ours.mp4"), report = scratch + QStringLiteral("/ours.txt");
    QFile::remove(out);
    QFile::remove(report);
    const auto child = bench::runChild(self, {QStringLiteral("--child"), source, out, report}, QString(),
                                       scratch + QStringLiteral("/ours.err"));
    const QList<QByteArray> words = readAll(report).trimmed().split(' ');
    if (!child.ok || words.size() != 2) {
        std::fprintf(stderr, "our export failed:\n%s\n", readAll(scratch + QStringLiteral("/ours.err")).constData());
        return false;
    }
    *r = {words[0].toDouble(), words[1].toDouble(), child.peakKiB / kMiB};
    return checkOutput(out, scratch);
}

bool runFfmpeg(const QString& source, const QString& scratch, int kbps, Run* r)
{
    const QString out = scratch + QStringLiteral("/ffmpeg.mp4"), err = scratch + QStringLiteral("/ffmpeg.err");
    const auto child = bench::runChild(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
         QStringLiteral("-benchmark"), QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-profile:v"),
         QStringLiteral("high"), QStringLiteral("-g"), QString::number(TechAssetEncoder::maxKeyFrameIntervalForFps(kFps)),
         QStringLiteral("-b:v"), QStringLiteral("%1k").arg(kbps), QStringLiteral("-c:a"), QStringLiteral("aac"), out},
        QString(), err);
    const QString text = QString::fromUtf8(readAll(err));
    const auto m = QRegularExpression(QStringLiteral("bench: utime=([0-9.]+)s stime=([0-9.]+)s rtime=([0-9.]+)s")).match(text);
    if (!child.ok || !m.hasMatch()) {
        std::fprintf(stderr, "ffmpeg failed:\n%s\n", qPrintable(text));
        return false;
    }
    *r = {m.captured(3).toDouble(), m.captured(1).toDouble() + m.captured(2).toDouble(), child.peakKiB / kMiB};
    return checkOutput(out, scratch);
}

void printSpread(const char* name, const std::vector<double>& v, const char* unit)
{
    const Spread s = spreadOf(v);
    std::printf("  %-26s median %8.2f %-4s min %8.2f  max %8.2f\n", name, s.median, unit, s.min, s.max);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--child")) return runChildExport(args.at(2), args.at(3), args.at(4));

    const int runs = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 3;
    const QString source = args.size() > 2 ? args.at(2) : makeSource();
    if (source.isEmpty() || !QFileInfo::exists(source)) {
        std::fprintf(stderr, "no source file\n");
        return 1;
    }
    const int kbps = int(QVConvertManager::deafultManager().KbpsFromQuality(2, QStringLiteral("MP4"), QStringLiteral("H264")));
    // The child's folders (temporary files of the asset writer, settings) stay inside the scratch folder.
    QTemporaryDir scratchDir;
    if (!scratchDir.isValid()) return 1;
    const QString scratch = scratchDir.path();
    for (const char* var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const QString dir = scratch + QLatin1Char('/') + QLatin1String(var);
        QDir().mkpath(dir);
        qputenv(var, QFile::encodeName(dir));
    }
    const QString self = QCoreApplication::applicationFilePath();

    std::printf("%s: 1920 x 1080, %d fps, %d frames; H.264 %d kbit/s + AAC 128 kbit/s to MP4; %d usable CPUs\n",
                qPrintable(QFileInfo(source).fileName()), kFps, kFrames, kbps, CpuBudget::usableCpuCount());
    std::vector<Run> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        Run a, b;
        // Alternate which side goes first, so neither always meets a warm or a cold cache.
        const bool oursFirst = i % 2 == 0;
        if (oursFirst && !runOurs(self, source, scratch, &a)) return 1;
        if (!runFfmpeg(source, scratch, kbps, &b)) return 1;
        if (!oursFirst && !runOurs(self, source, scratch, &a)) return 1;
        ours.push_back(a);
        theirs.push_back(b);
        std::printf("run %d  export %6.1f fps  wall %6.2f s  cpu %6.2f s  peak %6.0f MiB | ffmpeg %6.1f fps  wall %6.2f s"
                    "  cpu %6.2f s  peak %6.0f MiB | ratio %.3f\n",
                    i + 1, a.fps(), a.wall, a.cpu, a.peakMiB, b.fps(), b.wall, b.cpu, b.peakMiB, a.fps() / b.fps());
        std::fflush(stdout);
    }
    auto column = [](const std::vector<Run>& v, auto get) {
        std::vector<double> x;
        for (const Run& r : v) x.push_back(get(r));
        return x;
    };
    std::vector<double> ratio, extra;
    for (size_t i = 0; i < ours.size(); ++i) {
        ratio.push_back(ours[i].fps() / theirs[i].fps());
        extra.push_back(ours[i].peakMiB - theirs[i].peakMiB);
    }
    std::printf("over %d runs:\n", runs);
    printSpread("export frame rate", column(ours, [](const Run& r) { return r.fps(); }), "fps");
    printSpread("ffmpeg frame rate", column(theirs, [](const Run& r) { return r.fps(); }), "fps");
    printSpread("export wall", column(ours, [](const Run& r) { return r.wall; }), "s");
    printSpread("ffmpeg wall", column(theirs, [](const Run& r) { return r.wall; }), "s");
    printSpread("export cpu", column(ours, [](const Run& r) { return r.cpu; }), "s");
    printSpread("ffmpeg cpu", column(theirs, [](const Run& r) { return r.cpu; }), "s");
    printSpread("export peak memory", column(ours, [](const Run& r) { return r.peakMiB; }), "MiB");
    printSpread("ffmpeg peak memory", column(theirs, [](const Run& r) { return r.peakMiB; }), "MiB");
    printSpread("frame-rate ratio", ratio, "");
    printSpread("extra memory", extra, "MiB");
    const Spread r = spreadOf(ratio), m = spreadOf(extra);
    std::printf("goal: ratio >= 0.90 (median %.3f: %s), extra memory <= 300 MiB (median %.0f: %s)\n", r.median,
                r.median >= 0.9 ? "met" : "missed", m.median, m.median <= 300 ? "met" : "missed");
    return 0;
}
