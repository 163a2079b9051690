/*
 * Builds the advert list request from the stored configuration, fetches and parses the reply, and
 * fetches advert pictures through the disk cache. Both loads hand their blocking work to the
 * global queue, where advertGet turns the HTTP reply into either a body or an error text. Lists
 * and pictures then go to the main queue, while a failed list load completes on the spot.
 * configInfoWithAppID has to run before a list load, because listUrl gives an empty address
 * without it. A flag in the user defaults is cleared when a list load starts and set when it ends,
 * whatever the outcome.
 */
#include "shell/campaign/AdvertNetworkTool.h"

#include <functional>
#include <mutex>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrlQuery>

#include "controls/services/ControlClock.h"
#include "controls/services/NSObjectHelpers.h"
#include "foundation/Dispatch.h"
#include "foundation/UserDefaults.h"
#include "services/BlockingHttp.h"
#include "shell/campaign/AdvertImageCache.h"
#include "shell/campaign/CampaignSettings.h"

Q_LOGGING_CATEGORY(lcAdvert, "quellix.shell.advert")

namespace {

std::mutex configMutex; // guards the three values below
QString configAppID;
quint64 configAppType = 0;
QString configPlatform;

// body and contentType are filled only when transportOk is true. status is copied in each case, so
// a redirect that was not followed still shows its code in the log.
struct AdvertHttpResult {
    bool transportOk = false; // an answer came (whatever its HTTP status)
    int status = 0;           // the HTTP status, 0 when there was none
    QByteArray body;
    QByteArray contentType;
    QString error; // the failure's description when !transportOk
};

// One GET on the calling worker thread: at most kRequestTimeoutMs in all, bodies above `maxBytes` abandoned.
// Each redirect target is put to `allowRedirect` (an empty function follows none, at most 5 in all).
AdvertHttpResult advertGet(const QUrl& url, qint64 maxBytes, std::function<bool(const QUrl&)> allowRedirect)
{
    BlockingHttp::Request request;
    request.url = url;
    request.transferTimeoutMs = AdvertNetworkTool::kRequestTimeoutMs;
    request.wholeTimeoutMs = AdvertNetworkTool::kRequestTimeoutMs;
    request.maxBytes = maxBytes;
    // Decided before the next statement moves allowRedirect away; after that it could no longer be
    // tested.
    request.redirects = allowRedirect ? BlockingHttp::Redirects::Checked : BlockingHttp::Redirects::None;
    request.allowRedirect = std::move(allowRedirect);
    request.maxRedirects = 5;
    const BlockingHttp::Reply reply = BlockingHttp::send(request);

    AdvertHttpResult result;
    result.status = reply.status;
    // The order of the tests matters: a reply that timed out or grew too large may already carry a
    // status and would otherwise pass for an answer.
    if (reply.timedOut) {
        result.error = QStringLiteral("The request timed out.");
    } else if (reply.tooLarge) {
        result.error = QStringLiteral("The answer is too large.");
    } else if (reply.networkError != 0 && reply.status == 0) {
        // A network error is a failure here only when no status came. An error with status 404
        // falls through to the last branch, so a caller that cares must test the status itself.
        result.error = reply.errorString;
    } else if (reply.status >= 300 && reply.status < 400) {
        result.error = QStringLiteral("The answer was a redirect that is not followed.");
    } else {
        result.transportOk = true;
        result.body = reply.body;
        result.contentType = reply.contentType;
    }
    return result;
}

} // namespace

void AdvertNetworkTool::configInfoWithAppID(const QString& appID, quint64 appType, const QString& platform)
{
    // All three values change under one lock, so listUrl on another thread cannot pair a new
    // application code with an old platform.
    std::scoped_lock lock(configMutex);
    configAppID = appID;
    configAppType = appType;
    configPlatform = platform;
}

QUrl AdvertNetworkTool::listUrl(const QString& baseAddress)
{
    QString appID, platform;
    quint64 appType = 0;
    {
        // Copied out so that the lock is not held while the address is built.
        std::scoped_lock lock(configMutex);
        appID = configAppID;
        appType = configAppType;
        platform = configPlatform;
    }
    if (appID.isEmpty() || platform.isEmpty() || baseAddress.isEmpty()) return {};
    const QUrl base(baseAddress, QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty()) return {};
    QUrl url = base;
    // advertBaseAddress has already cut trailing slashes, so a base path of "/v1" becomes
    // "/v1/api/advertisements/list" without a double slash.
    url.setPath(base.path() + QStringLiteral("/api/advertisements/list"));
    QUrlQuery query;
    // Values are escaped before they enter the query, so a delimiter inside one cannot split it:
    // "A&B" goes out as "A%26B".
    const auto escaped = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    query.addQueryItem(QStringLiteral("app"), escaped(appID));
    query.addQueryItem(QStringLiteral("platform"), escaped(platform));
    query.addQueryItem(QStringLiteral("app_type"), QString::number(appType));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

void AdvertNetworkTool::setAdvertLoadFinishStatus(bool finished)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(finished, QString::fromLatin1(kAdvertLoadFinishKey));
    defaults.synchronize();
}

bool AdvertNetworkTool::advertDataLoadFinish()
{
    return UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kAdvertLoadFinishKey));
}

std::optional<QList<AdvertModel>> AdvertNetworkTool::advertsFromReply(const QByteArray& body, const QByteArray& contentType)
{
    // JSON is parsed as UTF-8, so a body in another declared charset is converted first.
    QByteArray utf8 = body;
    const int at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        // Skips the 8 characters of "charset=", then cuts later parameters and quotes:
        // charset="GBK"; v=1 leaves GBK.
        QByteArray charset = contentType.mid(at + 8).trimmed();
        const int end = charset.indexOf(';');
        if (end >= 0) charset = charset.left(end).trimmed();
        charset.replace('"', "");
        // An unknown charset name gives an invalid decoder, and the body is then parsed as it
        // came.
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid() && charset.toLower() != "utf-8") utf8 = QString(decoder.decode(body)).toUtf8();
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonValue cleaned = NSObjectHelpers::filterNullObject(QJsonValue(doc.object()));
    QList<AdvertModel> adverts;
    const QJsonValue data = cleaned.toObject().value(QStringLiteral("data"));
    // A missing "data" or one that is not an array gives an empty list, not nullopt. Elements that
    // are not objects are skipped, so the list can be shorter than the array.
    if (data.isArray()) {
        for (const QJsonValue& element : data.toArray())
            if (element.isObject()) adverts.append(AdvertModel::modelWithDict(element.toObject().toVariantMap()));
    }
    return adverts;
}

void AdvertNetworkTool::loadDataWithcompletion(ListCompletion completion)
{
    Q_ASSERT(completion);
    setAdvertLoadFinishStatus(false);
    const QUrl url = listUrl(CampaignSettings::advertBaseAddress());
    if (url.isEmpty()) {
        // Set before the completion runs, so a handler that asks advertDataLoadFinish sees the
        // load as ended. The paths below keep the same order.
        setAdvertLoadFinishStatus(true);
        completion(false, std::nullopt, QString());
        return;
    }
    DispatchQueue::global()->async([url, completion = std::move(completion)] {
        // The null function makes advertGet follow no redirect, so a 302 ends as a failed request.
        const AdvertHttpResult result = advertGet(url, kListLimitBytes, nullptr);
        if (!result.transportOk) {
            qCInfo(lcAdvert) << "advert list request failed:" << result.error;
            setAdvertLoadFinishStatus(true);
            completion(false, std::nullopt, result.error);
            return;
        }
        std::optional<QList<AdvertModel>> adverts = advertsFromReply(result.body, result.contentType);
        setAdvertLoadFinishStatus(true);
        // Only nullopt is a failure; an empty list still completes with success.
        if (!adverts) {
            qCInfo(lcAdvert) << "advert list reply is not a JSON object";
            completion(false, std::nullopt, QString());
            return;
        }
        DispatchQueue::main()->async([completion, list = std::move(*adverts)] { completion(true, list, QString()); });
    });
}

void AdvertNetworkTool::loadImageWithUrl(const QUrl& url, ImageCompletion completion)
{
    // Holds completion by reference, so it may only be called before completion is moved into the
    // worker's task below.
    const auto refuse = [&completion] {
        if (completion) completion(QImage());
    };
    if (!url.isValid() || url.path().isEmpty()) return refuse();
    if (!CampaignSettings::isAllowedServerLink(url)) {
        qCWarning(lcAdvert) << "advert picture refused: not an https address of an allowed host";
        return refuse();
    }
    DispatchQueue::global()->async([url, completion = std::move(completion)] {
        QByteArray data;
        if (std::optional<QByteArray> stored = AdvertImageCache::lookup(url)) {
            data = std::move(*stored);
        } else {
            // Each redirect target has to pass the same host test as the first address.
            const AdvertHttpResult result =
                advertGet(url, AdvertImageCache::kImageLimitBytes, CampaignSettings::isAllowedServerLink);
            // Only a successful answer that really is a picture is kept: the stored copy is used for good.
            if (result.transportOk && result.status >= 200 && result.status < 300 && !result.body.isEmpty() &&
                !QImage::fromData(result.body).isNull()) {
                data = result.body;
                // Stored under the requested address, not a redirect's target, so the next lookup
                // for the same url finds it.
                AdvertImageCache::store(url, data);
            } else {
                qCInfo(lcAdvert) << "advert picture download failed" << result.status << result.error;
            }
        }
        // The bytes are decoded again on the main queue; empty data, left by a failed download,
        // becomes a null image.
        DispatchQueue::main()->async([completion, data] {
            if (completion) completion(data.isEmpty() ? QImage() : QImage::fromData(data));
        });
    });
}

QList<AdvertModel> filterActiveAdverts(const QList<AdvertModel>& adverts)
{
    // Read once, so that the whole list is judged at the same moment.
    const double now = ControlClock::now();
    QList<AdvertModel> live;
    for (const AdvertModel& advert : adverts) {
        // A start time of 0 counts as begun. With start 100 and end 200, an active advert is kept
        // at 100 and at 200 and dropped at 99 and 201.
        if (advert.status == 0 || advert.startTime > now) continue;
        if (advert.endTime != 0 && now > advert.endTime) continue;
        live.append(advert);
    }
    return live;
}
