/*
 * Spreads indexed calls over the caller and queue blocks, which draw indices from one shared
 * atomic counter. A thread-local flag, raised while they work, makes nested calls run serially on
 * their own thread.
 */
#include "Core/audio/RunEachDetail.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "foundation/Dispatch.h"

namespace detail {

namespace {

// Set while this thread runs an index of some runEach.
thread_local bool tInsideRunEach = false;

} // namespace

// Keeps the earlier value so that an inner scope's end does not clear the flag for an outer one.
RunEachSpreadScope::RunEachSpreadScope() : before_(tInsideRunEach) { tInsideRunEach = true; }

RunEachSpreadScope::~RunEachSpreadScope() { tInsideRunEach = before_; }

void runEach(int count, int helpers, const std::function<void(int)>& fn)
{
    // The caller takes indices too: 3 indices need at most 2 helpers.
    helpers = std::min(helpers, count - 1);
    if (helpers <= 0 || tInsideRunEach) {
        for (int i = 0; i < count; ++i) fn(i);
        return;
    }
    struct Work {
        const std::function<void(int)>* fn = nullptr;
        int count = 0;
        std::atomic<int> next{0};
        // Guards `done`.
        std::mutex mutex;
        std::condition_variable finished;
        int done = 0;

        void run()
        {
            const RunEachSpreadScope inside;
            for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                (*fn)(i);
                std::scoped_lock lock(mutex);
                if (++done == count) finished.notify_all();
            }
        }
    };
    // Shared, since a helper may start after the caller has returned; `next` is then past the end,
    // so it never follows the dangling `fn`.
    auto work = std::make_shared<Work>();
    work->fn = &fn;
    work->count = count;
    for (int h = 0; h < helpers; ++h) DispatchQueue::global()->async([work] { work->run(); });
    work->run();
    std::unique_lock lock(work->mutex);
    work->finished.wait(lock, [&] { return work->done == work->count; });
}

} // namespace detail
