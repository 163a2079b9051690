#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QString>
#include <QVariantMap>

// The usage-analytics client: takes events (a name and string properties). No endpoint is configured in this
// build, so nothing leaves the machine: events are only kept in a bounded record of the latest ones, and an
// observer (tests) may watch them. Never logs the properties. One shared instance; thread-safe.
class AnalyticsClient {
public:
    struct Event {
        QString name;
        QVariantMap properties; // string values; empty when the caller gave none
        bool hasProperties = false;
    };
    using Observer = std::function<void(const Event&)>;
    // How many events the record keeps; older ones are dropped.
    static constexpr int kRecordLimit = 256;

    static AnalyticsClient& shared();

    AnalyticsClient();
    ~AnalyticsClient();
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    // The event call. `properties` may be absent (nullptr).
    void trackEvent(const QString& name, const QVariantMap* properties);

    QList<Event> recordedEvents() const;
    void clearRecord();
    // Called on the caller's thread for each event; an empty function removes it.
    void setObserver(Observer observer);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
