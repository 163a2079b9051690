/*
 * Fetches a JSON object from the feed address in the user defaults and compares its version with
 * the caller's. With a usable https feed, checkForUpdates() returns at once and the finished
 * handler reports the result later; otherwise the completion runs before it returns.
 */
#include "services/UpdateChecker.h"

#include <algorithm>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

#include "foundation/UserDefaults.h"

UpdateChecker& UpdateChecker::shared()
{
    static UpdateChecker checker;
    return checker;
}

// Created on first use without a lock and tied to the creating thread, so checks belong on one
// thread with a running event loop.
QNetworkAccessManager* UpdateChecker::network()
{
    if (!network_) network_ = new QNetworkAccessManager;
    return network_;
}

// Compares part by part as numbers, so 1.10 is newer than 1.9. Missing parts count as 0, which
// makes 1.2 and 1.2.0 equal.
bool UpdateChecker::isNewer(const QString& candidate, const QString& current)
{
    const QStringList a = candidate.trimmed().split(QLatin1Char('.'));
    const QStringList b = current.trimmed().split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int x = i < a.size() ? a.at(i).toInt() : 0;
        const int y = i < b.size() ? b.at(i).toInt() : 0;
        if (x != y) return x > y;
    }
    return false;
}

void UpdateChecker::checkForUpdates(const QString& currentVersion, Completion done)
{
    ++checks_;
    const QUrl feed(UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kFeedSettingKey)));
    if (!feed.isValid() || feed.scheme() != QLatin1String("https") || feed.host().isEmpty()) {
        if (done) done(Result::NotConfigured, QString());
        return;
    }
    QNetworkRequest request(feed);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network()->get(request);
    // Aborting ends in the finished handler with an error, so an oversized reply is reported as
    // Failed.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxReplyBytes) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, currentVersion, done = std::move(done)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            if (done) done(Result::Failed, QString());
            return;
        }
        const QJsonDocument json = QJsonDocument::fromJson(reply->read(kMaxReplyBytes));
        // Text that does not parse, or is not an object, yields an empty version here and so ends
        // as Failed too.
        const QString version = json.object().value(QStringLiteral("version")).toString();
        if (version.isEmpty()) {
            if (done) done(Result::Failed, QString());
            return;
        }
        const bool newer = isNewer(version, currentVersion);
        if (done) done(newer ? Result::NewerAvailable : Result::UpToDate, newer ? version : QString());
    });
}
