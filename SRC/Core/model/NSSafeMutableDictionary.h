#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <QHash>
#include <QList>

#include "foundation/Dispatch.h"
#include "model/detail/SafeCollectionNil.h"

// A dictionary that any number of threads may use at once. Reads run synchronously on the collection's
// private concurrent queue and may overlap; writes are barrier blocks submitted asynchronously, so each runs
// alone, in submission order, and the writer never waits. A thread always reads its own earlier writes.
// Do not call it from inside one of its own blocks. A nil key or value makes a write do nothing.
// Owned by whoever holds it; the queue and storage live as long as a pending write needs them.
template <class Key, class Value>
class NSSafeMutableDictionary {
public:
    NSSafeMutableDictionary()
        : s_(std::make_shared<State>()),
          readWriteQuene_(DispatchQueue::createConcurrent(QStringLiteral("dictionaryReadWriteQuene.quene")))
    {
    }

    qsizetype count() const
    {
        qsizetype n = 0;
        readWriteQuene_->sync([&] { n = s_->dictionary.size(); });
        return n;
    }

    // The stored value, or Value{} (nil) when absent.
    Value objectForKey(const Key& key) const
    {
        if (safecollection::isNil(key)) return Value{};
        Value out{};
        readWriteQuene_->sync([&] {
            auto it = s_->dictionary.constFind(key);
            if (it != s_->dictionary.constEnd()) out = it.value();
        });
        return out;
    }

    // Snapshots; order unspecified.
    QList<Key> allKeys() const
    {
        QList<Key> out;
        readWriteQuene_->sync([&] { out = s_->dictionary.keys(); });
        return out;
    }

    QList<Value> allValues() const
    {
        QList<Value> out;
        readWriteQuene_->sync([&] { out = s_->dictionary.values(); });
        return out;
    }

    void setObject(Value object, Key key)
    {
        if (safecollection::isNil(object) || safecollection::isNil(key)) return;
        readWriteQuene_->barrierAsync(
            [s = s_, object = std::move(object), key = std::move(key)] { s->dictionary.insert(key, object); });
    }

    void removeObjectForKey(Key key)
    {
        if (safecollection::isNil(key)) return;
        readWriteQuene_->barrierAsync([s = s_, key = std::move(key)] { s->dictionary.remove(key); });
    }

    void removeAllObjects()
    {
        readWriteQuene_->barrierAsync([s = s_] { s->dictionary.clear(); });
    }

private:
    struct State {
        QHash<Key, Value> dictionary; // touched only inside readWriteQuene_ blocks
    };
    std::shared_ptr<State> s_;
    std::shared_ptr<DispatchQueue> readWriteQuene_;
};
