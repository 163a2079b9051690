#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One child program started with an argument vector (never through a shell). By default standard input and
// output are on /dev/null and standard error is readable through a pipe; Options can put standard output on a
// pipe too, leave standard error with this process, and start the child in a process group of its own so that
// signals reach the helpers it starts. The child's environment is this process's without the program's secrets
// (SecretEnvironment). Every descriptor of ours is close-on-exec, so another child never holds
// one of our pipes open. Made for worker threads: it creates no Qt objects and starts the child with
// posix_spawn, so the race checker follows the thread's own ordering across the run (QProcess's start hides it).
// Not thread-safe; one owner thread. The destructor kills and reaps a child still running.
class ChildProcess {
public:
    struct Options {
        // Output: standard error joins standard output (its pipe when that is one); for standard error only.
        enum class Channel { Null, Pipe, Inherit, Output };
        Channel standardOutput = Channel::Null;
        Channel standardError = Channel::Pipe;
        // The child leads a new process group; interrupt, terminate and kill then signal the whole group.
        bool ownProcessGroup = false;
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` (a path, or a name looked up on PATH) with `arguments`. False with `error()` set when
    // it could not be started.
    bool start(const QString& program, const QStringList& arguments);
    bool start(const QString& program, const QStringList& arguments, const Options& options);

    // Waits up to timeoutMs for output on that pipe and returns what is there now (empty when none came, the
    // pipe has ended or the channel is not a pipe).
    QByteArray readStandardError(int timeoutMs);
    QByteArray readStandardOutput(int timeoutMs);
    // Whether the standard-output pipe has reached its end (always true when it is not a pipe).
    bool standardOutputEnded() const { return outputFd_ < 0; }

    // Whether the child is still running (reaps it when it has ended).
    bool isRunning();
    // Waits up to timeoutMs (-1: no bound) for the child to end; true once it has ended. Reads nothing: a
    // child that fills a pipe meanwhile waits for a reader.
    bool waitForFinished(int timeoutMs);

    void interrupt(); // SIGINT
    void terminate(); // SIGTERM
    void kill();      // SIGKILL
    // The signal goes to the child's group when it has its own, else to the child; nothing once it is reaped.
    void sendSignal(int signal);

    // After the child has ended: whether it ended by itself, and its exit code then (-1 otherwise).
    bool normalExit() const { return normalExit_; }
    int exitCode() const { return exitCode_; }
    QString error() const { return error_; }
    int processId() const { return pid_; }

private:
    static QByteArray readPipe(int& fd, int timeoutMs);
    void closePipes();

    int pid_ = -1;
    int errorFd_ = -1;
    int outputFd_ = -1;
    bool ownGroup_ = false;
    bool finished_ = false;
    bool normalExit_ = false;
    int exitCode_ = -1;
    QString error_;
};
