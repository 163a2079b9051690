#include "system/WatchedChildProcess.h"

#include <atomic>
#include <csignal>
#include <mutex>

#include "foundation/Dispatch.h"

namespace {

// How long the watcher waits for output before it looks whether the child has ended (ms): the delay between
// a child's end and its report.
constexpr int kPollMs = 40;

} // namespace

struct WatchedChildProcess::Impl {
    std::shared_ptr<DispatchQueue> queue;
    OutputHandler onOutput;
    EndHandler onEnd;
    std::atomic<bool> running{false};
    int pid = -1;

    // Guarded by `childMutex`: the child's reaping (waitpid) and its signals, so no signal goes out after the
    // child has been reaped. Reading its output pipe is the watcher's alone.
    std::mutex childMutex;
    ChildProcess child;

    // Guarded by `batchMutex`: output not yet handed to the queue, and whether a delivery is on its way.
    std::mutex batchMutex;
    QByteArray batch;
    bool deliveryPending = false;

    QByteArray takeBatch()
    {
        std::scoped_lock lock(batchMutex);
        deliveryPending = false;
        return std::exchange(batch, {});
    }
};

WatchedChildProcess::WatchedChildProcess() : d_(std::make_unique<Impl>()) {}

WatchedChildProcess::~WatchedChildProcess() = default;

std::shared_ptr<WatchedChildProcess> WatchedChildProcess::start(const QString& program, const QStringList& arguments,
                                                                ChildProcess::Options options,
                                                                std::shared_ptr<DispatchQueue> queue,
                                                                OutputHandler onOutput, EndHandler onEnd,
                                                                QString* error)
{
    std::shared_ptr<WatchedChildProcess> self(new WatchedChildProcess());
    Impl& d = *self->d_;
    d.queue = std::move(queue);
    d.onOutput = std::move(onOutput);
    d.onEnd = std::move(onEnd);
    options.standardOutput = ChildProcess::Options::Channel::Pipe;
    options.ownProcessGroup = true;
    if (!d.child.start(program, arguments, options)) {
        if (error) *error = d.child.error();
        return nullptr;
    }
    d.pid = d.child.processId();
    d.running = true;
    DispatchQueue::global()->async([self] { self->watch(); });
    return self;
}

void WatchedChildProcess::watch()
{
    Impl& d = *d_;
    std::shared_ptr<WatchedChildProcess> self = shared_from_this();
    auto deliver = [&d, self](QByteArray chunk) {
        if (chunk.isEmpty()) return;
        std::scoped_lock lock(d.batchMutex);
        d.batch += chunk;
        if (d.deliveryPending) return;
        d.deliveryPending = true;
        d.queue->async([self] {
            const QByteArray output = self->d_->takeBatch();
            if (!output.isEmpty() && self->d_->onOutput) self->d_->onOutput(output);
        });
    };
    for (;;) {
        deliver(d.child.readStandardOutput(kPollMs));
        bool running = false;
        {
            std::scoped_lock lock(d.childMutex);
            running = d.child.isRunning();
        }
        if (!running) break;
    }
    // What the child wrote before it ended; helpers it left behind may keep the pipe open, so take only
    // what is there now.
    for (QByteArray rest = d.child.readStandardOutput(0); !rest.isEmpty(); rest = d.child.readStandardOutput(0))
        deliver(rest);
    const bool normalExit = d.child.normalExit();
    const int exitCode = d.child.exitCode();
    d.running = false;
    d.queue->async([self, normalExit, exitCode] {
        Impl& impl = *self->d_;
        const QByteArray output = impl.takeBatch();
        if (!output.isEmpty() && impl.onOutput) impl.onOutput(output);
        if (impl.onEnd) impl.onEnd(normalExit, exitCode);
        // The handlers hold what their owner captured; let it go with the run.
        impl.onOutput = nullptr;
        impl.onEnd = nullptr;
    });
}

void WatchedChildProcess::interrupt()
{
    std::scoped_lock lock(d_->childMutex);
    if (d_->child.isRunning()) d_->child.interrupt();
}

void WatchedChildProcess::terminate()
{
    std::scoped_lock lock(d_->childMutex);
    if (d_->child.isRunning()) d_->child.terminate();
}

void WatchedChildProcess::kill()
{
    std::scoped_lock lock(d_->childMutex);
    if (d_->child.isRunning()) d_->child.kill();
}

bool WatchedChildProcess::isRunning() const
{
    return d_->running;
}

int WatchedChildProcess::processId() const
{
    return d_->pid;
}
