// The frame grabber's GIF batch on a 1080p file: 12 frames a second over 10 s (121 exact frames, fitted into
// 1024 × 768) through VideoDecoder::asyncFetchImageWithtimes, beside the ffmpeg program decoding the same
// seconds and picking the same frames (`-vf fps=12,scale=1024:-2 -f null -`). Prints wall and CPU seconds as
// median, minimum and maximum of the runs, and the ratio.
//
// Usage: bench_frame_grabber [file] [runs]; without a file one is made with the ffmpeg program (1920 × 1080,
// 25 fps, 10 s of moving noisy pictures, 5 s GOP, B-frames).

#include <atomic>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "av/VideoDecoder.h"
#include "support/ChildProcessTiming.h"

namespace {

QString makeFile()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("bench_grabber_1080p.mp4"));
    if (QFileInfo(path).size() > 0)
        return path;
    std::printf("making %s ...\n", qPrintable(path));
    const QStringList args = {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=10", "-vf",
                              "noise=alls=12:allf=t", "-c:v", "libx264", "-preset", "veryfast", "-g", "125",
                              "-bf", "2", "-pix_fmt", "yuv420p", path};
    return bench::runProgram(args) ? path : QString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : makeFile();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    auto grabber = VideoDecoder::decoderWithVideoPath(path);
    if (!grabber) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    const double seconds = std::min<double>(grabber->duration(), 10.0);
    std::vector<double> times;
    for (int i = 0; i <= int(seconds * 12); ++i)
        times.push_back(std::min(i / 12.0, double(grabber->duration())));

    std::vector<double> wallOurs, cpuOurs, wallFfmpeg, cpuFfmpeg;
    for (int run = 0; run < runs; ++run) {
        std::atomic<size_t> answered{0};
        const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
        QElapsedTimer t;
        t.start();
        grabber->asyncFetchImageWithtimes(times, QSizeF(1024, 768),
                                          [&](size_t, float, const QImage&, const std::optional<QVError>&) { ++answered; });
        while (answered.load() < times.size())
            QThread::msleep(1);
        wallOurs.push_back(t.elapsed() / 1000.0);
        cpuOurs.push_back(bench::cpuSecondsOf(RUSAGE_SELF) - cpu0);

        bench::Sample sample;
        const QStringList args = {"-t", QString::number(seconds + 1.0 / 12), "-i", path, "-vf",
                                  "fps=12,scale=1024:-2", "-f", "null", "-"};
        if (!bench::runProgram(args, &sample))
            return 1;
        wallFfmpeg.push_back(sample.wall);
        cpuFfmpeg.push_back(sample.cpu);
    }
    const auto print = [](const char* name, const std::vector<double>& v) {
        const auto s = bench::spreadOf(v);
        std::printf("%-22s %.3f s [%.3f %.3f]\n", name, s.median, s.min, s.max);
    };
    std::printf("%zu frames of %s, %d runs\n", times.size(), qPrintable(QFileInfo(path).fileName()), runs);
    print("grabber wall", wallOurs);
    print("grabber cpu", cpuOurs);
    print("ffmpeg wall", wallFfmpeg);
    print("ffmpeg cpu", cpuFfmpeg);
    std::printf("wall ratio %.2f\n", bench::spreadOf(wallOurs).median / std::max(bench::spreadOf(wallFfmpeg).median, 1e-9));
    return 0;
}
