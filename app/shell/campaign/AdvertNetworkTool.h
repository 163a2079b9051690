#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include "shell/campaign/AdvertModel.h"

// The advert client: asks the maker's content service for this application's advert list and fetches advert
// pictures through the disk cache (AdvertImageCache). Each request runs on a worker of the global queue with a
// local event loop and a bound of kRequestTimeoutMs. The service's base address is a setting
// (CampaignSettings); without one nothing is requested. Class operations only; the configuration is set once on
// the main thread at start-up, every other operation may be called from any thread.
class AdvertNetworkTool {
public:
    static constexpr const char* kAdvertLoadFinishKey = "advertLoadFinish";
    static constexpr int kRequestTimeoutMs = 30000;
    // A list reply above this is abandoned.
    static constexpr qint64 kListLimitBytes = 4ll * 1024 * 1024;

    // (success, the list or none, the failure's text or a null text). On success on the main queue; on failure
    // at once (not configured) or on the request's worker, so a failure handler must touch no window.
    using ListCompletion = std::function<void(bool success, std::optional<QList<AdvertModel>> adverts, QString error)>;
    // The picture or a null image; always on the main queue, or at once for an address that is refused.
    using ImageCompletion = std::function<void(QImage image)>;

    AdvertNetworkTool() = delete;

    static void configInfoWithAppID(const QString& appID, quint64 appType, const QString& platform);
    // The list request's address for a base address; empty when the client is not configured.
    static QUrl listUrl(const QString& baseAddress);
    static void loadDataWithcompletion(ListCompletion completion);
    // Only https addresses of allowed hosts (http to 127.0.0.1 when allowed) with a path are fetched; others
    // complete at once with a null image. A stored copy is used whenever there is one.
    static void loadImageWithUrl(const QUrl& url, ImageCompletion completion);

    static void setAdvertLoadFinishStatus(bool finished);
    static bool advertDataLoadFinish();

    // Parses one reply body as the list service answers: none when it is not a JSON object.
    static std::optional<QList<AdvertModel>> advertsFromReply(const QByteArray& body, const QByteArray& contentType);
};

// The adverts live now (ControlClock): status not 0, started, and not yet ended (both bounds inclusive; an end of
// 0 means none). In list order.
QList<AdvertModel> filterActiveAdverts(const QList<AdvertModel>& adverts);
