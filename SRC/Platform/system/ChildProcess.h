#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One child program started with an argument vector (never through a shell): standard input and output on
// /dev/null, standard error readable through a pipe. Made for worker threads: it creates no Qt objects and
// starts the child with posix_spawn, so the race checker follows the thread's own ordering across the run
// (QProcess's start hides it). Not thread-safe; one owner thread. The destructor kills and reaps a child
// still running.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` (a path, or a name looked up on PATH) with `arguments`. False with `error()` set when
    // it could not be started.
    bool start(const QString& program, const QStringList& arguments);

    // Waits up to timeoutMs for standard-error output and returns what is there now (empty when none came
    // or the pipe has ended).
    QByteArray readStandardError(int timeoutMs);

    // Whether the child is still running (reaps it when it has ended).
    bool isRunning();
    // Waits up to timeoutMs (-1: no bound) for the child to end; true once it has ended. Reads nothing: a
    // child that fills the standard-error pipe meanwhile waits for a reader.
    bool waitForFinished(int timeoutMs);

    void terminate(); // SIGTERM
    void kill();      // SIGKILL

    // After the child has ended: whether it ended by itself, and its exit code then (-1 otherwise).
    bool normalExit() const { return normalExit_; }
    int exitCode() const { return exitCode_; }
    QString error() const { return error_; }
    int processId() const { return pid_; }

private:
    void closeErrorPipe();

    int pid_ = -1;
    int errorFd_ = -1;
    bool finished_ = false;
    bool normalExit_ = false;
    int exitCode_ = -1;
    QString error_;
};
