#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "system/ChildProcess.h"

class DispatchQueue;

// A child program watched from a worker of the global queue: its standard output is drained as it comes and
// handed, in batches, to the handlers' queue, followed by one end report once the child has been reaped. A
// batch not yet taken by the queue grows rather than queueing a second delivery, so a chatty child never
// floods the queue. The child starts in a process group of its own with standard output on a pipe (standard
// error as the options say), so signals reach the helpers it starts.
//
// Shared (std::shared_ptr); the watcher keeps it alive until the child has ended. Thread-safe: any thread may
// signal. Handlers run on `queue` in order: every output batch before the end.
class WatchedChildProcess : public std::enable_shared_from_this<WatchedChildProcess> {
public:
    using OutputHandler = std::function<void(const QByteArray& output)>;
    // normalExit: the child ended by itself with `exitCode`; otherwise a signal ended it (exitCode -1).
    using EndHandler = std::function<void(bool normalExit, int exitCode)>;

    // Null with `error` set (when given) when the program could not be started; no handler is called then.
    static std::shared_ptr<WatchedChildProcess> start(const QString& program, const QStringList& arguments,
                                                      ChildProcess::Options options,
                                                      std::shared_ptr<DispatchQueue> queue, OutputHandler onOutput,
                                                      EndHandler onEnd, QString* error = nullptr);
    ~WatchedChildProcess();
    WatchedChildProcess(const WatchedChildProcess&) = delete;
    WatchedChildProcess& operator=(const WatchedChildProcess&) = delete;

    // Signals to the child's group; nothing once it has been reaped.
    void interrupt(); // SIGINT
    void terminate(); // SIGTERM
    void kill();      // SIGKILL

    // True until the watcher has reaped the child (the end report may still be on its way).
    bool isRunning() const;
    int processId() const;

    struct Impl;

private:
    WatchedChildProcess();
    void watch();
    std::unique_ptr<Impl> d_;
};
