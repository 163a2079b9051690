#pragma once

// Timing helpers of the benchmarks that run the ffmpeg program beside our own code.

#include <sys/resource.h>

#include <cstdio>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

namespace bench {

// Wall and CPU seconds of one timed run.
struct Sample {
    double wall = 0;
    double cpu = 0;
};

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

} // namespace bench
