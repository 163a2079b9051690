// Remuxes one 1080p H.264/AAC MP4 (60 s, about 8 Mbit/s) into a QuickTime movie through
// QVQuickSingleFileConvert (the decision, the packet copy on its work queue, main-queue delivery) and through
// `ffmpeg -c copy` with the same input and output, alternating; prints min/median/max of wall time, of CPU
// time (this process and its children) and of the rate in MB/s for both, and the ratio of the medians, also
// with the program's start-up (the median of `ffmpeg -version`) taken off its time.
// Usage: bench_quick [runs]. The input is made once with the ffmpeg program in the private temporary folder;
// the encode information is probed once beforehand, as the facade hands it over.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "export/QVConvert.h"
#include "export/QVQuickSingleFileConvert.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "support/ChildProcessTiming.h"

namespace {

using bench::cpuSeconds;
using bench::runProgram;

QString makeInput()
{
    const QString path = QDir(Paths::temporaryFolder()).filePath(QStringLiteral("bench-quick-1080p.mp4"));
    if (QFileInfo(path).size() > 0) return path;
    std::printf("making %s ...\n", qPrintable(path));
    const bool ok = runProgram({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=60", "-f", "lavfi",
                                "-i", "sine=frequency=440:sample_rate=48000:duration=60", "-c:v", "libx264",
                                "-preset", "ultrafast", "-b:v", "8M", "-pix_fmt", "yuv420p", "-g", "60", "-c:a",
                                "aac", "-b:a", "128k", "-shortest", path});
    return ok ? path : QString();
}

struct Sample {
    double wall;
    double cpu;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void print(const char* name, const std::vector<Sample>& samples, double megabytes)
{
    auto line = [&](const char* what, auto get) {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(get(s));
        std::sort(v.begin(), v.end());
        std::printf("%-7s %-6s min %8.3f  median %8.3f  max %8.3f\n", name, what, v.front(), v[v.size() / 2], v.back());
    };
    line("wall s", [](const Sample& s) { return s.wall; });
    line("cpu s", [](const Sample& s) { return s.cpu; });
    line("MB/s", [&](const Sample& s) { return megabytes / s.wall; });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DispatchQueue::attachMainQueue();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString input = makeInput();
    if (input.isEmpty()) return 1;
    const double megabytes = QFileInfo(input).size() / 1e6;
    const QString output = QDir(Paths::temporaryFolder()).filePath(QStringLiteral("bench-quick-out.mov"));
    const QVariantMap info = QVConvert::initWithInputPath(input, nullptr)->inputEncodeInfo();
    const QSizeF size = info.value(kEncodeInfoVideoSize).toSizeF();
    const float fps = info.value(kEncodeInfoFrameRate).toFloat();
    const int kbps = info.value(kEncodeInfoVideoBitRate).toInt();

    std::vector<Sample> quick, program;
    for (int i = 0; i < runs; ++i) {
        QFile::remove(output);
        QElapsedTimer t;
        double cpu = cpuSeconds();
        t.start();
        bool done = false;
        bool ok = false;
        bool supported = false;
        auto convert = QVQuickSingleFileConvert::initWithInputPath(input);
        convert->setInputPathEncodeInfo(info);
        convert->convertFileWithOutputPath(
            output, QStringLiteral("H264"), size, fps, kbps, QStringLiteral("AAC"), 48000, QStringLiteral("Stereo"),
            128, {},
            [&](bool success, const std::optional<QVError>&) {
                ok = success;
                done = true;
            },
            [&](bool yes) { supported = yes; });
        if (!supported) return 2;
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!ok) return 3;
        quick.push_back({t.nsecsElapsed() / 1e9, cpuSeconds() - cpu});

        QFile::remove(output);
        cpu = cpuSeconds();
        t.restart();
        if (!runProgram({"-i", input, "-c", "copy", output})) return 4;
        program.push_back({t.nsecsElapsed() / 1e9, cpuSeconds() - cpu});
    }
    std::printf("remux of a 1080p 60 s H.264/AAC MP4 (%.1f MB) into MOV, %d runs each\n", megabytes, runs);
    print("quick", quick, megabytes);
    print("ffmpeg", program, megabytes);
    std::vector<double> q, f;
    for (const Sample& s : quick) q.push_back(s.wall);
    for (const Sample& s : program) f.push_back(s.wall);
    std::printf("speed of the quick remux / ffmpeg -c copy (median wall): %.2f\n", median(f) / median(q));
    // The program's own start-up, for reading the figures above: `ffmpeg -version`.
    std::vector<double> start;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        runProgram({"-version"});
        start.push_back(t.nsecsElapsed() / 1e9);
    }
    std::printf("ffmpeg start-up (median of -version): %.3f s\n", median(start));
    std::printf("speed of the quick remux / ffmpeg -c copy without its start-up (median wall): %.2f\n",
                std::max(0.0, median(f) - median(start)) / median(q));
    QFile::remove(output);
    return 0;
}
