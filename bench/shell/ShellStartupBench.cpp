// Two figures of the shell, each measured over several runs:
// 1. First paint: the time from this process's start (its start time in /proc) and from main() to the
//    main window's first paint, with the application's own start-up (engine factories, delegate, window, tray,
//    observers). One run per process, so the program runs itself as a child for each further run.
// 2. Adding 100 files: a 2 s 640x360 H.264/AAC clip copied 100 times, added through the main window until
//    every task holds its thumbnail, beside the ffprobe program reading the same 100 files (one run per file,
//    as a user's script would) in the same run; wall and CPU time of both, and the ratio of the medians.
// 3. Adding 1000 files once: the time until every row has its thumbnail, and the longest the main thread kept
//    a 10 ms timer waiting meanwhile (how long the list could not answer the user).
// Usage: bench_shell [runs] (3 unless given). Every folder of the application (XDG) points at a fresh private
// folder. Goals: first paint under 0.5 s; adding within 2x of ffprobe; no main-thread stall of a file's open.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "foundation/Dispatch.h"
#include "shell/AppDelegate.h"
#include "shell/ConvertWindow.h"
#include "shell/ReportExceptionApplication.h"
#include "support/ChildProcessTiming.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"

namespace {

using bench::cpuSeconds;
using bench::runProgram;
using bench::Sample;

constexpr int kFiles = 100;
constexpr int kManyFiles = 1000;

// Seconds since this process started, from its start time in /proc/self/stat (clock ticks since boot).
double secondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return -1;
    const double startTicks = fields.at(19).toDouble(); // field 22 of the whole line
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    return boot.tv_sec + boot.tv_nsec / 1e9 - startTicks / double(sysconf(_SC_CLK_TCK));
}

// Copies `clip` as clip000.mp4, clip001.mp4, ... into `folder`; their URLs in that order.
QList<QUrl> copiesOf(const QString& clip, const QString& folder, int count, QStringList* paths = nullptr)
{
    QDir().mkpath(folder);
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("clip%1.mp4").arg(i, 4, 10, QLatin1Char('0')));
        QFile::copy(clip, path);
        urls.append(QUrl::fromLocalFile(path));
        if (paths) paths->append(path);
    }
    return urls;
}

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

class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// All `count` files are in the list and every row shows its thumbnail.
bool everyRowHasItsThumbnail(const ConvertDataManager& queue, qsizetype count)
{
    if (queue.convertTasks.size() < count) return false;
    return std::all_of(queue.convertTasks.begin(), queue.convertTasks.end(),
                       [](const auto& task) { return !task->thumbImg.isNull(); });
}

void printSpread(const char* name, const char* what, std::vector<double> v)
{
    const bench::Spread s = bench::spreadOf(std::move(v));
    std::printf("%-14s %-7s min %8.3f  median %8.3f  max %8.3f\n", name, what, s.min, s.median, s.max);
}

// Child mode: start the shell, print "<since process start> <since main>" at the first paint.
int firstPaintChild(QElapsedTimer& sinceMain)
{
    AppDelegate delegate;
    FirstPaint probe;
    delegate.applicationDidFinishLaunching();
    ConvertWindow::currentWindow()->installEventFilter(&probe);
    if (!waitFor([&] { return probe.painted; }, 20000)) return 1;
    std::printf("%.6f %.6f\n", secondsSinceProcessStart(), sinceMain.nsecsElapsed() / 1e9);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    const bool child = argc > 1 && QByteArray(argv[1]) == "--first-paint";
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quellix-bench-XXXXXX"));
    if (!root.isValid()) return 1;
    if (!child) {
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            qputenv(v, QFile::encodeName(root.path() + QLatin1Char('/') + QLatin1String(v)));
        QDir().mkpath(root.path() + QStringLiteral("/XDG_RUNTIME_DIR"));
        QFile::setPermissions(root.path() + QStringLiteral("/XDG_RUNTIME_DIR"), QFileDevice::ReadOwner |
                                                                                    QFileDevice::WriteOwner |
                                                                                    QFileDevice::ExeOwner);
        qputenv("XDG_VIDEOS_DIR", QFile::encodeName(root.path() + QStringLiteral("/Videos")));
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ReportExceptionApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellix"));
    QCoreApplication::setApplicationName(QStringLiteral("Quellix Converter"));
    QApplication::setQuitOnLastWindowClosed(false);
    DispatchQueue::attachMainQueue();
    if (child) return firstPaintChild(sinceMain);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    // 1. First paint, one child process per run.
    std::vector<double> fromStart, fromMain;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-paint")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "first-paint run failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> figures = p.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 2) return 1;
        fromStart.push_back(figures[0].toDouble());
        fromMain.push_back(figures[1].toDouble());
    }
    std::printf("first paint of the main window (%d runs; goal under 0.5 s)\n", runs);
    printSpread("from start", "wall s", fromStart);
    printSpread("from main()", "wall s", fromMain);

    // 2. Adding 100 files.
    const QString clip = QDir(root.path()).filePath(QStringLiteral("clip.mp4"));
    if (!runProgram({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=2", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                     "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip}))
        return 1;
    QStringList paths;
    const QList<QUrl> urls = copiesOf(clip, QDir(root.path()).filePath(QStringLiteral("files")), kFiles, &paths);
    ConvertWindow* window = ConvertWindow::window();
    window->show();
    ConvertDataManager& queue = ConvertDataManager::defaultManager();
    std::vector<Sample> adds, probes;
    for (int r = 0; r < runs; ++r) {
        const double cpu0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        window->addTaskWithFileURLs(urls);
        const bool done = waitFor([&] { return everyRowHasItsThumbnail(queue, kFiles); }, 600000);
        if (!done) {
            std::fprintf(stderr, "adding did not finish: %lld tasks\n", qlonglong(queue.convertTasks.size()));
            return 1;
        }
        adds.push_back({t.nsecsElapsed() / 1e9, cpuSeconds() - cpu0});
        for (const auto& task : QList(queue.convertTasks)) queue.removeTask(task);

        const double pcpu0 = bench::cpuSecondsOf(RUSAGE_CHILDREN);
        QElapsedTimer pt;
        pt.start();
        for (const QString& path : paths) {
            QProcess p;
            p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                QStringLiteral("-show_streams"), QStringLiteral("-show_format"), path});
            if (!p.waitForFinished(60000) || p.exitCode() != 0) return 1;
        }
        probes.push_back({pt.nsecsElapsed() / 1e9, bench::cpuSecondsOf(RUSAGE_CHILDREN) - pcpu0});
    }
    std::vector<double> aw, ac, pw, pc;
    for (const Sample& s : adds) aw.push_back(s.wall), ac.push_back(s.cpu);
    for (const Sample& s : probes) pw.push_back(s.wall), pc.push_back(s.cpu);
    std::printf("adding %d files until every row has its thumbnail, beside ffprobe on the same files (%d runs; "
                "goal within 2x)\n", kFiles, runs);
    printSpread("add", "wall s", aw);
    printSpread("add", "cpu s", ac);
    printSpread("ffprobe", "wall s", pw);
    printSpread("ffprobe", "cpu s", pc);
    std::printf("ratio of medians (add / ffprobe): wall %.2f\n",
                bench::spreadOf(aw).median / std::max(1e-9, bench::spreadOf(pw).median));

    // 3. Adding 1000 files once, with a timer on the main thread that notes the longest gap between its ticks.
    const QList<QUrl> many = copiesOf(clip, QDir(root.path()).filePath(QStringLiteral("many")), kManyFiles);
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed() / 1e9);
        sinceTick.restart();
    });
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    sinceTick.start();
    ticker.start(10);
    window->addTaskWithFileURLs(many);
    const bool done = waitFor([&] { return everyRowHasItsThumbnail(queue, kManyFiles); }, 1200000);
    ticker.stop();
    if (!done) {
        std::fprintf(stderr, "adding %d files did not finish: %lld tasks\n", kManyFiles,
                     qlonglong(queue.convertTasks.size()));
        return 1;
    }
    std::printf("adding %d files once: wall %.3f s, cpu %.3f s, longest main-thread turn %.3f s (a 10 ms timer)\n",
                kManyFiles, t.nsecsElapsed() / 1e9, cpuSeconds() - cpu0, longestGap);
    return 0;
}
