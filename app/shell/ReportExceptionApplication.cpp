/*
 * Wraps event dispatch so that a standard exception thrown by a handler is reported and the event
 * counts as unhandled.
 */
#include "shell/ReportExceptionApplication.h"

#include <cstdio>
#include <typeinfo>

#include "services/AnalyticsClient.h"

ReportExceptionApplication::ReportExceptionApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ReportExceptionApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& exception) {
        reportException(exception);
        return false;
    }
}

void ReportExceptionApplication::reportException(const std::exception& exception)
{
    // typeid on a reference to a polymorphic class gives the thrown object's own type, not
    // std::exception; the spelling of name() is up to the implementation.
    const QString type = QString::fromLatin1(typeid(exception).name());
    const QString reason = QString::fromLocal8Bit(exception.what());
    AnalyticsClient::shared().trackException(type, reason);
    std::fprintf(stderr, "quellix-converter: an event handler raised %s: %s\n", qPrintable(type), qPrintable(reason));
    std::fflush(stderr);
}
