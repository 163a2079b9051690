// Decodes a 1080p H.264 file to planar YUV 4:2:0 through VideoDecode (forward play: nextFrame, currentFrame,
// releaseFrame), beside two references in the same run, alternating: a plain libavcodec loop in this process
// (the same demuxer and decoder, same thread count, frames dropped as they come out) and the ffmpeg program
// (`ffmpeg -i FILE -f null -`), whose start-up (the same program decoding a one-frame file) is measured and
// subtracted. Prints wall and CPU seconds as median, minimum and maximum of the runs, and the ratios.
//
// Usage: bench_decode [file] [runs]; without a file one is made with the ffmpeg program: 1920 x 1080, 25 fps,
// 20 s of moving, noisy pictures at about 8 Mbit/s with a 10 s GOP and B-frames (a camera or download file,
// not a flat test pattern that decodes at memcpy speed).
//
// bench_decode probe [file] [runs]: the probe of a file as it is added to the list (VideoDecode::probe) beside
// `ffprobe -show_format -show_streams` of the same file, alternating, wall and CPU. Without a file it times a
// 10 s 3840 x 2160 HEVC 10-bit file with one key frame made with the ffmpeg program (libx265 ultrafast), in
// MP4 (an index of every packet) and in Matroska (packets read).

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "decode/VideoDecode.h"
#include "foundation/CpuBudget.h"
#include "support/ChildProcessTiming.h"

namespace {

using bench::Sample;

QString makeFile(const QString& name, const QString& source, const QStringList& encode)
{
    const QString path = QDir(QDir::tempPath()).filePath(name);
    if (QFileInfo(path).size() > 0) return path;
    std::printf("making %s ...\n", qPrintable(path));
    QStringList args = {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        source};
    args << encode << path;
    return bench::runProgram(args) ? path : QString();
}

const QStringList kEncode = {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                             QStringLiteral("fast"), QStringLiteral("-b:v"), QStringLiteral("8M"),
                             QStringLiteral("-maxrate"), QStringLiteral("10M"), QStringLiteral("-bufsize"),
                             QStringLiteral("16M"), QStringLiteral("-g"), QStringLiteral("250"),
                             QStringLiteral("-bf"), QStringLiteral("3"), QStringLiteral("-pix_fmt"),
                             QStringLiteral("yuv420p")};

QString makeFixture()
{
    return makeFile(QStringLiteral("quellix-bench-1080p-8M-gop250.mp4"),
                    QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=20,noise=alls=14:allf=t+u"), kEncode);
}

// A one-frame file of the same kind: what the ffmpeg program spends starting and stopping.
QString makeStartupFixture()
{
    return makeFile(QStringLiteral("quellix-bench-1080p-1frame.mp4"),
                    QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=0.04"), kEncode);
}

int decodeWithVideoDecode(const QString& path, Sample* s)
{
    const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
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
    s->wall = t.nsecsElapsed() / 1e9;
    s->cpu = bench::cpuSecondsOf(RUSAGE_SELF) - cpu0;
    if (checksum == 0xFFFFFFFFFFFFFFFFull) std::printf(" ");  // keeps the reads
    return frames;
}

// The plain libavcodec loop: demux, send, receive, unref.
int decodeWithLibavcodec(const QString& path, Sample* s)
{
    const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.toUtf8().constData(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(fc, nullptr);
    const int index = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = index >= 0 ? avcodec_find_decoder(fc->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    int frames = -1;
    if (ctx && avcodec_parameters_to_context(ctx, fc->streams[index]->codecpar) >= 0) {
        // VideoDecode's software thread count.
        ctx->thread_count = std::min(CpuBudget::usableCpuCount() + 1, 16);
        if (avcodec_open2(ctx, codec, nullptr) >= 0) {
            frames = 0;
            AVPacket* pkt = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            auto drain = [&] {
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    ++frames;
                    av_frame_unref(frame);
                }
            };
            while (av_read_frame(fc, pkt) >= 0) {
                if (pkt->stream_index == index) {
                    avcodec_send_packet(ctx, pkt);
                    drain();
                }
                av_packet_unref(pkt);
            }
            avcodec_send_packet(ctx, nullptr);
            drain();
            av_frame_free(&frame);
            av_packet_free(&pkt);
        }
    }
    avcodec_free_context(&ctx);
    avformat_close_input(&fc);
    s->wall = t.nsecsElapsed() / 1e9;
    s->cpu = bench::cpuSecondsOf(RUSAGE_SELF) - cpu0;
    return frames;
}

using bench::Spread;
using bench::spreadOf;

// The probe's wall and CPU (this process) of one file; false when it fails.
bool probeWithVideoDecode(const QString& path, Sample* s, double* interval)
{
    const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    auto d = VideoDecode::create();
    const QString error = d->probe(path);
    s->wall = t.nsecsElapsed() / 1e9;
    s->cpu = bench::cpuSecondsOf(RUSAGE_SELF) - cpu0;
    *interval = d->keyFrameInterval;
    return error.isEmpty() && d->videoDecodable;
}

QStringList probeFixtures()
{
    const QStringList hevc = {QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"),
                              QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p10le"),
                              QStringLiteral("-x265-params"), QStringLiteral("keyint=250:log-level=error")};
    const QString mp4 = makeFile(QStringLiteral("quellix-bench-4k-hevc10-10s.mp4"),
                                 QStringLiteral("testsrc2=size=3840x2160:rate=25:duration=10"), hevc);
    if (mp4.isEmpty()) return {};
    const QString mkv = QDir(QDir::tempPath()).filePath(QStringLiteral("quellix-bench-4k-hevc10-10s.mkv"));
    if (QFileInfo(mkv).size() <= 0 &&
        !bench::runProgram({QStringLiteral("-i"), mp4, QStringLiteral("-c"), QStringLiteral("copy"), mkv}))
        return {};
    return {mp4, mkv};
}

int probeMain(const QStringList& args)
{
    const QStringList files = args.size() > 2 ? QStringList{args.at(2)} : probeFixtures();
    const int runs = args.size() > 3 ? std::max(1, args.at(3).toInt()) : 5;
    if (files.isEmpty()) {
        std::fprintf(stderr, "no input file\n");
        return 1;
    }
    for (const QString& path : files) {
        std::vector<double> wall, cpu, probeWall, probeCpu;
        double interval = 0;
        for (int i = 0; i < runs; ++i) {
            Sample s;
            if (!probeWithVideoDecode(path, &s, &interval)) {
                std::fprintf(stderr, "VideoDecode could not probe %s\n", qPrintable(path));
                return 1;
            }
            wall.push_back(s.wall);
            cpu.push_back(s.cpu);
            const bench::ChildRun p = bench::runChild(
                QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                                            QStringLiteral("-show_streams"), path});
            if (!p.ok) {
                std::fprintf(stderr, "ffprobe failed on %s\n", qPrintable(path));
                return 1;
            }
            probeWall.push_back(p.wall);
            probeCpu.push_back(p.cpu);
        }
        const Spread w = spreadOf(wall), c = spreadOf(cpu), pw = spreadOf(probeWall), pc = spreadOf(probeCpu);
        std::printf("file: %s, key-frame interval %.0f, %d alternations\n", qPrintable(path), interval, runs);
        std::printf("%-24s wall %7.3f s [%7.3f %7.3f]  cpu %7.3f s [%7.3f %7.3f]\n", "VideoDecode::probe", w.median,
                    w.min, w.max, c.median, c.min, c.max);
        std::printf("%-24s wall %7.3f s [%7.3f %7.3f]  cpu %7.3f s [%7.3f %7.3f]\n", "ffprobe", pw.median, pw.min,
                    pw.max, pc.median, pc.min, pc.max);
        std::printf("ratio probe / ffprobe: wall %6.3f  cpu %6.3f  (goal: probe wall < 0.5 s)\n",
                    w.median / pw.median, c.median / pc.median);
    }
    return 0;
}

void printRow(const char* name, const std::vector<Sample>& samples, int frames)
{
    std::vector<double> wall, cpu;
    for (const Sample& s : samples) {
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
    }
    const Spread w = spreadOf(wall), c = spreadOf(cpu);
    std::printf("%-24s wall %7.3f s [%7.3f %7.3f]  cpu %7.3f s [%7.3f %7.3f]  %7.1f fps\n", name, w.median, w.min,
                w.max, c.median, c.min, c.max, frames / w.median);
}

double medianOf(const std::vector<Sample>& v, bool cpu)
{
    std::vector<double> x;
    for (const Sample& s : v) x.push_back(cpu ? s.cpu : s.wall);
    return spreadOf(x).median;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args.at(1) == QLatin1String("probe")) return probeMain(args);
    const QString path = args.size() > 1 ? args.at(1) : makeFixture();
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;
    const QString startupPath = makeStartupFixture();
    if (path.isEmpty() || !QFileInfo::exists(path) || startupPath.isEmpty()) {
        std::fprintf(stderr, "no input file\n");
        return 1;
    }
    const QStringList nullOut = {QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
    std::vector<Sample> engine, plain, program, startup;
    int frames = 0, plainFrames = 0;
    for (int i = 0; i < runs; ++i) {
        Sample s;
        frames = decodeWithVideoDecode(path, &s);
        if (frames <= 0) {
            std::fprintf(stderr, "VideoDecode could not decode %s\n", qPrintable(path));
            return 1;
        }
        engine.push_back(s);
        plainFrames = decodeWithLibavcodec(path, &s);
        if (plainFrames <= 0) return 1;
        plain.push_back(s);
        if (!bench::runProgram(QStringList{QStringLiteral("-i"), path} + nullOut, &s)) return 1;
        program.push_back(s);
        if (!bench::runProgram(QStringList{QStringLiteral("-i"), startupPath} + nullOut, &s)) return 1;
        startup.push_back(s);
    }
    // The program's decoding alone: each run less the median start-up.
    const double startWall = medianOf(startup, false), startCpu = medianOf(startup, true);
    std::vector<Sample> programDecode = program;
    for (Sample& s : programDecode) {
        s.wall = std::max(1e-9, s.wall - startWall);
        s.cpu = std::max(1e-9, s.cpu - startCpu);
    }
    std::printf("file: %s, %d frames (%d by the plain loop), %d alternations, %d usable CPUs\n", qPrintable(path),
                frames, plainFrames, runs, CpuBudget::usableCpuCount());
    printRow("VideoDecode (YUV out)", engine, frames);
    printRow("libavcodec loop", plain, plainFrames);
    printRow("ffmpeg -f null", program, frames);
    printRow("ffmpeg start-up", startup, 1);
    printRow("ffmpeg less start-up", programDecode, frames);
    std::printf("ratio wall VideoDecode / libavcodec loop:   %6.3f\n",
                medianOf(engine, false) / medianOf(plain, false));
    std::printf("ratio wall VideoDecode / ffmpeg less start: %6.3f\n",
                medianOf(engine, false) / medianOf(programDecode, false));
    std::printf("ratio cpu  VideoDecode / libavcodec loop:   %6.3f\n", medianOf(engine, true) / medianOf(plain, true));
    return 0;
}
