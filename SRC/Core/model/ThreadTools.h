#pragma once

#include <functional>

// Runs a block on the main queue or the default global queue. Each operation does nothing for an empty block.
class ThreadTools {
public:
    // On the main thread: runs at once; elsewhere: async to the main queue.
    static void runInMainThread(const std::function<void()>& block);
    // On the main thread: runs at once; elsewhere: runs on the main queue and waits.
    static void syncInMainThread(const std::function<void()>& block);
    // Always async to the main queue, also from the main thread.
    static void asyncInMainThread(const std::function<void()>& block);
    // Runs on the global queue and waits.
    static void syncInGlobalThread(const std::function<void()>& block);
    static void asyncInGlobalThread(const std::function<void()>& block);
};

void thread_tools_run_in_main(const std::function<void()>& block);
void thread_tools_sync_in_main(const std::function<void()>& block);
void thread_tools_async_in_main(const std::function<void()>& block);
void thread_tools_sync_in_global(const std::function<void()>& block);
void thread_tools_async_in_global(const std::function<void()>& block);
