// A child process for the logging tests: starts as the application does (its filter rules, then the
// application object) and writes one debug, one info and one warning line in a category of ours.
#include <QCoreApplication>
#include <QLoggingCategory>

#include "foundation/LoggingRules.h"

Q_LOGGING_CATEGORY(lcProbe, "quellix.probe")

int main(int argc, char** argv)
{
    LoggingRules::install();
    QCoreApplication app(argc, argv);
    qCDebug(lcProbe) << "probe debug line";
    qCInfo(lcProbe) << "probe info line";
    qCWarning(lcProbe) << "probe warning line";
    return 0;
}
