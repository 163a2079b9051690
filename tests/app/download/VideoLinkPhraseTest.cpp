/*
 * Runs VideoLinkPhrase against a local HTTP server that the fixture registers as the look-up
 * service, so that the requests sent can be checked as well as the results. A test queues answers
 * in server.replies, starts a look-up, waits until the completion has been counted, and then reads
 * server.requests and the recorded Outcome. Endpoint settings and the shared cookie store are
 * process-wide and are reset after each fixture test. Further tests cover the text helpers, plain
 * requests made from a background queue, and downloads that continue a partly written file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "LinkServiceServer.h"
#include "download/DownloadCookieStore.h"
#include "download/DownloadWebPage.h"
#include "download/VPVideoInfo.h"
#include "download/VideoLinkPhrase.h"
#include "foundation/Dispatch.h"
#include "QVTestSupport.h"

namespace {

using DownloadTest::LinkServiceServer;
using DownloadTest::serviceReply;
using Reply = LinkServiceServer::Reply;

// A page whose address is set by the test.
class FakePage : public DownloadWebPage {
public:
    explicit FakePage(QUrl url = {}) : url_(std::move(url)) {}
    // Stores the address and loads nothing, so url() answers at once without a network.
    void load(const QUrl& link) override { url_ = link; }
    QUrl url() const override { return url_; }
    QWidget* view() const override { return nullptr; }

private:
    QUrl url_;
};

// The count lets a test notice a completion that runs twice. Info and error are not exclusive: a
// look-up can deliver either, both or neither.
struct Outcome {
    int calls = 0;
    std::shared_ptr<VPVideoInfo> info;
    std::optional<QVError> error;
};

// Shares ownership of the outcome with the completion, so a late call after a failed wait still
// has a place to write. Nothing is locked here, so the completion has to run on the thread that
// waits.
VideoLinkPhrase::Completion recordInto(const std::shared_ptr<Outcome>& outcome)
{
    return [outcome](const std::shared_ptr<VPVideoInfo>& info, const std::optional<QVError>& error) {
        ++outcome->calls;
        outcome->info = info;
        outcome->error = error;
    };
}

DownloadCookie cookie(const char* name, const char* value, const char* domain)
{
    DownloadCookie c;
    c.name = QString::fromLatin1(name);
    c.value = QString::fromLatin1(value);
    c.domain = QString::fromLatin1(domain);
    return c;
}

// The request's headers without those the HTTP client adds for the connection itself.
HeaderList ownHeaders(const LinkServiceServer::Request& request)
{
    // Keeps the order of arrival, because the tests compare headers by position.
    HeaderList out;
    for (const auto& h : request.headers) {
        if (h.first != "Host" && h.first != "Connection" && h.first != "Content-Length") out.append(h);
    }
    return out;
}

// The order matters: tests match these names index by index against what the server received.
const QList<QByteArray> kBrowserHeaderNames = {"Referer", "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "User-Agent"};

class VideoLinkPhraseTest : public ::testing::Test {
protected:
    void SetUp() override { server.useAsService(); }
    // GoogleTest runs this even after a failed ASSERT in a test body, so the tests can change the
    // settings without cleaning up themselves.
    void TearDown() override
    {
        LinkServiceServer::clearService();
        UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(kLinkParseInternationalSitesKey));
        DownloadCookieStore::setShared(nullptr);
    }
    // This form may ask the service twice with a pause of a second between, hence the longer wait.
    std::shared_ptr<Outcome> lookUp(const QString& link)
    {
        auto outcome = std::make_shared<Outcome>();
        VideoLinkPhrase::phraseLink(link, recordInto(outcome));
        EXPECT_TRUE(QVTest::waitUntil([&] { return outcome->calls > 0; }, 70000));
        return outcome;
    }
    // Calls the overload that takes cookies. Tests queue a single reply for each call to it,
    // whereas the form above gets a second reply when the first has no streams.
    std::shared_ptr<Outcome> lookUpWithCookies(const QString& link, const VideoLinkPhrase::CookieInfo& cookies = {})
    {
        auto outcome = std::make_shared<Outcome>();
        VideoLinkPhrase::phraseLink(link, cookies, recordInto(outcome));
        EXPECT_TRUE(QVTest::waitUntil([&] { return outcome->calls > 0; }, 40000));
        return outcome;
    }

    // GoogleTest builds a new fixture object for each test, so each has its own server and its own
    // list of requests.
    LinkServiceServer server;
};

TEST_F(VideoLinkPhraseTest, EndpointIsChosenByTheSixSitesCaseSensitively)
{
    // Both endpoints share one host and port, so the path alone shows which was chosen. The
    // upper-case YouTube link falls to the default endpoint because the comparison is
    // case-sensitive.
    const struct {
        const char* link;
        bool international;
    } cases[] = {
        {"https://www.youtube.com/watch?v=1", true},  {"https://www.tumblr.com/x", true},
        {"https://vimeo.com/1", true},                {"https://www.facebook.com/v/1", true},
        {"https://www.instagram.com/p/1", true},      {"https://twitter.com/a/status/1", true},
        {"https://WWW.YOUTUBE.COM/watch?v=1", false}, {"https://www.bilibili.com/video/1", false},
    };
    for (const auto& c : cases) {
        const QUrl endpoint = VideoLinkPhrase::endpointForLink(QString::fromLatin1(c.link));
        EXPECT_EQ(endpoint.host(), QStringLiteral("127.0.0.1")) << c.link;
        EXPECT_EQ(endpoint.port(), server.port()) << c.link;
        EXPECT_EQ(endpoint.path(), c.international ? QStringLiteral("/intl/parse_video") : QStringLiteral("/api/parse_video")) << c.link;
    }
    // Unset endpoints: no address at all, and a look-up that sends nothing ends with nothing.
    LinkServiceServer::clearService();
    EXPECT_TRUE(VideoLinkPhrase::endpointForLink(QStringLiteral("https://example.com/v")).isEmpty());
    // The completion still runs exactly once, with neither info nor error, so a caller is not left
    // waiting.
    const auto outcome = lookUp(QStringLiteral("https://example.com/v"));
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->info);
    EXPECT_FALSE(outcome->error);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(VideoLinkPhraseTest, FirstAnswerWithStreamsEndsAtOnceWithTheBase64LiteralAndTheExactHeaders)
{
    // ">>>" and "???" put "+" and "/" in the Base64, and a length that is no multiple of 3 an "=".
    const QString link = QStringLiteral("https://example.com/v>>>???x");
    const QByteArray base64 = link.toUtf8().toBase64();
    // Guards the test itself: without these characters, an address that percent-encodes the Base64
    // would look the same as one that does not.
    ASSERT_TRUE(base64.contains('+') && base64.contains('/') && base64.contains('='));
    server.replies = {Reply{200, serviceReply(200, 2)}};
    const auto outcome = lookUp(link);
    ASSERT_TRUE(outcome->info);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->info->streams.size(), 2);
    // Six browser headers plus Cookie. The info carries the Cookie entry although the first
    // request, checked below, is sent without one.
    EXPECT_EQ(outcome->info->requestHeaders.size(), 7);
    EXPECT_TRUE(outcome->info->requestHeaders.contains(QStringLiteral("Cookie")));
    ASSERT_EQ(server.requests.size(), 1);
    const auto& request = server.requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/parse_video?eurl=" + base64);
    const HeaderList own = ownHeaders(request);
    // Must stop the test on a mismatch, since the loop below indexes six entries.
    ASSERT_EQ(own.size(), 6);
    // The final false leaves out the Cookie header, so Referer comes first.
    const HeaderList expected = VideoLinkPhrase::serviceHeaders(link, QString(), QUrl(), false);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(own.at(i).first, kBrowserHeaderNames.at(i));
        EXPECT_EQ(own.at(i).second, expected.at(i).second) << i;
    }
    EXPECT_EQ(own.at(0).second, link.toUtf8());
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_13_6) AppleWebKit/537.36 (KHTML, like Gecko) "
                                            "Chrome/69.0.3497.81 Safari/537.36");
    EXPECT_EQ(request.header("Accept-Encoding"), "gzip,deflate,sdch");
    EXPECT_FALSE(request.has("Cookie"));
    // No second request follows.
    QVTest::pumpFor(1500);
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(outcome->calls, 1);
}

TEST_F(VideoLinkPhraseTest, AFirstAnswerWithoutStreamsIsAskedAgainASecondLaterWithTheCookieHeader)
{
    // The https link's own cookie exists, but the endpoint is http: the header goes, empty.
    DownloadCookieStore::setShared(std::make_shared<DownloadFixedCookieStore>(QList<DownloadCookie>{cookie("sid", "secret", ".example.com")}));
    // Three ways for a first answer to lack streams: a good reply with an empty list, an HTTP
    // error with JSON, and a body that is not JSON. Each must lead to the same second request.
    const Reply firsts[] = {{200, serviceReply(200, 0), {}}, {404, R"({"code":404})", {}}, {200, "not json", {}}};
    for (const Reply& first : firsts) {
        // All rounds share one server, so old requests have to go before the count of 2 means
        // anything.
        server.requests.clear();
        server.replies = {first, Reply{200, serviceReply(200, 1)}};
        const auto outcome = lookUp(QStringLiteral("https://www.example.com/watch/2"));
        ASSERT_EQ(server.requests.size(), 2) << first.body.constData();
        const auto& second = server.requests.at(1);
        // 900 instead of 1000 leaves room for timer tolerance and for differences in arrival time.
        EXPECT_GE(second.atMs - server.requests.at(0).atMs, 900);
        const HeaderList own = ownHeaders(second);
        // Cookie now takes the first place, so each browser header sits one position later than in
        // the first request.
        ASSERT_EQ(own.size(), 7);
        EXPECT_EQ(own.at(0).first, "Cookie");
        EXPECT_EQ(own.at(0).second, "");
        for (int i = 0; i < 6; ++i) EXPECT_EQ(own.at(i + 1).first, kBrowserHeaderNames.at(i));
        ASSERT_TRUE(outcome->info);
        EXPECT_EQ(outcome->info->requestHeaders.value(QStringLiteral("Referer")), QStringLiteral("https://www.example.com/watch/2"));
        EXPECT_EQ(outcome->info->requestHeaders.size(), 7);
    }
}

TEST_F(VideoLinkPhraseTest, SecondAnswersGiveTheirDescriptionAndError)
{
    // The 403 reply passes its text on as an error, while a 500 ends with neither info nor error,
    // even when it carries a text. A 200 with a text delivers both. The code may be a number in
    // quotes, as "201" shows, but true does not pass as a number.
    const struct {
        Reply reply;
        bool info;
        qint64 code; // -1: no error
        const char* text;
    } cases[] = {
        {{403, R"({"code":403,"error":"login required"})", {}}, false, 403, "login required"},
        {{500, R"({"code":500,"error":"no"})", {}}, false, -1, ""},
        {{500, R"({"code":500})", {}}, false, -1, ""},
        {{200, serviceReply(200, 2, "abc"), {}}, true, 200, "abc"},
        {{200, R"({"code":"201","data":{"streams":[{"parts":[{"ext":"mp4"}]}]}})", {}}, true, -1, ""},
        {{200, R"({"code":true,"data":{"streams":[{"parts":[{"ext":"mp4"}]}]}})", {}}, false, -1, ""},
        {{200, serviceReply(200, 2), "gzip"}, true, -1, ""},
        {{200, serviceReply(200, 2), "deflate"}, true, -1, ""},
    };
    for (const auto& c : cases) {
        server.replies = {c.reply};
        const auto outcome = lookUpWithCookies(QStringLiteral("https://example.com/v"));
        EXPECT_EQ(bool(outcome->info), c.info) << c.reply.body.constData();
        ASSERT_EQ(outcome->error.has_value(), c.code >= 0) << c.reply.body.constData();
        if (outcome->error) {
            EXPECT_EQ(outcome->error->code, c.code);
            // An empty domain marks an error reported by the service; a transport failure comes
            // with a domain, as the test after this one checks.
            EXPECT_EQ(outcome->error->domain, QString());
            EXPECT_EQ(outcome->error->localizedDescription(), QString::fromLatin1(c.text));
        }
    }
}

TEST_F(VideoLinkPhraseTest, NullsAreDroppedAndATransportFailureIsReported)
{
    // Puts null at each level: the error, the title, a whole stream, a whole part and a part's
    // address.
    server.replies = {Reply{200, R"({"code":200,"error":null,"data":{"title":null,"site":"S","streams":[null,)"
                                 R"({"quality":"hd","size":5,"parts":[null,{"ext":"mp4","url":null}]}]}})"}};
    auto outcome = lookUpWithCookies(QStringLiteral("https://example.com/v"));
    ASSERT_TRUE(outcome->info);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->info->site, QStringLiteral("S"));
    EXPECT_TRUE(outcome->info->title.isEmpty());
    ASSERT_EQ(outcome->info->streams.size(), 1);
    // The null stream and the null part vanish instead of becoming empty entries. The remaining
    // part stays although its address was null.
    EXPECT_EQ(outcome->info->streams.first()->clips.size(), 1);

    // A port nobody listens on: the transport error reaches the caller.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Read before close(), because a closed QTcpServer reports port 0. Listening on port 0 first
    // lets the system pick a free port, which closing then leaves without a listener.
    const quint16 port = closed.serverPort();
    closed.close();
    UserDefaults::standardUserDefaults().setObject(
        QVariantMap{{QStringLiteral("host"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), port}},
        QString::fromLatin1(kLinkParseDefaultEndpointKey));
    outcome = lookUpWithCookies(QStringLiteral("https://example.com/v"));
    EXPECT_FALSE(outcome->info);
    ASSERT_TRUE(outcome->error);
    EXPECT_FALSE(outcome->error->domain.isEmpty());
}

TEST_F(VideoLinkPhraseTest, CookiesGoOnlyToTheirOwnSiteAndOnlyOverHttps)
{
    // "com" is a single label that would match every .com site, so that cookie must not turn up in
    // any row below.
    DownloadCookieStore::setShared(std::make_shared<DownloadFixedCookieStore>(QList<DownloadCookie>{
        cookie("host", "1", "video.example.com"), cookie("parent", "2", ".example.com"), cookie("sibling", "3", "music.example.com"),
        cookie("other", "4", "other.org"), cookie("single", "5", "com")}));
    const struct {
        const char* page;
        QStringList names;
    } cases[] = {
        {"https://video.example.com/watch?v=1", {QStringLiteral("host"), QStringLiteral("parent")}},
        {"https://www.example.com/watch", {QStringLiteral("parent")}},
        // Named only in the path or the query.
        {"https://evil.net/video.example.com/other.org?u=music.example.com", {}},
        {"http://video.example.com/watch", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        FakePage page{QUrl(QString::fromLatin1(c.page))};
        // Optional, so that an empty set of cookies can be told from a callback that has not run
        // yet.
        std::optional<VideoLinkPhrase::CookieInfo> got;
        VideoLinkPhrase::fetchCookieInfo(page, [&](const VideoLinkPhrase::CookieInfo& cookies) { got = cookies; });
        EXPECT_FALSE(got) << "delivered later, on the main queue";
        ASSERT_TRUE(QVTest::waitUntil([&] { return got.has_value(); }));
        // Both lists are sorted because the order of the names is not part of what is checked.
        QStringList names = got->keys();
        names.sort();
        QStringList want = c.names;
        want.sort();
        EXPECT_EQ(names, want) << c.page;
    }

    // The cookie text reaches an https endpoint only.
    const QString text = VideoLinkPhrase::stringFromCookieInfo({{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}});
    EXPECT_EQ(text, QStringLiteral("a=1;b=2;"));
    EXPECT_EQ(VideoLinkPhrase::stringFromCookieInfo({}), QString());
    // The two calls differ only in the endpoint's scheme. The plain one still has seven headers:
    // Cookie stays in place with an empty value instead of being left out.
    const HeaderList secure = VideoLinkPhrase::serviceHeaders(QStringLiteral("https://x.com/v"), text, QUrl(QStringLiteral("https://s.example/api")), true);
    const HeaderList plain = VideoLinkPhrase::serviceHeaders(QStringLiteral("https://x.com/v"), text, QUrl(QStringLiteral("http://s.example/api")), true);
    ASSERT_EQ(secure.size(), 7);
    ASSERT_EQ(plain.size(), 7);
    EXPECT_EQ(secure.first(), (QPair<QByteArray, QByteArray>("Cookie", "a=1;b=2;")));
    EXPECT_EQ(plain.first(), (QPair<QByteArray, QByteArray>("Cookie", "")));
    // A link cannot add header lines.
    const HeaderList injected = VideoLinkPhrase::serviceHeaders(QStringLiteral("https://x.com/v\r\nX-Evil: 1"), QString(), QUrl(), false);
    // The line break is removed but the text after it is kept, so it ends up inside the Referer
    // value.
    EXPECT_EQ(injected.first().second, "https://x.com/vX-Evil: 1");
}

TEST(VideoLinkPhraseTextTest, Helpers)
{
    // Keeps the last two labels and drops a leading dot; a name with a single label comes back
    // unchanged.
    EXPECT_EQ(VideoLinkPhrase::pureDomain(QStringLiteral("a.b.c")), QStringLiteral("b.c"));
    EXPECT_EQ(VideoLinkPhrase::pureDomain(QStringLiteral(".b.c")), QStringLiteral("b.c"));
    EXPECT_EQ(VideoLinkPhrase::pureDomain(QStringLiteral("localhost")), QStringLiteral("localhost"));

    // Space turns into "+", other escaped ASCII into "%" and two hex digits, and characters beyond
    // ASCII into "%u" and four digits. U+00E9 takes the long form even though two digits would
    // hold it.
    const struct {
        QString in;
        const char* out;
    } escapes[] = {
        {QStringLiteral("a b"), "a+b"},
        {QStringLiteral("x&y=z"), "x%26y%3Dz"},
        {QStringLiteral("(hi)!~*'-_."), "(hi)!~*'-_."},
        {QString(QChar(0xE9)), "%u00E9"},
        {QString(QChar(0x4E2D)), "%u4E2D"},
        {QStringLiteral("/\n"), "%2F%0A"},
    };
    for (const auto& e : escapes) EXPECT_EQ(VideoLinkPhrase::escape(e.in), QString::fromLatin1(e.out)) << e.out;

    // The object ends where its braces balance, after "c":2. Reading on to the last brace in the
    // text would take in "; tail }" and fail to parse.
    const auto outer = VideoLinkPhrase::phraseJSONString(QStringLiteral(R"(var x = {"a":{"b":1},"c":2}; tail })"));
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->toMap().value(QStringLiteral("c")).toInt(), 2);
    EXPECT_EQ(outer->toMap().value(QStringLiteral("a")).toMap().value(QStringLiteral("b")).toInt(), 1);
    // Two braces open and one closes, so no complete object is found. The last case balances but
    // is not JSON, and it fails as well.
    EXPECT_FALSE(VideoLinkPhrase::phraseJSONString(QStringLiteral(R"(x {"a":{"b":1})")));
    EXPECT_FALSE(VideoLinkPhrase::phraseJSONString(QStringLiteral("no object")));
    EXPECT_FALSE(VideoLinkPhrase::phraseJSONString(QStringLiteral("{not json}")));

    const QVariantMap query = VideoLinkPhrase::phraseURLString(QStringLiteral(R"(obj={"k":2}&text=plain&bare)"));
    // "bare" has no "=" and is dropped, leaving two entries. A value that is a JSON object is
    // parsed into a map; other text stays a string.
    EXPECT_EQ(query.size(), 2);
    EXPECT_EQ(query.value(QStringLiteral("obj")).toMap().value(QStringLiteral("k")).toInt(), 2);
    EXPECT_EQ(query.value(QStringLiteral("text")).toString(), QStringLiteral("plain"));

    const QVariantMap nested{
        {QStringLiteral("key"), QVariantList{1, QVariantMap{{QStringLiteral("key"), 2}}}},
        {QStringLiteral("other"), QVariantMap{{QStringLiteral("key"), 3}}},
    };
    // The search goes into lists and maps and returns a flat list: 1 and 2 from the list under
    // "key", then 3 from "other". The list itself is not returned as a match.
    EXPECT_EQ(VideoLinkPhrase::searchValueForKey(nested, QStringLiteral("key")), (QVariantList{1, 2, 3}));
    EXPECT_EQ(VideoLinkPhrase::searchValueForKey(nested, QStringLiteral("none")), QVariantList());
    // Takes plain values from the top level alone, so the nested 2 and the empty map are skipped.
    // A single value gives a list of one.
    EXPECT_EQ(VideoLinkPhrase::allDefaultValues(QVariantList{1, QVariantList{2}, QVariantMap{}, 4}), (QVariantList{1, 4}));
    EXPECT_EQ(VideoLinkPhrase::allDefaultValues(5), QVariantList{5});

    // An empty result means failure, both for data that does not fit its encoding and for an
    // encoding that is not handled. An empty encoding returns the body as it is.
    EXPECT_FALSE(VideoLinkPhrase::decodeBody("not gzip", "gzip"));
    EXPECT_FALSE(VideoLinkPhrase::decodeBody("x", "br"));
    EXPECT_EQ(*VideoLinkPhrase::decodeBody("plain", ""), "plain");
    // A truncated stream does not decode.
    const QByteArray gz = LinkServiceServer::compress(QByteArray(5000, 'a'), true);
    EXPECT_EQ(VideoLinkPhrase::decodeBody(gz, "gzip")->size(), 5000);
    // Half of the stream could yield some output, but partial data is refused as a whole.
    EXPECT_FALSE(VideoLinkPhrase::decodeBody(gz.left(gz.size() / 2), "gzip"));
}

TEST_F(VideoLinkPhraseTest, PlainRequestsFetchOnlyWebLinksAndRunOnTheirThread)
{
    struct Got {
        // Written on the background queue and polled by the test's thread, hence atomic. The other
        // fields are plain and may be read once this is true, because they are set before it.
        std::atomic<bool> done{false};
        QVariant json;
        QVariantMap content;
        std::optional<QVError> error;
    };
    // Expects the body to finish its fetch before it returns: the flag is set straight after it,
    // and the fetch callbacks write through a plain reference to the result. The queued block
    // shares ownership, so the result outlives a failed wait.
    auto run = [](std::function<void(Got&)> body) {
        auto got = std::make_shared<Got>();
        DispatchQueue::global()->async([got, body] {
            body(*got);
            got->done = true;
        });
        EXPECT_TRUE(QVTest::waitUntil([&] { return got->done.load(); }, 40000));
        return got;
    };
    server.replies = {Reply{200, R"({"a":[1,2]})"}};
    const QString jsonUrl = server.url("/info");
    // Headers are given as JSON text here and as a map in the calls further down. A given
    // User-Agent replaces the default one, an unknown name is added, and defaults that are not
    // mentioned, such as Accept-Charset, stay.
    auto got = run([jsonUrl](Got& g) {
        VideoLinkPhrase::fetchInfoWithLink(jsonUrl, QStringLiteral(R"({"User-Agent":"Mine","X-Extra":"1"})"),
                                           [&g](const QVariant& json, const std::optional<QVError>& error) {
                                               g.json = json;
                                               g.error = error;
                                           });
    });
    EXPECT_FALSE(got->error);
    EXPECT_EQ(got->json.toMap().value(QStringLiteral("a")).toList().size(), 2);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.at(0).method, "GET");
    EXPECT_EQ(server.requests.at(0).header("User-Agent"), "Mine");
    EXPECT_EQ(server.requests.at(0).header("X-Extra"), "1");
    EXPECT_EQ(server.requests.at(0).header("Accept-Charset"), "UTF-8,*;q=0.5");

    server.replies = {Reply{200, "a=1&b=%7B%22k%22%3A2%7D&c"}};
    const QString contentUrl = server.url("/content");
    // The value of "b" is percent-decoded before it is parsed: %7B%22k%22%3A2%7D becomes {"k":2},
    // which arrives as a map.
    got = run([contentUrl](Got& g) {
        VideoLinkPhrase::fetchContentWithLink(contentUrl, QMap<QString, QString>{}, [&g](const QVariantMap& content, const std::optional<QVError>& error) {
            g.content = content;
            g.error = error;
        });
    });
    EXPECT_FALSE(got->error);
    EXPECT_EQ(got->content.value(QStringLiteral("a")).toString(), QStringLiteral("1"));
    EXPECT_EQ(got->content.value(QStringLiteral("b")).toMap().value(QStringLiteral("k")).toInt(), 2);

    // Taken first so that the last check can show that the file link caused an error without a
    // request.
    const int before = server.requests.size();
    got = run([](Got& g) {
        VideoLinkPhrase::fetchInfoWithLink(QStringLiteral("file:///etc/passwd"), QMap<QString, QString>{},
                                           [&g](const QVariant& json, const std::optional<QVError>& error) {
                                               g.json = json;
                                               g.error = error;
                                           });
    });
    EXPECT_TRUE(got->error);
    EXPECT_FALSE(got->json.isValid());
    EXPECT_EQ(server.requests.size(), before);
}

TEST_F(VideoLinkPhraseTest, DownloadsWriteTheBodyResumeAndKeepNoErrorPage)
{
    // All four downloads write to this one path, and each starts from what the previous one left,
    // so their order matters.
    const QString path = QDir(QVTest::makeTempDir(QStringLiteral("linkdl"))).filePath(QStringLiteral("body.bin"));
    auto download = [&](std::shared_ptr<VideoLinkPhrase::Download> d) {
        // The outer optional says whether the completion has run, the inner one whether it brought
        // an error. With a single optional, success would look like still waiting.
        auto done = std::make_shared<std::optional<std::optional<QVError>>>();
        d->complention = [done](const QVariant& json, const std::optional<QVError>& error) {
            EXPECT_FALSE(json.isValid());
            *done = error;
        };
        // Started after the completion is set, so no early result is missed. The parameter d keeps
        // the download alive during the wait.
        d->start();
        EXPECT_TRUE(QVTest::waitUntil([&] { return done->has_value(); }, 40000));
        return done->value_or(std::nullopt);
    };
    // Opens the file anew each time to see what is on disk; a missing file reads as empty.
    auto readAll = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    server.replies = {Reply{200, "first-part"}};
    // This overload, without the extra null argument, starts from the beginning and sends no Range
    // header.
    EXPECT_FALSE(download(VideoLinkPhrase::downloadWithWithLink(server.url("/f"), QMap<QString, QString>{}, path, nullptr)));
    EXPECT_EQ(readAll(), "first-part");
    EXPECT_FALSE(server.requests.last().has("Range"));

    server.replies = {Reply{206, "-rest"}};
    // The overload with the additional argument continues an existing file. "first-part" has 10
    // bytes, so the request asks for "bytes=10-", and the 206 answer is appended.
    EXPECT_FALSE(download(VideoLinkPhrase::downloadWithWithLink(server.url("/f"), QMap<QString, QString>{}, nullptr, path, nullptr)));
    EXPECT_EQ(server.requests.last().header("Range"), "bytes=10-");
    EXPECT_EQ(readAll(), "first-part-rest");

    // A server that ignores the range sends everything again: the file starts over.
    server.replies = {Reply{200, "whole"}};
    EXPECT_FALSE(download(VideoLinkPhrase::downloadWithWithLink(server.url("/f"), QMap<QString, QString>{}, nullptr, path, nullptr)));
    EXPECT_EQ(readAll(), "whole");

    server.replies = {Reply{404, "missing"}};
    // Uses the overload that takes headers as text; "{}" adds none. The HTTP status becomes the
    // error code.
    const std::optional<QVError> error =
        download(VideoLinkPhrase::downloadWithWithLink(server.url("/f"), QStringLiteral("{}"), path, nullptr));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 404);
    // Checks just that the error page was not written; whether the earlier content survives is
    // left open.
    EXPECT_FALSE(readAll().contains("missing"));
}

} // namespace
