#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "foundation/QVError.h"

class DownloadWebPage;
class VPVideoInfo;

// The link-parsing service's two endpoints, each a dictionary {"scheme", "host", "port", "path"}; "scheme"
// defaults to "http", "port" to 8090 and "path" to "/api/parse_video". A setting without a host is no
// endpoint: nothing is sent to it.
inline constexpr char kLinkParseDefaultEndpointKey[] = "LinkParseDefaultEndpoint";
inline constexpr char kLinkParseInternationalEndpointKey[] = "LinkParseInternationalEndpoint";
// The texts whose presence in a link (case-sensitive) sends it to the international endpoint; a list of
// texts, the six main sites' domains by default.
inline constexpr char kLinkParseInternationalSitesKey[] = "LinkParseInternationalSites";

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Asks the link-parsing web service which streams a video page offers: gathers the site's cookies with a
// hidden page of the site login store, posts the link (Base64, "?eurl=") and, when the first answer brings
// no streams, asks once more with the cookies. Also the plain web requests and text helpers around it.
//
// Class operations only; nothing is kept between calls. Requests run synchronously on the global queue and
// completions are delivered on the main queue. Cookies are never logged.
class VideoLinkPhrase {
public:
    // Cookie name to value.
    using CookieInfo = QMap<QString, QString>;
    using Completion = std::function<void(const std::shared_ptr<VPVideoInfo>& videoInfo, const std::optional<QVError>& error)>;
    using JSONCompletion = std::function<void(const QVariant& json, const std::optional<QVError>& error)>;
    using ContentCompletion = std::function<void(const QVariantMap& content, const std::optional<QVError>& error)>;

    static constexpr double kWaitSeconds = 1.0;
    static constexpr double kServiceTimeoutSeconds = 30.0;
    // Plain GET requests and file downloads.
    static constexpr double kFetchTimeoutSeconds = 30.0;
    static constexpr double kDownloadTimeoutSeconds = 20.0;
    // Replies larger than this are cut off and count as failed (a service reply is a small JSON object).
    static constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

    // First form: the hidden page's cookies, then the first request. Main thread.
    static void phraseLink(const QString& link, Completion complention);
    // Second form: the request with cookies, one second later. Any thread.
    static void phraseLink(const QString& link, const CookieInfo& cookies, Completion complention);

    // The cookies the page may send to the address it shows (DownloadCookieStore::cookiesForUrl: its own
    // host and parent domains, https only), delivered on the main queue. Main thread.
    static void fetchCookieInfo(const DownloadWebPage& page, std::function<void(const CookieInfo&)> completion);

    // The endpoint a link goes to, or an empty address when that endpoint is not set.
    static QUrl endpointForLink(const QString& link);
    // The request address: the endpoint, "?eurl=" and the link's plain Base64.
    static QByteArray serviceAddress(const QUrl& endpoint, const QString& link);
    // The request headers in order: "Cookie" (when `withCookie`; it carries the cookie text only to an https
    // endpoint, else it is empty), "Referer" and the browser header set.
    static HeaderList serviceHeaders(const QString& link, const QString& cookieText, const QUrl& endpoint, bool withCookie);
    static HeaderList browserHeaders();

    // The last two labels of a domain ("a.b.c" and ".b.c" give "b.c"); fewer labels come back unchanged.
    static QString pureDomain(const QString& domain);
    // "name=value;" for every entry, no spaces; empty for none.
    static QString stringFromCookieInfo(const CookieInfo& cookies);
    // Form-style escaping: space "+", unreserved characters kept, other ASCII "%XX", the rest "%uXXXX".
    static QString escape(const QString& text);
    // The first balanced brace object of the text, parsed; none without one or when it does not parse.
    static std::optional<QVariant> phraseJSONString(const QString& text);
    // A query text as a dictionary (NSStringEncryption::urlPrase).
    static QVariantMap phraseURLString(const QString& text);
    // Every plain value found under `key` anywhere in nested dictionaries and lists.
    static QVariantList searchValueForKey(const QVariant& object, const QString& key);
    static QVariantList allDefaultValues(const QVariant& object);

    // GET with the browser header set and the caller's headers (replacing defaults of the same name), run on
    // the calling thread (not the main thread); the completion gets the reply parsed as JSON (an invalid
    // QVariant when it is not) and the request's error. Only http(s) links are fetched.
    static void fetchInfoWithLink(const QString& link, const QMap<QString, QString>& headerInfo, JSONCompletion complention);
    static void fetchInfoWithLink(const QString& link, const QString& headerString, JSONCompletion complention);
    // GET of the link's content (no caller headers), read as a percent-escaped query text; calling thread.
    static void fetchContentWithLink(const QString& link, const QMap<QString, QString>& headerInfo, ContentCompletion complention);
    static void fetchContentWithLink(const QString& link, const QString& headerString, ContentCompletion complention);

    // A prepared download of a link's body into a file; start() runs it on the global queue and calls the
    // completion once on the main queue (no JSON: the body went to the file).
    class Download {
    public:
        void start();
        QString link;
        HeaderList headers;
        QString descPath;
        bool resume = false;
        JSONCompletion complention;
    };
    static std::shared_ptr<Download> downloadWithWithLink(const QString& link, const QMap<QString, QString>& headerInfo,
                                                          const QString& descPath, JSONCompletion complention);
    static std::shared_ptr<Download> downloadWithWithLink(const QString& link, const QString& headerString,
                                                          const QString& descPath, JSONCompletion complention);
    // Resumes a partly written file; `vpinfo` is not read.
    static std::shared_ptr<Download> downloadWithWithLink(const QString& link, const QMap<QString, QString>& headerInfo,
                                                          const std::shared_ptr<VPVideoInfo>& vpinfo,
                                                          const QString& descPath, JSONCompletion complention);

    // The outcome of one service reply (exposed for tests): the description with streams or none, and the
    // error to report.
    struct ServiceResult {
        std::shared_ptr<VPVideoInfo> videoInfo;
        std::optional<QVError> error;
    };
    static ServiceResult readServiceReply(const QByteArray& body, const std::optional<QVError>& transportError);
    // gzip or deflate ("Content-Encoding") decoded; none when the data does not decode.
    static std::optional<QByteArray> decodeBody(const QByteArray& body, const QByteArray& contentEncoding);
};
