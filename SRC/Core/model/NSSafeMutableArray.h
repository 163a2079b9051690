#pragma once

#include <memory>
#include <utility>

#include <QList>

#include "foundation/Dispatch.h"
#include "model/detail/SafeCollectionNil.h"

// An array that any number of threads may use at once: synchronous reads on a private concurrent queue,
// asynchronous barrier writes in submission order (see NSSafeMutableDictionary). A nil object or an index out
// of range never fails: the write does nothing and the read gives Value{} (nil).
template <class Value>
class NSSafeMutableArray {
public:
    NSSafeMutableArray()
        : s_(std::make_shared<State>()),
          readWriteQuene_(DispatchQueue::createConcurrent(QStringLiteral("arrayreadWriteQuene")))
    {
    }

    qsizetype count() const
    {
        qsizetype n = 0;
        readWriteQuene_->sync([&] { n = s_->array.size(); });
        return n;
    }

    Value firstObject() const { return objectAtIndex(0); }
    Value getFirstObject() const { return objectAtIndex(0); }

    Value getLastObject() const
    {
        Value out{};
        readWriteQuene_->sync([&] {
            if (!s_->array.isEmpty()) out = s_->array.last();
        });
        return out;
    }

    Value objectAtIndex(quint64 index) const
    {
        Value out{};
        readWriteQuene_->sync([&] {
            if (index < static_cast<quint64>(s_->array.size())) out = s_->array.at(static_cast<qsizetype>(index));
        });
        return out;
    }

    void addObject(Value object)
    {
        if (safecollection::isNil(object)) return;
        readWriteQuene_->barrierAsync([s = s_, object = std::move(object)] { s->array.append(object); });
    }

    void insertObject(Value object, quint64 index)
    {
        if (safecollection::isNil(object)) return;
        readWriteQuene_->barrierAsync([s = s_, object = std::move(object), index] {
            if (index <= static_cast<quint64>(s->array.size())) s->array.insert(static_cast<qsizetype>(index), object);
        });
    }

    void replaceObjectAtIndex(quint64 index, Value object)
    {
        if (safecollection::isNil(object)) return;
        readWriteQuene_->barrierAsync([s = s_, object = std::move(object), index] {
            if (index < static_cast<quint64>(s->array.size())) s->array[static_cast<qsizetype>(index)] = object;
        });
    }

    void removeObject(Value object)
    {
        if (safecollection::isNil(object)) return;
        readWriteQuene_->barrierAsync([s = s_, object = std::move(object)] { s->array.removeAll(object); });
    }

    void removeObjectAtIndex(quint64 index)
    {
        readWriteQuene_->barrierAsync([s = s_, index] {
            if (index < static_cast<quint64>(s->array.size())) s->array.removeAt(static_cast<qsizetype>(index));
        });
    }

    void removeLastObject()
    {
        readWriteQuene_->barrierAsync([s = s_] {
            if (!s->array.isEmpty()) s->array.removeLast();
        });
    }

    void removeAllObjects()
    {
        readWriteQuene_->barrierAsync([s = s_] { s->array.clear(); });
    }

private:
    struct State {
        QList<Value> array; // touched only inside readWriteQuene_ blocks
    };
    std::shared_ptr<State> s_;
    std::shared_ptr<DispatchQueue> readWriteQuene_;
};
