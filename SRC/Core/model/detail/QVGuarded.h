#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <QList>
#include <QMap>
#include <QString>

// One field of a model object. The main thread writes model objects while the render, audio and export
// threads read them, so every field that those threads may read is held in a QVGuarded: numbers, flags and
// enumerations in a lock-free atomic, every other value (texts, colours, geometry, lists of shared objects,
// shared records) behind a small mutex of its own that is held only while the value is copied in or out.
// Readers get a copy and writers replace the value. Qt containers and texts are given their own storage on
// the way in and out (a deep copy of the list of pointers, not of the objects), so no two threads ever share
// one implicitly shared block: Qt's copy-on-write test is not ordered against another thread's reads.
// No lock is held while any other code runs, so these locks never nest and cannot deadlock. Consistency
// across several fields is not promised: a reader may see one field before and another after a write.
namespace qvguarded {
template <class T>
void ownStorage(T&)
{
}
template <class U>
void ownStorage(QList<U>& list)
{
    list.detach();
}
template <class K, class V>
void ownStorage(QMap<K, V>& map)
{
    map.detach();
}
inline void ownStorage(QString& text)
{
    text.detach();
}
template <class U>
void ownStorage(std::optional<U>& value)
{
    if (value) ownStorage(*value);
}
} // namespace qvguarded

template <class T>
inline constexpr bool kQVGuardedLockFree = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <class T, bool = kQVGuardedLockFree<T>>
class QVGuarded {
public:
    QVGuarded() noexcept : v_(T{}) {}
    QVGuarded(T value) noexcept : v_(value) {}
    QVGuarded(const QVGuarded& other) noexcept : v_(other.get()) {}
    QVGuarded& operator=(const QVGuarded& other) noexcept
    {
        set(other.get());
        return *this;
    }

    T get() const noexcept { return v_.load(std::memory_order_acquire); }
    void set(T value) noexcept { v_.store(value, std::memory_order_release); }
    T exchange(T value) noexcept { return v_.exchange(value, std::memory_order_acq_rel); }

private:
    std::atomic<T> v_;
};

template <class T>
class QVGuarded<T, false> {
public:
    QVGuarded() = default;
    QVGuarded(T value) : v_(std::move(value)) { qvguarded::ownStorage(v_); }
    QVGuarded(const QVGuarded& other) : v_(other.get()) {}
    QVGuarded& operator=(const QVGuarded& other)
    {
        if (this != &other) set(other.get());
        return *this;
    }

    T get() const
    {
        std::scoped_lock lock(m_);
        T copy = v_;
        qvguarded::ownStorage(copy);
        return copy;
    }
    // The old value is destroyed after the lock is released (it may be the last owner of a record).
    void set(T value)
    {
        qvguarded::ownStorage(value);
        {
            std::scoped_lock lock(m_);
            std::swap(v_, value);
        }
    }
    // Runs `f` on the value under the lock: `f` must only touch the value (no calls into other objects).
    template <class F>
    decltype(auto) with(F&& f)
    {
        std::scoped_lock lock(m_);
        return std::forward<F>(f)(v_);
    }
    template <class F>
    decltype(auto) with(F&& f) const
    {
        std::scoped_lock lock(m_);
        return std::forward<F>(f)(v_);
    }

private:
    mutable std::mutex m_;
    T v_{};
};
