#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QStringList>
#include <QString>
#include <QVariantMap>

// The usage-analytics and crash-report client: started once with the application's secret (a setting, never a
// built-in value) and its services; takes events (a name and string properties) and the exceptions the
// application reported. No endpoint is configured in this build, so nothing leaves the machine: events and
// crash reports are only kept in bounded records of the latest ones, and an observer (tests) may watch the
// events. The secret is held in memory only: never logged, shown or stored. Never logs the properties. One
// shared instance; thread-safe.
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

    struct CrashReport {
        QString type;   // the exception's class name
        QString reason; // its message
    };
    // How many crash reports the record keeps; older ones are dropped.
    static constexpr int kCrashRecordLimit = 64;
    static constexpr const char* kCrashesService = "Crashes";
    static constexpr const char* kAnalyticsService = "Analytics";

    static AnalyticsClient& shared();
    // Whether `text` has the form of a secret: a lower-case UUID text of 36 characters.
    static bool isSecretForm(const QString& text);

    // Starts the client once with the secret and its services, in order; false (and nothing started) for a
    // secret of the wrong form or a second start.
    bool start(const QString& secret, const QStringList& services);
    bool isStarted() const;
    QStringList startedServices() const;
    // Whether the client was started with exactly this secret; the secret itself is never handed out.
    bool startedWithSecret(const QString& candidate) const;
    // The crash service's call for an exception the application caught and reported.
    void trackException(const QString& type, const QString& reason);
    QList<CrashReport> crashReports() const;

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
