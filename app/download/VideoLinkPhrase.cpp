/*
 * Asks a configured parse service which video streams a link offers, and holds the web fetches,
 * file downloads and text helpers around that. A link first goes through a hidden page so that its
 * site can set cookies; the service is then asked without a Cookie header and, if no usable video
 * comes back, once more with one. The blocking work ends in sendSync, which phraseLink and
 * Download::start run on a worker queue before answering on the main queue. The fetch functions
 * instead block their caller and complete on its thread, so they must be called off the main
 * thread.
 */
#include "download/VideoLinkPhrase.h"

#include <zlib.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include "controls/services/NSObjectHelpers.h"
#include "controls/services/NSStringEncryption.h"
#include "download/DownloadCookieStore.h"
#include "download/DownloadWebPage.h"
#include "download/VPVideoInfo.h"
#include "foundation/Dispatch.h"
#include "foundation/UserDefaults.h"
#include "services/BlockingHttp.h"

Q_LOGGING_CATEGORY(lcLinkPhrase, "quellix.download.linkphrase")

namespace {

constexpr char kNetworkErrorDomain[] = "quellix.download.network";
// A reply may stall for the time-out at most between two reads; this bounds the whole transfer.
constexpr double kWholeTransferFactor = 4.0;

// The code tells the cases apart: -1 a link that is not a web link, -2 a reply over the size
// limit, -3 a file that cannot be written, -4 an undecodable body. A reply refused for the sink
// carries its HTTP status instead, and a failed transfer the network layer's own number.
QVError networkError(qint64 code, const QString& message)
{
    return QVError::make(QString::fromLatin1(kNetworkErrorDomain), code, message);
}

// When error is set the body stays empty. Without a sink an HTTP status such as 404 is not an
// error: its body is decoded and handed on, and the reader has to judge it. With a sink the body
// is empty even on success, as the bytes went to the sink.
struct HttpReply {
    int status = 0;
    QByteArray body;
    std::optional<QVError> error;
};

// Header values never carry line breaks or other control characters from outside input.
QByteArray headerValue(const QString& text)
{
    QByteArray out = text.toUtf8();
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would compare as negative,
    // fall below 0x20 and be dropped, which would destroy non-ASCII text. A carriage return or
    // line feed left in could end the header and start another one.
    out.removeIf([](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    return out;
}

bool isWebLink(const QUrl& url)
{
    return DownloadWebPage::isWebLink(url);
}

// Sends one request and waits for its end on the calling thread (never the main thread). At most
// `timeoutSeconds` between two reads and kWholeTransferFactor times that in all. With `sink` the body goes there
// instead of into the reply, and only a successful one.
HttpReply sendSync(const QByteArray& method, const QUrl& url, const HeaderList& headers, double timeoutSeconds,
                   BlockingHttp::Redirects redirects, QIODevice* sink = nullptr)
{
    BlockingHttp::Request request;
    request.method = method;
    request.url = url;
    request.headers = headers;
    // The limits are given in milliseconds: a time-out of 30 seconds becomes 30000 between reads
    // and 120000 for the whole transfer.
    request.transferTimeoutMs = static_cast<int>(timeoutSeconds * 1000);
    request.wholeTimeoutMs = static_cast<int>(timeoutSeconds * kWholeTransferFactor * 1000);
    request.maxBytes = VideoLinkPhrase::kMaxReplyBytes;
    request.redirects = redirects;
    request.http2 = false;
    request.sink = sink;
    const BlockingHttp::Reply reply = BlockingHttp::send(request);

    HttpReply out;
    out.status = reply.status;
    if (reply.sinkFailed) {
        out.error = networkError(-3, QStringLiteral("The file could not be written."));
    } else if (reply.sinkRefused) {
        out.error = networkError(reply.status, QStringLiteral("The server answered %1.").arg(reply.status));
    } else if (reply.tooLarge) {
        out.error = networkError(-2, QStringLiteral("The reply is too large."));
    } else if (reply.status == 0 || reply.cancelled) {
        // No HTTP answer at all (an answer of any status is a reply, not a transport failure).
        out.error = networkError(reply.networkError, reply.errorString);
    } else if (!sink) {
        if (std::optional<QByteArray> decoded = VideoLinkPhrase::decodeBody(reply.body, reply.contentEncoding)) {
            out.body = std::move(*decoded);
        } else {
            out.error = networkError(-4, QStringLiteral("The reply could not be decoded."));
        }
    }
    return out;
}

// Text that is not a JSON object gives an empty map, not an error, so a request then goes out with
// the default headers alone. Values that are not strings are skipped: {"Referer":"x","Age":1}
// yields only Referer.
QMap<QString, QString> headersFromString(const QString& headerString)
{
    QMap<QString, QString> out;
    const QJsonObject object = QJsonDocument::fromJson(headerString.toUtf8()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) out.insert(it.key(), it.value().toString());
    }
    return out;
}

// A caller's header replaces a default of the same name in any letter case, so "user-agent"
// removes "User-Agent" before it is appended and the request does not carry both. Names are
// stripped of control characters like values, and one that ends up empty is skipped.
HeaderList withCallerHeaders(HeaderList headers, const QMap<QString, QString>& headerInfo)
{
    for (auto it = headerInfo.begin(); it != headerInfo.end(); ++it) {
        const QByteArray name = headerValue(it.key());
        if (name.isEmpty()) continue;
        headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        headers.append({name, headerValue(it.value())});
    }
    return headers;
}

// A body that is not valid JSON gives an invalid QVariant, which lets callers tell it from an
// empty object or list.
QVariant parseJSON(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return {};
    return document.isArray() ? QVariant(document.array().toVariantList()) : QVariant(document.object().toVariantMap());
}

VideoLinkPhrase::CookieInfo cookieInfoForUrl(const QUrl& url)
{
    VideoLinkPhrase::CookieInfo out;
    for (const DownloadCookie& c : DownloadCookieStore::shared()->cookiesForUrl(url)) out.insert(c.name, c.value);
    return out;
}

// A map holds one value for each name, so a repeated header would keep only its last value.
// Nothing is lost for the lists from serviceHeaders, whose names all differ.
QMap<QString, QString> headerMap(const HeaderList& headers)
{
    QMap<QString, QString> out;
    for (const auto& [name, value] : headers) out.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    return out;
}

// Posting to the main queue, even from the main thread, means that the completion does not run
// inside the call that asked for it. Both info and error may be empty, as when no endpoint is
// configured.
void complete(const VideoLinkPhrase::Completion& complention, std::shared_ptr<VPVideoInfo> info,
              std::optional<QVError> error)
{
    DispatchQueue::main()->async([complention, info = std::move(info), error = std::move(error)] { complention(info, error); });
}

// One service request; none sent (and no reply) without an endpoint.
VideoLinkPhrase::ServiceResult askService(const QString& link, const VideoLinkPhrase::CookieInfo& cookies, bool withCookie,
                                          HeaderList* sentHeaders)
{
    const QUrl endpoint = VideoLinkPhrase::endpointForLink(link);
    if (endpoint.isEmpty()) return {};
    const HeaderList headers =
        VideoLinkPhrase::serviceHeaders(link, VideoLinkPhrase::stringFromCookieInfo(cookies), endpoint, withCookie);
    if (sentHeaders) *sentHeaders = headers;
    const QUrl address = QUrl::fromEncoded(VideoLinkPhrase::serviceAddress(endpoint, link), QUrl::StrictMode);
    const HttpReply reply = sendSync("POST", address, headers, VideoLinkPhrase::kServiceTimeoutSeconds,
                                     BlockingHttp::Redirects::SameOrigin);
    qCDebug(lcLinkPhrase) << "service answered" << reply.status << (withCookie ? "(second request)" : "(first request)");
    return VideoLinkPhrase::readServiceReply(reply.body, reply.error);
}

} // namespace

// The first of two attempts. Without an endpoint it completes with neither info nor error and
// loads no page. An error from the first request is not reported: the second attempt follows, and
// its result is the one the caller sees.
void VideoLinkPhrase::phraseLink(const QString& link, Completion complention)
{
    Q_ASSERT(DispatchQueue::isMainThread());
    Q_ASSERT(complention);
    if (endpointForLink(link).isEmpty()) {
        complete(complention, nullptr, std::nullopt);
        return;
    }
    // The hidden page lets the site set its cookies; it goes once they have been read.
    std::shared_ptr<DownloadWebPage> page = DownloadWebPage::create(nullptr);
    page->load(QUrl(link));
    // The captured pointer keeps the page alive during the wait; without it this function's
    // reference would end on return, before the site had time to set cookies. The lambda is
    // mutable so that it can drop that reference itself.
    DispatchQueue::main()->after(kWaitSeconds, [page, link, complention]() mutable {
        page.reset();
        // Only the link's own site's cookies, whatever address the page moved to.
        const CookieInfo cookies = cookieInfoForUrl(QUrl(link));
        // The cookies are read on the main queue and passed by value; only the blocking request
        // moves to the worker.
        DispatchQueue::global()->async([link, cookies, complention] {
            HeaderList unused;
            ServiceResult result = askService(link, cookies, false, &unused);
            if (result.videoInfo) {
                const QUrl endpoint = endpointForLink(link);
                // The request just sent had no Cookie header, so its headers cannot simply be
                // stored. They are built again with the cookie, which gives the video info the
                // same kind of headers whichever attempt succeeded.
                result.videoInfo->requestHeaders = headerMap(serviceHeaders(link, stringFromCookieInfo(cookies), endpoint, true));
                complete(complention, result.videoInfo, std::nullopt);
                return;
            }
            phraseLink(link, cookies, complention);
        });
    });
}

// The second attempt, also usable alone with cookies already at hand. The main queue serves only
// as the timer here; the request itself runs on a worker, and the completion comes back on the
// main queue. Info and error can arrive together, because readServiceReply decides them
// separately.
void VideoLinkPhrase::phraseLink(const QString& link, const CookieInfo& cookies, Completion complention)
{
    Q_ASSERT(complention);
    DispatchQueue::main()->after(kWaitSeconds, [link, cookies, complention] {
        DispatchQueue::global()->async([link, cookies, complention] {
            HeaderList sent;
            ServiceResult result = askService(link, cookies, true, &sent);
            if (result.videoInfo) result.videoInfo->requestHeaders = headerMap(sent);
            complete(complention, result.videoInfo, result.error);
        });
    });
}

void VideoLinkPhrase::fetchCookieInfo(const DownloadWebPage& page, std::function<void(const CookieInfo&)> completion)
{
    Q_ASSERT(DispatchQueue::isMainThread());
    Q_ASSERT(completion);
    // The address is copied before the queue hop because the page is only a reference and may be
    // gone when the block runs.
    const QUrl url = page.url();
    DispatchQueue::main()->async([url, completion = std::move(completion)] {
        completion(url.isEmpty() ? CookieInfo() : cookieInfoForUrl(url));
    });
}

// Picks one of two configured endpoints by the link's site and returns an empty QUrl when none is
// usable, which callers take as "do not ask". The settings are read again at each call, so a
// change applies to the next request.
QUrl VideoLinkPhrase::endpointForLink(const QString& link)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    QStringList sites = defaults.objectForKey(QString::fromLatin1(kLinkParseInternationalSitesKey)).toStringList();
    // Only a missing setting brings in the built-in sites. A stored empty list stays empty, and
    // every link then uses the default endpoint.
    if (defaults.objectForKey(QString::fromLatin1(kLinkParseInternationalSitesKey)).isNull()) {
        sites = {QStringLiteral("youtube.com"), QStringLiteral("tumblr.com"), QStringLiteral("vimeo.com"),
                 QStringLiteral("facebook.com"), QStringLiteral("instagram.com"), QStringLiteral("twitter.com")};
    }
    bool international = false;
    for (const QString& site : sites) {
        // The name may stand anywhere in the link, its path or query included, and the letter case
        // must match. Empty entries are skipped because an empty string is contained in every
        // link.
        if (!site.isEmpty() && link.contains(site, Qt::CaseSensitive)) {
            international = true;
            break;
        }
    }
    const QVariantMap setting = defaults.dictionaryForKey(QString::fromLatin1(
        international ? kLinkParseInternationalEndpointKey : kLinkParseDefaultEndpointKey));
    const QString host = setting.value(QStringLiteral("host")).toString().trimmed();
    if (host.isEmpty()) return {};
    QUrl url;
    const QString scheme = setting.value(QStringLiteral("scheme"), QStringLiteral("http")).toString().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    url.setScheme(scheme);
    url.setHost(host);
    bool ok = false;
    const int port = setting.value(QStringLiteral("port"), 8090).toInt(&ok);
    // A port that is not a number or lies outside 1 to 65535 falls back to 8090; 0 and 70000 both
    // do.
    url.setPort(ok && port > 0 && port < 65536 ? port : 8090);
    url.setPath(setting.value(QStringLiteral("path"), QStringLiteral("/api/parse_video")).toString());
    return url.isValid() ? url : QUrl();
}

// The endpoint's own query and fragment are removed first. With a fragment left in place, the
// appended "?eurl=" would become part of it and would not be sent to the server.
QByteArray VideoLinkPhrase::serviceAddress(const QUrl& endpoint, const QString& link)
{
    QUrl base = endpoint;
    base.setQuery(QString());
    base.setFragment(QString());
    return base.toEncoded() + "?eurl=" + NSStringEncryption::base64EncodeString(link).value_or(QString()).toLatin1();
}

// These are the defaults that withCallerHeaders lets a caller override. Since Accept-Encoding is
// set by hand, replies may arrive compressed, and sendSync passes bodies kept in memory through
// decodeBody.
HeaderList VideoLinkPhrase::browserHeaders()
{
    return {
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
        {"Accept-Charset", "UTF-8,*;q=0.5"},
        {"Accept-Encoding", "gzip,deflate,sdch"},
        {"Accept-Language", "en-US,en;q=0.8"},
        {"User-Agent", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_13_6) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "Chrome/69.0.3497.81 Safari/537.36"},
    };
}

HeaderList VideoLinkPhrase::serviceHeaders(const QString& link, const QString& cookieText, const QUrl& endpoint,
                                           bool withCookie)
{
    HeaderList out;
    if (withCookie) {
        // Cookies never travel in the clear.
        const bool secure = endpoint.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        // Sent even when empty (an empty, not null, value keeps the header in the request).
        QByteArray value = secure ? headerValue(cookieText) : QByteArray();
        if (value.isNull()) value = QByteArray("", 0);
        out.append({"Cookie", value});
    }
    out.append({"Referer", headerValue(link)});
    out.append(browserHeaders());
    return out;
}

// Turns the service's answer into video info, an error, both or neither. On a transport error the
// body is not read, so the code stays 0 and the transport error is passed on.
VideoLinkPhrase::ServiceResult VideoLinkPhrase::readServiceReply(const QByteArray& body,
                                                                 const std::optional<QVError>& transportError)
{
    ServiceResult out;
    QVariantMap reply;
    if (!transportError) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (document.isObject())
            reply = NSObjectHelpers::filterNullObject(QJsonValue(document.object())).toObject().toVariantMap();
    }
    qint64 code = 0;
    bool hasCode = false;
    const QVariant codeValue = reply.value(QStringLiteral("code"));
    // The code may come as a number or as text, so 200 and " 200 " mean the same. Booleans,
    // objects and lists do not count as a code, and without one the reply is no success.
    if (codeValue.typeId() == QMetaType::QString) {
        code = codeValue.toString().trimmed().toLongLong(&hasCode);
    } else if (codeValue.canConvert<double>() && codeValue.isValid() && codeValue.typeId() != QMetaType::Bool &&
               codeValue.typeId() != QMetaType::QVariantMap && codeValue.typeId() != QMetaType::QVariantList) {
        code = static_cast<qint64>(codeValue.toDouble());
        hasCode = true;
    }
    if (!hasCode) code = 0;
    // Integer division accepts the whole range from 200 to 299: 204 / 100 is 2, while 404 / 100 is
    // 4.
    const bool success = !transportError && hasCode && code / 100 == 2;
    const QVariant data = reply.value(QStringLiteral("data"));
    if (success && data.typeId() == QMetaType::QVariantMap) {
        std::shared_ptr<VPVideoInfo> info = VPVideoInfo::videoInfoWithInfo(data.toMap(), true);
        // Info without streams offers nothing to download and counts as no video, which makes the
        // first attempt go on to the second.
        if (info && !info->streams.isEmpty()) out.videoInfo = std::move(info);
    }
    const QVariant error = reply.value(QStringLiteral("error"));
    // Texts of up to two characters are not taken as an error message. A longer one is reported
    // even beside a successful code, and without one only a transport error remains.
    if (error.typeId() == QMetaType::QString && error.toString().size() > 2) {
        out.error = QVError::make(QString(), code, error.toString());
    } else {
        out.error = transportError;
    }
    return out;
}

// Gives the plain body, or nothing when the encoding is unknown, the data is damaged or cut short,
// or the result would exceed kMaxReplyBytes. Partly decoded output is not returned.
std::optional<QByteArray> VideoLinkPhrase::decodeBody(const QByteArray& body, const QByteArray& contentEncoding)
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity") return body;
    if (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate") return std::nullopt;
    // gzip and zlib headers are told apart by zlib itself (15 + 32); a headerless "deflate" is tried as raw.
    for (int windowBits : {15 + 32, -15}) {
        // The raw attempt is only for "deflate", which some servers send without the zlib header.
        // Each attempt starts with a fresh stream and an empty output, so bytes from a failed one
        // do not leak into the next.
        if (windowBits < 0 && encoding != "deflate") break;
        z_stream stream{};
        if (inflateInit2(&stream, windowBits) != Z_OK) return std::nullopt;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
        stream.avail_in = static_cast<uInt>(body.size());
        QByteArray out;
        char buffer[16384];
        int status = Z_OK;
        while (status == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = inflate(&stream, Z_NO_FLUSH);
            out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
            // The limit is checked on the unpacked size after each block of at most 16384 bytes,
            // because a small compressed body can expand enormously. The error status ends the
            // loop and keeps the result from being returned.
            if (out.size() > kMaxReplyBytes) status = Z_MEM_ERROR;
            if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
        }
        inflateEnd(&stream);
        if (status == Z_STREAM_END) return out;
    }
    return std::nullopt;
}

QString VideoLinkPhrase::pureDomain(const QString& domain)
{
    const QStringList labels = domain.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.size() < 2) return domain;
    return labels.at(labels.size() - 2) + QLatin1Char('.') + labels.last();
}

// Each cookie ends in a semicolon, the last one too: a=1 and b=2 give "a=1;b=2;". Nothing is
// escaped here; serviceHeaders strips control characters when it builds the header.
QString VideoLinkPhrase::stringFromCookieInfo(const CookieInfo& cookies)
{
    QString out;
    for (auto it = cookies.begin(); it != cookies.end(); ++it) out += it.key() + QLatin1Char('=') + it.value() + QLatin1Char(';');
    return out;
}

// Works on UTF-16 units: a space becomes "+", other ASCII outside the kept set "%XX", and the rest
// "%uXXXX". "a &é" gives "a+%26%u00E9". A character beyond U+FFFF is two units and so gives two
// "%u" groups.
QString VideoLinkPhrase::escape(const QString& text)
{
    static const QString kKept = QStringLiteral("-_.!~*'()");
    auto hex = [](unsigned value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); };
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 32) {
            out += QLatin1Char('+');
        } else if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || (u < 128 && kKept.contains(c))) {
            out += c;
        } else if (u <= 127) {
            out += QLatin1Char('%') + hex(u);
        } else {
            out += QStringLiteral("%u") + hex(u >> 8) + hex(u & 0xff);
        }
    }
    return out;
}

// Cuts the first brace-balanced object out of surrounding text, such as a script, and parses it.
// No opening brace, no matching close or invalid JSON gives nothing.
std::optional<QVariant> VideoLinkPhrase::phraseJSONString(const QString& text)
{
    const qsizetype start = text.indexOf(QLatin1Char('{'));
    if (start < 0) return std::nullopt;
    int depth = 0;
    qsizetype pos = start;
    qsizetype open = start;
    qsizetype close = text.indexOf(QLatin1Char('}'), pos);
    while (true) {
        if (close < 0) return std::nullopt;
        const bool openFirst = open >= 0 && open < close;
        // Each round consumes the nearer brace, and the loop stops at the close that would bring
        // depth from 1 to 0. For x{"a":{"b":1}}y the depth goes 1, 2, 1; the next brace is then
        // the outer close, still unconsumed, so close marks the end of the cut.
        if (!(depth > 1 || openFirst)) break;
        if (openFirst) {
            pos = open + 1;
            ++depth;
        } else {
            pos = close + 1;
            --depth;
        }
        open = text.indexOf(QLatin1Char('{'), pos);
        close = text.indexOf(QLatin1Char('}'), pos);
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.mid(start, close + 1 - start).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return QVariant(document.object().toVariantMap());
}

QVariantMap VideoLinkPhrase::phraseURLString(const QString& text)
{
    return NSStringEncryption::urlPrase(text);
}

// Returns only plain values: a map gives nothing, a list its direct elements that are neither maps
// nor lists, and a single value a list of one.
QVariantList VideoLinkPhrase::allDefaultValues(const QVariant& object)
{
    if (object.typeId() == QMetaType::QVariantMap) return {};
    if (object.typeId() == QMetaType::QVariantList) {
        QVariantList out;
        for (const QVariant& element : object.toList()) {
            if (element.typeId() != QMetaType::QVariantMap && element.typeId() != QMetaType::QVariantList) out.append(element);
        }
        return out;
    }
    return {object};
}

// Collects the values under the key at any depth, a map's own match before those nested in it. A
// matched value is searched too: for "url", {"url":["a",{"url":"b"}]} gives a, then b. Nothing is
// counted twice, since allDefaultValues leaves nested containers to the recursion.
QVariantList VideoLinkPhrase::searchValueForKey(const QVariant& object, const QString& key)
{
    QVariantList out;
    if (object.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = object.toMap();
        if (map.contains(key)) out += allDefaultValues(map.value(key));
        for (const QVariant& value : map) out += searchValueForKey(value, key);
    } else if (object.typeId() == QMetaType::QVariantList) {
        for (const QVariant& element : object.toList()) out += searchValueForKey(element, key);
    }
    return out;
}

void VideoLinkPhrase::fetchInfoWithLink(const QString& link, const QMap<QString, QString>& headerInfo, JSONCompletion complention)
{
    Q_ASSERT(complention);
    const QUrl url(link);
    if (!isWebLink(url)) return complention(QVariant(), networkError(-1, QStringLiteral("The link is not a web link.")));
    const HttpReply reply = sendSync("GET", url, withCallerHeaders(browserHeaders(), headerInfo), kFetchTimeoutSeconds,
                                     BlockingHttp::Redirects::NoLessSafe);
    // A reply that is not JSON reaches the completion as an invalid QVariant without an error, so
    // callers must check both.
    complention(reply.error ? QVariant() : parseJSON(reply.body), reply.error);
}

void VideoLinkPhrase::fetchInfoWithLink(const QString& link, const QString& headerString, JSONCompletion complention)
{
    fetchInfoWithLink(link, headersFromString(headerString), std::move(complention));
}

void VideoLinkPhrase::fetchContentWithLink(const QString& link, const QMap<QString, QString>&, ContentCompletion complention)
{
    Q_ASSERT(complention);
    const QUrl url(link);
    if (!isWebLink(url)) return complention({}, networkError(-1, QStringLiteral("The link is not a web link.")));
    const HttpReply reply = sendSync("GET", url, {}, kFetchTimeoutSeconds, BlockingHttp::Redirects::NoLessSafe);
    if (reply.error) return complention({}, reply.error);
    // Latin-1 maps each byte to one character, so no byte is lost before the percent decoding. If
    // that decoding fails, the text is split as it came.
    const QString text = QString::fromLatin1(reply.body);
    complention(phraseURLString(NSStringEncryption::URLDecode(text).value_or(text)), std::nullopt);
}

void VideoLinkPhrase::fetchContentWithLink(const QString& link, const QString& headerString, ContentCompletion complention)
{
    fetchContentWithLink(link, headersFromString(headerString), std::move(complention));
}

// Only prepares the transfer; neither the file nor the network is touched before start().
std::shared_ptr<VideoLinkPhrase::Download> VideoLinkPhrase::downloadWithWithLink(const QString& link,
                                                                                 const QMap<QString, QString>& headerInfo,
                                                                                 const QString& descPath,
                                                                                 JSONCompletion complention)
{
    auto download = std::make_shared<Download>();
    download->link = link;
    download->headers = withCallerHeaders(browserHeaders(), headerInfo);
    download->descPath = descPath;
    download->complention = std::move(complention);
    return download;
}

std::shared_ptr<VideoLinkPhrase::Download> VideoLinkPhrase::downloadWithWithLink(const QString& link,
                                                                                 const QString& headerString,
                                                                                 const QString& descPath,
                                                                                 JSONCompletion complention)
{
    return downloadWithWithLink(link, headersFromString(headerString), descPath, std::move(complention));
}

// Differs from the plain form by the resume flag, which makes start() continue a file already at
// descPath instead of emptying it.
std::shared_ptr<VideoLinkPhrase::Download> VideoLinkPhrase::downloadWithWithLink(const QString& link,
                                                                                 const QMap<QString, QString>& headerInfo,
                                                                                 const std::shared_ptr<VPVideoInfo>&,
                                                                                 const QString& descPath,
                                                                                 JSONCompletion complention)
{
    std::shared_ptr<Download> download = downloadWithWithLink(link, headerInfo, descPath, std::move(complention));
    download->resume = true;
    return download;
}

void VideoLinkPhrase::Download::start()
{
    Q_ASSERT(complention);
    // The fields are copied into the block, so the Download object may be released or changed once
    // start() has returned.
    DispatchQueue::global()->async([link = link, headers = headers, descPath = descPath, resume = resume,
                                    complention = complention] {
        auto finish = [complention](std::optional<QVError> error) {
            // The value is an invalid QVariant in every case; the absence of an error is the sign
            // of success, and the data is in the file at descPath.
            DispatchQueue::main()->async([complention, error] { complention(QVariant(), error); });
        };
        const QUrl url(link);
        // Checked before the file is opened, since opening it for a fresh download empties what is
        // there.
        if (!isWebLink(url)) return finish(networkError(-1, QStringLiteral("The link is not a web link.")));
        QFile file(descPath);
        const qint64 have = resume && file.exists() ? file.size() : 0;
        HeaderList sent = headers;
        // With 1000 bytes on disk the request asks for "bytes=1000-", the first missing byte
        // onward, and the file is opened for appending so that bytes 0 to 999 stay.
        if (have > 0) sent.append({"Range", "bytes=" + QByteArray::number(have) + '-'});
        if (!file.open(have > 0 ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
            return finish(networkError(-3, QStringLiteral("The file could not be written.")));
        const HttpReply reply = sendSync("GET", url, sent, kDownloadTimeoutSeconds, BlockingHttp::Redirects::NoLessSafe, &file);
        // Closing flushes buffered data, so the file is complete on disk before the completion can
        // look at it.
        file.close();
        finish(reply.error);
    });
}
