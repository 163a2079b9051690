// Figures of the shell, each measured over several runs (median and spread):
// 1. First paint: the time from this process's start (its start time in /proc) and from main() to the
//    main window's first paint, with the application's own start-up (engine factories, delegate, window, tray,
//    observers). One run per process, so the program runs itself as a child for each further run.
// 2. Adding 100 files: a 2 s 640x360 H.264/AAC clip copied 100 times, added through the main window until
//    every row exists and shows its thumbnail, beside the ffprobe program reading the same 100 files (one run
//    per file, as a user's script would) in the same run; wall and CPU time of both, and the ratio of the
//    medians (goal: CPU <= 0.4 of ffprobe's).
// 3. One 10 s 4K HEVC 10-bit file (one key frame): the time until its row exists (goal under 0.5 s), and
//    until its thumbnail shows.
// 4. Adding 1000 files: the CPU per file beside the 100-file figure (goal within 10 %), and the longest turn
//    of the main thread meanwhile, seen by a 5 ms precise timer on the main queue (goal under 50 ms).
// Every run adds files the media-information cache has not seen (their modification time is moved on first),
// so each run probes and writes the cache as a first import does.
// Usage: bench_shell [runs] (3 unless given). Every folder of the application (XDG) points at a fresh private
// folder.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "decode/QVMediaInfoSave.h"
#include "foundation/Dispatch.h"
#include "model/QVProjectManager.h"
#include "shell/AppDelegate.h"
#include "shell/ConvertTabView.h"
#include "shell/ConvertWindow.h"
#include "shell/ConvertlistView.h"
#include "shell/ReportExceptionApplication.h"
#include "support/ChildProcessTiming.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"

namespace {

using bench::runProgram;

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

// Moves the files' modification time on by `seconds`: the media-information cache does not know them then.
void touchAll(const QList<QUrl>& urls, int seconds)
{
    const QDateTime when = QDateTime::currentDateTime().addSecs(seconds);
    for (const QUrl& url : urls) {
        QFile f(url.toLocalFile());
        if (f.open(QIODevice::ReadWrite)) f.setFileTime(when, QFileDevice::FileModificationTime);
    }
}

// The longest time the main thread kept a precise timer on the main queue waiting past its period.
class MainThreadProbe {
public:
    static constexpr int kPeriodMs = 5;
    MainThreadProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, since_.nsecsElapsed() / 1e9 - kPeriodMs / 1000.0);
            since_.restart();
        });
    }
    void start()
    {
        longest_ = 0;
        since_.start();
        timer_.start(kPeriodMs);
    }
    double stop()
    {
        timer_.stop();
        return std::max(0.0, longest_);
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    double longest_ = 0;
};

// Empties the list and the project store at once (removing tasks one by one reads every remaining project
// again for each of them).
void clearList(ConvertlistView& list)
{
    ConvertDataManager::defaultManager().convertTasks.clear();
    if (auto projects = QVProjectManager::defaultManager()) projects->removeAllProjects();
    list.reloadData();
}

// Ends what the last run left behind before the next one is measured: the rows the list let go (deleted on a
// later turn) and the media-information cache's pending write.
bool settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVMediaInfoSave::defaultInfoSave().flush();
    QElapsedTimer t;
    t.start();
    return waitFor([&] { return t.elapsed() > 500; }, 5000);
}

struct AddRun {
    double wall = 0;
    double cpu = 0;
    double longestTurn = 0;
};

// Adds the files through the main window and waits until every row exists and shows its thumbnail; then
// takes them all out of the list again (not measured). CPU is this process's own.
bool addAndWait(ConvertWindow& window, const QList<QUrl>& urls, AddRun* run)
{
    ConvertDataManager& queue = ConvertDataManager::defaultManager();
    ConvertlistView* list = window.convertTabView()->convertlistView();
    MainThreadProbe probe;
    const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    probe.start();
    window.addTaskWithFileURLs(urls);
    const bool done = waitFor([&] {
        return list->rows().size() == urls.size() && everyRowHasItsThumbnail(queue, urls.size());
    }, 1200000);
    run->longestTurn = probe.stop();
    run->wall = t.nsecsElapsed() / 1e9;
    run->cpu = bench::cpuSecondsOf(RUSAGE_SELF) - cpu0;
    if (!done) {
        std::fprintf(stderr, "adding %lld files did not finish: %lld tasks\n", qlonglong(urls.size()),
                     qlonglong(queue.convertTasks.size()));
        return false;
    }
    clearList(*list);
    return waitFor([&] { return list->rows().isEmpty(); }, 60000) && settle();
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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

    // 2. Adding 100 files, beside ffprobe on the same files.
    const QString clip = QDir(root.path()).filePath(QStringLiteral("clip.mp4"));
    if (!runProgram({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=2", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                     "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip}))
        return 1;
    QStringList paths;
    const QList<QUrl> urls = copiesOf(clip, QDir(root.path()).filePath(QStringLiteral("files")), kFiles, &paths);
    ConvertWindow* window = ConvertWindow::window();
    window->show();
    int age = 0; // seconds the files' times are moved on, raised before every run
    std::vector<double> aw, ac, pw, pc;
    std::vector<double> fewTurns;
    for (int r = 0; r < runs; ++r) {
        touchAll(urls, age += 10);
        AddRun run;
        if (!addAndWait(*window, urls, &run)) return 1;
        aw.push_back(run.wall);
        ac.push_back(run.cpu);
        fewTurns.push_back(run.longestTurn);

        const double pcpu0 = bench::cpuSecondsOf(RUSAGE_CHILDREN);
        QElapsedTimer pt;
        pt.start();
        for (const QString& path : paths) {
            QProcess p;
            p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                QStringLiteral("-show_streams"), QStringLiteral("-show_format"), path});
            if (!p.waitForFinished(60000) || p.exitCode() != 0) return 1;
        }
        pw.push_back(pt.nsecsElapsed() / 1e9);
        pc.push_back(bench::cpuSecondsOf(RUSAGE_CHILDREN) - pcpu0);
    }
    std::printf("adding %d files until every row has its thumbnail, beside ffprobe on the same files (%d runs; "
                "goal: CPU <= 0.4 of ffprobe's)\n", kFiles, runs);
    printSpread("add", "wall s", aw);
    printSpread("add", "cpu s", ac);
    printSpread("add", "turn s", fewTurns);
    printSpread("ffprobe", "wall s", pw);
    printSpread("ffprobe", "cpu s", pc);
    std::vector<double> cpuRatios;
    for (size_t i = 0; i < ac.size(); ++i) cpuRatios.push_back(ac[i] / std::max(1e-9, pc[i]));
    printSpread("add/ffprobe", "cpu", cpuRatios);
    std::printf("ratio of medians (add / ffprobe): cpu %.2f, wall %.2f\n",
                bench::spreadOf(ac).median / std::max(1e-9, bench::spreadOf(pc).median),
                bench::spreadOf(aw).median / std::max(1e-9, bench::spreadOf(pw).median));
    const double fewPerFile = bench::spreadOf(ac).median / kFiles;

    // 3. One 10 s 4K HEVC 10-bit file with a single key frame: until its row exists, and its thumbnail.
    const QString big = QDir(root.path()).filePath(QStringLiteral("uhd_hevc.mkv"));
    if (!runProgram({"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=25:duration=10", "-c:v", "libx265",
                     "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-x265-params",
                     "keyint=250:min-keyint=250:scenecut=0:log-level=error", big}))
        return 1;
    {
        ConvertDataManager& queue = ConvertDataManager::defaultManager();
        ConvertlistView* list = window->convertTabView()->convertlistView();
        std::vector<double> rowTimes, thumbTimes;
        for (int r = 0; r < runs; ++r) {
            const QList<QUrl> one{QUrl::fromLocalFile(big)};
            touchAll(one, age += 10);
            QElapsedTimer t;
            t.start();
            window->addTaskWithFileURLs(one);
            if (!waitFor([&] { return list->rows().size() == 1; }, 120000)) return 1;
            rowTimes.push_back(t.nsecsElapsed() / 1e9);
            if (!waitFor([&] { return everyRowHasItsThumbnail(queue, 1); }, 120000)) return 1;
            thumbTimes.push_back(t.nsecsElapsed() / 1e9);
            clearList(*list);
            if (!waitFor([&] { return list->rows().isEmpty(); }, 60000) || !settle()) return 1;
        }
        std::printf("one 10 s 4K HEVC 10-bit file (%d runs; goal: its row within 0.5 s)\n", runs);
        printSpread("row exists", "wall s", rowTimes);
        printSpread("thumbnail", "wall s", thumbTimes);
    }

    // 4. Adding 1000 files: CPU per file beside the 100-file figure, and the main thread's longest turn.
    const QList<QUrl> many = copiesOf(clip, QDir(root.path()).filePath(QStringLiteral("many")), kManyFiles);
    std::vector<double> mw, mc, perFile, turns;
    for (int r = 0; r < runs; ++r) {
        touchAll(many, age += 10);
        AddRun run;
        if (!addAndWait(*window, many, &run)) return 1;
        mw.push_back(run.wall);
        mc.push_back(run.cpu);
        perFile.push_back(run.cpu / kManyFiles);
        turns.push_back(run.longestTurn);
    }
    std::printf("adding %d files (%d runs; goals: CPU per file within 10 %% of the %d-file figure, longest "
                "main-thread turn under 50 ms)\n", kManyFiles, runs, kFiles);
    printSpread("add", "wall s", mw);
    printSpread("add", "cpu s", mc);
    printSpread("per file", "cpu ms", [&] {
        std::vector<double> ms;
        for (double v : perFile) ms.push_back(v * 1000);
        return ms;
    }());
    printSpread("longest turn", "s", turns);
    std::printf("CPU per file, %d files / %d files (medians): %.2f (%.3f ms / %.3f ms)\n", kManyFiles, kFiles,
                bench::spreadOf(perFile).median / std::max(1e-12, fewPerFile), bench::spreadOf(perFile).median * 1000,
                fewPerFile * 1000);
    return 0;
}
