// Plays a 1080p H.264 file through the video reader as the compositor does during playback and export:
// one request per frame of the project (play time k / 25 s), each answered with the picture loaded into the
// reader's source node (Y, U and V textures). Beside it, in the same run and alternating, the ffmpeg program
// decodes the same file to nothing (`ffmpeg -i FILE -f null -`), its start-up (the same program on a
// one-frame file) measured and subtracted. Prints wall and CPU seconds (median [min max]) and frames per
// second of both, and the rate ratio.
//
// Usage: bench_render [file] [runs]; without a file one is made with the ffmpeg program: 1920 x 1080, 25 fps,
// 20 s of moving, noisy pictures at about 8 Mbit/s with a 10 s GOP and B-frames.

#include <algorithm>
#include <cstdio>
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

using bench::Sample;

QString makeFile(const QString& name, const QString& source)
{
    const QString path = QDir(QDir::tempPath()).filePath(name);
    if (QFileInfo(path).size() > 0) return path;
    std::printf("making %s ...\n", qPrintable(path));
    const QStringList args = {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                              QStringLiteral("-i"), source, QStringLiteral("-c:v"), QStringLiteral("libx264"),
                              QStringLiteral("-preset"), QStringLiteral("fast"), QStringLiteral("-b:v"),
                              QStringLiteral("8M"), QStringLiteral("-maxrate"), QStringLiteral("10M"),
                              QStringLiteral("-bufsize"), QStringLiteral("16M"), QStringLiteral("-g"),
                              QStringLiteral("250"), QStringLiteral("-bf"), QStringLiteral("3"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path};
    return bench::runProgram(args) ? path : QString();
}

// One playback through a new reader; the number of requests that were answered with a YUV picture.
int playThroughReader(const QString& path, double seconds, Sample* s)
{
    const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    auto clip = QVSource::create<QVVideoSource>();
    clip->setFilePath(path);
    clip->setDuration(seconds);
    clip->info()->setOriginalDuration(float(seconds));
    auto reader = QVSourceReader::sourceReaderForSource(clip, QSizeF(1920, 1080));
    if (!reader || !reader->isVisiable()) return -1;
    reader->setFps(25);
    int pictures = 0;
    const int frames = int(seconds * 25);
    for (int k = 0; k < frames; ++k) {
        reader->setCurrentTime(k / 25.0);
        reader->updateWithComplention([&pictures](std::shared_ptr<QVMetalImageInput> input, auto) {
            if (input && input->isYUVTexture()) ++pictures;
        });
    }
    reader->freeSource();
    reader.reset();
    *s = {t.nsecsElapsed() / 1e9, bench::cpuSecondsOf(RUSAGE_SELF) - cpu0};
    return pictures;
}

using bench::Spread;
using bench::spreadOf;

Spread spreadOf(const std::vector<Sample>& v, bool cpu)
{
    std::vector<double> x;
    for (const Sample& s : v) x.push_back(cpu ? s.cpu : s.wall);
    return spreadOf(x);
}

void printRow(const char* name, const std::vector<Sample>& samples, int frames)
{
    const Spread w = spreadOf(samples, false), c = spreadOf(samples, true);
    std::printf("%-24s wall %7.3f s [%7.3f %7.3f]  cpu %7.3f s [%7.3f %7.3f]  %7.1f fps [%7.1f %7.1f]\n", name,
                w.median, w.min, w.max, c.median, c.min, c.max, frames / w.median, frames / w.max, frames / w.min);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString path = args.size() > 1 && !args.at(1).isEmpty()
                             ? args.at(1)
                             : makeFile(QStringLiteral("quellix-bench-1080p-8M-gop250.mp4"),
                                        QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=20,noise=alls=14:allf=t+u"));
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;
    const QString startupPath = makeFile(QStringLiteral("quellix-bench-1080p-1frame.mp4"),
                                         QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=0.04"));
    if (path.isEmpty() || startupPath.isEmpty()) return 1;
    // The file's length from the program, so both sides cover the same frames.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(60000);
    const double seconds = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toDouble();
    if (!(seconds > 0)) return 1;

    const QStringList nullOut = {QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
    std::vector<Sample> reader, program, startup;
    int pictures = 0;
    for (int i = 0; i < runs; ++i) {
        Sample s;
        pictures = playThroughReader(path, seconds, &s);
        if (pictures <= 0) {
            std::fprintf(stderr, "the reader gave no pictures for %s\n", qPrintable(path));
            return 1;
        }
        reader.push_back(s);
        if (!bench::runProgram(QStringList{QStringLiteral("-i"), path} + nullOut, &s)) return 1;
        program.push_back(s);
        if (!bench::runProgram(QStringList{QStringLiteral("-i"), startupPath} + nullOut, &s)) return 1;
        startup.push_back(s);
    }
    const double startWall = spreadOf(startup, false).median, startCpu = spreadOf(startup, true).median;
    for (Sample& s : program) {
        s.wall = std::max(1e-9, s.wall - startWall);
        s.cpu = std::max(1e-9, s.cpu - startCpu);
    }
    const int frames = int(seconds * 25);
    std::printf("file: %s, %d requests (%d answered with a picture), %d alternations, %d usable CPUs\n",
                qPrintable(path), frames, pictures, runs, CpuBudget::usableCpuCount());
    printRow("video reader requests", reader, frames);
    printRow("ffmpeg -f null (less start-up)", program, frames);
    std::printf("rate ratio reader / ffmpeg (wall, medians): %6.3f\n",
                spreadOf(program, false).median / spreadOf(reader, false).median);
    return 0;
}
