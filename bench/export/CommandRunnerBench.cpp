// Joins two 1080p H.264 transport streams (20 s each) into one file, streams copied, through
// FFMpegCommand::mergeVideos (input checks, the child run, progress parsing, main-queue delivery) and through
// the ffmpeg program with the same words, alternating; prints min/median/max of wall time and of CPU time
// (this process and its children) for both. Usage: bench_command [runs]; the parts are made once with the
// ffmpeg program in the private temporary folder.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "FFmpegCodec/Command/FFMpegCommand.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "support/ChildProcessTiming.h"

namespace {

using bench::cpuSeconds;
using bench::runProgram;

QString makePart(int index)
{
    const QString path = QDir(Paths::temporaryFolder()).filePath(QStringLiteral("bench-part%1.ts").arg(index));
    if (QFileInfo(path).size() > 0) return path;
    std::printf("making %s ...\n", qPrintable(path));
    const bool ok = runProgram({"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25:duration=20", "-f", "lavfi",
                                "-i", "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264",
                                "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-shortest",
                                "-f", "mpegts", path});
    return ok ? path : QString();
}

struct Sample {
    double wall;
    double cpu;
};

void print(const char* name, std::vector<Sample> samples)
{
    auto line = [&](const char* what, auto get) {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(get(s));
        std::sort(v.begin(), v.end());
        std::printf("%-8s %-5s min %.3f s  median %.3f s  max %.3f s\n", name, what, v.front(), v[v.size() / 2],
                    v.back());
    };
    line("wall", [](const Sample& s) { return s.wall; });
    line("cpu", [](const Sample& s) { return s.cpu; });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DispatchQueue::attachMainQueue();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString a = makePart(1);
    const QString b = makePart(2);
    if (a.isEmpty() || b.isEmpty()) return 1;
    const QString out = QDir(Paths::temporaryFolder()).filePath(QStringLiteral("bench-joined.ts"));

    std::vector<Sample> runner, program;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        double cpu = cpuSeconds();
        t.start();
        bool done = false;
        bool ok = false;
        auto command = FFMpegCommand::create();
        command->mergeVideos({a, b}, out, {}, [&](const std::optional<QVError>& error) {
            done = true;
            ok = !error;
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!ok) return 2;
        runner.push_back({t.nsecsElapsed() / 1e9, cpuSeconds() - cpu});

        cpu = cpuSeconds();
        t.restart();
        if (!runProgram({"-protocol_whitelist", "concat,file", "-i", "concat:" + a + "|" + b, "-c", "copy", out}))
            return 3;
        program.push_back({t.nsecsElapsed() / 1e9, cpuSeconds() - cpu});
    }
    std::printf("join of two 1080p 20 s transport streams, %d runs each\n", runs);
    print("runner", runner);
    print("ffmpeg", program);
    return 0;
}
