// The advert client against a local server: list replies (empty, not JSON, HTTP 500 with JSON, unconfigured),
// the load-finish mark, the escaped query; the records (per-language texts, userType, dates in the local time
// zone); the time filter's inclusive bounds; the campaign choice; pictures through the disk cache.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QThread>
#include <QUrlQuery>

#include "CampaignTestSupport.h"
#include "LocalHttpServer.h"
#include "QVTestSupport.h"
#include "shell/campaign/AdvertImageCache.h"
#include "shell/campaign/AdvertModel.h"
#include "shell/campaign/AdvertNetworkTool.h"
#include "shell/campaign/AppCampaign.h"

using namespace CampaignTest;

namespace {

// Takes adverts along their whole way: a list request to a local HTTP server, the records made
// from its reply, the time filter, the campaign choice and the pictures. The fixture points
// AdvertNetworkTool at its server through the settings, and load() waits until the completion has
// filled a ListAnswer, which also tells the thread it ran on. The record, filter and campaign
// tests need no server and build their models from JSON or maps. Settings, picture folder, clock,
// time zone and default locale are shared by the process, so each test resets or restores what it
// changes.
struct ListAnswer {
    bool called = false;
    bool success = false;
    std::optional<QList<AdvertModel>> adverts;
    QString error;
    bool onMainThread = false;
};

class AdvertNetworkToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetCampaignSettings();
        // Without a configuration the list request is answered with no at once and never reaches
        // the server.
        AppCampaign::advertNetworkConfig();
        ASSERT_TRUE(server.listening());
        setSetting(CampaignSettings::kAdvertBaseAddressKey, server.base());
        // Pictures are fetched only from allowed hosts, and the name counts: the picture test sees
        // "localhost" refused on the very same port.
        setSetting(CampaignSettings::kAdvertAllowedHostsKey, QStringLiteral("127.0.0.1"));
        // A picture left on disk could answer in place of the server and upset the hit counts.
        QDir(AdvertImageCache::folder()).removeRecursively();
    }
    void TearDown() override { resetCampaignSettings(); }

    // Requests the list and waits for its answer (the answer object outlives any late call).
    std::shared_ptr<ListAnswer> load()
    {
        auto answer = std::make_shared<ListAnswer>();
        QThread* mainThread = QCoreApplication::instance()->thread();
        AdvertNetworkTool::loadDataWithcompletion(
            [answer, mainThread](bool ok, std::optional<QList<AdvertModel>> adverts, const QString& error) {
                answer->success = ok;
                answer->adverts = std::move(adverts);
                answer->error = error;
                answer->onMainThread = QThread::currentThread() == mainThread;
                answer->called = true; // last: the test reads the others once this is set
            });
        // After ten seconds without an answer the test is marked as failed, but the caller still
        // gets an object, with called false and no list.
        EXPECT_TRUE(QVTest::waitUntil([&] { return answer->called; }, 10000));
        return answer;
    }

    void serveList(const QByteArray& body, int status = 200)
    {
        // Every target gets this one reply. It is labelled application/json even when the body is
        // HTML, so that case is decided by the body.
        server.handler = [body, status](const QByteArray&) { return LocalHttpServer::Reply{status, "application/json", body}; };
    }

    // GoogleTest builds a new fixture for each test, so the requests seen by the server are
    // counted from zero every time.
    LocalHttpServer server;
};

TEST_F(AdvertNetworkToolTest, ListRepliesAndTheirThreads)
{
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        bool success;
        int adverts; // -1: no list
        // A reply that can be read is answered on the main thread, one that cannot on another
        // thread, so a completion must be ready for both.
        bool onMain;
    };
    // The status code does not decide: the 500 reply succeeds because its body is a JSON object.
    // Of its four entries 7 and null are dropped, leaving two adverts. An object without "data"
    // counts as an empty list, not as a failure.
    const Case cases[] = {
        {"empty data", R"({"data": []})", 200, true, 0, true},
        {"not JSON", "<html>busy</html>", 200, false, -1, false},
        {"JSON array, not an object", "[1,2]", 200, false, -1, false},
        {"object without data", R"({"code": 0})", 200, true, 0, true},
        {"status 500 with a JSON object", R"({"data": [{"id": 1}, 7, null, {"id": "2"}]})", 500, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveList(c.body, c.status);
        const auto answer = load();
        EXPECT_EQ(answer->success, c.success);
        EXPECT_EQ(answer->adverts.has_value(), c.adverts >= 0);
        if (answer->adverts) {
            EXPECT_EQ(answer->adverts->size(), c.adverts);
        }
        EXPECT_EQ(answer->onMainThread, c.onMain);
        // Even an unreadable body leaves the error null; the text is filled in when the request
        // itself fails, as a later test shows.
        EXPECT_TRUE(answer->error.isNull());
        // The mark means that the load has ended, not that it went well, so it is set after the
        // failures too.
        EXPECT_TRUE(AdvertNetworkTool::advertDataLoadFinish());
    }
}

TEST_F(AdvertNetworkToolTest, LoadFinishGoesNoThenYesAndTheQueryIsEscaped)
{
    serveList(R"({"data": []})");
    // The app name contains a space, "&" and "=", and the platform a slash. Put into the query
    // unescaped, "Z N&x=1" would be cut short at "&" and add an item named x.
    AdvertNetworkTool::configInfoWithAppID(QStringLiteral("Z N&x=1"), 7, QStringLiteral("Mac/OS"));
    auto done = std::make_shared<bool>(false);
    AdvertNetworkTool::loadDataWithcompletion([done](bool, std::optional<QList<AdvertModel>>, const QString&) { *done = true; });
    // Read straight after the call, with no waiting in between, to see the mark while the request
    // is still under way.
    EXPECT_FALSE(AdvertNetworkTool::advertDataLoadFinish());
    ASSERT_TRUE(QVTest::waitUntil([&] { return *done; }, 10000));
    EXPECT_TRUE(AdvertNetworkTool::advertDataLoadFinish());
    ASSERT_EQ(server.targets.size(), 1);
    // The server records only the path and query, so a made-up host is put in front to let QUrl
    // take them apart.
    const QUrl asked(QStringLiteral("http://h") + QString::fromLatin1(server.targets.first()));
    EXPECT_EQ(asked.path(), QStringLiteral("/api/advertisements/list"));
    const QUrlQuery query(asked);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("app"), QUrl::FullyDecoded), QStringLiteral("Z N&x=1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("platform"), QUrl::FullyDecoded), QStringLiteral("Mac/OS"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("app_type")), QStringLiteral("7"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("x")));
}

TEST_F(AdvertNetworkToolTest, NoBaseAddressOrNoConfigurationAnswersNoAtOnce)
{
    // The first round empties the base address, the second the app name and platform; each lack
    // alone must be enough to stop the request.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        if (variant == 0) setSetting(CampaignSettings::kAdvertBaseAddressKey, QString());
        else AdvertNetworkTool::configInfoWithAppID(QString(), 1, QString());
        // success and list start as true, the opposite of what is expected, so a completion that
        // did not set them would fail the checks.
        bool called = false, success = true, list = true;
        AdvertNetworkTool::loadDataWithcompletion([&](bool ok, std::optional<QList<AdvertModel>> adverts, const QString&) {
            called = true;
            success = ok;
            list = adverts.has_value();
        });
        EXPECT_TRUE(called); // before any event was pumped
        EXPECT_FALSE(success);
        EXPECT_FALSE(list);
        EXPECT_TRUE(AdvertNetworkTool::advertDataLoadFinish());
        // Puts back whatever this round took away, so that the next round lacks one thing only.
        AppCampaign::advertNetworkConfig();
        setSetting(CampaignSettings::kAdvertBaseAddressKey, server.base());
    }
    EXPECT_TRUE(server.targets.isEmpty());
}

TEST_F(AdvertNetworkToolTest, AFailedRequestReportsItsErrorOffTheMainThread)
{
    // The host is still the allowed one and only the port differs, so the failure comes from
    // connecting and not from the host check.
    setSetting(CampaignSettings::kAdvertBaseAddressKey, QStringLiteral("http://127.0.0.1:1"));
    const auto answer = load();
    EXPECT_FALSE(answer->success);
    EXPECT_FALSE(answer->adverts.has_value());
    EXPECT_FALSE(answer->error.isEmpty());
    EXPECT_FALSE(answer->onMainThread);
}

// Records: field types, null removal, per-language values.
TEST(AdvertModelTest, FieldsFromTheServerObject)
{
    // The dates in the object are read as local times, so the expected seconds hold only in a
    // fixed zone: 2026-11-20 08:00:00 in UTC is 1795161600.
    ScopedTimeZone zone("UTC");
    const QByteArray json = R"({"id": "42", "status": 1, "style_name": "Blackfriday_popup_style", "app_type": 2,
        "app_type_cate": null, "link_url": 5, "start_at": "2026-11-20 08:00:00", "end_at": "not a date",
        "title": {"English": "Sale", "French": 3}, "total_hits": "12x", "unknown": "kept nowhere"})";
    const auto adverts = AdvertNetworkTool::advertsFromReply(R"({"data": [)" + json + "]}", "application/json");
    ASSERT_TRUE(adverts && adverts->size() == 1);
    AdvertModel a = adverts->first();
    // The server may send the id as text: "42" becomes the number 42.
    EXPECT_EQ(a.myId, 42);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.app_type, 2);
    EXPECT_TRUE(a.link_url.isNull()); // a number is not a string
    EXPECT_TRUE(a.app_type_cate.isNull());
    // Text that is not wholly a number gives 0; "12x" is not read as 12.
    EXPECT_EQ(a.total_hits, 0);
    EXPECT_DOUBLE_EQ(a.startTime, 1795161600.0);
    // An unreadable date gives time 0, which the filter takes as no bound, while the text itself
    // is kept in end_at.
    EXPECT_EQ(a.endTime, 0);
    EXPECT_EQ(a.end_at, QStringLiteral("not a date"));
    EXPECT_EQ(a.qx_title(), QStringLiteral("Sale"));
}

TEST(AdvertModelTest, UserTypeTable)
{
    // The category is compared as text: "01" gives 0, although as a number it would equal "1" and
    // give 3. Unknown categories give 0 as well.
    const std::pair<const char*, quint64> table[] = {{"", 0}, {"1", 3}, {"2", 1}, {"3", 2}, {"4", 0}, {"01", 0}};
    for (const auto& [cate, userType] : table) {
        AdvertModel a;
        a.app_type_cate = QString::fromLatin1(cate);
        EXPECT_EQ(a.userType(), userType) << cate;
    }
    EXPECT_EQ(AdvertModel().userType(), 0u);
}

TEST(AdvertModelTest, LanguagesPickTheirMapKey)
{
    // A default-constructed QLocale copies the current default, which is put back at the end for
    // the tests that follow.
    const QLocale saved;
    const QVariantMap titles{{QStringLiteral("English"), QStringLiteral("Sale")},
                             {QStringLiteral("Portuguese"), QStringLiteral("Promoção")},
                             {QStringLiteral("German"), QString()},
                             {QStringLiteral("简中"), QStringLiteral("促销")}};
    // The territory does not matter, so pt_BR finds "Portuguese". Swahili has no entry and German
    // has an empty one, and both fall back to the English text.
    const std::pair<const char*, const char*> table[] = {
        {"pt_BR", "Promoção"}, {"en_GB", "Sale"}, {"sw_KE", "Sale"}, {"de_DE", "Sale"}, {"zh_CN", "促销"}};
    for (const auto& [locale, expected] : table) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        AdvertModel a = AdvertModel::modelWithDict({{QStringLiteral("title"), titles}});
        EXPECT_EQ(a.qx_title(), QString::fromUtf8(expected)) << locale;
    }
    // The kept value follows a change of language.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    AdvertModel a = AdvertModel::modelWithDict({{QStringLiteral("title"), titles}});
    // Asking once before the language changes matters: a title worked out here and simply reused
    // would still be "Sale" after the switch.
    EXPECT_EQ(a.qx_title(), QStringLiteral("Sale"));
    QLocale::setDefault(QLocale(QStringLiteral("pt_PT")));
    EXPECT_EQ(a.qx_title(), QStringLiteral("Promoção"));
    // Without an English value a language that is missing gets none.
    AdvertModel b = AdvertModel::modelWithDict({{QStringLiteral("title"), QVariantMap{{QStringLiteral("French"), QStringLiteral("Solde")}}}});
    // The default locale is still pt_PT here, and the only text is French. A text in some other
    // language is not offered instead; the result is null.
    EXPECT_TRUE(b.qx_title().isNull());
    QLocale::setDefault(saved);
}

TEST(AdvertModelTest, DatesAreLocalTimesReadWithoutTheUserLocale)
{
    {
        ScopedTimeZone zone("UTC");
        EXPECT_EQ(AdvertModel::parseDate(QStringLiteral("1970-01-01 00:00:10")), 10);
        EXPECT_EQ(AdvertModel::parseDate(QStringLiteral("1970-1-1 00:00:00")), 0);
        // A day that does not exist gives 0 and does not roll over into March; a date without its
        // time gives 0 too.
        EXPECT_EQ(AdvertModel::parseDate(QStringLiteral("2026-02-30 00:00:00")), 0);
        EXPECT_EQ(AdvertModel::parseDate(QStringLiteral("2026-12-01")), 0);
        const QLocale saved;
        QLocale::setDefault(QLocale(QStringLiteral("ar_EG"))); // a locale with its own digits
        EXPECT_EQ(AdvertModel::parseDate(QStringLiteral("2099-12-30 23:59:59")), 4102358399.0);
        QLocale::setDefault(saved);
    }
    ScopedTimeZone tokyo("Asia/Tokyo");
    // Tokyo is nine hours ahead of UTC, so 09:00 there is second 0. Read as UTC, the same text
    // would give 32400.
    EXPECT_EQ(AdvertModel::parseDate(QStringLiteral("1970-01-01 09:00:00")), 0);
}

TEST(AdvertFilterTest, ActiveAdvertsKeepInclusiveBounds)
{
    ScopedClock clock(1000);
    const auto advert = [](qint64 id, qint64 status, double start, double end) {
        AdvertModel a;
        a.myId = id;
        a.status = status;
        a.startTime = start;
        a.endTime = end;
        return a;
    };
    // With the clock at 1000, advert 1 starts at this very second and advert 4 ends at it, and
    // both stay. Advert 3 starts one second later, 5 ended one second ago and 2 has status 0, so
    // they go. Advert 6 stays because an end of 0 means no end.
    const QList<AdvertModel> list{advert(1, 1, 1000, 2000), advert(2, 0, 0, 0),   advert(3, 1, 1001, 0),
                                  advert(4, 1, 0, 1000),    advert(5, 1, 0, 999), advert(6, 1, 500, 0)};
    QList<qint64> kept;
    for (const AdvertModel& a : filterActiveAdverts(list)) kept << a.myId;
    EXPECT_EQ(kept, (QList<qint64>{1, 4, 6}));
    EXPECT_TRUE(filterActiveAdverts({}).isEmpty());
}

// Makes an advert that is live and has the campaign's style, so each test changes only the field
// it is about. The empty dates become 0, which leaves the advert without time bounds.
QVariantMap campaignAdvert(qint64 id, const char* cate, qint64 appType = 1)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("status"), 1},
            {QStringLiteral("style_name"), QStringLiteral("Blackfriday_popup_style")},
            {QStringLiteral("app_type"), appType},
            {QStringLiteral("app_type_cate"), QString::fromLatin1(cate)},
            {QStringLiteral("start_at"), QStringLiteral("")},
            {QStringLiteral("end_at"), QStringLiteral("")},
            {QStringLiteral("link_url"), QStringLiteral("https://offers.example/bf")},
            {QStringLiteral("title"), QVariantMap{{QStringLiteral("English"), QStringLiteral("Black Friday")}}},
            {QStringLiteral("image_url"), QVariantMap{{QStringLiteral("English"), QStringLiteral("https://offers.example/a.png")}}}};
}

TEST(AppCampaignTest, TheCampaignIsTheFirstLiveCandidate)
{
    ScopedClock clock(1.8e9);
    // userType 1 is not a candidate; userType 3 is.
    auto chosen = AppCampaign::campaignFromAdverts({AdvertModel::modelWithDict(campaignAdvert(7, "2")),
                                                    AdvertModel::modelWithDict(campaignAdvert(9, "1"))});
    ASSERT_TRUE(chosen);
    // The identifier joins the style name and the id. Advert 7 comes first in the list but its
    // category "2" gives userType 1, so the choice passes on to advert 9, whose category "1" gives
    // 3.
    EXPECT_EQ(chosen->activityIndentify, QStringLiteral("Blackfriday_popup_style-9"));
    EXPECT_EQ(chosen->startDateString, QStringLiteral("1970-1-1 00:00:00"));
    EXPECT_EQ(chosen->endDateString, QStringLiteral("2099-12-30 23:59:59"));
    EXPECT_EQ(chosen->linkURL, QStringLiteral("https://offers.example/bf"));
    EXPECT_EQ(chosen->imageURL, QStringLiteral("https://offers.example/a.png"));
    EXPECT_EQ(chosen->titleString, QStringLiteral("Black Friday"));
    EXPECT_EQ(chosen->clickBtnString, QStringLiteral(""));
    // QString compares null and empty as equal, so the line above cannot tell them apart; this one
    // requires the text to be empty but present.
    EXPECT_FALSE(chosen->clickBtnString.isNull());
    EXPECT_EQ(chosen->clickBtnImageName, QStringLiteral("btn_bg"));

    // app_type 2 with userType 0 qualifies, userType 2 too; another style or a stopped advert never does.
    EXPECT_TRUE(AppCampaign::campaignFromAdverts({AdvertModel::modelWithDict(campaignAdvert(1, "", 2))}));
    EXPECT_TRUE(AppCampaign::campaignFromAdverts({AdvertModel::modelWithDict(campaignAdvert(1, "3"))}));
    // The same empty category with app_type 1 in place of 2: userType 0 alone does not qualify.
    EXPECT_FALSE(AppCampaign::campaignFromAdverts({AdvertModel::modelWithDict(campaignAdvert(1, "", 1))}));
    QVariantMap other = campaignAdvert(1, "1");
    other.insert(QStringLiteral("style_name"), QStringLiteral("banner"));
    EXPECT_FALSE(AppCampaign::campaignFromAdverts({AdvertModel::modelWithDict(other)}));
    QVariantMap stopped = campaignAdvert(1, "1");
    stopped.insert(QStringLiteral("status"), 0);
    EXPECT_FALSE(AppCampaign::campaignFromAdverts({AdvertModel::modelWithDict(stopped)}));
    EXPECT_FALSE(AppCampaign::campaignFromAdverts({}));
}

// Pictures: fetched once, then from the disk cache (also "after a restart": nothing is held in memory, and 12 h
// on); refused addresses and failed answers make nothing and store nothing.
TEST_F(AdvertNetworkToolTest, PicturesComeFromTheDiskCacheAfterTheFirstFetch)
{
    const QByteArray png = pngPicture(64, 36);
    server.handler = [png](const QByteArray& target) {
        if (target == "/img/a.png") return LocalHttpServer::Reply{200, "image/png", png};
        return LocalHttpServer::Reply{404, "text/html", "<html>missing</html>"};
    };
    const auto fetch = [](const QUrl& url) {
        // The optional tells "not answered yet" from "answered with a null image", which is what a
        // failed fetch gives.
        auto result = std::make_shared<std::optional<QImage>>();
        AdvertNetworkTool::loadImageWithUrl(url, [result](const QImage& image) { *result = image; });
        EXPECT_TRUE(QVTest::waitUntil([&] { return result->has_value(); }, 10000));
        return result->value_or(QImage());
    };
    const QUrl url(server.base() + QStringLiteral("/img/a.png"));
    EXPECT_EQ(fetch(url).size(), QSize(64, 36));
    EXPECT_EQ(fetch(url).size(), QSize(64, 36));
    EXPECT_EQ(server.hits("/img/a.png"), 1);
    const QString stored = AdvertImageCache::pathForUrl(url);
    EXPECT_TRUE(QFileInfo(stored).fileName().endsWith(QStringLiteral(".img")));
    // The stored name does not carry the file name from the address.
    EXPECT_FALSE(stored.contains(QStringLiteral("a.png")));
    {
        // The picture is made old in both ways its age could be measured: the application's clock
        // goes 12 hours and a second ahead, and the file's own time 13 hours back. It must still
        // come from disk, with the hit count staying at 1.
        ScopedClock later(ControlClock::now() + 12 * 3600 + 1);
        QFile file(stored);
        // ReadWrite leaves the stored bytes as they are, whereas opening with WriteOnly alone
        // would empty the file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-13 * 3600), QFileDevice::FileModificationTime);
        file.close();
        EXPECT_FALSE(fetch(url).isNull());
    }
    EXPECT_EQ(server.hits("/img/a.png"), 1);

    // A failed answer gives no picture and is asked for again the next time.
    const QUrl missing(server.base() + QStringLiteral("/img/missing.png"));
    EXPECT_TRUE(fetch(missing).isNull());
    EXPECT_TRUE(fetch(missing).isNull());
    EXPECT_EQ(server.hits("/img/missing.png"), 2);

    // Refused at once, without a request: an empty path, http to another host, a host not allowed, file:.
    const int before = server.targets.size();
    for (const QString& text : {server.base(), QStringLiteral("http://localhost:%1/img/a.png").arg(QUrl(server.base()).port()),
                                QStringLiteral("https://elsewhere.example/img/a.png"), QStringLiteral("file:///etc/hostname")}) {
        bool called = false;
        // Starts as a real 1x1 picture, so a null image afterwards must have come from the
        // completion.
        QImage image(1, 1, QImage::Format_ARGB32);
        AdvertNetworkTool::loadImageWithUrl(QUrl(text), [&](const QImage& i) {
            called = true;
            image = i;
        });
        EXPECT_TRUE(called) << qPrintable(text);
        EXPECT_TRUE(image.isNull()) << qPrintable(text);
    }
    // Gives a request that was wrongly sent time to reach the server before the targets are
    // counted again.
    QVTest::pumpFor(50);
    EXPECT_EQ(server.targets.size(), before);
    AdvertNetworkTool::loadImageWithUrl(QUrl(server.base()), nullptr); // no completion: nothing to call
}

TEST(AdvertImageCacheTest, TheOldestPicturesGoPastTheLimit)
{
    QDir(AdvertImageCache::folder()).removeRecursively();
    // One byte more than a fifth of the limit, so four chunks fit together and five do not: the
    // fifth and the sixth store each have to drop one picture.
    const QByteArray chunk(AdvertImageCache::kLimitBytes / 5 + 1, 'p');
    QList<QUrl> urls;
    for (int i = 0; i < 6; ++i) {
        urls << QUrl(QStringLiteral("https://cdn.example/%1.png").arg(i));
        ASSERT_TRUE(AdvertImageCache::store(urls.last(), chunk));
        QFile file(AdvertImageCache::pathForUrl(urls.last()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The files are written almost at the same moment, so their times are set a second apart
        // to make the order of age certain: picture 0 is the oldest, 100 seconds back.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-100 + i), QFileDevice::FileModificationTime);
    }
    // Writing the fifth and the sixth each dropped the oldest one, so the rest fits.
    EXPECT_FALSE(AdvertImageCache::lookup(urls[0]).has_value());
    EXPECT_FALSE(AdvertImageCache::lookup(urls[1]).has_value());
    for (int i = 2; i < 6; ++i) EXPECT_TRUE(AdvertImageCache::lookup(urls[i]).has_value()) << i;
    // One byte over the limit for a single picture is refused outright, however much room the
    // folder has.
    EXPECT_FALSE(AdvertImageCache::store(urls[0], QByteArray(AdvertImageCache::kImageLimitBytes + 1, 'x')));
    QDir(AdvertImageCache::folder()).removeRecursively();
}

} // namespace
