// Encodes 20 s of 1080p pictures at 30 fps with 44.1 kHz stereo sound to H.264/AAC MP4 through each encoder
// (the media-library encoder from planar 4:2:0, the asset-writer encoder from BGRA), and the same raw pictures
// and sound with the same codec settings through the ffmpeg program, alternating; prints min/median/max of
// frame rate, wall and CPU time (start-up not counted) and peak memory of each.
// Usage: bench_encode [runs]. Content: one second of ffmpeg's testsrc2 (moving, textured), looped.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "av/PixelBuffer.h"
#include "decode/AudioBufferObject.h"
#include "decode/VideoBufferObject.h"
#include "export/TechAssetEncoder.h"
#include "export/VideoEncode.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "values/DecodeFrame.h"

namespace {

// Works as parent and as child. The parent makes the raw content files, then in each run starts
// itself as `--library`, the ffmpeg program, itself as `--asset` and ffmpeg again, all through one
// fork-and-exec helper that collects their text and peak memory. A child encodes from the content
// files and prints a line with its two times, which the parent parses into a Sample. The two sides
// share just the constants, the files in the temporary folder and that line, so the content must
// exist before a child starts and the line's format must match its parser.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kSeconds = 20;
// Has to stay equal to kFps: the ffmpeg side loops the file by whole seconds, while readFrame
// wraps by this count.
constexpr int kLoopFrames = 30; // frames in the content file, looped
constexpr int kRate = 44100;
constexpr int kVideoKbps = 5000;
constexpr int kAudioKbps = 128;

QString folder() { return Paths::temporaryFolder(); }
QString yuvFile() { return QDir(folder()).filePath(QStringLiteral("bench-encode-1080p.yuv")); }
QString bgraFile() { return QDir(folder()).filePath(QStringLiteral("bench-encode-1080p.bgra")); }
QString pcmFile() { return QDir(folder()).filePath(QStringLiteral("bench-encode-tone.s16")); }
QString outFile(const char* tag) { return QDir(folder()).filePath(QStringLiteral("bench-encode-%1.mp4").arg(QLatin1String(tag))); }

bool ffmpeg(const QStringList& args, QString* err = nullptr)
{
    // A program that can't be started, runs past 15 minutes (900000 ms), crashes or exits non-zero
    // gives false. With -y a leftover file of the wrong size is overwritten without a question.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-y")} + args);
    const bool ok = p.waitForFinished(900000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return ok;
}

bool makeContent()
{
    const QString size = QStringLiteral("%1x%2").arg(kWidth).arg(kHeight);
    const QString src = QStringLiteral("testsrc2=size=%1:rate=%2").arg(size).arg(kFps);
    // The exact byte count decides whether a file can be reused, so a missing or cut-off one is
    // made again. Planar 4:2:0 takes 1.5 bytes a pixel: 30 x 1920 x 1080 x 3 / 2 = 93312000. The
    // qint64 cast comes first so that the product is computed in 64 bits. Only the size is
    // compared, so a change of pattern that keeps the size needs the old files deleted.
    if (QFileInfo(yuvFile()).size() != qint64(kLoopFrames) * kWidth * kHeight * 3 / 2)
        if (!ffmpeg({"-loglevel", "error", "-f", "lavfi", "-i", src, "-frames:v", QString::number(kLoopFrames), "-pix_fmt",
                     "yuv420p", "-f", "rawvideo", yuvFile()}))
            return false;
    if (QFileInfo(bgraFile()).size() != qint64(kLoopFrames) * kWidth * kHeight * 4)
        if (!ffmpeg({"-loglevel", "error", "-f", "lavfi", "-i", src, "-frames:v", QString::number(kLoopFrames), "-pix_fmt",
                     "bgra", "-f", "rawvideo", bgraFile()}))
            return false;
    // Four bytes per sample pair (two channels of 16 bits): 20 x 44100 x 4 = 3528000.
    if (QFileInfo(pcmFile()).size() != qint64(kSeconds) * kRate * 4)
        if (!ffmpeg({"-loglevel", "error", "-f", "lavfi", "-i",
                     QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(kRate).arg(kSeconds), "-ac", "2",
                     "-f", "s16le", pcmFile()}))
            return false;
    return true;
}

double cpuSelf()
{
    // RUSAGE_SELF sums user and system time over all threads of this process, so encoder worker
    // threads count and the figure can exceed wall time.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Reads frame i (looped) of a raw file into `out` (the page cache holds the file after the first loop).
bool readFrame(QFile& f, int i, std::vector<uint8_t>& out)
{
    // The size of `out` sets the picture size, so the caller must size it to exactly one picture.
    // Picture 31 is read from offset 1 x size; a short read gives false.
    const qint64 size = qint64(out.size());
    return f.seek(size * (i % kLoopFrames)) && f.read(reinterpret_cast<char*>(out.data()), size) == size;
}

// Child: one encode through our encoder; prints "wall cpu" of the encoding.
int runOurs(bool assetWriter)
{
    // The exit code tells the failed step: 2 opening the content, 3 opening the encoder, 4 reading
    // a picture, 5 finishing the file.
    QFile video(assetWriter ? bgraFile() : yuvFile());
    QFile pcm(pcmFile());
    if (!video.open(QIODevice::ReadOnly) || !pcm.open(QIODevice::ReadOnly)) return 2;
    // One packed picture: 1920 x 1080 x 4 = 8294400 bytes for BGRA, x 3 / 2 = 3110400 for 4:2:0.
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * (assetWriter ? 4 : 3) / (assetWriter ? 1 : 2));
    const QByteArray sound = pcm.readAll();
    const auto* samples = reinterpret_cast<const int16_t*>(sound.constData());
    const int64_t totalSamples = int64_t(sound.size()) / 4;
    const QString out = outFile(assetWriter ? "asset" : "library");
    QElapsedTimer timer;
    // The clocks start once the sound is in memory. Setting up the encoder, reading the pictures
    // and finishing the file all fall inside the measured time.
    const double cpu0 = cpuSelf();
    timer.start();
    const int frames = kSeconds * kFps;
    if (!assetWriter) {
        VideoEncode enc;
        if (!enc.openOutput(out, QStringLiteral("H264"), kVideoKbps, QStringLiteral("AAC"), kRate, kWidth, kHeight, kFps,
                            QStringLiteral("Stereo"), kAudioKbps, nullptr, nullptr))
            return 3;
        for (int i = 0; i < frames; ++i) {
            if (!readFrame(video, i, frame)) return 4;
            // The record points into `frame`, which the next readFrame overwrites. The planes lie
            // back to back: plane1 starts at byte 2073600, and plane2 a quarter of that further
            // on, at 2592000.
            DecodeFrame rec;
            rec.width = kWidth;
            rec.height = kHeight;
            rec.plane0 = frame.data();
            rec.plane1 = frame.data() + size_t(kWidth) * kHeight;
            rec.plane2 = rec.plane1 + size_t(kWidth) * kHeight / 4;
            rec.time = double(i) / kFps;
            enc.writeVideoFrame(rec);
        }
        // `at` counts sample pairs, hence `at * 2` into the interleaved data. Only whole blocks
        // are sent, so a shorter rest at the end is left out.
        const int block = enc.audioFrameSize();
        for (int64_t at = 0; at + block <= totalSamples; at += block)
            enc.writeAudioSamples(samples + at * 2, block, kRate, 2, float(double(at) / kRate));
        if (!enc.finish()) return 5;
    } else {
        auto enc = TechAssetEncoder::create();
        // The audio bit rate goes in as 128000 here, whereas openOutput above gets 128.
        enc->exportWithPath(out, QSizeF(kWidth, kHeight), kFps, QStringLiteral("H264"), kVideoKbps, QStringLiteral("AAC"),
                            kAudioKbps * 1000, kRate, 2);
        enc->startVideoSession();
        for (int i = 0; i < frames; ++i) {
            // A fresh buffer per picture, as the export reads each one back from the compositor.
            auto buffer = PixelBuffer::create(kPixelFormat32BGRA, kWidth, kHeight);
            if (!readFrame(video, i, frame)) return 4;
            // Copied row by row because the buffer's row stride may be larger than the 7680 bytes
            // of a packed row.
            for (int r = 0; r < kHeight; ++r)
                std::memcpy(buffer->baseAddressOfPlane(0) + size_t(r) * buffer->bytesPerRowOfPlane(0),
                            frame.data() + size_t(r) * kWidth * 4, size_t(kWidth) * 4);
            // Time is given in units of 1/2147483647 s: picture 15 is at 0.5 s, which truncates to
            // 1073741823.
            enc->encodeFrameWithBuffer(VideoBufferObject::objectForPixbuffer(buffer),
                                       QVMediaTime::make(int64_t(double(i) / kFps * 2147483647.0), 2147483647));
        }
        // The sound session starts after the last picture. Each block holds 1024 pairs, so 861
        // blocks carry 881664 of the 882000 pairs and the last 336 are left out.
        enc->startAudioSession();
        std::vector<float> block(2048);
        for (int64_t at = 0; at + 1024 <= totalSamples; at += 1024) {
            // Scales 16-bit samples to -1.0 up to just under 1.0: 16384 becomes 0.5.
            for (int k = 0; k < 2048; ++k) block[size_t(k)] = samples[at * 2 + k] / 32768.0f;
            const double t = double(at) / kRate;
            enc->encodeAudioFrameWithBuffer(AudioBufferObject::objectForSampleBuffer(enc->createAudioSample(block.data(), 1024, 2, t, 4)),
                                            QVMediaTime::make(int64_t(t * 2147483647.0), 2147483647));
        }
        // Completion arrives through a callback, so events are processed until it has run. `ok`
        // starts false, so running into the 15-minute limit also ends as a failure.
        bool done = false, ok = false;
        enc->finishSessionWithHander([&](const QString&, const std::optional<QVError>& e) { done = true; ok = !e; }, nullptr);
        QElapsedTimer guard;
        guard.start();
        while (!done && guard.elapsed() < 900000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!ok) return 5;
    }
    std::printf("%f %f\n", timer.nsecsElapsed() / 1e9, cpuSelf() - cpu0);
    return 0;
}

struct Sample {
    double fps = 0, wall = 0, cpu = 0, peakMb = 0;
};

// Runs this program in a mode (or the ffmpeg program) as a child; its peak memory from wait4.
bool runChild(const std::vector<std::string>& argv, std::string& out, double& peakMb)
{
    int pipefd[2];
    if (pipe(pipefd) != 0) return false;
    const pid_t pid = fork();
    // Standard output and error share the pipe, since the encoders print their times on the first
    // and ffmpeg on the second. _exit is reached only if execvp fails; it skips the exit handlers
    // and stdio buffers copied from the parent, and 127 makes the run count as failed.
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see the end of the stream.
    // Reading to the end before waiting keeps a talkative child from blocking on a full pipe.
    close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    rusage u{};
    // wait4 reports the usage of this one child; RUSAGE_CHILDREN would give the largest peak of
    // all children so far. Linux counts ru_maxrss in KiB, so 204800 becomes 200.
    if (wait4(pid, &status, 0, &u) != pid) return false;
    peakMb = u.ru_maxrss / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runFfmpeg(bool bgra, Sample& s)
{
    // `-stream_loop` counts repeats after the first pass: 19 more passes of 30 pictures make the
    // same 600 pictures that our encoder gets. It must stand before the `-i` it applies to.
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // The "bench:" lines are printed at the info level.
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "info", "-benchmark", "-y",
                                  "-f", "rawvideo", "-pix_fmt", bgra ? "bgra" : "yuv420p", "-s", size, "-r",
                                  std::to_string(kFps), "-stream_loop", std::to_string(kSeconds - 1), "-i",
                                  (bgra ? bgraFile() : yuvFile()).toStdString(), "-f", "s16le", "-ar",
                                  std::to_string(kRate), "-ac", "2", "-i", pcmFile().toStdString(), "-c:v", "libx264"};
    // The BGRA case asks for yuv420p output, so ffmpeg's time includes the colour conversion. The
    // interval of 8 is rint(7.5).
    if (bgra) {
        // The asset writer's settings: x264's default preset, a key frame every rint(0.25 x fps) pictures.
        for (const char* a : {"-pix_fmt", "yuv420p", "-g", "8", "-bf", "0"}) argv.emplace_back(a);
    } else {
        // The media-library encoder's settings.
        for (const char* a : {"-preset", "slow", "-tune", "zerolatency", "-g", "10", "-bf", "0"}) argv.emplace_back(a);
    }
    for (const std::string& a : {std::string("-b:v"), std::to_string(kVideoKbps) + "k", std::string("-c:a"), std::string("aac"),
                                 std::string("-b:a"), std::to_string(kAudioKbps) + "k", outFile(bgra ? "ffmpeg-bgra" : "ffmpeg").toStdString()})
        argv.push_back(a);
    std::string out;
    if (!runChild(argv, out, s.peakMb)) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", out.c_str());
        return false;
    }
    // "bench: utime=12.3s stime=0.4s rtime=5.6s": the transcode itself, start-up not counted.
    const QString text = QString::fromStdString(out);
    // With the sample line above, cpu is 12.3 + 0.4 = 12.7 s, wall 5.6 s and the rate 600 / 5.6 =
    // 107.1 fps.
    const auto m = QRegularExpression(QStringLiteral("utime=([0-9.]+)s stime=([0-9.]+)s rtime=([0-9.]+)s")).match(text);
    if (!m.hasMatch()) {
        std::fprintf(stderr, "no timing from ffmpeg: %s\n", out.c_str());
        return false;
    }
    s.cpu = m.captured(1).toDouble() + m.captured(2).toDouble();
    s.wall = m.captured(3).toDouble();
    s.fps = kSeconds * kFps / s.wall;
    return true;
}

bool runOursChild(const char* self, bool asset, Sample& s)
{
    std::string out;
    if (!runChild({self, asset ? "--asset" : "--library"}, out, s.peakMb)) {
        std::fprintf(stderr, "encoder failed: %s\n", out.c_str());
        return false;
    }
    // Finds the newline before the last line, so log text printed earlier is skipped; starting at
    // size - 2 steps over the closing newline. With empty output the search finds nothing, sscanf
    // reads no numbers and the run fails.
    const size_t line = out.rfind('\n', out.size() - 2);
    if (std::sscanf(out.c_str() + (line == std::string::npos ? 0 : line + 1), "%lf %lf", &s.wall, &s.cpu) != 2) {
        std::fprintf(stderr, "no timing from the encoder: %s\n", out.c_str());
        return false;
    }
    s.fps = kSeconds * kFps / s.wall;
    return true;
}

void print(const char* name, std::vector<Sample> v)
{
    // `field` is a pointer to a Sample member, so one lambda serves all four columns. The list
    // must not be empty. For an even count the median is the upper middle value: of 4 runs, the
    // third smallest.
    auto stat = [&](auto field, const char* unit) {
        std::vector<double> x;
        for (const Sample& s : v) x.push_back(s.*field);
        std::sort(x.begin(), x.end());
        std::printf("  %-9s min %8.2f  median %8.2f  max %8.2f %s\n", unit, x.front(), x[x.size() / 2], x.back(), unit);
    };
    std::printf("%s (%zu runs)\n", name, v.size());
    stat(&Sample::fps, "fps");
    stat(&Sample::wall, "s wall");
    stat(&Sample::cpu, "s cpu");
    stat(&Sample::peakMb, "MB peak");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DispatchQueue::attachMainQueue();
    if (argc > 1 && (std::strcmp(argv[1], "--library") == 0 || std::strcmp(argv[1], "--asset") == 0))
        return runOurs(std::strcmp(argv[1], "--asset") == 0);
    // Text that isn't a number turns into 0 and is raised to 1, so each list gets at least one
    // sample before print.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("making content in %s ...\n", qPrintable(folder()));
    if (!makeContent()) return 1;
    std::vector<Sample> library, asset, ffLibrary, ffAsset;
    for (int i = 0; i < runs; ++i) {
        // One Sample serves all four measurements; each successful call sets every field before it
        // is copied into its list.
        Sample s;
        if (!runOursChild(argv[0], false, s)) return 1;
        library.push_back(s);
        if (!runFfmpeg(false, s)) return 1;
        ffLibrary.push_back(s);
        if (!runOursChild(argv[0], true, s)) return 1;
        asset.push_back(s);
        if (!runFfmpeg(true, s)) return 1;
        ffAsset.push_back(s);
        std::printf("run %d done\n", i + 1);
    }
    print("media-library encoder (yuv420p in; x264 slow/zerolatency)", library);
    print("ffmpeg, same settings", ffLibrary);
    print("asset-writer encoder (BGRA in; x264 default preset)", asset);
    print("ffmpeg, same settings", ffAsset);
    // Only the encoded outputs are deleted; the raw content stays for makeContent to reuse next
    // time.
    for (const char* tag : {"library", "asset", "ffmpeg", "ffmpeg-bgra"}) QFile::remove(outFile(tag));
    return 0;
}
