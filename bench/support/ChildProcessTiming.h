#pragma once

// Timing helpers of the benchmarks that run the ffmpeg program beside our own code.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace bench {

// Wall and CPU seconds of one timed run.
struct Sample {
    double wall = 0;
    double cpu = 0;
};

// Median, minimum and maximum of the runs' figures.
struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread spreadOf(std::vector<double> v)
{
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

// CPU seconds (user and system) of `who` (RUSAGE_SELF or RUSAGE_CHILDREN) so far.
inline double cpuSecondsOf(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of this process and of its waited-for children so far.
inline double cpuSeconds()
{
    return cpuSecondsOf(RUSAGE_SELF) + cpuSecondsOf(RUSAGE_CHILDREN);
}

// Runs the ffmpeg program quietly with `args` (overwriting its output) and waits up to ten minutes; true when
// it ended by itself with status 0 (else its error output is printed). `sample`, when given, receives the
// run's wall time and the program's CPU time.
inline bool runProgram(const QStringList& args, Sample* sample = nullptr)
{
    QProcess p;
    const double cpu0 = cpuSecondsOf(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                                  QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                  QStringLiteral("-y")} + args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    if (sample) *sample = {t.nsecsElapsed() / 1e9, cpuSecondsOf(RUSAGE_CHILDREN) - cpu0};
    return true;
}

// What one child run used: wall seconds from start to exit, CPU seconds (user and system) and peak resident
// memory in KiB, all of that child alone.
struct ChildRun {
    bool ok = false; // ended by itself with status 0
    double wall = 0;
    double cpu = 0;
    long peakKiB = 0;
};

// Runs `program` (found on PATH) with `args`, no input, its output and errors into the files named (empty:
// /dev/null), and waits up to `timeoutSeconds` (then kills it). posix_spawn and wait4 rather than QProcess,
// so that the usage read is this child's own and not the largest of all children so far.
inline ChildRun runChild(const QString& program, const QStringList& args, const QString& outFile = QString(),
                         const QString& errFile = QString(), double timeoutSeconds = 600)
{
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : args) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const QByteArray out = outFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outFile);
    const QByteArray err = errFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(errFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ChildRun run;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "%s could not start\n", argv[0]);
        return run;
    }
    int status = 0;
    rusage usage{};
    const timespec slice{0, 2000000}; // 2 ms between looks: small beside any timed run
    for (;;) {
        const pid_t got = wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) break;
        if (got < 0) return run;
        if (t.nsecsElapsed() / 1e9 > timeoutSeconds) {
            std::fprintf(stderr, "%s did not end within %.0f s\n", argv[0], timeoutSeconds);
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return run;
        }
        nanosleep(&slice, nullptr);
    }
    run.wall = t.nsecsElapsed() / 1e9;
    run.cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace bench
