// quellix-converter: the desktop application's entry point.
#include "shell/AppStartup.h"
#include "shell/ReportExceptionApplication.h"

int main(int argc, char** argv)
{
    ReportExceptionApplication app(argc, argv);
    return runQuellixApplication(app);
}
