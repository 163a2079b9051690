/*
 * Keeps one table of key to clock time behind a mutex: marking writes the present time, and asking
 * for an interval subtracts the stored time from the present one.
 */
#include "controls/services/TimeMarker.h"

#include <mutex>

#include "controls/services/ControlClock.h"

struct TimeMarker::Impl {
    mutable std::mutex mutex;
    QHash<QString, double> markerInfo; // guarded by mutex
};

TimeMarker& TimeMarker::shareTimeMarker()
{
    // Never deleted, so code that runs during static destruction can still use it.
    static TimeMarker* marker = new TimeMarker; // lives as long as the process
    return *marker;
}

TimeMarker::TimeMarker() : d_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
TimeMarker::~TimeMarker() = default;

void TimeMarker::markWithKey(const QString& key)
{
    const double now = ControlClock::now();
    std::scoped_lock lock(d_->mutex);
    d_->markerInfo.insert(key, now);
}

double TimeMarker::timeIntervalSinceLastMark(const QString& key) const
{
    double mark = 0;
    {
        std::scoped_lock lock(d_->mutex);
        const auto it = d_->markerInfo.constFind(key);
        if (it == d_->markerInfo.constEnd()) return kNeverMarked;
        mark = it.value();
    }
    return ControlClock::now() - mark;
}

QHash<QString, double> TimeMarker::markerInfo() const
{
    std::scoped_lock lock(d_->mutex);
    // Copied while the lock is held; the caller's table does not follow later marks.
    return d_->markerInfo;
}

void TimeMarker::setMarkerInfo(const QHash<QString, double>& info)
{
    std::scoped_lock lock(d_->mutex);
    d_->markerInfo = info;
}
