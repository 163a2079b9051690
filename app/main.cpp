// quellix-converter: the desktop application's entry point.
#include <cstdio>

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
    ReportExceptionApplication app(argc, argv);
    return runQuellixApplication(app);
}
