// quellix-converter: the desktop application's entry point.
#include <cstdio>

#include <malloc.h>

#include "foundation/SecretEnvironment.h"
#include "shell/AppStartup.h"
#include "shell/CommandLine.h"
#include "shell/LaunchFeedback.h"
#include "shell/ReportExceptionApplication.h"

int main(int argc, char** argv)
{
    // Before any thread starts: the secrets leave the environment that child programs inherit.
    SecretEnvironment::takeFromEnvironment();
    // "--help" and "--version" need no interface and no running instance.
    if (const auto answered = CommandLine::answerInformationOption(CommandLine::fromArgv(argc, argv), stdout))
        return *answered;
    // Read before the application object takes them.
    LaunchFeedback::captureFromEnvironment();
    // What a conversion frees goes back to the system, so that the idle program returns near its start-up
    // size after every batch: the allocator's heaps are shared by at most four arenas instead of one per
    // worker thread (up to eight per CPU), each keeping its own freed frames, and blocks of 4 MiB and more
    // (pictures of the CPU device, large frames) are mapped on their own and unmapped when freed, where the
    // allocator's moving threshold would take them from the heaps once the first was freed.
    mallopt(M_ARENA_MAX, 4);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    ReportExceptionApplication app(argc, argv);
    return runQuellixApplication(app);
}
