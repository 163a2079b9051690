// How well the time left holds on a long file: a 2-hour 64x36 file at 2 fps with a tone (AAC) is imported
// and converted to the default "MP4" preset through the conversion queue; the time left the row shows when
// the progress first passes 10 %, 50 % and 90 % is printed beside the time the conversion really took from
// there, with their ratio (the mark is within 30 %).
// Usage: bench_time_left [hours] (2 unless given). Every folder of the application (XDG) points at a fresh
// private folder for the run; the input is made there with the ffmpeg program before any timing.

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "foundation/Dispatch.h"
#include "model/QVProject.h"
#include "render/QVSourceFrameReader.h"
#include "support/ChildProcessTiming.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"
#include "tasks/TechConvertExport.h"
#include "tasks/VideoParams.h"

namespace {

// Runs the event loop until `condition` holds; the tick wakes it at least every 20 ms.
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

struct Mark {
    float at;              // the progress looked at
    double shownLeft = -1; // the time left the task showed when the progress first passed it
    double clock = 0;      // seconds since the start, then
};

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, into a file too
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
    const double hours = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 2.0;
    const QString seconds = QString::number(hours * 3600, 'f', 0);

    const QString input = QDir(root.path()).filePath(QStringLiteral("bench-time-left.mp4"));
    std::printf("making %s (%s s) ...\n", qPrintable(input), qPrintable(seconds));
    if (!bench::runProgram({"-f", "lavfi", "-i", QStringLiteral("testsrc=size=64x36:rate=2:duration=%1").arg(seconds), "-f",
                            "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "50", "-c:a", "aac",
                            "-b:a", "64k", "-shortest", input}))
        return 1;

    ConvertDataManager manager;
    manager.goableOutputParams->filePath = root.path();
    manager.setExportFactory(TechConvertExport::factory());
    const auto import = ConvertTaskImport::create(manager, QVSourceFrameReader::provider());
    import->addTaskWithFileURLs({QUrl::fromLocalFile(input)});
    if (!waitFor([&] { return !import->isLoadingFiles() && import->waitingAddURLs().isEmpty(); }, 120000)) return 1;
    if (manager.convertTasks.isEmpty() || !manager.convertTasks.first()->project) return 1;
    const std::shared_ptr<ConvertTask> task = manager.convertTasks.first();
    std::printf("length %.1f s\n", task->project->duration());

    Mark marks[] = {{0.10f}, {0.50f}, {0.90f}};
    QElapsedTimer clock;
    clock.start();
    manager.convertProgressHander = [&](const std::shared_ptr<ConvertTask>& t, float progress) {
        for (Mark& m : marks)
            if (m.shownLeft < 0 && progress >= m.at) {
                m.shownLeft = t->remainingTime;
                m.clock = clock.nsecsElapsed() / 1e9;
            }
    };
    manager.startConvertWithTask(task);
    if (!waitFor([&] { return task->status == ConvertTask::kFinished || task->status == ConvertTask::kFailed; },
                 4 * 3600 * 1000))
        return 1;
    const double total = clock.nsecsElapsed() / 1e9;
    if (task->status != ConvertTask::kFinished) {
        std::printf("failed: %s\n", qPrintable(task->lastError ? task->lastError->localizedDescription() : QString()));
        return 1;
    }
    std::printf("converted in %.1f s\n", total);
    bool within = true;
    for (const Mark& m : marks) {
        const double really = total - m.clock;
        const double ratio = really > 0 ? m.shownLeft / really : 0;
        const bool ok = m.shownLeft >= 0 && ratio >= 0.7 && ratio <= 1.3;
        within = within && ok;
        std::printf("at %3.0f %%: shown %8.1f s left, really %8.1f s  (x%.2f)%s\n", m.at * 100, m.shownLeft, really, ratio,
                    ok ? "" : "  OUTSIDE 30 %");
    }
    return within ? 0 : 2;
}
