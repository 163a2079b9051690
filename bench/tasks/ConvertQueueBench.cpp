// Converts one 20 s 1080p30 H.264/AAC MP4 to the default "MP4" preset through the conversion queue (the
// import: open, encode information, task and project; then the queue's export with the project compositor
// and the asset writer) and through the ffmpeg program with the same encoder settings in one run,
// alternating; prints min/median/max of wall and CPU time (this process and its children) for both, and the
// ratio of the medians. The program's start-up is measured apart (median of `ffmpeg -version`).
// Usage: bench_tasks [runs] (3 unless given). Every folder of the application (XDG) points at a fresh private
// folder for the run, so the queue's start-up purge never meets the user's own projects; the input is made
// there once with the ffmpeg program before any timing.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "export/TechAssetEncoder.h"
#include "export/TechExportProjectSource.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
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

double medianWall(const std::vector<Sample>& samples)
{
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(s.wall);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
    const auto import = ConvertTaskImport::create(manager);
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
    TechExportProjectSource::installAsDefault();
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

    std::vector<Sample> queue, program;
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
    }
    std::printf("20 s 1080p30 H.264/AAC MP4 to the default MP4 preset, %d runs each\n", runs);
    print("queue", queue);
    print("ffmpeg", program);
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
    return 0;
}
