#pragma once

#include <exception>

#include <QApplication>

// The application object: dispatches every event inside an exception guard. A std::exception that escapes a
// handler is reported (the crash client's reported-exception call, then standard error) and swallowed, and the
// event loop goes on with the next event; anything else is not caught. Made once by main(); main thread.
class ReportExceptionApplication : public QApplication {
public:
    ReportExceptionApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
    static void reportException(const std::exception& exception);
};
