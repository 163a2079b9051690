#pragma once

// Timing helpers of the benchmarks that run the ffmpeg program beside our own code.

#include <sys/resource.h>

#include <QProcess>
#include <QStringList>

namespace bench {

// CPU seconds (user and system) of this process and of its waited-for children so far.
inline double cpuSeconds()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// Runs the ffmpeg program quietly with `args` (overwriting its output) and waits up to ten minutes; true when
// it ended by itself with status 0.
inline bool runProgram(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                                  QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                  QStringLiteral("-y")} + args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace bench
