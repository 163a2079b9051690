// The engine player window's GIF export end to end on a 10 s 1080p clip at 11 fps (111 frames at 1920 x 1080):
// the engine's frame reader hands each picture straight to the GIF writer (PlayWindowExport::exportGifFile, as
// the window runs it), beside the ffmpeg program converting the same file in one run with
// `fps=11,split[a][b];[a]palettegen[p];[b][p]paletteuse`. Each side runs as a child of this program, so that
// its peak resident memory is its own (wait4); our child times itself from the start of the export to the
// saved file and the ffmpeg program reports its own times (-benchmark), so process start-up is not counted.
//
// Usage: bench_gif_export [file] [runs]; without a file one is made with the ffmpeg program (1920 x 1080,
// 25 fps, 10 s of moving noisy pictures).

#include <cstdio>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/player/PlayWindowExport.h"
#include "av/MediaAsset.h"
#include "foundation/Dispatch.h"
#include "support/ChildProcessTiming.h"

namespace {

QString makeFile()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("bench_gif_export_1080p.mp4"));
    if (QFileInfo(path).size() > 0)
        return path;
    std::printf("making %s ...\n", qPrintable(path));
    const QStringList args = {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=10", "-vf",
                              "noise=alls=12:allf=t", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                              path};
    return bench::runProgram(args) ? path : QString();
}

// The child: one export, its own wall and CPU seconds printed as "export wall=… cpu=…".
int runExport(const QString& path, const QString& out)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_gif_export";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    DispatchQueue::attachMainQueue();
    const auto asset = MediaAsset::load(path);
    if (!asset.ok() || !asset.value())
        return 2;
    PlayWindowExport::GifRequest request;
    request.path = path;
    request.duration = asset.value()->duration();
    request.destination = out;
    request.fps = 11;
    request.size = QSizeF(1920, 1080);
    request.sources = {PlayWindowExport::readerFrames};
    bool failed = false;
    const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    const bool started = PlayWindowExport::exportGifFile(nullptr, request, {}, [&](const std::optional<QVError>& error) {
        failed = bool(error);
        if (error)
            std::fprintf(stderr, "export failed: %s\n", qPrintable(error->localizedDescription()));
        app.quit();
    });
    if (!started)
        return 3;
    app.exec();
    std::printf("export wall=%.3f cpu=%.3f\n", t.nsecsElapsed() / 1e9, bench::cpuSecondsOf(RUSAGE_SELF) - cpu0);
    return failed ? 1 : 0;
}

double field(const QString& text, const QString& key)
{
    const QRegularExpression re(key + QStringLiteral("=([0-9.]+)"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

QString readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--child"))
        return runExport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : makeFile();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    if (path.isEmpty())
        return 1;
    const QString self = QCoreApplication::applicationFilePath();
    const QDir tmp(QDir::tempPath());
    const QString ours = tmp.filePath(QStringLiteral("bench_gif_export_ours.gif"));
    const QString theirs = tmp.filePath(QStringLiteral("bench_gif_export_ffmpeg.gif"));
    const QString log = tmp.filePath(QStringLiteral("bench_gif_export.log"));
    std::vector<double> wallOurs, cpuOurs, memOurs, wallFf, cpuFf, memFf;
    for (int run = 0; run < runs; ++run) {
        const bench::ChildRun child = bench::runChild(self, {"--child", path, ours}, log, log);
        const QString text = readAll(log);
        if (!child.ok) {
            std::fprintf(stderr, "our export failed: %s\n", qPrintable(text));
            return 1;
        }
        wallOurs.push_back(field(text, "wall"));
        cpuOurs.push_back(field(text, "cpu"));
        memOurs.push_back(child.peakKiB / 1024.0);

        const bench::ChildRun ff = bench::runChild(
            QStringLiteral("ffmpeg"),
            {"-nostdin", "-hide_banner", "-loglevel", "info", "-benchmark", "-y", "-i", path, "-filter_complex",
             "fps=11,split[a][b];[a]palettegen[p];[b][p]paletteuse", "-loop", "0", theirs},
            log, log);
        const QString ffText = readAll(log);
        if (!ff.ok) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", qPrintable(ffText));
            return 1;
        }
        // "bench: utime=…s stime=…s rtime=…s"
        wallFf.push_back(field(ffText, "rtime"));
        cpuFf.push_back(field(ffText, "utime") + field(ffText, "stime"));
        memFf.push_back(ff.peakKiB / 1024.0);
    }
    const auto print = [](const char* name, const std::vector<double>& v, const char* unit) {
        const auto s = bench::spreadOf(v);
        std::printf("%-16s %9.3f %s [%.3f %.3f]\n", name, s.median, unit, s.min, s.max);
    };
    std::printf("%s, 10 s at 11 fps, 1920 x 1080, %d runs (median [min max])\n", qPrintable(QFileInfo(path).fileName()),
                runs);
    print("ours wall", wallOurs, "s");
    print("ours cpu", cpuOurs, "s");
    print("ours peak", memOurs, "MiB");
    print("ffmpeg wall", wallFf, "s");
    print("ffmpeg cpu", cpuFf, "s");
    print("ffmpeg peak", memFf, "MiB");
    std::printf("sizes: ours %.1f MiB, ffmpeg %.1f MiB\n", QFileInfo(ours).size() / 1048576.0,
                QFileInfo(theirs).size() / 1048576.0);
    std::printf("wall ratio ours/ffmpeg %.2f, cpu ratio %.2f\n",
                bench::spreadOf(wallOurs).median / bench::spreadOf(wallFf).median,
                bench::spreadOf(cpuOurs).median / bench::spreadOf(cpuFf).median);
    return 0;
}
