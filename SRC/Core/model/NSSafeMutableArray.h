#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include <QList>

#include "model/SafeCollectionNil.h"

// An array that any number of threads may use at once: reads under a shared lock, writes one at a time in
// the order they were made (see NSSafeMutableDictionary). A nil object or an index out of range never fails:
// the write does nothing and the read gives Value{} (nil). Copies share one storage. Any thread.
template <class Value>
class NSSafeMutableArray {
public:
    NSSafeMutableArray() : s_(std::make_shared<State>()) {}

    qsizetype count() const
    {
        std::shared_lock lock(s_->mutex);
        return s_->array.size();
    }

    Value firstObject() const { return objectAtIndex(0); }
    Value getFirstObject() const { return objectAtIndex(0); }

    Value getLastObject() const
    {
        std::shared_lock lock(s_->mutex);
        return s_->array.isEmpty() ? Value{} : s_->array.last();
    }

    Value objectAtIndex(quint64 index) const
    {
        std::shared_lock lock(s_->mutex);
        return index < static_cast<quint64>(s_->array.size()) ? s_->array.at(static_cast<qsizetype>(index))
                                                              : Value{};
    }

    void addObject(Value object)
    {
        if (safecollection::isNil(object)) return;
        std::unique_lock lock(s_->mutex);
        s_->array.append(std::move(object));
    }

    void insertObject(Value object, quint64 index)
    {
        if (safecollection::isNil(object)) return;
        std::unique_lock lock(s_->mutex);
        if (index <= static_cast<quint64>(s_->array.size()))
            s_->array.insert(static_cast<qsizetype>(index), std::move(object));
    }

    void replaceObjectAtIndex(quint64 index, Value object)
    {
        if (safecollection::isNil(object)) return;
        [[maybe_unused]] Value replaced{}; // released after the lock
        std::unique_lock lock(s_->mutex);
        if (index < static_cast<quint64>(s_->array.size()))
            replaced = std::exchange(s_->array[static_cast<qsizetype>(index)], std::move(object));
    }

    void removeObject(const Value& object)
    {
        if (safecollection::isNil(object)) return;
        [[maybe_unused]] QList<Value> removed;
        std::unique_lock lock(s_->mutex);
        QList<Value> kept;
        kept.reserve(s_->array.size());
        for (Value& v : s_->array) (v == object ? removed : kept).append(std::move(v));
        s_->array.swap(kept);
    }

    void removeObjectAtIndex(quint64 index)
    {
        [[maybe_unused]] Value removed{};
        std::unique_lock lock(s_->mutex);
        if (index < static_cast<quint64>(s_->array.size())) removed = s_->array.takeAt(static_cast<qsizetype>(index));
    }

    void removeLastObject()
    {
        [[maybe_unused]] Value removed{};
        std::unique_lock lock(s_->mutex);
        if (!s_->array.isEmpty()) removed = s_->array.takeLast();
    }

    void removeAllObjects()
    {
        [[maybe_unused]] QList<Value> removed;
        std::unique_lock lock(s_->mutex);
        removed.swap(s_->array);
    }

private:
    struct State {
        mutable std::shared_mutex mutex;
        QList<Value> array; // guarded by mutex
    };
    std::shared_ptr<State> s_;
};
