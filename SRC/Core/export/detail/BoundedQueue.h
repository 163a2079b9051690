#pragma once

// A queue of a fixed capacity between one producer and one consumer thread: push waits while it is full,
// pop waits while it is empty, close wakes both. Items are owned by the queue while they wait. Any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace export_detail {

template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : capacity_(capacity ? capacity : 1) {}

    enum class Push { Queued, Closed, TimedOut };

    // Waits at most `timeout` for room.
    Push push(T item, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        if (!notFull_.wait_for(lock, timeout, [&] { return closed_ || items_.size() < capacity_; })) return Push::TimedOut;
        if (closed_) return Push::Closed;
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
        return Push::Queued;
    }

    // The next item; nothing once the queue is closed and empty, or after `timeout` without one.
    std::optional<T> pop(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        if (!notEmpty_.wait_for(lock, timeout, [&] { return closed_ || !items_.empty(); })) return std::nullopt;
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return item;
    }

    // No more pushes; waiting items stay for pop unless `discard`.
    void close(bool discard)
    {
        std::scoped_lock lock(mutex_);
        closed_ = true;
        if (discard) items_.clear();
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

    bool closedAndEmpty() const
    {
        std::scoped_lock lock(mutex_);
        return closed_ && items_.empty();
    }

    size_t size() const
    {
        std::scoped_lock lock(mutex_);
        return items_.size();
    }
    size_t capacity() const { return capacity_; }

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    std::deque<T> items_; // guarded by mutex_
    bool closed_ = false; // guarded by mutex_
};

} // namespace export_detail
