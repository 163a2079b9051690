// Converts one 20 s 1080p30 H.264/AAC MP4 to the default "MP4" preset through the conversion queue (the
// import: open, encode information, task and project; then the queue's export with the project compositor
// and the asset writer) and through the ffmpeg program with the same encoder settings in one run,
// alternating; prints min/median/max of wall and CPU time (this process and its children) for both, and the
// ratio of the medians. The program's start-up is measured apart (median of `ffmpeg -version`). The same
// conversion through the conversion job's command-line driver (quellix-convert, a process of its own, no
// window) is timed beside them.
// The encoder alone (the same writer fed raw pictures already in memory) is timed beside them: the limit any
// conversion with these settings can reach here.
// Usage: bench_tasks [runs] (3 unless given). Every folder of the application (XDG) points at a fresh private
// folder for the run, so the queue's start-up purge never meets the user's own projects; the input is made
// there once with the ffmpeg program before any timing.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "av/PixelBuffer.h"
#include "decode/AudioBufferObject.h"
#include "decode/VideoBufferObject.h"
#include "export/TechAssetEncoder.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "render/QVSourceFrameReader.h"
#include "support/ChildProcessTiming.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"
#include "tasks/TechConvertExport.h"
#include "tasks/VideoParams.h"

namespace {

using bench::cpuSeconds;
using bench::runProgram;
using bench::Sample;

constexpr double kSeconds = 20;

void print(const char* name, const std::vector<Sample>& samples)
{
    auto line = [&](const char* what, auto get) {
        std::vector<double> v;
        for (const Sample& s : samples) v.push_back(get(s));
        std::sort(v.begin(), v.end());
        std::printf("%-7s %-7s min %8.3f  median %8.3f  max %8.3f\n", name, what, v.front(), v[v.size() / 2], v.back());
    };
    line("wall s", [](const Sample& s) { return s.wall; });
    line("cpu s", [](const Sample& s) { return s.cpu; });
    line("x real", [](const Sample& s) { return kSeconds / s.wall; });
}

double medianOf(const std::vector<Sample>& samples, double Sample::*field)
{
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(s.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double medianWall(const std::vector<Sample>& samples) { return medianOf(samples, &Sample::wall); }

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

// One conversion through the queue; the output path, or empty on failure. `importSeconds` gets the wall
// time of the import alone.
QString convertThroughQueue(ConvertDataManager& manager, const QString& input, double& importSeconds)
{
    QElapsedTimer t;
    t.start();
    const auto import = ConvertTaskImport::create(manager, QVSourceFrameReader::provider());
    import->addTaskWithFileURLs({QUrl::fromLocalFile(input)});
    if (!waitFor([&] { return !import->isLoadingFiles() && import->waitingAddURLs().isEmpty(); }, 60000)) return {};
    if (manager.convertTasks.isEmpty() || !manager.convertTasks.first()->project) return {};
    const std::shared_ptr<ConvertTask> task = manager.convertTasks.first();
    importSeconds = t.nsecsElapsed() / 1e9;
    manager.startConvertWithTask(task);
    const bool ended = waitFor([&] { return task->status == ConvertTask::kFinished || task->status == ConvertTask::kFailed; },
                               600000);
    const QString output = ended && task->status == ConvertTask::kFinished ? task->outputParams->filePath.value_or(QString())
                                                                           : QString();
    manager.removeTask(task);
    return output;
}

// The encoder alone: the queue's asset writer with the same settings, fed `seconds` of raw 4:2:0 pictures
// already in memory (the given pictures over and over) and a 1 kHz tone in float blocks, from this thread as
// fast as it takes them. True when the file was written.
bool encodeRawFrames(const std::vector<std::shared_ptr<PixelBuffer>>& pictures, const QString& output, float fps,
                     int kbps, int audioKbps, int sampleRate)
{
    const auto encoder = TechAssetEncoder::create();
    const QSizeF size(pictures.front()->width(), pictures.front()->height());
    if (!encoder->exportWithPath(output, size, fps, QStringLiteral("H264"), kbps, QStringLiteral("AAC"), audioKbps * 1000,
                                 sampleRate, 2, 2))
        return false;
    encoder->startVideoSession();
    encoder->startAudioSession();
    constexpr int kBlock = 1024;
    std::vector<float> block(size_t(kBlock) * 2);
    int64_t samplesDone = 0;
    const auto frames = int64_t(std::llround(kSeconds * fps));
    for (int64_t i = 0; i < frames; ++i) {
        const auto picture = VideoBufferObject::objectForPixbuffer(pictures[size_t(i) % pictures.size()]);
        if (!encoder->encodeFrameWithBuffer(picture, QVMediaTime::make(i * 1000, int32_t(std::lround(fps * 1000)))))
            return false;
        // The sound up to this picture's end.
        while (double(samplesDone) / sampleRate < double(i + 1) / fps) {
            for (int k = 0; k < kBlock; ++k)
                block[size_t(k) * 2] = block[size_t(k) * 2 + 1] =
                    0.5f * float(std::sin(2 * M_PI * 1000.0 * double(samplesDone + k) / sampleRate));
            const double at = double(samplesDone) / sampleRate;
            const auto sample = encoder->createAudioSample(block.data(), kBlock, 2, at, 4);
            if (!sample || !encoder->encodeAudioFrameWithBuffer(AudioBufferObject::objectForSampleBuffer(sample),
                                                                QVMediaTime::make(samplesDone, sampleRate)))
                return false;
            samplesDone += kBlock;
        }
    }
    bool done = false, ok = false;
    encoder->finishSessionWithHander(
        [&](const QString&, const std::optional<QVError>& error) {
            ok = !error;
            done = true;
        },
        [](float) {});
    return waitFor([&] { return done; }, 600000) && ok;
}

// `count` decoded pictures of the input's start, as the encoder takes them (planar 4:2:0), read with the
// ffmpeg program before any timing.
std::vector<std::shared_ptr<PixelBuffer>> rawPictures(const QString& input, const QString& folder, int count)
{
    const QString raw = QDir(folder).filePath(QStringLiteral("pictures.yuv"));
    if (!runProgram({"-i", input, "-frames:v", QString::number(count), "-f", "rawvideo", "-pix_fmt", "yuv420p", raw}))
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::vector<std::shared_ptr<PixelBuffer>> pictures;
    for (int i = 0; i < count; ++i) {
        auto p = PixelBuffer::create(kPixelFormat420YpCbCr8Planar, 1920, 1080);
        if (!p) return {};
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < p->heightOfPlane(plane); ++y) {
                const qint64 row = p->widthOfPlane(plane);
                if (file.read(reinterpret_cast<char*>(p->baseAddressOfPlane(plane)) + qint64(y) * p->bytesPerRowOfPlane(plane),
                              row) != row)
                    return {};
            }
        pictures.push_back(std::move(p));
    }
    file.remove();
    return pictures;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quellix-bench-XXXXXX"));
    if (!root.isValid()) return 1;
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(v, QFile::encodeName(root.path() + QLatin1Char('/') + QLatin1String(v)));
    qputenv("XDG_VIDEOS_DIR", QFile::encodeName(root.path() + QStringLiteral("/Videos")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellix"));
    QCoreApplication::setApplicationName(QStringLiteral("Quellix Converter"));
    DispatchQueue::attachMainQueue();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    const QString input = QDir(root.path()).filePath(QStringLiteral("bench-tasks-1080p30.mp4"));
    std::printf("making %s ...\n", qPrintable(input));
    if (!runProgram({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264", "-preset", "ultrafast",
                     "-b:v", "8M", "-pix_fmt", "yuv420p", "-g", "60", "-c:a", "aac", "-b:a", "128k", "-shortest", input}))
        return 1;

    ConvertDataManager manager;
    manager.setExportFactory(TechConvertExport::factory());
    const QString out = QDir(root.path()).filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    manager.goableOutputParams->filePath = out;
    const VideoParams& preset = *manager.goableOutputParams;
    const QString kbps = preset.video_bitrates.value_or(QStringLiteral("5000"));
    const QString fps = preset.frame_rates.value_or(QStringLiteral("30"));
    const QString sampleRate = preset.sample_rates.value_or(QStringLiteral("44100"));
    const QString audioKbps = preset.audio_bitrates.value_or(QStringLiteral("128"));
    const QString gop = QString::number(TechAssetEncoder::maxKeyFrameIntervalForFps(fps.toFloat()));
    std::printf("preset %s: H.264 %s kbit/s at %s fps (key frames at most %s apart), AAC %s kbit/s at %s Hz\n",
                qPrintable(preset.formatType.value_or(QString())), qPrintable(kbps), qPrintable(fps), qPrintable(gop),
                qPrintable(audioKbps), qPrintable(sampleRate));
    const QString reference = QDir(out).filePath(QStringLiteral("ffmpeg.mp4"));

    // Two seconds of distinct pictures (about 190 MB), repeated: the whole clip raw would hold 1.9 GB.
    const auto pictures = rawPictures(input, root.path(), 60);
    if (pictures.empty()) return 1;
    const QString rawOutput = QDir(out).filePath(QStringLiteral("raw.mp4"));

    std::vector<Sample> queue, program, encoderOnly, driver;
    const QString driverOutput = QDir(out).filePath(QStringLiteral("driver.mp4"));
    std::vector<double> imports;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        double cpu = cpuSeconds();
        t.start();
        double importSeconds = 0;
        const QString output = convertThroughQueue(manager, input, importSeconds);
        imports.push_back(importSeconds);
        if (output.isEmpty()) {
            std::fprintf(stderr, "the queue's conversion failed\n");
            return 2;
        }
        queue.push_back({t.nsecsElapsed() / 1e9, cpuSeconds() - cpu});
        QFile::remove(output);

        // The same work in one run of the program: the asset writer's x264 settings (preset, profile, the
        // largest key-frame distance), AAC, same rates.
        cpu = cpuSeconds();
        t.restart();
        if (!runProgram({"-i", input, "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-b:v",
                         kbps + QStringLiteral("k"), "-g", gop, "-r", fps, "-pix_fmt", "yuv420p", "-c:a", "aac",
                         "-b:a", audioKbps + QStringLiteral("k"), "-ar", sampleRate, "-ac", "2", reference}))
            return 3;
        program.push_back({t.nsecsElapsed() / 1e9, cpuSeconds() - cpu});
        QFile::remove(reference);

        cpu = cpuSeconds();
        t.restart();
        if (!encodeRawFrames(pictures, rawOutput, fps.toFloat(), kbps.toInt(), audioKbps.toInt(), sampleRate.toInt())) {
            std::fprintf(stderr, "the encoder alone failed\n");
            return 4;
        }
        encoderOnly.push_back({t.nsecsElapsed() / 1e9, cpuSeconds() - cpu});
        QFile::remove(rawOutput);

        const bench::ChildRun run = bench::runChild(
            QStringLiteral(QUELLIX_CONVERT_PROGRAM),
            {QStringLiteral("--quiet"), QStringLiteral("--format"), QStringLiteral("MP4"), QStringLiteral("--fps"), fps,
             QStringLiteral("--video-bitrate"), kbps, QStringLiteral("--audio-bitrate"), audioKbps,
             QStringLiteral("--sample-rate"), sampleRate, input, driverOutput});
        if (!run.ok || !QFileInfo(driverOutput).isFile()) {
            std::fprintf(stderr, "the driver's conversion failed\n");
            return 5;
        }
        driver.push_back({run.wall, run.cpu});
        QFile::remove(driverOutput);
    }
    std::printf("20 s 1080p30 H.264/AAC MP4 to the default MP4 preset, %d runs each\n", runs);
    print("queue", queue);
    print("ffmpeg", program);
    print("encoder", encoderOnly);
    print("driver", driver);
    std::printf("(encoder: the queue's asset writer alone, fed raw 4:2:0 pictures already in memory)\n");
    std::sort(imports.begin(), imports.end());
    std::printf("of which the import (open, encode information, task, project), wall s: min %.3f  median %.3f  max %.3f\n",
                imports.front(), imports[imports.size() / 2], imports.back());
    std::vector<Sample> start;
    for (int i = 0; i < runs; ++i) {
        Sample s;
        runProgram({"-version"}, &s);
        start.push_back(s);
    }
    std::printf("ffmpeg start-up (median of -version): %.3f s\n", medianWall(start));
    std::printf("speed of the queue / ffmpeg (median wall): %.2f; without the program's start-up: %.2f\n",
                medianWall(program) / medianWall(queue),
                std::max(0.0, medianWall(program) - medianWall(start)) / medianWall(queue));
    std::printf("speed of the driver / ffmpeg (median wall): %.2f\n", medianWall(program) / medianWall(driver));
    std::printf("speed of the queue / the encoder alone (median wall): %.2f\n", medianWall(encoderOnly) / medianWall(queue));
    std::printf("CPU of the queue / ffmpeg (median): %.2f\n", medianOf(queue, &Sample::cpu) / medianOf(program, &Sample::cpu));
    return 0;
}
