/*
 * Remembers a time for each name and reports the seconds passed since, taking both moments from
 * one replaceable clock. A single mutex covers the marks and the clock, so a query sees a
 * consistent pair.
 */
#include "model/QVTimeMarker.h"

#include <mutex>

#include <QDateTime>
#include <QHash>

struct QVTimeMarker::Impl {
    mutable std::mutex mutex;
    QHash<QString, double> markerInfo; // guarded by mutex
    QVTimeMarker::Clock clock;          // guarded by mutex; empty: the wall clock
};

namespace {
double nowSeconds()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}
} // namespace

QVTimeMarker& QVTimeMarker::shareTimeMarker()
{
    static QVTimeMarker* marker = new QVTimeMarker; // lives as long as the process
    return *marker;
}

QVTimeMarker::QVTimeMarker() : d_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr can destroy Impl only where its type is complete.
QVTimeMarker::~QVTimeMarker() = default;

void QVTimeMarker::markWithKey(const QString& name)
{
    std::scoped_lock lock(d_->mutex);
    // The clock runs with the lock held, so it must not call back into this marker: the mutex is
    // not recursive.
    d_->markerInfo.insert(name, d_->clock ? d_->clock() : nowSeconds());
}

void QVTimeMarker::setClock(Clock clock)
{
    std::scoped_lock lock(d_->mutex);
    d_->clock = std::move(clock);
}

void QVTimeMarker::removeMarkWithKey(const QString& name)
{
    std::scoped_lock lock(d_->mutex);
    d_->markerInfo.remove(name);
}

double QVTimeMarker::timeIntervalSinceLastMark(const QString& name) const
{
    std::scoped_lock lock(d_->mutex);
    auto it = d_->markerInfo.constFind(name);
    if (it == d_->markerInfo.constEnd()) return kNeverMarked;
    // A mark at 100.0 read at 102.5 gives 2.5; a clock set back in between can give a negative
    // interval.
    return (d_->clock ? d_->clock() : nowSeconds()) - it.value();
}
