/*
 * Runs blocks on main, global, serial and concurrent queues. Main-queue blocks go into a list that
 * the Qt event loop drains; the other kinds become jobs of one shared worker pool, where a serial
 * queue has at most one drain job and a concurrent queue one job per running block. Delayed blocks
 * wait on a timer thread and then enter their queue through async(). A thread-local stack records
 * whose block is running, which current(), isCurrent() and the self-wait checks of the sync calls
 * consult. Semaphores and groups keep their own counters under their own locks.
 */
#include "foundation/Dispatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <queue>
#include <thread>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>

Q_LOGGING_CATEGORY(lcDispatch, "quellix.dispatch")

namespace {

using Clock = std::chrono::steady_clock;

// The queues whose blocks run on this thread, innermost last.
thread_local std::vector<DispatchQueue*> tlsQueueStack;

// Marks a queue as the innermost one on this thread while a block runs. The stack holds raw
// pointers, so the code that opens a scope must keep the queue alive until it closes.
struct QueueScope {
    explicit QueueScope(DispatchQueue* q) { tlsQueueStack.push_back(q); }
    ~QueueScope() { tlsQueueStack.pop_back(); }
};

// Runs a block and keeps an exception from leaving a worker thread.
void runGuarded(const DispatchBlock& block)
{
    try {
        block();
    } catch (const std::exception& e) {
        qCWarning(lcDispatch) << "block threw:" << e.what();
    } catch (...) {
        qCWarning(lcDispatch) << "block threw an unknown exception";
    }
}

// The worker pool behind the global queue and every serial and concurrent queue. A job that finds no
// idle worker starts a new thread, so a block that waits (a sync call, a semaphore) never starves the
// others; idle workers end after a while.
class WorkerPool {
public:
    static WorkerPool& shared()
    {
        static WorkerPool* pool = new WorkerPool; // never destroyed: detached workers may outlive main()
        return *pool;
    }

    void submit(DispatchBlock job)
    {
        std::unique_lock lock(mutex_);
        jobs_.push_back(std::move(job));
        // idle_ still counts workers that were notified but have not woken yet, so it is compared
        // with the backlog rather than tested for zero. With one idle worker, a first job gives 1
        // > 1, false, and notifies; a second one arriving before the wake gives 2 > 1 and starts a
        // thread.
        if (jobs_.size() > idle_ && threads_ < kMaxThreads) {
            ++threads_;
            std::thread([this] { workerLoop(); }).detach();
        } else {
            // At the thread limit there may be nobody to notify. The job is still picked up,
            // because a worker tests jobs_ before it sleeps.
            cv_.notify_one();
        }
    }

private:
    // Blocks that wait on one another can hold many workers at once; past this the jobs queue up.
    static constexpr size_t kMaxThreads = 256;
    static constexpr auto kIdleExit = std::chrono::seconds(15);

    void workerLoop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            // The predicate is tested once more at the timeout, so a worker leaves only when the
            // backlog is empty at that moment. The mutex is held from that test through the
            // --threads_ below, so submit() never counts a departing worker as idle.
            const bool got = cv_.wait_for(lock, kIdleExit, [this] { return !jobs_.empty(); });
            --idle_;
            if (!got) {
                --threads_;
                return;
            }
            DispatchBlock job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            runGuarded(job);
            // Destroys the block and its captures while the lock is released: a captured object's
            // destructor may submit another job, and mutex_ is not recursive.
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    // Guarded by mutex_:
    std::deque<DispatchBlock> jobs_;
    size_t idle_ = 0;
    size_t threads_ = 0;
};

// The main queue's pending blocks. They pass between threads through our own lock; the main thread is woken
// through an eventfd watched by a socket notifier, so no Qt object crosses threads (and the race detector
// sees the hand-over). Before the notifier is attached, a posted Qt call wakes the main thread instead.
class MainQueueItems {
public:
    static MainQueueItems& shared()
    {
        static MainQueueItems* items = new MainQueueItems; // never destroyed, like the pool
        return *items;
    }

    // Main thread only, with the application object alive.
    void attach()
    {
        std::scoped_lock lock(mutex_);
        // Makes repeated calls harmless, which push() relies on. If eventfd fails, fd_ stays
        // negative and a later call tries again.
        if (fd_ >= 0) return;
        auto* app = QCoreApplication::instance();
        if (!app) return;
        fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd_ < 0) return;
        auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, app, [this] {
            // Reading resets the eventfd counter to zero. Without it the descriptor would stay
            // readable and the notifier would keep firing.
            uint64_t count = 0;
            [[maybe_unused]] const auto r = ::read(fd_, &count, sizeof count);
            drain();
        });
        // Blocks queued before this point were announced by a posted call. The extra signal may
        // cause a second drain, which finds an empty list and ends.
        if (!items_.empty()) signalLocked();
    }

    void push(std::shared_ptr<DispatchQueue> queue, DispatchBlock block)
    {
        auto* app = QCoreApplication::instance();
        if (!app) {
            qCWarning(lcDispatch) << "main queue used without an application object; block dropped";
            return;
        }
        // Has to come before the lock below, since attach() takes the same mutex.
        if (DispatchQueue::isMainThread()) attach();
        std::scoped_lock lock(mutex_);
        items_.push_back(std::move(block));
        if (!queue_) queue_ = std::move(queue);
        // One wake covers the blocks added until drain() clears the flag: three quick pushes cause
        // one write to the eventfd.
        if (wakePending_) return;
        wakePending_ = true;
        signalLocked();
    }

private:
    // Caller holds mutex_, which guards fd_ and so the choice between the two ways of waking.
    void signalLocked()
    {
        if (fd_ >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const auto r = ::write(fd_, &one, sizeof one);
        } else {
            QMetaObject::invokeMethod(QCoreApplication::instance(), &MainQueueItems::wake, Qt::QueuedConnection);
        }
    }

    static void wake() { shared().drain(); }

    // Runs the blocks present now, one at a time, in order. Blocks added meanwhile signal again. A drain
    // that has run for kTurnBudgetNs leaves the rest to the next turn of the event loop, so that painting,
    // input and timers come in between however long the queue has grown.
    void drain()
    {
        std::shared_ptr<DispatchQueue> queue;
        size_t n = 0;
        {
            std::scoped_lock lock(mutex_);
            // Cleared under the same lock that takes the count. A block pushed after this is
            // outside n and finds the flag false, so it sends a wake of its own.
            wakePending_ = false;
            n = items_.size();
            queue = queue_;
        }
        QueueScope scope(queue.get());
        QElapsedTimer spent;
        spent.start();
        for (size_t i = 0; i < n; ++i) {
            DispatchBlock block;
            {
                std::scoped_lock lock(mutex_);
                if (items_.empty()) return; // a nested event loop ran them
                // The first block is exempt, so each drain that finds work makes progress. With
                // blocks of 4 ms the checks see about 4, 8 and 12 ms, so three blocks run and the
                // rest wait for the next turn.
                if (i > 0 && spent.nsecsElapsed() > kTurnBudgetNs) {
                    // A block pushed during this drain may already have sent a wake, and that one
                    // serves the remainder too.
                    if (!wakePending_) {
                        wakePending_ = true;
                        signalLocked();
                    }
                    return;
                }
                block = std::move(items_.front());
                items_.pop_front();
            }
            runGuarded(block);
        }
    }

    static constexpr qint64 kTurnBudgetNs = 10'000'000;

    std::mutex mutex_;
    // Guarded by mutex_:
    std::deque<DispatchBlock> items_;
    std::shared_ptr<DispatchQueue> queue_;
    bool wakePending_ = false;
    int fd_ = -1;
};

// One thread that holds delayed blocks until their deadline, then submits them to their queue.
class DelayTimer {
public:
    static DelayTimer& shared()
    {
        static DelayTimer* timer = new DelayTimer; // never destroyed, like the pool
        return *timer;
    }

    void schedule(Clock::time_point deadline, std::shared_ptr<DispatchQueue> queue, DispatchBlock block)
    {
        std::unique_lock lock(mutex_);
        // The sequence number keeps blocks with equal deadlines in the order they were scheduled.
        items_.push(Item{deadline, seq_++, std::move(queue), std::move(block)});
        if (!started_) {
            started_ = true;
            std::thread([this] { loop(); }).detach();
        }
        // Wakes the loop even if it is sleeping towards a later deadline, so that it looks again
        // at which item is due first.
        cv_.notify_one();
    }

private:
    struct Item {
        Clock::time_point deadline;
        quint64 seq;
        std::shared_ptr<DispatchQueue> queue;
        DispatchBlock block;
        // Used through std::greater, which turns the priority queue into a min-heap: the earliest
        // deadline, then the lowest seq, is on top.
        bool operator>(const Item& o) const
        {
            return deadline != o.deadline ? deadline > o.deadline : seq > o.seq;
        }
    };

    void loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (items_.empty()) {
                cv_.wait(lock);
                continue;
            }
            const auto deadline = items_.top().deadline;
            if (Clock::now() < deadline) {
                // The wait may end early because of a new item or a spurious wake, so the loop
                // goes back and reads the top again instead of assuming this one is due.
                cv_.wait_until(lock, deadline);
                continue;
            }
            // A copy, because top() gives const access and the item cannot be moved out.
            Item item = items_.top();
            items_.pop();
            // Released while the block is handed over, so schedule() is not held up by the locks
            // that async() takes.
            lock.unlock();
            item.queue->async(std::move(item.block));
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    // Guarded by mutex_:
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> items_;
    quint64 seq_ = 0;
    bool started_ = false;
};

Clock::duration toDuration(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Waits on `cv` until `ready` holds; a negative timeout waits forever. False when the timeout passed first.
template <class Predicate>
bool waitWithTimeout(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double timeoutSeconds,
                     Predicate ready)
{
    // A timeout of 0 tests the condition without a real wait, which makes it a polling call.
    if (timeoutSeconds >= 0) return cv.wait_for(lock, toDuration(timeoutSeconds), ready);
    cv.wait(lock, ready);
    return true;
}

// Hands a wrapped block to `submit` and sleeps until it has run. The wrapper refers to locals of
// this stack frame, which holds because the function cannot return before `done` is set. `submit`
// must therefore really get the wrapper run; an exception in the block is caught by runGuarded and
// still leads to `done`.
void waitFor(const std::function<void(DispatchBlock)>& submit, DispatchBlock block)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    submit([&] {
        runGuarded(block);
        std::scoped_lock lock(m);
        done = true;
        // Notified with the lock held: otherwise the waiter could see `done`, return and destroy
        // cv while this call is still using it.
        cv.notify_one();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

} // namespace

// State of one queue. The item list and running flags serve serial and concurrent queues; main and
// global queues hand their blocks straight to the shared list or the pool.
struct DispatchQueue::Impl {
    Kind kind;
    QString label;
    // A plain back pointer, since the queue owns this object and a shared one would form a cycle.
    DispatchQueue* self = nullptr;

    mutable std::mutex specificMutex;
    std::map<const void*, std::shared_ptr<void>> specifics; // guarded by specificMutex

    struct Item {
        DispatchBlock block;
        bool barrier = false;
    };
    std::mutex mutex;
    // Guarded by mutex:
    std::deque<Item> items;
    bool serialRunning = false; // serial: a drain job is scheduled or running
    int concurrentRunning = 0;  // concurrent: plain blocks running
    bool barrierRunning = false;

    // Serial queues: runs pending blocks one at a time until none is left.
    void drainSerial()
    {
        QueueScope scope(self);
        for (;;) {
            DispatchBlock block;
            {
                std::scoped_lock lock(mutex);
                if (items.empty()) {
                    // Cleared under the same lock as the emptiness test. A concurrent async()
                    // either adds its block before the test, and it is run here, or sees false and
                    // schedules a new drain job.
                    serialRunning = false;
                    return;
                }
                block = std::move(items.front().block);
                items.pop_front();
            }
            runGuarded(block);
        }
    }

    // Concurrent queues: starts what may start now. Caller holds `mutex`.
    void scheduleConcurrentLocked(const std::shared_ptr<DispatchQueue>& keepAlive)
    {
        // Items start strictly from the front, so a waiting barrier holds back what was queued
        // after it. With A, B, barrier, C: A and B start together, the barrier starts once both
        // have ended, and C starts after the barrier.
        while (!items.empty() && !barrierRunning) {
            if (items.front().barrier) {
                // No retry is needed here, because each finishing block calls this method again
                // after lowering the count.
                if (concurrentRunning > 0) return;
                barrierRunning = true;
            } else {
                ++concurrentRunning;
            }
            Item item = std::move(items.front());
            items.pop_front();
            const bool barrier = item.barrier;
            // The job uses the raw `this`, so keepAlive travels with it and holds the queue, and
            // with it this Impl, until the job is destroyed. The pool's mutex is taken while the
            // queue's is held; the pool runs jobs with its own unlocked, so the order is never
            // reversed.
            WorkerPool::shared().submit([this, keepAlive, barrier, block = std::move(item.block)] {
                {
                    QueueScope scope(self);
                    runGuarded(block);
                }
                std::scoped_lock lock(mutex);
                if (barrier)
                    barrierRunning = false;
                else
                    --concurrentRunning;
                scheduleConcurrentLocked(keepAlive);
            });
        }
    }
};

DispatchQueue::DispatchQueue(std::unique_ptr<Impl> impl) : d_(std::move(impl))
{
    d_->self = this;
}

// Defined here, where Impl is complete, as the unique_ptr needs the full type to delete it.
DispatchQueue::~DispatchQueue() = default;

std::shared_ptr<DispatchQueue> DispatchQueue::make(Kind kind, const QString& label)
{
    auto impl = std::make_unique<Impl>();
    impl->kind = kind;
    impl->label = label;
    // The queue has to be owned by a shared_ptr from the start, because async() and current() call
    // shared_from_this().
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(impl)));
}

std::shared_ptr<DispatchQueue> DispatchQueue::main()
{
    static const std::shared_ptr<DispatchQueue> q = make(Kind::Main, QStringLiteral("main"));
    return q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global()
{
    static const std::shared_ptr<DispatchQueue> q = make(Kind::Global, QStringLiteral("global.default"));
    return q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(const QString& label)
{
    return make(Kind::Serial, label);
}

std::shared_ptr<DispatchQueue> DispatchQueue::createConcurrent(const QString& label)
{
    return make(Kind::Concurrent, label);
}

void DispatchQueue::attachMainQueue()
{
    // In builds without assertions a call from another thread does nothing.
    Q_ASSERT(isMainThread());
    if (isMainThread()) MainQueueItems::shared().attach();
}

bool DispatchQueue::isMainThread()
{
    const auto* app = QCoreApplication::instance();
    return app ? QThread::currentThread() == app->thread() : false;
}

std::shared_ptr<DispatchQueue> DispatchQueue::current()
{
    // A running block's queue comes first. The main thread counts as being on the main queue even
    // outside a block, while a plain thread gets null.
    if (!tlsQueueStack.empty()) return tlsQueueStack.back()->shared_from_this();
    if (isMainThread()) return main();
    return nullptr;
}

QString DispatchQueue::label() const
{
    return d_->label;
}

DispatchQueue::Kind DispatchQueue::kind() const
{
    return d_->kind;
}

bool DispatchQueue::isCurrent() const
{
    if (!tlsQueueStack.empty()) return tlsQueueStack.back() == this;
    return d_->kind == Kind::Main && isMainThread();
}

void DispatchQueue::async(DispatchBlock block)
{
    if (!block) return;
    auto self = shared_from_this();
    switch (d_->kind) {
    case Kind::Main:
        MainQueueItems::shared().push(self, std::move(block));
        return;
    case Kind::Global:
        WorkerPool::shared().submit([self, block = std::move(block)] {
            QueueScope scope(self.get());
            runGuarded(block);
        });
        return;
    case Kind::Serial: {
        std::scoped_lock lock(d_->mutex);
        d_->items.push_back({std::move(block), false});
        // At most one drain job exists at a time, which gives a serial queue both its order and
        // its mutual exclusion.
        if (!d_->serialRunning) {
            d_->serialRunning = true;
            WorkerPool::shared().submit([self] { self->d_->drainSerial(); });
        }
        return;
    }
    case Kind::Concurrent: {
        std::scoped_lock lock(d_->mutex);
        d_->items.push_back({std::move(block), false});
        d_->scheduleConcurrentLocked(self);
        return;
    }
    }
}

void DispatchQueue::barrierAsync(DispatchBlock block)
{
    if (!block) return;
    // Only concurrent queues have barriers; for the other kinds the block is queued like a plain
    // one.
    if (d_->kind != Kind::Concurrent) {
        async(std::move(block));
        return;
    }
    std::scoped_lock lock(d_->mutex);
    d_->items.push_back({std::move(block), true});
    d_->scheduleConcurrentLocked(shared_from_this());
}

namespace {
bool onQueueStack(const DispatchQueue* q)
{
    for (const DispatchQueue* s : tlsQueueStack)
        if (s == q) return true;
    return false;
}
} // namespace

void DispatchQueue::sync(DispatchBlock block)
{
    if (!block) return;
    if (d_->kind == Kind::Main && !QCoreApplication::instance()) {
        // Nothing could ever drain the block: fail at once rather than wait forever.
        qCCritical(lcDispatch) << "main-queue sync without an application object; block not run";
        return;
    }
    // Only the main thread drains the main queue, so waiting there would block the drain itself,
    // even from outside a block. On a serial queue the calling block occupies the single drain
    // job, and the new block could not start until it returned.
    const bool deadlock = d_->kind == Kind::Main ? (isMainThread()) : (d_->kind == Kind::Serial && onQueueStack(this));
    if (deadlock) {
        Q_ASSERT_X(false, "DispatchQueue::sync", "sync to the current queue would wait for itself");
        qCWarning(lcDispatch) << "sync to the current queue" << d_->label << "; running inline";
        // Inline execution puts this block ahead of those already queued. The scope makes
        // current() report this queue meanwhile, also when the main thread calls from outside a
        // block.
        QueueScope scope(this);
        runGuarded(block);
        return;
    }
    waitFor([this](DispatchBlock b) { async(std::move(b)); }, std::move(block));
}

void DispatchQueue::barrierSync(DispatchBlock block)
{
    if (!block) return;
    if (d_->kind != Kind::Concurrent) {
        sync(std::move(block));
        return;
    }
    // A barrier waits for the running blocks to end, and the caller is one of them, so it would
    // never start. No new scope is opened for the inline run, as the queue is already on the
    // stack.
    if (onQueueStack(this)) {
        Q_ASSERT_X(false, "DispatchQueue::barrierSync", "barrier sync from inside the same queue");
        qCWarning(lcDispatch) << "barrier sync from inside" << d_->label << "; running inline";
        runGuarded(block);
        return;
    }
    waitFor([this](DispatchBlock b) { barrierAsync(std::move(b)); }, std::move(block));
}

void DispatchQueue::after(double seconds, DispatchBlock block)
{
    if (!block) return;
    // Negative and NaN delays become 0 but still pass through the timer thread. The pending item
    // shares ownership of the queue, so the queue lives at least until the deadline.
    DelayTimer::shared().schedule(Clock::now() + toDuration(seconds > 0 ? seconds : 0.0), shared_from_this(),
                                  std::move(block));
}

void DispatchQueue::setSpecific(const void* key, std::shared_ptr<void> value)
{
    std::scoped_lock lock(d_->specificMutex);
    // A null value removes the key, so a lookup gives null for it just as for a key that was never
    // set.
    if (value)
        d_->specifics[key] = std::move(value);
    else
        d_->specifics.erase(key);
}

std::shared_ptr<void> DispatchQueue::specific(const void* key) const
{
    std::scoped_lock lock(d_->specificMutex);
    auto it = d_->specifics.find(key);
    return it == d_->specifics.end() ? nullptr : it->second;
}

std::shared_ptr<void> DispatchQueue::getSpecific(const void* key)
{
    // Looks at the innermost queue alone and does not search further down the stack.
    auto q = current();
    return q ? q->specific(key) : nullptr;
}

// --- DispatchSemaphore

struct DispatchSemaphore::Impl {
    std::mutex mutex;
    std::condition_variable cv;
    long value = 0; // guarded by mutex
};

DispatchSemaphore::DispatchSemaphore(long value) : d_(std::make_unique<Impl>())
{
    d_->value = value;
}

DispatchSemaphore::~DispatchSemaphore() = default;

bool DispatchSemaphore::wait(double timeoutSeconds)
{
    std::unique_lock lock(d_->mutex);
    // A timeout leaves the count untouched. On success the lock is still held for the decrement,
    // so two waiters cannot take the same unit.
    if (!waitWithTimeout(d_->cv, lock, timeoutSeconds, [this] { return d_->value > 0; })) return false;
    --d_->value;
    return true;
}

void DispatchSemaphore::signal()
{
    std::scoped_lock lock(d_->mutex);
    ++d_->value;
    d_->cv.notify_one();
}

// --- DispatchGroup

struct DispatchGroup::Impl {
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by mutex:
    long pending = 0;
    // Blocks waiting for the next time pending reaches 0; they are handed over once and then
    // forgotten.
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, DispatchBlock>> notifications;
};

DispatchGroup::DispatchGroup() : d_(std::make_unique<Impl>()) {}
DispatchGroup::~DispatchGroup() = default;

std::shared_ptr<DispatchGroup> DispatchGroup::create()
{
    return std::shared_ptr<DispatchGroup>(new DispatchGroup);
}

void DispatchGroup::enter()
{
    std::scoped_lock lock(d_->mutex);
    ++d_->pending;
}

void DispatchGroup::leave()
{
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, DispatchBlock>> ready;
    {
        std::scoped_lock lock(d_->mutex);
        Q_ASSERT_X(d_->pending > 0, "DispatchGroup::leave", "unbalanced leave");
        // Where assertions are compiled out, a surplus leave is ignored and the count does not go
        // below zero.
        if (d_->pending == 0) return;
        if (--d_->pending == 0) {
            // Taken out under the lock but dispatched after it is released, so queue locks are
            // never acquired inside the group's. With two enters, the first leave gives 1 and does
            // nothing, and the second gives 0 and releases the list.
            ready.swap(d_->notifications);
            d_->cv.notify_all();
        }
    }
    for (auto& [queue, block] : ready) queue->async(std::move(block));
}

void DispatchGroup::async(const std::shared_ptr<DispatchQueue>& queue, DispatchBlock block)
{
    // Counted before queueing, so that a wait() or notify() right after this call already sees the
    // block as pending.
    enter();
    auto self = shared_from_this();
    queue->async([self, block = std::move(block)] {
        // Exceptions stop here, so the leave() below is reached even when the block throws.
        runGuarded(block);
        self->leave();
    });
}

bool DispatchGroup::wait(double timeoutSeconds)
{
    std::unique_lock lock(d_->mutex);
    // A group with nothing pending succeeds at once.
    return waitWithTimeout(d_->cv, lock, timeoutSeconds, [this] { return d_->pending == 0; });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue, DispatchBlock block)
{
    {
        std::scoped_lock lock(d_->mutex);
        // Tested under the lock that leave() uses, so the block is either stored before the count
        // reaches 0 or sent directly below, and cannot fall between the two.
        if (d_->pending > 0) {
            d_->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}
