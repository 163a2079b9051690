// Reads 1, 4 and 16 MiB of three contents with every subtitle reader and prints milliseconds per MiB, wall
// and CPU (min/median/max of several runs). A reader whose time per MiB stays flat as the size grows reads in
// linear time. Contents: dense CR LF pairs, lone line feeds (the shapes that made line-end handling
// quadratic) and a real-shaped SRT (numbered two-line cues). memcpy of the same bytes and, when it is on PATH,
// the ffmpeg program converting the real-shaped SRT to ASS (its start-up taken off with a one-cue file) give
// the scale in the same run.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "subtitle/IVSubtitle.h"
#include "subtitle/QVSubtitles.h"

namespace {

// Odd on purpose for printStats: with 5 sorted runs, index 5 / 2 = 2 is the true middle one. An
// even count would give the upper of the two middle runs.
constexpr int kRuns = 5;
constexpr qsizetype kMiB = 1024 * 1024;
// Steps of four: a reader in linear time prints about the same figure on all three rows, while a
// quadratic one prints about four times more at each step.
const int kSizesMiB[] = {1, 4, 16};

// Both in seconds; printStats turns them into milliseconds per MiB.
struct Times {
    double wall = 0;
    double cpu = 0;
};

// User plus system time. RUSAGE_SELF sums all threads of this process; RUSAGE_CHILDREN counts a
// child only once it has ended and been waited for.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The CPU readings lie outside the two wall-clock readings, so their own cost stays out of the
// wall time. Work done by another process needs RUSAGE_CHILDREN, as its CPU time does not show
// under RUSAGE_SELF.
Times timed(const std::function<void()>& work, int cpuOf = RUSAGE_SELF)
{
    const double cpu0 = cpuSeconds(cpuOf);
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const auto t1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(t1 - t0).count(), cpuSeconds(cpuOf) - cpu0};
}

// Appends whole units until `size` is reached, then cuts the excess: 5 bytes of CR LF grow to 6
// and are cut to 5, ending in a lone CR. The sizes used here are even, so pairs stay whole. `unit`
// must not be empty, or the loop would not end.
QByteArray repeated(const QByteArray& unit, qsizetype size)
{
    QByteArray out;
    out.reserve(size + unit.size());
    while (out.size() < size) out += unit;
    out.truncate(size);
    return out;
}

// Numbered two-line cues two seconds apart, as a film's SRT has them, cut at the last whole cue.
QByteArray realShapedSrt(qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    for (qint64 n = 1;; ++n) {
        // Cue 1 runs from 00:00:02,000 to 00:00:03,500. At 16 MiB the last cue lies near 79 hours,
        // so the hours still fit two digits.
        const qint64 ms = n * 2000;
        char block[256];
        const int len = std::snprintf(
            block, sizeof block,
            "%lld\r\n%02lld:%02lld:%02lld,%03lld --> %02lld:%02lld:%02lld,%03lld\r\n"
            "Line %lld of what a character says on screen,\r\nand the second line of it.\r\n\r\n",
            static_cast<long long>(n), ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000,
            (ms + 1500) / 3600000, (ms + 1500) / 60000 % 60, (ms + 1500) / 1000 % 60, (ms + 1500) % 1000,
            static_cast<long long>(n));
        // Tested before appending, so the result never exceeds `size` and ends with a cue's blank
        // line; a `size` below the first cue gives an empty array.
        if (out.size() + len > size) break;
        out.append(block, len);
    }
    return out;
}

struct Reader {
    const char* name;
    // Only names the file handed to the reader; the bytes are the same for all readers, so the ASS
    // and LRC ones also get the SRT text.
    const char* extension;
    std::function<qsizetype(const QString&)> read; // answers the number of cues or lines
};

void printStats(const char* what, int sizeMiB, std::vector<Times> runs, double perMiB)
{
    // Sorts wall and CPU separately, so the two medians in a row may come from different runs.
    // `runs` must not be empty.
    const auto stat = [&](auto member) {
        std::vector<double> v;
        // For example, 0.008 s over 4 MiB: 0.008 * 1000 * 0.25 = 2 ms per MiB.
        for (const Times& t : runs) v.push_back(t.*member * 1000 * perMiB);
        std::sort(v.begin(), v.end());
        return std::vector<double>{v.front(), v[v.size() / 2], v.back()};
    };
    const auto wall = stat(&Times::wall), cpu = stat(&Times::cpu);
    std::printf("  %-22s %3d MiB  wall %8.2f %8.2f %8.2f   cpu %8.2f %8.2f %8.2f\n", what, sizeMiB, wall[0], wall[1],
                wall[2], cpu[0], cpu[1], cpu[2]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quellix.*=false"));
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;

    const std::vector<Reader> readers = {
        {"SRT document", "srt",
         [](const QString& p) { return IVSubtitle::subtitleInfoWithFilePath(p)->items()->size(); }},
        {"LRC document", "lrc",
         [](const QString& p) { return IVSubtitle::subtitleInfoWithFilePath(p)->items()->size(); }},
        {"ASS document", "ass",
         [](const QString& p) {
             const auto doc = IVSubtitle::subtitleInfoWithFilePath(p);
             // A document with null items() counts as 0 cues, which then shows in the row's label.
             return doc->items() ? doc->items()->size() : 0;
         }},
        {"SRT lines", "srt", [](const QString& p) { return QVSubtitles::lyricInfoForSRTFile(p).size(); }},
        {"LRC lines", "lrc", [](const QString& p) { return QVSubtitles::lyricInfoForLyricFile(p).size(); }},
        {"ASS lines", "ass", [](const QString& p) { return QVSubtitles::lyricInfoForASSFile(p).size(); }},
    };
    struct Content {
        const char* name;
        std::function<QByteArray(qsizetype)> make;
    };
    const std::vector<Content> contents = {
        {"dense CR LF pairs", [](qsizetype n) { return repeated("\r\n", n); }},
        {"lone line feeds", [](qsizetype n) { return repeated("\n", n); }},
        {"real-shaped SRT", &realShapedSrt},
    };
    // Empty when the program is not found, which leaves out its rows.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));

    std::printf("milliseconds per MiB, min / median / max of %d runs\n", kRuns);
    for (const Content& content : contents) {
        std::printf("%s\n", content.name);
        for (int sizeMiB : kSizesMiB) {
            const QByteArray bytes = content.make(sizeMiB * kMiB);
            // Uses the real length, since the SRT content stops at a whole cue and is usually a
            // little short of the nominal size.
            const double perMiB = double(kMiB) / double(bytes.size());
            // Filled with zeros here, so its memory is already touched before the timed memcpy
            // writes to it.
            std::vector<char> copy(static_cast<size_t>(bytes.size()));
            std::vector<Times> runs;
            for (int r = 0; r < kRuns; ++r)
                runs.push_back(timed([&] { std::memcpy(copy.data(), bytes.constData(), copy.size()); }));
            printStats("memcpy", sizeMiB, runs, perMiB);
            for (const Reader& reader : readers) {
                const QString path = dir.filePath(QStringLiteral("bench.") + QLatin1String(reader.extension));
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
                // Flushes QFile's buffer; without it the reader could find a shorter file.
                file.close();
                runs.clear();
                qsizetype cues = 0;
                for (int r = 0; r < kRuns; ++r) runs.push_back(timed([&] { cues = reader.read(path); }));
                char label[64];
                std::snprintf(label, sizeof label, "%s (%lld)", reader.name, static_cast<long long>(cues));
                printStats(label, sizeMiB, runs, perMiB);
            }
            if (!ffmpeg.isEmpty() && std::strcmp(content.name, "real-shaped SRT") == 0) {
                const QString in = dir.filePath(QStringLiteral("ff.srt")), tiny = dir.filePath(QStringLiteral("tiny.srt"));
                QFile f(in), t(tiny);
                if (!f.open(QIODevice::WriteOnly) || !t.open(QIODevice::WriteOnly)) return 1;
                f.write(bytes);
                // The first cue takes 108 bytes and a second would pass 200, so this file holds
                // exactly one.
                t.write(realShapedSrt(200));
                f.close();
                t.close();
                const auto run = [&](const QString& input) {
                    QProcess p;
                    p.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                     QStringLiteral("-i"), input, QStringLiteral("-y"), dir.filePath(QStringLiteral("ff.ass"))});
                    // The wait also makes the child's CPU time appear under RUSAGE_CHILDREN before
                    // timed() reads it again.
                    p.waitForFinished(120000);
                };
                runs.clear();
                for (int r = 0; r < kRuns; ++r) {
                    const Times whole = timed([&] { run(in); }, RUSAGE_CHILDREN);
                    const Times start = timed([&] { run(tiny); }, RUSAGE_CHILDREN);
                    // Start-up time varies between runs, so the difference can fall below zero:
                    // 0.045 s less 0.050 s counts as 0.
                    runs.push_back({std::max(0.0, whole.wall - start.wall), std::max(0.0, whole.cpu - start.cpu)});
                }
                printStats("ffmpeg srt -> ass", sizeMiB, runs, perMiB);
            }
        }
    }
    return 0;
}
