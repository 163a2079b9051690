#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QString>

using DispatchBlock = std::function<void()>;

// A dispatch queue: the main queue (drained by the Qt event loop of the main thread), the default global
// concurrent queue (a pool that grows while its threads block), named serial queues, and concurrent queues
// whose barrier blocks run alone. Shared by whoever submits to it; blocks keep their queue alive until they ran.
// Thread-safe: any thread may submit.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { Main, Global, Serial, Concurrent };

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global();
    static std::shared_ptr<DispatchQueue> createSerial(const QString& label);
    static std::shared_ptr<DispatchQueue> createConcurrent(const QString& label);

    // The queue whose block runs on this thread; the main queue on the main thread outside any block;
    // nullptr on other threads.
    static std::shared_ptr<DispatchQueue> current();
    static bool isMainThread();
    // Connects the main queue to the main thread's event loop. Call on the main thread once the application
    // object exists (the first main-queue use on the main thread does it too).
    static void attachMainQueue();

    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    QString label() const;
    Kind kind() const;

    // Returns at once; the block runs later on the queue, in submission order for serial queues.
    void async(DispatchBlock block);
    // Runs the block on the queue and waits. Asserts when called from a block of this same queue. On the main
    // queue before the application object exists, returns at once without running the block (logged).
    void sync(DispatchBlock block);
    // On a concurrent queue the block runs alone, after every earlier block and before every later one.
    // On serial queues the same as async/sync; on the global queue a plain async/sync.
    void barrierAsync(DispatchBlock block);
    void barrierSync(DispatchBlock block);
    // Submits the block after `seconds` (monotonic clock); blocks with equal deadlines keep submission order.
    void after(double seconds, DispatchBlock block);

    // True only inside a block of this queue (or, for the main queue, on the main thread outside any block).
    bool isCurrent() const;

    // Queue-specific values: getSpecific looks at the current queue.
    void setSpecific(const void* key, std::shared_ptr<void> value);
    std::shared_ptr<void> specific(const void* key) const;
    static std::shared_ptr<void> getSpecific(const void* key);

    struct Impl;

private:
    explicit DispatchQueue(std::unique_ptr<Impl> impl);
    static std::shared_ptr<DispatchQueue> make(Kind kind, const QString& label);
    std::unique_ptr<Impl> d_;
};

// A counting semaphore. Thread-safe.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);
    ~DispatchSemaphore();
    // Waits for the count to be positive and takes one; a negative timeout waits forever.
    // Returns false when the timeout passed first.
    bool wait(double timeoutSeconds = -1.0);
    void signal();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A group of pending work: enter/leave pairs, wait for all, or be notified when all have left.
// Shared by its users; thread-safe.
class DispatchGroup : public std::enable_shared_from_this<DispatchGroup> {
public:
    static std::shared_ptr<DispatchGroup> create();
    ~DispatchGroup();

    void enter();
    void leave();
    // Runs `block` on `queue` inside the group.
    void async(const std::shared_ptr<DispatchQueue>& queue, DispatchBlock block);
    // Waits until every entered member has left; false when the timeout passed first.
    bool wait(double timeoutSeconds = -1.0);
    // Submits `block` to `queue` once the group is empty (at once when it already is).
    void notify(const std::shared_ptr<DispatchQueue>& queue, DispatchBlock block);

private:
    DispatchGroup();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

using DispatchOnceToken = std::once_flag;

template <class F>
void dispatchOnce(DispatchOnceToken& token, F&& f)
{
    std::call_once(token, std::forward<F>(f));
}
