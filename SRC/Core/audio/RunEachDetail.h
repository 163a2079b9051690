#pragma once

#include <functional>

namespace detail {

// Runs fn(0) ... fn(count - 1), each once, on the calling thread and on up to `helpers` blocks of the global
// queue. The caller claims indices as well, so the work completes even when no helper ever gets a thread;
// afterwards it waits only for indices that a helper has already claimed, that is for work that is running.
// A helper that starts after every index was claimed returns at once without touching `fn`. With `helpers`
// 0 (or one index) everything runs on the caller, with no queue traffic. Any thread; may nest: a call made
// from inside the work of a runEach that has helpers runs on its own thread, since the outer call already
// spreads its work over the CPUs (the channels of a clip inside the tracks of a mix) and a second level would
// only add wake-ups; under one that runs alone (a single track) it may use helpers itself.
void runEach(int count, int helpers, const std::function<void(int)>& fn);

// While one lives, runEach calls on this thread run on it alone, as inside a runEach with helpers: for work
// that is already spread over the CPUs by other means (the tracks of a mix rendered ahead).
class RunEachSpreadScope {
public:
    RunEachSpreadScope();
    ~RunEachSpreadScope();
    RunEachSpreadScope(const RunEachSpreadScope&) = delete;
    RunEachSpreadScope& operator=(const RunEachSpreadScope&) = delete;

private:
    bool before_;
};

} // namespace detail
