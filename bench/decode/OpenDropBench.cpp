// What opening and dropping many files leaves behind: 100 different files (a 360p H.264 + AAC clip under
// 100 names, so every path-keyed pool and cache sees a new file) are opened in turn, each by VideoDecode
// (picture and sound, an accurate seek, one picture and one block of sound out), by a sound-only VideoDecode
// (as the audio source decoder opens it) and by the player (until ready), then dropped. Beside it, in the
// same run, a plain libavformat/libavcodec loop does the same opens and decodes and frees everything, as the
// reference for what the libraries themselves keep. Threads, resident memory and heap in use are read after
// the first 10 files (warm-up: pools and caches filled once) and after all 100; the growth in between is
// printed per run, then as median [min max] over the runs, with wall and CPU time per file.
//
// Usage: bench_open_drop [runs]

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "av/MediaPlayer.h"
#include "decode/VideoDecode.h"
#include "foundation/Dispatch.h"
#include "support/ChildProcessTiming.h"

namespace {

constexpr int kFiles = 100;
constexpr int kWarmUp = 10;

struct Usage {
    int threads = 0;
    long rssKb = 0;
    long heapKb = 0;
};

Usage usageNow()
{
    Usage u;
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("Threads:")) u.threads = line.mid(8).trimmed().toInt();
            if (line.startsWith("VmRSS:")) u.rssKb = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    u.heapKb = static_cast<long>(mallinfo2().uordblks / 1024);
    return u;
}

bool waitUntil(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

bool openWithEngine(const QString& path)
{
    {
        auto d = VideoDecode::create();
        if (!d->open(path, 2, 44100) || !d->seek(1.0, true)) return false;
        DecodeFrame f = d->currentFrame();
        d->releaseFrame(f);
        auto sound = VideoDecode::create();
        sound->openVideo = false;
        if (!sound->open(path, 2, 44100)) return false;
        std::vector<DecodeFrame> block = sound->readAudio(false);
        for (DecodeFrame& b : block) VideoDecode::releaseAudio(b);
    }
    MediaPlayer::Options o;
    o.muted = true;
    auto player = MediaPlayer::create(path, o);
    const bool ready = waitUntil([&] { return player->status() != MediaPlayer::Status::Unknown; }, 10000);
    return ready && player->status() == MediaPlayer::Status::ReadyToPlay;
}

// Opens the file, decodes pictures up to 1 s and one sound frame, frees everything.
bool openWithLibraries(const QString& path)
{
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.toUtf8().constData(), nullptr, nullptr) < 0) return false;
    bool ok = avformat_find_stream_info(fc, nullptr) >= 0;
    AVCodecContext* ctx[2] = {nullptr, nullptr};
    const int streams[2] = {av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0),
                            av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)};
    for (int k = 0; ok && k < 2; ++k) {
        if (streams[k] < 0) continue;
        const AVCodecParameters* par = fc->streams[streams[k]]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        ctx[k] = codec ? avcodec_alloc_context3(codec) : nullptr;
        ok = ctx[k] && avcodec_parameters_to_context(ctx[k], par) >= 0 && avcodec_open2(ctx[k], codec, nullptr) >= 0;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool pictureDone = false, soundDone = false;
    while (ok && !(pictureDone && soundDone) && av_read_frame(fc, pkt) >= 0) {
        for (int k = 0; k < 2; ++k) {
            if (pkt->stream_index != streams[k] || !ctx[k]) continue;
            if (avcodec_send_packet(ctx[k], pkt) < 0) break;
            while (avcodec_receive_frame(ctx[k], frame) == 0) {
                const double t = frame->best_effort_timestamp * av_q2d(fc->streams[streams[k]]->time_base);
                if (k == 0 && t >= 1.0) pictureDone = true;
                if (k == 1) soundDone = true;
                av_frame_unref(frame);
            }
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    for (AVCodecContext*& c : ctx) avcodec_free_context(&c);
    avformat_close_input(&fc);
    return ok;
}

struct Run {
    Usage warm, end;
    double wallPerFile = 0, cpuPerFile = 0;
};

Run runOnce(const std::vector<QString>& files, const std::function<bool(const QString&)>& openAndDrop)
{
    Run r;
    QElapsedTimer wall;
    double cpu0 = 0;
    for (int i = 0; i < kFiles; ++i) {
        if (!openAndDrop(files[static_cast<size_t>(i)])) std::fprintf(stderr, "could not open file %d\n", i);
        QCoreApplication::processEvents();
        if (i == kWarmUp - 1) {
            r.warm = usageNow();
            wall.start();
            cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
        }
    }
    // Pools close idle decoders and the main queue delivers last completions: a moment to settle.
    waitUntil([] { return false; }, 200);
    r.end = usageNow();
    r.wallPerFile = static_cast<double>(wall.elapsed()) / 1000.0 / (kFiles - kWarmUp);
    r.cpuPerFile = (bench::cpuSecondsOf(RUSAGE_SELF) - cpu0) / (kFiles - kWarmUp);
    return r;
}

void printSpread(const char* what, std::vector<double> v, const char* unit)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    std::printf("  %-28s %9.2f %s [%9.2f %9.2f]\n", what, median, unit, v.front(), v.back());
}

void report(const char* name, const std::vector<Run>& runs)
{
    std::printf("%s, growth from file %d to file %d:\n", name, kWarmUp, kFiles);
    std::vector<double> threads, rss, heap, wall, cpu;
    for (const Run& r : runs) {
        threads.push_back(r.end.threads - r.warm.threads);
        rss.push_back(static_cast<double>(r.end.rssKb - r.warm.rssKb));
        heap.push_back(static_cast<double>(r.end.heapKb - r.warm.heapKb));
        wall.push_back(r.wallPerFile * 1000);
        cpu.push_back(r.cpuPerFile * 1000);
    }
    printSpread("threads", threads, "   ");
    printSpread("resident memory", rss, "kB");
    printSpread("heap in use", heap, "kB");
    printSpread("wall per file", wall, "ms");
    printSpread("cpu per file", cpu, "ms");
}

} // namespace

int main(int argc, char** argv)
{
    // The engine's caches write under the XDG folders: keep them out of the user's.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellix"));
    QCoreApplication::setApplicationName(QStringLiteral("Quellix Converter"));
    DispatchQueue::attachMainQueue();
    const int runs = app.arguments().size() > 1 ? std::max(1, app.arguments().at(1).toInt()) : 3;

    const QString source = home.filePath(QStringLiteral("clip.mp4"));
    if (!bench::runProgram({QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc2=size=640x360:rate=25:duration=3,noise=alls=10:allf=t+u"),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=3"),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                            QStringLiteral("veryfast"), QStringLiteral("-b:v"), QStringLiteral("2M"),
                            QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-shortest"), source})) {
        std::fprintf(stderr, "could not make the clip\n");
        return 1;
    }
    std::vector<Run> engine, plain;
    for (int run = 0; run < runs; ++run) {
        // New names every run: nothing is found in a cache from the run before.
        std::vector<QString> files;
        for (int i = 0; i < kFiles; ++i) {
            const QString path = home.filePath(QStringLiteral("r%1_f%2.mp4").arg(run).arg(i));
            QFile::copy(source, path);
            files.push_back(path);
        }
        engine.push_back(runOnce(files, openWithEngine));
        plain.push_back(runOnce(files, openWithLibraries));
        for (const QString& f : files) QFile::remove(f);
        const Run& e = engine.back();
        std::printf("run %d: engine threads %d -> %d, resident %ld -> %ld kB, heap %ld -> %ld kB\n", run,
                    e.warm.threads, e.end.threads, e.warm.rssKb, e.end.rssKb, e.warm.heapKb, e.end.heapKb);
    }
    report("VideoDecode x2 + player per file", engine);
    report("plain libavformat/libavcodec loop", plain);
    return 0;
}
