// Scrubbing: display requests at random times of a long 1080p file through the video reader, as a user
// dragging the play head makes them (each answered with the picture of its time, loaded into the reader's
// source node). Beside each one, in the same run, the ffmpeg program seeks to the same time and decodes one
// picture (`ffmpeg -ss T -i FILE -frames:v 1 -f null -`), its start-up (the same command on a one-frame file)
// measured and subtracted. Prints per-request wall milliseconds (median, p95, max) of both, the CPU seconds of
// all requests of both, the ratio of the medians and how many requests took over a second.
//
// Usage: bench_render_scrub [file] [requests]; without a file one is made with the ffmpeg program: 1920 x 1080,
// 30 fps, 5 minutes of moving, noisy pictures at 8 Mbit/s with x264's default groups of pictures (250 frames,
// B-frames). Default 300 requests.

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "foundation/CpuBudget.h"
#include "metal/QVMetalImageInput.h"
#include "model/QVSourceInfo.h"
#include "model/QVVideoSource.h"
#include "render/QVVideoSourceReader.h"
#include "support/ChildProcessTiming.h"

namespace {

QString makeFile(const QString& name, const QString& source)
{
    const QString path = QDir(QDir::tempPath()).filePath(name);
    if (QFileInfo(path).size() > 0) return path;
    std::printf("making %s ...\n", qPrintable(path));
    std::fflush(stdout);
    const QStringList args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                              QStringLiteral("veryfast"), QStringLiteral("-threads"), QStringLiteral("3"),
                              QStringLiteral("-b:v"), QStringLiteral("8M"), QStringLiteral("-maxrate"),
                              QStringLiteral("10M"), QStringLiteral("-bufsize"), QStringLiteral("16M"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path};
    return bench::runProgram(args) ? path : QString();
}

struct Stats {
    double median = 0, p95 = 0, max = 0;
};

Stats statsOf(std::vector<double> v)
{
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.95), v.back()};
}

void printRow(const char* name, const std::vector<double>& ms, double cpuSeconds)
{
    const Stats s = statsOf(ms);
    const long over = std::count_if(ms.begin(), ms.end(), [](double m) { return m > 1000; });
    std::printf("%-34s median %7.1f ms  p95 %7.1f ms  max %7.1f ms  over 1 s: %ld  cpu %7.2f s\n", name, s.median,
                s.p95, s.max, over, cpuSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString path = args.size() > 1 && !args.at(1).isEmpty()
                             ? args.at(1)
                             : makeFile(QStringLiteral("quellix-bench-scrub-1080p30-8M-5min.mp4"),
                                        QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=300,noise=alls=14:allf=t+u"));
    const int requests = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 300;
    const QString startupPath = makeFile(QStringLiteral("quellix-bench-1080p-1frame.mp4"),
                                         QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=0.04"));
    if (path.isEmpty() || startupPath.isEmpty()) return 1;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(60000);
    const double seconds = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toDouble();
    if (!(seconds > 1)) return 1;

    auto clip = QVSource::create<QVVideoSource>();
    clip->setFilePath(path);
    clip->setDuration(seconds);
    clip->info()->setOriginalDuration(float(seconds));
    auto reader = QVSourceReader::sourceReaderForSource(clip, QSizeF(1920, 1080));
    if (!reader || !reader->isVisiable()) {
        std::fprintf(stderr, "the reader cannot open %s\n", qPrintable(path));
        return 1;
    }
    reader->setFps(30);
    // The first picture (made on opening) is not a scrub request.
    reader->setCurrentTime(0);
    reader->updateWithComplention(nullptr);

    std::mt19937 random(46);
    std::uniform_real_distribution<double> anyTime(0.0, seconds - 0.1);
    const QStringList nullOut = {QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                                 QStringLiteral("null"), QStringLiteral("-")};
    std::vector<double> readerMs, programMs, startupMs;
    double readerCpu = 0, programCpu = 0, startupCpu = 0;
    int answered = 0;
    for (int i = 0; i < requests; ++i) {
        const double t = anyTime(random);
        const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        reader->setCurrentTime(t);
        reader->updateWithComplention([&answered](std::shared_ptr<QVMetalImageInput> input, auto) {
            if (input && input->isYUVTexture()) ++answered;
        });
        readerMs.push_back(timer.nsecsElapsed() / 1e6);
        readerCpu += bench::cpuSecondsOf(RUSAGE_SELF) - cpu0;

        const QString at = QString::number(t, 'f', 3);
        bench::Sample s;
        if (!bench::runProgram(QStringList{QStringLiteral("-ss"), at, QStringLiteral("-i"), path} + nullOut, &s)) return 1;
        programMs.push_back(s.wall * 1e3);
        programCpu += s.cpu;
        // Start-up every tenth request, alternating with the rest.
        if (i % 10 == 0) {
            if (!bench::runProgram(QStringList{QStringLiteral("-i"), startupPath} + nullOut, &s)) return 1;
            startupMs.push_back(s.wall * 1e3);
            startupCpu += s.cpu;
        }
    }
    const double startWall = statsOf(startupMs).median;
    for (double& m : programMs) m = std::max(0.0, m - startWall);
    programCpu = std::max(0.0, programCpu - startupCpu / startupMs.size() * requests);

    std::printf("file: %s (%.0f s), %d random display requests (%d answered with a picture), %d usable CPUs\n",
                qPrintable(path), seconds, requests, answered, CpuBudget::usableCpuCount());
    std::printf("ffmpeg start-up (subtracted): median %.1f ms\n", startWall);
    printRow("video reader requests", readerMs, readerCpu);
    printRow("ffmpeg -ss T -i, one frame", programMs, programCpu);
    std::printf("median ratio reader / ffmpeg: %.2f (goal: at most 2, no request over 1 s)\n",
                statsOf(readerMs).median / std::max(1e-9, statsOf(programMs).median));
    reader->freeSource();
    return 0;
}
