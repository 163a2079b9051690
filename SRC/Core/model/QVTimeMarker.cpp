#include "model/QVTimeMarker.h"

#include <mutex>

#include <QDateTime>
#include <QHash>

struct QVTimeMarker::Impl {
    mutable std::mutex mutex;
    QHash<QString, double> markerInfo; // guarded by mutex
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
QVTimeMarker::~QVTimeMarker() = default;

void QVTimeMarker::markWithKey(const QString& name)
{
    const double now = nowSeconds();
    std::scoped_lock lock(d_->mutex);
    d_->markerInfo.insert(name, now);
}

double QVTimeMarker::timeIntervalSinceLastMark(const QString& name) const
{
    double mark = 0;
    {
        std::scoped_lock lock(d_->mutex);
        auto it = d_->markerInfo.constFind(name);
        if (it == d_->markerInfo.constEnd()) return kNeverMarked;
        mark = it.value();
    }
    return nowSeconds() - mark;
}
