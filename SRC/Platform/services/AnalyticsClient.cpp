#include "services/AnalyticsClient.h"

#include <mutex>

struct AnalyticsClient::Impl {
    std::mutex mutex;
    // Guarded by mutex.
    QList<Event> record;
    Observer observer;
};

AnalyticsClient& AnalyticsClient::shared()
{
    static AnalyticsClient client;
    return client;
}

AnalyticsClient::AnalyticsClient() : d_(std::make_unique<Impl>()) {}
AnalyticsClient::~AnalyticsClient() = default;

void AnalyticsClient::trackEvent(const QString& name, const QVariantMap* properties)
{
    Event event{name, properties ? *properties : QVariantMap(), properties != nullptr};
    Observer observer;
    {
        std::scoped_lock lock(d_->mutex);
        d_->record.append(event);
        while (d_->record.size() > kRecordLimit) d_->record.removeFirst();
        observer = d_->observer;
    }
    if (observer) observer(event);
}

QList<AnalyticsClient::Event> AnalyticsClient::recordedEvents() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->record;
}

void AnalyticsClient::clearRecord()
{
    std::scoped_lock lock(d_->mutex);
    d_->record.clear();
}

void AnalyticsClient::setObserver(Observer observer)
{
    std::scoped_lock lock(d_->mutex);
    d_->observer = std::move(observer);
}
