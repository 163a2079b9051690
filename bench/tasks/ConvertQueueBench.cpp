// Converts one 20 s 1080p30 H.264/AAC MP4 to the default "MP4" preset through the conversion queue (the
// import: open, encode information, task and project; then the queue's export with the project compositor
// and the asset writer), through the ffmpeg program with the asset writer's exact x264 settings, through the
// conversion job's command-line driver (quellix-convert), and through the asset writer alone, in one run,
// alternating. Every line runs as a child process of its own (the queue and the writer alone in a second copy
// of this program), so that wall time, CPU time (user and system) and peak resident memory are that
// conversion's alone; prints min/median/max of each and the ratios of the medians to the ffmpeg program's.
// The writer alone is fed the source's pictures and sound decoded into memory before its clock starts: the
// limit any conversion with these settings can reach here (its peak memory is given less the decoded source).
// Like for like: the x264 option string each H.264 output carries (its "x264 - core ... options: ..." SEI) is
// read back and compared with the ffmpeg program's key by key; any difference is printed and fails the run
// (exit status 6); no key is left out, the thread counts included (set equal). Each output is checked with
// ffprobe (video frames, duration, size) and its PSNR against the source printed.
// Then a 10 s 2160p30 HEVC 10-bit/AAC MP4 to the same preset at 1080p, through the queue, the ffmpeg program
// (scaled and brought to 8 bits by its scale filter, averaging as the queue does) and the driver, alternating
// in the same way and checked in the same way.
// Usage: bench_tasks [runs] [lines] (3 runs unless given; `lines` a comma-separated choice of "hd" (the 1080p
// lines), "4k" and "more" (the colour adjustment and MKV lines), all of them unless given; "adjust" alone runs
// only the colour adjustment's line, with its ratios round by round). Every folder of
// the application (XDG) points at a fresh private folder for the run, so the queue's start-up purge never
// meets the user's own projects; the input is made there once with the ffmpeg program before any timing.
// Pin the whole run (taskset) to compare on a fixed set of CPUs: the thread counts follow the CPUs this
// process may use.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "av/PixelBuffer.h"
#include "decode/AudioBufferObject.h"
#include "decode/VideoBufferObject.h"
#include "export/TechAssetEncoder.h"
#include "foundation/CpuBudget.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "model/QVProject.h"
#include "model/QVRenderParameter.h"
#include "model/QVSource.h"
#include "render/QVSourceFrameReader.h"
#include "support/ChildProcessTiming.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"
#include "tasks/TechConvertExport.h"
#include "tasks/VideoParams.h"

namespace {

using bench::cpuSecondsOf;
using bench::runProgram;
using bench::spreadOf;

constexpr double kSeconds = 20;
// The length of the 4K source.
constexpr double k4kSeconds = 10;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Runs the event loop until `condition` holds. The loop sleeps until an event comes (the tick wakes it at
// least every 20 ms): processEvents with a time limit never sleeps, and a spinning main thread would take
// a CPU from the conversion it measures.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(20);
    while (!condition()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The child of the queue line: one conversion of `input` through the queue into `folder`. Prints the import's
// wall time and the output's path.
// `resolution` ("1920*1080"), when not empty, is the output's size.
int queueChild(const QString& input, const QString& folder, const QString& resolution)
{
    ConvertDataManager manager;
    manager.setExportFactory(TechConvertExport::factory());
    manager.goableOutputParams->filePath = folder;
    if (!resolution.isEmpty()) manager.goableOutputParams->resolutions = resolution;
    QElapsedTimer t;
    t.start();
    const auto import = ConvertTaskImport::create(manager, QVSourceFrameReader::provider());
    import->addTaskWithFileURLs({QUrl::fromLocalFile(input)});
    if (!waitFor([&] { return !import->isLoadingFiles() && import->waitingAddURLs().isEmpty(); }, 60000)) return 1;
    if (manager.convertTasks.isEmpty() || !manager.convertTasks.first()->project) return 1;
    const std::shared_ptr<ConvertTask> task = manager.convertTasks.first();
    const double importSeconds = t.nsecsElapsed() / 1e9;
    manager.startConvertWithTask(task);
    const bool ended = waitFor([&] { return task->status == ConvertTask::kFinished || task->status == ConvertTask::kFailed; },
                               600000);
    if (!ended || task->status != ConvertTask::kFinished || !task->outputParams->filePath) return 1;
    std::printf("import %.6f\noutput %s\n", importSeconds, qPrintable(*task->outputParams->filePath));
    return 0;
}

// Reads exactly `size` bytes from `pipe`; false at its end or on an error.
bool readAll(FILE* pipe, char* data, size_t size)
{
    while (size > 0) {
        const size_t got = std::fread(data, 1, size, pipe);
        if (got == 0) return false;
        data += got;
        size -= got;
    }
    return true;
}

// The child of the writer-alone line: decodes every picture of `input` (planar 4:2:0) and its sound (float,
// interleaved stereo at `sampleRate`) into memory with the ffmpeg program, then times only the asset writer
// with the queue's settings taking them from this thread as fast as it accepts them. Prints the encode's wall
// and CPU seconds (this process alone) and the bytes of decoded source it held.
int encoderChild(const QString& input, const QString& output, float fps, int kbps, int audioKbps, int sampleRate)
{
    const auto frames = int64_t(std::llround(kSeconds * fps));
    const QByteArray in = QFile::encodeName(input);
    const QByteArray videoCommand = "ffmpeg -nostdin -loglevel error -i '" + in + "' -map 0:v:0 -r " + QByteArray::number(fps) +
                                    " -f rawvideo -pix_fmt yuv420p -";
    FILE* video = popen(videoCommand.constData(), "r");
    if (!video) return 1;
    std::vector<std::shared_ptr<PixelBuffer>> pictures;
    for (int64_t i = 0; i < frames; ++i) {
        auto p = PixelBuffer::create(kPixelFormat420YpCbCr8Planar, kWidth, kHeight);
        if (!p) break;
        // What the decoder reads from the untagged HD source, and what the writer writes: the pictures go in
        // as they are, with no conversion of matrix.
        p->setColorMatrix(ColorMatrix::BT709);
        bool ok = true;
        for (int plane = 0; plane < 3 && ok; ++plane)
            for (int y = 0; y < p->heightOfPlane(plane) && ok; ++y)
                ok = readAll(video,
                             reinterpret_cast<char*>(p->baseAddressOfPlane(plane)) + size_t(y) * p->bytesPerRowOfPlane(plane),
                             size_t(p->widthOfPlane(plane)));
        if (!ok) break;
        pictures.push_back(std::move(p));
    }
    pclose(video);
    const QByteArray audioCommand = "ffmpeg -nostdin -loglevel error -i '" + in + "' -map 0:a:0 -ac 2 -ar " +
                                    QByteArray::number(sampleRate) + " -f f32le -";
    FILE* audio = popen(audioCommand.constData(), "r");
    if (!audio) return 1;
    std::vector<float> sound;
    float chunk[8192];
    for (size_t got; (got = std::fread(chunk, sizeof(float), 8192, audio)) > 0;) sound.insert(sound.end(), chunk, chunk + got);
    pclose(audio);
    if (int64_t(pictures.size()) != frames || sound.empty()) {
        std::fprintf(stderr, "decoded %zu of %lld pictures, %zu samples\n", pictures.size(), (long long)frames, sound.size());
        return 1;
    }
    const int64_t soundFrames = int64_t(sound.size() / 2);

    QElapsedTimer t;
    const double cpu = cpuSecondsOf(RUSAGE_SELF);
    t.start();
    const auto encoder = TechAssetEncoder::create();
    if (!encoder->exportWithPath(output, QSizeF(kWidth, kHeight), fps, QStringLiteral("H264"), kbps, QStringLiteral("AAC"),
                                 audioKbps * 1000, sampleRate, 2, 2))
        return 1;
    encoder->startVideoSession();
    encoder->startAudioSession();
    constexpr int64_t kBlock = 1024;
    int64_t samplesDone = 0;
    for (int64_t i = 0; i < frames; ++i) {
        if (!encoder->encodeFrameWithBuffer(VideoBufferObject::objectForPixbuffer(pictures[size_t(i)]),
                                            QVMediaTime::make(i * 1000, int32_t(std::lround(fps * 1000)))))
            return 1;
        // The sound up to this picture's end.
        while (samplesDone < soundFrames && double(samplesDone) / sampleRate < double(i + 1) / fps) {
            const int64_t n = std::min(kBlock, soundFrames - samplesDone);
            const auto sample = encoder->createAudioSample(sound.data() + samplesDone * 2, uint64_t(n), 2,
                                                           double(samplesDone) / sampleRate, 4);
            if (!sample || !encoder->encodeAudioFrameWithBuffer(AudioBufferObject::objectForSampleBuffer(sample),
                                                                QVMediaTime::make(samplesDone, sampleRate)))
                return 1;
            samplesDone += n;
        }
    }
    bool done = false, ok = false;
    encoder->finishSessionWithHander(
        [&](const QString&, const std::optional<QVError>& error) {
            ok = !error;
            done = true;
        },
        [](float) {});
    if (!waitFor([&] { return done; }, 600000) || !ok) return 1;
    std::printf("wall %.6f\ncpu %.6f\nheld %lld\n", t.nsecsElapsed() / 1e9, cpuSecondsOf(RUSAGE_SELF) - cpu,
                (long long)(pictures.size() * size_t(kWidth * kHeight * 3 / 2) + sound.size() * sizeof(float)));
    return 0;
}

// The child of the compositor and media-library lines: the queue's conversion of `input` into `folder` in
// `format`, with the clip's saturation set to `saturation` (0: none) before it starts, which takes the picture
// through the compositor. Prints the output's path.
int queueWithChild(const QString& input, const QString& folder, const QString& format, double saturation)
{
    ConvertDataManager manager;
    manager.setExportFactory(TechConvertExport::factory());
    manager.goableOutputParams->filePath = folder;
    manager.goableOutputParams->formatType = format;
    if (format != QLatin1String("MP4")) manager.goableOutputParams->video_codes = QStringLiteral("H264");
    const auto import = ConvertTaskImport::create(manager, QVSourceFrameReader::provider());
    import->addTaskWithFileURLs({QUrl::fromLocalFile(input)});
    if (!waitFor([&] { return !import->isLoadingFiles() && import->waitingAddURLs().isEmpty(); }, 60000)) return 1;
    if (manager.convertTasks.isEmpty() || !manager.convertTasks.first()->project) return 1;
    const std::shared_ptr<ConvertTask> task = manager.convertTasks.first();
    if (saturation != 0) {
        const QVSourceList clips = task->project->assetClips();
        if (clips.isEmpty() || !clips.first() || !clips.first()->renderParameter()) return 1;
        clips.first()->renderParameter()->setSaturation(saturation);
    }
    manager.startConvertWithTask(task);
    const bool ended = waitFor([&] { return task->status == ConvertTask::kFinished || task->status == ConvertTask::kFailed; },
                               600000);
    if (!ended || task->status != ConvertTask::kFinished || !task->outputParams->filePath) return 1;
    std::printf("output %s\n", qPrintable(*task->outputParams->filePath));
    return 0;
}

// The "key value" lines a child printed into `file`.
std::map<QString, QString> childReport(const QString& file)
{
    std::map<QString, QString> report;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return report;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0) report[QString::fromUtf8(line.left(space))] = QString::fromUtf8(line.mid(space + 1));
    }
    return report;
}

// The x264 option string of the first H.264 stream in `file` (the user-data SEI x264 writes into its first
// picture: "x264 - core N ... - options: key=value ..."), or empty when the file holds none.
QString x264Options(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    static const QByteArray kCore("x264 - core ");
    static const QByteArray kOptions("options: ");
    QByteArray window;
    while (!f.atEnd()) {
        window += f.read(1 << 20);
        const qsizetype core = window.indexOf(kCore);
        if (core >= 0) {
            const qsizetype options = window.indexOf(kOptions, core);
            if (options >= 0) {
                qsizetype end = options + kOptions.size();
                while (end < window.size() && uchar(window[end]) >= 0x20 && uchar(window[end]) < 0x7f) ++end;
                if (end < window.size()) return QString::fromLatin1(window.mid(options + kOptions.size(), end - options - kOptions.size()));
            }
            window = window.mid(core); // the string goes on in the next read
        } else {
            window = window.right(kCore.size());
        }
    }
    return {};
}

std::map<QString, QString> optionMap(const QString& options)
{
    std::map<QString, QString> map;
    for (const QString& word : options.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        map[eq < 0 ? word : word.left(eq)] = eq < 0 ? QString() : word.mid(eq + 1);
    }
    return map;
}

// Prints `name`'s x264 options and every key where they differ from `reference`'s; true when they are equal.
bool sameOptions(const char* name, const QString& options, const QString& reference)
{
    std::printf("x264 options %-7s %s\n", name, options.isEmpty() ? "(none found)" : qPrintable(options));
    if (options.isEmpty()) return false;
    const auto mine = optionMap(options), theirs = optionMap(reference);
    bool same = true;
    for (const auto& [key, value] : theirs)
        if (const auto it = mine.find(key); it == mine.end() || it->second != value) {
            std::printf("MISMATCH %s: %s=%s, ffmpeg %s=%s\n", name, qPrintable(key),
                        it == mine.end() ? "(absent)" : qPrintable(it->second), qPrintable(key), qPrintable(value));
            same = false;
        }
    for (const auto& [key, value] : mine)
        if (!theirs.count(key)) {
            std::printf("MISMATCH %s: %s=%s, absent from ffmpeg's\n", name, qPrintable(key), qPrintable(value));
            same = false;
        }
    return same;
}

// ffprobe's figures of `file`: video packets counted, the container's duration and size; and the mean PSNR
// (all planes) of its pictures against `source`'s (scaled to the output's size). False when a figure is missing or the frames are not
// `frames`.
bool checkOutput(const char* name, const QString& file, const QString& source, int64_t frames)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,width,height,nb_read_packets:format=duration,size"), QStringLiteral("-of"),
                 QStringLiteral("default=nw=1"), file});
    if (!probe.waitForFinished(120000) || probe.exitCode() != 0) {
        std::printf("%-7s ffprobe failed\n", name);
        return false;
    }
    std::map<QString, QString> p;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0) p[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1).trimmed());
    }
    QProcess psnr;
    psnr.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-i"), file,
                                          QStringLiteral("-i"), source, QStringLiteral("-lavfi"),
                                          QStringLiteral("[1:v][0:v]scale2ref=flags=area[r][o];[o][r]psnr"),
                                          QStringLiteral("-f"), QStringLiteral("null"),
                                          QStringLiteral("-")});
    QString average = QStringLiteral("?");
    if (psnr.waitForFinished(300000) && psnr.exitCode() == 0) {
        const auto m = QRegularExpression(QStringLiteral("PSNR .* average:([0-9.inf]+)")).match(QString::fromUtf8(psnr.readAllStandardError()));
        if (m.hasMatch()) average = m.captured(1);
    }
    const bool ok = p[QStringLiteral("codec_name")] == QLatin1String("h264") &&
                    p[QStringLiteral("nb_read_packets")].toLongLong() == frames && p[QStringLiteral("duration")].toDouble() > 0;
    std::printf("%-7s %s %sx%s, %s video frames, %.3f s, %.2f MB, PSNR %s dB%s\n", name, qPrintable(p[QStringLiteral("codec_name")]),
                qPrintable(p[QStringLiteral("width")]), qPrintable(p[QStringLiteral("height")]),
                qPrintable(p[QStringLiteral("nb_read_packets")]), p[QStringLiteral("duration")].toDouble(),
                p[QStringLiteral("size")].toDouble() / 1e6, qPrintable(average), ok ? "" : "  (NOT the expected output)");
    return ok;
}

// One line's figures over the runs: wall and CPU seconds, peak resident KiB.
struct Line {
    const char* name;
    std::vector<double> wall, cpu, peakMiB;
};

void printLine(const Line& l, const Line& ffmpeg)
{
    const auto w = spreadOf(l.wall), c = spreadOf(l.cpu), m = spreadOf(l.peakMiB);
    const auto fw = spreadOf(ffmpeg.wall), fc = spreadOf(ffmpeg.cpu), fm = spreadOf(ffmpeg.peakMiB);
    std::printf("%-7s wall s %7.3f [%7.3f %7.3f]  cpu s %7.3f [%7.3f %7.3f]  peak MiB %6.0f [%6.0f %6.0f]", l.name,
                w.median, w.min, w.max, c.median, c.min, c.max, m.median, m.min, m.max);
    if (&l != &ffmpeg)
        std::printf("  speed %.2fx  cpu %.2fx  memory %.2fx", fw.median / w.median, c.median / fc.median, m.median / fm.median);
    std::printf("\n");
}

// The compositor road and the media-library encoder's road, each beside the ffmpeg program doing the same work
// with the same x264 options, alternating, `runs` rounds: one colour adjustment (the clip's saturation, which
// leaves the straight road) into the MP4 preset, the ffmpeg program with the same x264 options and its eq
// filter; and the same file into MKV (the media-library encoder: x264's slow preset, zerolatency tune), the
// ffmpeg program with that preset, tune and the encoder's other settings (frame threads, as the writer asks
// for, in place of the tune's slices). Prints both lines and their ratios,
// and compares the outputs' x264 options; `adjustOnly` leaves the MKV line out. Returns 0, or the exit status
// of the run's failure.
int compositorAndMediaLibraryLines(const QString& self, const QString& input, const QString& out, const QString& report,
                                   const QStringList& mp4Args, const QString& kbps, const QString& fps,
                                   const QString& audioKbps, const QString& sampleRate, const QString& threads,
                                   int64_t frames, int runs, bool adjustOnly = false)
{
    // The saturation of the clip (+36 in the editor's units, a factor of 1.2) and the same factor of the eq filter.
    constexpr double kSaturation = 36;
    const QString adjustedReference = QDir(out).filePath(QStringLiteral("ffmpeg-adjusted.mp4"));
    QStringList adjustedArgs = mp4Args;
    adjustedArgs.removeLast();
    adjustedArgs << QStringLiteral("-vf") << QStringLiteral("eq=saturation=1.2") << adjustedReference;

    // The media-library road's key-frame distance follows the source: read from a first conversion of its own.
    const auto queueWith = [&](const QString& format, double saturation, QString& output) {
        const bench::ChildRun run = bench::runChild(
            self, {QStringLiteral("--queue-with"), input, out, format, QString::number(saturation)}, report);
        output = childReport(report)[QStringLiteral("output")];
        return run.ok && !output.isEmpty() ? run : bench::ChildRun{};
    };
    QString mkvOutput, adjustedOutput;
    if (adjustOnly) {
        // Only the colour adjustment's line.
    } else if (!queueWith(QStringLiteral("MKV"), 0, mkvOutput).ok) {
        std::fprintf(stderr, "the queue's MKV conversion failed\n");
        return 8;
    }
    const auto mkvOptions = optionMap(x264Options(mkvOutput));
    const QString keyint = mkvOptions.count(QStringLiteral("keyint")) ? mkvOptions.at(QStringLiteral("keyint")) : QString();
    if (keyint.isEmpty() && !adjustOnly) {
        std::fprintf(stderr, "the queue's MKV output holds no x264 options\n");
        return 8;
    }
    const QString mkvReference = QDir(out).filePath(QStringLiteral("ffmpeg.mkv"));
    const QStringList mkvArgs{
        "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", input, "-c:v", "libx264", "-preset", "slow", "-tune",
        "zerolatency", "-x264-params", "sliced-threads=0", "-b:v", kbps + QStringLiteral("k"), "-g", keyint, "-bf", "0",
        "-threads", threads, "-r", fps,
        "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-c:a", "aac",
        "-b:a", audioKbps + QStringLiteral("k"), "-ar", sampleRate, "-ac", "2", mkvReference};

    Line adjusted{"adjust", {}, {}, {}}, adjustedProgram{"ffmpeg", {}, {}, {}}, mkv{"mkv", {}, {}, {}},
        mkvProgram{"ffmpeg", {}, {}, {}};
    auto add = [](Line& l, const bench::ChildRun& run) {
        l.wall.push_back(run.wall);
        l.cpu.push_back(run.cpu);
        l.peakMiB.push_back(run.peakKiB / 1024.0);
    };
    for (int i = 0; i < runs; ++i) {
        for (const QString& f : {adjustedOutput, adjustedReference, mkvOutput, mkvReference})
            if (!f.isEmpty()) QFile::remove(f);
        bench::ChildRun run = queueWith(QStringLiteral("MP4"), kSaturation, adjustedOutput);
        if (!run.ok) {
            std::fprintf(stderr, "the queue's conversion with a colour adjustment failed\n");
            return 8;
        }
        add(adjusted, run);
        run = bench::runChild(QStringLiteral("ffmpeg"), adjustedArgs);
        if (!run.ok) {
            std::fprintf(stderr, "the ffmpeg program failed (colour adjustment)\n");
            return 8;
        }
        add(adjustedProgram, run);
        if (adjustOnly) continue;
        run = queueWith(QStringLiteral("MKV"), 0, mkvOutput);
        if (!run.ok) {
            std::fprintf(stderr, "the queue's MKV conversion failed\n");
            return 8;
        }
        add(mkv, run);
        run = bench::runChild(QStringLiteral("ffmpeg"), mkvArgs);
        if (!run.ok) {
            std::fprintf(stderr, "the ffmpeg program failed (MKV)\n");
            return 8;
        }
        add(mkvProgram, run);
    }

    std::printf("one colour adjustment (saturation 1.2; the compositor road) to the MP4 preset, beside the ffmpeg "
                "program with the same x264 options and eq=saturation=1.2, %d runs each, median [min max]\n",
                runs);
    printLine(adjustedProgram, adjustedProgram);
    printLine(adjusted, adjustedProgram);
    const auto ratio = [](const Line& l, const Line& p) { return spreadOf(l.cpu).median / spreadOf(p.cpu).median; };
    const double adjustedCpu = ratio(adjusted, adjustedProgram);
    std::printf("one colour adjustment beside ffmpeg: CPU %.2fx (goal <= 1.15: %s), peak memory %.2fx\n", adjustedCpu,
                adjustedCpu <= 1.15 ? "met" : "NOT met",
                spreadOf(adjusted.peakMiB).median / spreadOf(adjustedProgram.peakMiB).median);
    // The two runs of one round ran back to back: their ratios see the same load on the machine.
    std::vector<double> pairedCpu, pairedMemory;
    for (size_t i = 0; i < adjusted.cpu.size(); ++i) {
        pairedCpu.push_back(adjusted.cpu[i] / adjustedProgram.cpu[i]);
        pairedMemory.push_back(adjusted.peakMiB[i] / adjustedProgram.peakMiB[i]);
    }
    const auto pc = spreadOf(pairedCpu), pm = spreadOf(pairedMemory);
    std::printf("one colour adjustment beside ffmpeg, round by round: CPU %.2fx [%.2f %.2f], peak memory %.2fx [%.2f %.2f]\n",
                pc.median, pc.min, pc.max, pm.median, pm.min, pm.max);
    if (adjustOnly) {
        const bool same = sameOptions("adjust", x264Options(adjustedOutput), x264Options(adjustedReference));
        const bool whole = checkOutput("adjust", adjustedOutput, input, frames);
        return !same ? 6 : whole ? 0 : 7;
    }
    std::printf("MKV (the media-library encoder: x264 slow, zerolatency), beside the ffmpeg program with the same preset, "
                "tune and settings, %d runs each, median [min max]\n",
                runs);
    printLine(mkvProgram, mkvProgram);
    printLine(mkv, mkvProgram);
    const double mkvCpu = ratio(mkv, mkvProgram);
    std::printf("MKV beside ffmpeg: CPU %.2fx (goal <= 1.1: %s)\n", mkvCpu, mkvCpu <= 1.1 ? "met" : "NOT met");

    const QString adjustedOptions = x264Options(adjustedReference), mkvReferenceOptions = x264Options(mkvReference);
    bool same = sameOptions("ffmpeg", adjustedOptions, adjustedOptions);
    same = sameOptions("adjust", x264Options(adjustedOutput), adjustedOptions) && same;
    same = sameOptions("ffmpeg", mkvReferenceOptions, mkvReferenceOptions) && same;
    same = sameOptions("mkv", x264Options(mkvOutput), mkvReferenceOptions) && same;
    bool whole = checkOutput("adjust", adjustedOutput, input, frames);
    whole = checkOutput("mkv", mkvOutput, input, frames) && whole;
    if (!same) {
        std::printf("FAILED: the x264 options differ from the ffmpeg program's (MISMATCH lines above)\n");
        return 6;
    }
    return whole ? 0 : 7;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The children: `--queue INPUT FOLDER [RESOLUTION]`, `--queue-with INPUT FOLDER ...`,
    // `--encoder INPUT OUTPUT FPS KBPS AUDIO_KBPS SAMPLE_RATE`.
    if (argc >= 4 && (std::strcmp(argv[1], "--queue") == 0 || std::strcmp(argv[1], "--encoder") == 0 ||
                      std::strcmp(argv[1], "--queue-with") == 0)) {
        QGuiApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Quellix"));
        QCoreApplication::setApplicationName(QStringLiteral("Quellix Converter"));
        DispatchQueue::attachMainQueue();
        const QString input = QFile::decodeName(argv[2]), output = QFile::decodeName(argv[3]);
        if (std::strcmp(argv[1], "--queue") == 0) return queueChild(input, output, argc > 4 ? QString::fromUtf8(argv[4]) : QString());
        if (std::strcmp(argv[1], "--queue-with") == 0)
            return argc < 6 ? 1 : queueWithChild(input, output, QString::fromUtf8(argv[4]), atof(argv[5]));
        if (argc < 8) return 1;
        return encoderChild(input, output, float(atof(argv[4])), atoi(argv[5]), atoi(argv[6]), atoi(argv[7]));
    }

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quellix-bench-XXXXXX"));
    if (!root.isValid()) return 1;
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(v, QFile::encodeName(root.path() + QLatin1Char('/') + QLatin1String(v)));
    qputenv("XDG_VIDEOS_DIR", QFile::encodeName(root.path() + QStringLiteral("/Videos")));
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellix"));
    QCoreApplication::setApplicationName(QStringLiteral("Quellix Converter"));
    DispatchQueue::attachMainQueue();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QStringList chosen = argc > 2 ? QString::fromUtf8(argv[2]).split(QLatin1Char(',')) : QStringList();
    const auto wants = [&](const char* line) { return chosen.isEmpty() || chosen.contains(QLatin1String(line)); };

    const QString input = QDir(root.path()).filePath(QStringLiteral("bench-tasks-1080p30.mp4"));
    std::printf("making %s ...\n", qPrintable(input));
    if (!runProgram({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=20").arg(kWidth).arg(kHeight),
                     "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264", "-preset",
                     "ultrafast", "-b:v", "8M", "-pix_fmt", "yuv420p", "-g", "60", "-c:a", "aac", "-b:a", "128k", "-shortest",
                     input}))
        return 1;

    // The preset's figures, read from a manager of the same private folders the queue's children use.
    QString kbps, fps, sampleRate, audioKbps, format;
    {
        ConvertDataManager manager;
        const VideoParams& preset = *manager.goableOutputParams;
        format = preset.formatType.value_or(QString());
        kbps = preset.video_bitrates.value_or(QStringLiteral("5000"));
        fps = preset.frame_rates.value_or(QStringLiteral("30"));
        sampleRate = preset.sample_rates.value_or(QStringLiteral("44100"));
        audioKbps = preset.audio_bitrates.value_or(QStringLiteral("128"));
    }
    const QString gop = QString::number(TechAssetEncoder::maxKeyFrameIntervalForFps(fps.toFloat()));
    // The asset writer gives x264 half as many frame threads again as the CPUs this process may use.
    const QString threads = QString::number(std::max(1, CpuBudget::usableCpuCount() * 3 / 2));
    std::printf("preset %s: H.264 %s kbit/s at %s fps (key frames at most %s apart, no B-frames, %s threads), AAC %s kbit/s "
                "at %s Hz; %d usable CPUs\n",
                qPrintable(format), qPrintable(kbps), qPrintable(fps), qPrintable(gop), qPrintable(threads),
                qPrintable(audioKbps), qPrintable(sampleRate), CpuBudget::usableCpuCount());
    const int64_t frames = std::llround(kSeconds * fps.toDouble());

    const QString out = QDir(root.path()).filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString reference = QDir(out).filePath(QStringLiteral("ffmpeg.mp4"));
    const QString driverOutput = QDir(out).filePath(QStringLiteral("driver.mp4"));
    const QString encoderOutput = QDir(out).filePath(QStringLiteral("encoder.mp4"));
    const QString report = QDir(root.path()).filePath(QStringLiteral("child.txt"));
    const QString self = QCoreApplication::applicationFilePath();
    // The asset writer's video settings as the ffmpeg program's options: x264's veryfast preset, the High
    // profile, ABR at the bit rate, the writer's key-frame distance, no B-frames, its thread count, and its
    // BT.709 tags; AAC at the same rates.
    const QStringList ffmpegArgs{
        "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", input, "-c:v", "libx264", "-preset", "veryfast",
        "-profile:v", "high", "-b:v", kbps + QStringLiteral("k"), "-g", gop, "-bf", "0", "-threads", threads, "-r", fps,
        "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-c:a", "aac",
        "-b:a", audioKbps + QStringLiteral("k"), "-ar", sampleRate, "-ac", "2", reference};
    // The command-line driver converting `from` to `to` with the queue's MP4 settings (`extra` after the rate).
    const auto runDriver = [&](const QStringList& extra, const QString& from, const QString& to) {
        return bench::runChild(QStringLiteral(QUELLIX_CONVERT_PROGRAM),
                               QStringList{QStringLiteral("--quiet"), QStringLiteral("--format"), QStringLiteral("MP4"),
                                           QStringLiteral("--fps"), fps}
                                   + extra
                                   + QStringList{QStringLiteral("--video-bitrate"), kbps, QStringLiteral("--audio-bitrate"),
                                                 audioKbps, QStringLiteral("--sample-rate"), sampleRate, from, to});
    };
    // `bench_tasks RUNS adjust`: only the colour adjustment's line.
    if (argc > 2 && std::strcmp(argv[2], "adjust") == 0)
        return compositorAndMediaLibraryLines(self, input, out, report, ffmpegArgs, kbps, fps, audioKbps, sampleRate,
                                              threads, frames, runs, true);

    Line queue{"queue", {}, {}, {}}, program{"ffmpeg", {}, {}, {}}, driver{"driver", {}, {}, {}}, encoder{"encoder", {}, {}, {}};
    std::vector<double> imports;
    std::vector<double> held;
    QString queueOutput;
    auto add = [](Line& l, double wall, double cpu, long peakKiB) {
        l.wall.push_back(wall);
        l.cpu.push_back(cpu);
        l.peakMiB.push_back(peakKiB / 1024.0);
    };
    bool same = true, whole = true;
    if (wants("hd")) {
        for (int i = 0; i < runs; ++i) {
            // The last run's outputs stay for the checks.
            for (const QString& f : {queueOutput, reference, driverOutput, encoderOutput})
                if (!f.isEmpty()) QFile::remove(f);

            bench::ChildRun run = bench::runChild(self, {QStringLiteral("--queue"), input, out}, report);
            auto r = childReport(report);
            if (!run.ok || r[QStringLiteral("output")].isEmpty()) {
                std::fprintf(stderr, "the queue's conversion failed\n");
                return 2;
            }
            queueOutput = r[QStringLiteral("output")];
            imports.push_back(r[QStringLiteral("import")].toDouble());
            add(queue, run.wall, run.cpu, run.peakKiB);

            run = bench::runChild(QStringLiteral("ffmpeg"), ffmpegArgs);
            if (!run.ok) {
                std::fprintf(stderr, "the ffmpeg program failed\n");
                return 3;
            }
            add(program, run.wall, run.cpu, run.peakKiB);

            run = bench::runChild(self, {QStringLiteral("--encoder"), input, encoderOutput, fps, kbps, audioKbps, sampleRate}, report);
            r = childReport(report);
            if (!run.ok || r[QStringLiteral("wall")].isEmpty()) {
                std::fprintf(stderr, "the writer alone failed\n");
                return 4;
            }
            // Its peak less the decoded source it holds: what the writer itself took.
            held.push_back(r[QStringLiteral("held")].toDouble() / (1 << 20));
            add(encoder, r[QStringLiteral("wall")].toDouble(), r[QStringLiteral("cpu")].toDouble(),
                std::lround(run.peakKiB - held.back() * 1024));

            run = runDriver({}, input, driverOutput);
            if (!run.ok || !QFileInfo(driverOutput).isFile()) {
                std::fprintf(stderr, "the driver's conversion failed\n");
                return 5;
            }
            add(driver, run.wall, run.cpu, run.peakKiB);
        }

        std::printf("20 s 1080p30 H.264/AAC MP4 to the default MP4 preset, %d runs each, median [min max]; ratios of the "
                    "medians to ffmpeg's (speed: its wall / the line's)\n",
                    runs);
        for (const Line* l : {&program, &queue, &driver, &encoder}) printLine(*l, program);
        const auto im = spreadOf(imports);
        std::printf("queue: a process of its own from start-up to the written file; of which the import (open, encode "
                    "information, task, project) %.3f s [%.3f %.3f]\n",
                    im.median, im.min, im.max);
        std::printf("encoder: the asset writer alone with the queue's settings, fed the source decoded into memory before "
                    "its clock starts (wall and CPU of the encode only; its peak less the %.0f MiB of decoded source it holds)\n",
                    spreadOf(held).median);
        const double speed = spreadOf(program.wall).median / spreadOf(queue.wall).median;
        const double cpu = spreadOf(queue.cpu).median / spreadOf(program.cpu).median;
        const double memory = spreadOf(queue.peakMiB).median / spreadOf(program.peakMiB).median;
        std::printf("queue beside ffmpeg: speed %.2fx (goal >= 1.0: %s), CPU %.2fx (goal <= 1.0: %s), peak memory %.2fx (goal "
                    "<= 1.2: %s)\n",
                    speed, speed >= 1.0 ? "met" : "NOT met", cpu, cpu <= 1.0 ? "met" : "NOT met", memory,
                    memory <= 1.2 ? "met" : "NOT met");
        // The two runs of one round ran back to back: their ratios see the same load on the machine.
        std::vector<double> pairedSpeed, pairedCpu;
        for (size_t i = 0; i < queue.wall.size(); ++i) {
            pairedSpeed.push_back(program.wall[i] / queue.wall[i]);
            pairedCpu.push_back(queue.cpu[i] / program.cpu[i]);
        }
        const auto ps = spreadOf(pairedSpeed), pc = spreadOf(pairedCpu);
        std::printf("queue beside ffmpeg, round by round: speed %.2fx [%.2f %.2f], CPU %.2fx [%.2f %.2f]\n", ps.median, ps.min,
                    ps.max, pc.median, pc.min, pc.max);

        // Like for like: the same x264 options in every H.264 output, and each output the whole conversion.
        const QString ffmpegOptions = x264Options(reference);
        same = sameOptions("ffmpeg", ffmpegOptions, ffmpegOptions);
        same = sameOptions("queue", x264Options(queueOutput), ffmpegOptions) && same;
        same = sameOptions("driver", x264Options(driverOutput), ffmpegOptions) && same;
        same = sameOptions("encoder", x264Options(encoderOutput), ffmpegOptions) && same;
        whole = checkOutput("ffmpeg", reference, input, frames);
        whole = checkOutput("queue", queueOutput, input, frames) && whole;
        whole = checkOutput("driver", driverOutput, input, frames) && whole;
        whole = checkOutput("encoder", encoderOutput, input, frames) && whole;
    }

    bool same4k = true, whole4k = true;
    if (wants("4k")) {
        // The 4K 10-bit source to 1080p: the queue and the driver beside the ffmpeg program, alternating.
        const QString input4k = QDir(root.path()).filePath(QStringLiteral("bench-tasks-2160p30-hevc10.mp4"));
        std::printf("making %s ...\n", qPrintable(input4k));
        if (!runProgram({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=3840x2160:rate=30:duration=%1").arg(k4kSeconds), "-f",
                         "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(k4kSeconds),
                         "-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-x265-params", "log-level=error",
                         "-b:v", "20M", "-c:a", "aac", "-b:a", "128k", "-shortest", input4k}))
            return 1;
        const int64_t frames4k = std::llround(k4kSeconds * fps.toDouble());
        const QString reference4k = QDir(out).filePath(QStringLiteral("ffmpeg-4k.mp4"));
        const QString driverOutput4k = QDir(out).filePath(QStringLiteral("driver-4k.mp4"));
        const QString out4k = QDir(root.path()).filePath(QStringLiteral("out-4k"));
        QDir().mkpath(out4k);
        QStringList ffmpegArgs4k = ffmpegArgs;
        ffmpegArgs4k[ffmpegArgs4k.indexOf(input)] = input4k;
        ffmpegArgs4k.last() = reference4k;
        ffmpegArgs4k.insert(ffmpegArgs4k.size() - 1, QStringLiteral("-vf"));
        ffmpegArgs4k.insert(ffmpegArgs4k.size() - 1, QStringLiteral("scale=%1:%2:flags=area").arg(kWidth).arg(kHeight));
        Line queue4k{"queue", {}, {}, {}}, program4k{"ffmpeg", {}, {}, {}}, driver4k{"driver", {}, {}, {}};
        QString queueOutput4k;
        std::vector<double> imports4k;
        for (int i = 0; i < runs; ++i) {
            for (const QString& f : {queueOutput4k, reference4k, driverOutput4k})
                if (!f.isEmpty()) QFile::remove(f);
            bench::ChildRun run = bench::runChild(
                self, {QStringLiteral("--queue"), input4k, out4k, QStringLiteral("%1*%2").arg(kWidth).arg(kHeight)}, report);
            const auto r = childReport(report);
            if (!run.ok || r.count(QStringLiteral("output")) == 0) {
                std::fprintf(stderr, "the queue's 4K conversion failed\n");
                return 2;
            }
            queueOutput4k = r.at(QStringLiteral("output"));
            imports4k.push_back(r.count(QStringLiteral("import")) ? r.at(QStringLiteral("import")).toDouble() : 0);
            add(queue4k, run.wall, run.cpu, run.peakKiB);

            run = bench::runChild(QStringLiteral("ffmpeg"), ffmpegArgs4k);
            if (!run.ok) {
                std::fprintf(stderr, "the ffmpeg program's 4K conversion failed\n");
                return 3;
            }
            add(program4k, run.wall, run.cpu, run.peakKiB);

            run = runDriver({QStringLiteral("--size"), QStringLiteral("%1x%2").arg(kWidth).arg(kHeight)}, input4k,
                            driverOutput4k);
            if (!run.ok || !QFileInfo(driverOutput4k).isFile()) {
                std::fprintf(stderr, "the driver's 4K conversion failed\n");
                return 5;
            }
            add(driver4k, run.wall, run.cpu, run.peakKiB);
        }
        std::printf("%g s 2160p30 HEVC 10-bit/AAC MP4 to the default MP4 preset at %dx%d, %d runs each, median [min max]; "
                    "ratios of the medians to ffmpeg's\n",
                    k4kSeconds, kWidth, kHeight, runs);
        for (const Line* l : {&program4k, &queue4k, &driver4k}) printLine(*l, program4k);
        const auto im4k = spreadOf(imports4k);
        std::printf("4K queue: of which the import %.3f s [%.3f %.3f]\n", im4k.median, im4k.min, im4k.max);
        const double speed4k = spreadOf(program4k.wall).median / spreadOf(queue4k.wall).median;
        const double cpu4k = spreadOf(queue4k.cpu).median / spreadOf(program4k.cpu).median;
        const double memory4k = spreadOf(queue4k.peakMiB).median / spreadOf(program4k.peakMiB).median;
        std::printf("4K queue beside ffmpeg: wall %.2fx (goal <= 1.0: %s), CPU %.2fx (goal <= 1.1: %s), peak memory %.2fx "
                    "(goal <= 1.2: %s)\n",
                    1 / speed4k, speed4k >= 1.0 ? "met" : "NOT met", cpu4k, cpu4k <= 1.1 ? "met" : "NOT met", memory4k,
                    memory4k <= 1.2 ? "met" : "NOT met");
        std::vector<double> pairedWall4k, pairedCpu4k;
        for (size_t i = 0; i < queue4k.wall.size(); ++i) {
            pairedWall4k.push_back(queue4k.wall[i] / program4k.wall[i]);
            pairedCpu4k.push_back(queue4k.cpu[i] / program4k.cpu[i]);
        }
        const auto pw4 = spreadOf(pairedWall4k), pc4 = spreadOf(pairedCpu4k);
        std::printf("4K queue beside ffmpeg, round by round: wall %.2fx [%.2f %.2f], CPU %.2fx [%.2f %.2f]\n", pw4.median,
                    pw4.min, pw4.max, pc4.median, pc4.min, pc4.max);
        const QString ffmpegOptions4k = x264Options(reference4k);
        same4k = sameOptions("ffmpeg", ffmpegOptions4k, ffmpegOptions4k);
        same4k = sameOptions("queue", x264Options(queueOutput4k), ffmpegOptions4k) && same4k;
        same4k = sameOptions("driver", x264Options(driverOutput4k), ffmpegOptions4k) && same4k;
        whole4k = checkOutput("ffmpeg", reference4k, input4k, frames4k);
        whole4k = checkOutput("queue", queueOutput4k, input4k, frames4k) && whole4k;
        whole4k = checkOutput("driver", driverOutput4k, input4k, frames4k) && whole4k;
    }

    if (!same || !same4k) {
        std::printf("FAILED: the x264 options differ from the ffmpeg program's (MISMATCH lines above)\n");
        return 6;
    }
    if (!whole || !whole4k) {
        std::printf("FAILED: an output is not the whole conversion\n");
        return 7;
    }
    std::printf("x264 options equal in every output\n");
    if (!wants("more")) return 0;
    return compositorAndMediaLibraryLines(self, input, out, report, ffmpegArgs, kbps, fps, audioKbps, sampleRate, threads,
                                          frames, runs);
}
