#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <QHash>
#include <QList>

#include "model/SafeCollectionNil.h"

// A dictionary that any number of threads may use at once. Reads take a shared lock and may overlap; each
// write takes the lock alone, so writes apply one at a time in the order they were made, and a thread always
// reads its own earlier writes. A nil key or value makes a write do nothing. Copies share one storage.
// Owned by whoever holds it; any thread.
template <class Key, class Value>
class NSSafeMutableDictionary {
public:
    NSSafeMutableDictionary() : s_(std::make_shared<State>()) {}

    qsizetype count() const
    {
        std::shared_lock lock(s_->mutex);
        return s_->dictionary.size();
    }

    // The stored value, or Value{} (nil) when absent.
    Value objectForKey(const Key& key) const
    {
        if (safecollection::isNil(key)) return Value{};
        std::shared_lock lock(s_->mutex);
        auto it = s_->dictionary.constFind(key);
        return it != s_->dictionary.constEnd() ? it.value() : Value{};
    }

    // Snapshots; order unspecified.
    QList<Key> allKeys() const
    {
        std::shared_lock lock(s_->mutex);
        return s_->dictionary.keys();
    }

    QList<Value> allValues() const
    {
        std::shared_lock lock(s_->mutex);
        return s_->dictionary.values();
    }

    void setObject(Value object, Key key)
    {
        if (safecollection::isNil(object) || safecollection::isNil(key)) return;
        [[maybe_unused]] Value replaced{}; // released after the lock
        std::unique_lock lock(s_->mutex);
        auto it = s_->dictionary.find(key);
        if (it != s_->dictionary.end()) {
            replaced = std::exchange(it.value(), std::move(object));
        } else {
            s_->dictionary.insert(std::move(key), std::move(object));
        }
    }

    void removeObjectForKey(const Key& key)
    {
        if (safecollection::isNil(key)) return;
        [[maybe_unused]] Value removed{};
        std::unique_lock lock(s_->mutex);
        removed = s_->dictionary.take(key);
    }

    void removeAllObjects()
    {
        [[maybe_unused]] QHash<Key, Value> removed;
        std::unique_lock lock(s_->mutex);
        removed.swap(s_->dictionary);
    }

private:
    struct State {
        mutable std::shared_mutex mutex;
        QHash<Key, Value> dictionary; // guarded by mutex
    };
    std::shared_ptr<State> s_;
};
