/*
 * Keeps events, crash reports, the observer and the start state in one Impl behind a single mutex;
 * the getters hand out copies made under it. An event passes through trackEvent() into the bounded
 * record and then to the observer. Recording does not depend on start(), so events and exceptions
 * reported earlier are kept too.
 */
#include "services/AnalyticsClient.h"

#include <mutex>

#include <QRegularExpression>

struct AnalyticsClient::Impl {
    std::mutex mutex;
    // Guarded by mutex.
    QList<Event> record;
    QList<CrashReport> crashes;
    Observer observer;
    QString secret;
    QStringList services;
    bool started = false;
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
    // Called on a copy after the lock is released: the mutex is not recursive, so an observer that
    // calls recordedEvents() or setObserver() would otherwise deadlock. An observer being replaced
    // on another thread may therefore still receive an event.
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
    // Clears events only; crash reports and the start state stay.
    d_->record.clear();
}

void AnalyticsClient::setObserver(Observer observer)
{
    std::scoped_lock lock(d_->mutex);
    d_->observer = std::move(observer);
}

bool AnalyticsClient::isSecretForm(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return form.match(text).hasMatch();
}

bool AnalyticsClient::start(const QString& secret, const QStringList& services)
{
    // A refused secret leaves started false, so a later call with a well-formed one can still
    // succeed.
    if (!isSecretForm(secret)) return false;
    std::scoped_lock lock(d_->mutex);
    if (d_->started) return false;
    d_->started = true;
    d_->secret = secret;
    d_->services = services;
    return true;
}

bool AnalyticsClient::isStarted() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->started;
}

QStringList AnalyticsClient::startedServices() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->services;
}

bool AnalyticsClient::startedWithSecret(const QString& candidate) const
{
    std::scoped_lock lock(d_->mutex);
    return d_->started && d_->secret == candidate;
}

void AnalyticsClient::trackException(const QString& type, const QString& reason)
{
    std::scoped_lock lock(d_->mutex);
    // Appending comes before trimming, so the newest report always stays and the 65th pushes out
    // the first.
    d_->crashes.append({type, reason});
    while (d_->crashes.size() > kCrashRecordLimit) d_->crashes.removeFirst();
}

QList<AnalyticsClient::CrashReport> AnalyticsClient::crashReports() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->crashes;
}
