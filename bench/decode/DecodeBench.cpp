// Decodes a 1080p H.264 file to planar YUV 4:2:0 through VideoDecode (forward play: nextFrame, currentFrame,
// releaseFrame) and through `ffmpeg -i FILE -f null -`, alternating, and prints the frames per second of
// both and their ratio. Usage: bench_decode [file.mp4] [runs]; without a file, one is made with the ffmpeg
// program (testsrc, 1920 x 1080, 25 fps, 40 s) in the temporary folder.

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "decode/VideoDecode.h"

namespace {

constexpr int kFrames = 1000;  // 40 s: long enough that start-up costs weigh little

bool runFfmpeg(const QStringList& args, double* seconds = nullptr)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                                  QStringLiteral("-loglevel"), QStringLiteral("error")} + args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    if (seconds) *seconds = t.nsecsElapsed() / 1e9;
    return true;
}

QString makeFixture()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("quellix-bench-1080p-40s.mp4"));
    if (QFileInfo(path).size() > 0) return path;
    std::printf("making %s ...\n", qPrintable(path));
    const QStringList args = {
        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=size=1920x1080:rate=25:duration=%1:decimals=2").arg(kFrames / 25),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("25"), path};
    return runFfmpeg(args) ? path : QString();
}

// Frames decoded and handed out, and the wall time including the open.
int decodeWithVideoDecode(const QString& path, double* seconds)
{
    QElapsedTimer t;
    t.start();
    auto d = VideoDecode::create();
    if (!d->open(path, 2, 44100)) return -1;
    int frames = 0;
    uint64_t checksum = 0;
    while (d->nextFrame()) {
        DecodeFrame f = d->currentFrame();
        if (f.plane0) checksum += f.plane0[frames % (f.lineSize0 * f.height)];
        d->releaseFrame(f);
        ++frames;
    }
    d->close();
    *seconds = t.nsecsElapsed() / 1e9;
    if (checksum == 0xFFFFFFFFFFFFFFFFull) std::printf(" ");  // keeps the reads
    return frames;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString path = args.size() > 1 ? args.at(1) : makeFixture();
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        std::fprintf(stderr, "no input file\n");
        return 1;
    }
    double bestEngine = 1e30, bestProgram = 1e30;
    int frames = 0;
    for (int i = 0; i < runs; ++i) {
        double s = 0;
        frames = decodeWithVideoDecode(path, &s);
        if (frames <= 0) {
            std::fprintf(stderr, "VideoDecode could not decode %s\n", qPrintable(path));
            return 1;
        }
        bestEngine = std::min(bestEngine, s);
        if (!runFfmpeg({QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}, &s))
            return 1;
        bestProgram = std::min(bestProgram, s);
    }
    const double engineFps = frames / bestEngine;
    const double programFps = frames / bestProgram;
    std::printf("file: %s, %d frames, best of %d runs\n", qPrintable(path), frames, runs);
    std::printf("VideoDecode (YUV 4:2:0 out): %8.1f fps\n", engineFps);
    std::printf("ffmpeg -f null:              %8.1f fps\n", programFps);
    std::printf("ratio VideoDecode / ffmpeg:  %8.3f\n", engineFps / programFps);
    return 0;
}
