/*
 * Forwards blocks to the main or global DispatchQueue after dropping empty ones. The free
 * functions at the end delegate to the class, so both forms behave alike.
 */
#include "model/ThreadTools.h"

#include "foundation/Dispatch.h"

void ThreadTools::runInMainThread(const std::function<void()>& block)
{
    if (!block) return;
    // Running directly puts the block ahead of work already waiting in the main queue;
    // asyncInMainThread is the choice when queue order matters.
    if (DispatchQueue::isMainThread())
        block();
    else
        DispatchQueue::main()->async(block);
}

void ThreadTools::syncInMainThread(const std::function<void()>& block)
{
    if (!block) return;
    // Waiting for the main queue from the main thread would block the very thread that has to run
    // the block.
    if (DispatchQueue::isMainThread())
        block();
    else
        DispatchQueue::main()->sync(block);
}

void ThreadTools::asyncInMainThread(const std::function<void()>& block)
{
    if (block) DispatchQueue::main()->async(block);
}

void ThreadTools::syncInGlobalThread(const std::function<void()>& block)
{
    if (block) DispatchQueue::global()->sync(block);
}

void ThreadTools::asyncInGlobalThread(const std::function<void()>& block)
{
    if (block) DispatchQueue::global()->async(block);
}

void thread_tools_run_in_main(const std::function<void()>& block)
{
    ThreadTools::runInMainThread(block);
}

void thread_tools_sync_in_main(const std::function<void()>& block)
{
    ThreadTools::syncInMainThread(block);
}

void thread_tools_async_in_main(const std::function<void()>& block)
{
    ThreadTools::asyncInMainThread(block);
}

void thread_tools_sync_in_global(const std::function<void()>& block)
{
    ThreadTools::syncInGlobalThread(block);
}

void thread_tools_async_in_global(const std::function<void()>& block)
{
    ThreadTools::asyncInGlobalThread(block);
}
