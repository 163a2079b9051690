// The campaign pop-up: strict date bounds, once per identifier, the button's link checked against the allowed
// hosts (caught where the desktop would open it), the downloaded picture, and start-up's request end to end.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "UserInput.h"
#include "CampaignTestSupport.h"
#include "LocalHttpServer.h"
#include "QVTestSupport.h"
#include "../UrlCatcher.h"
#include "WidgetGrab.h"
#include "shell/campaign/AdvertImageCache.h"
#include "shell/campaign/AppCampaign.h"
#include "shell/campaign/ZIZSchoolActivityWindow.h"

using namespace CampaignTest;
using ShellTest::UrlCatcher;

namespace {

// Each test gets its own local server and a fixed UTC zone, and starts without stored marks or
// cached pictures. Tests fill an ActivityModel, or let start-up fetch one from the server, and
// then look at the one shared pop-up window. TearDown deletes that window, so the next test begins
// with a new one.
class ZIZSchoolActivityWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because it also removes the allowed hosts that are set two steps
        // below.
        resetCampaignSettings();
        ASSERT_TRUE(server.listening());
        setSetting(CampaignSettings::kAdvertAllowedHostsKey, QStringLiteral("offers.example, 127.0.0.1"));
        // Cached pictures stay on disk between runs; with the folder gone, the start-up test has
        // to fetch its picture from the server.
        QDir(AdvertImageCache::folder()).removeRecursively();
        // The mark for a shown campaign is stored in the user defaults under the bare identifier,
        // which resetCampaignSettings does not touch. A mark left by an earlier run would keep the
        // window hidden.
        for (const char* id : {"camp-1", "camp-2", "Blackfriday_popup_style-9"})
            UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(id));
    }
    void TearDown() override
    {
        delete ZIZSchoolActivityWindow::currentWindow(); // never through the button: its link would really open
        resetCampaignSettings();
    }

    // A campaign with an allowed link, of which each test changes only what it needs. The special
    // phrase also occurs in the subtitle, which is what lets BoldPhrasesAndGrab look for it in
    // bold.
    static ActivityModel campaign(const char* id, const char* start, const char* end)
    {
        ActivityModel m;
        m.activityIndentify = QString::fromLatin1(id);
        m.startDateString = QString::fromLatin1(start);
        m.endDateString = QString::fromLatin1(end);
        m.titleString = QStringLiteral("Black Friday: 40% off Quellix Converter Pro");
        m.subTitleString = QStringLiteral("Every format, every device, one licence for life. Offer ends on 30 November.");
        m.specialSubTitle = {QStringLiteral("one licence for life")};
        m.clickBtnString = QStringLiteral("Get it now");
        m.clickBtnImageName = QStringLiteral("btn_bg");
        m.linkURL = QStringLiteral("https://offers.example/bf");
        return m;
    }

    LocalHttpServer server;
    // As a member it is set before SetUp and lasts through TearDown, so date texts such as
    // "2026-11-27 12:00:00" mean noon UTC on any machine.
    ScopedTimeZone zone{"UTC"};
};

TEST_F(ZIZSchoolActivityWindowTest, ShowsOncePerIdentifierInsideStrictBounds)
{
    ScopedClock clock(AdvertModel::parseDate(QStringLiteral("2026-11-27 12:00:00")));
    struct Case {
        const char* start;
        const char* end;
        bool shows;
    };
    // A campaign shows only while start < now < end. With now at noon on the 27th, a start or an
    // end at exactly noon is already outside.
    const Case cases[] = {
        {"2026-11-27 12:00:00", "2026-11-30 00:00:00", false}, // starts now
        {"2026-11-20 00:00:00", "2026-11-27 12:00:00", false}, // ends now
        {"2026-11-20 00:00:00", "garbage", false},              // an end that does not parse is 1970
        {"garbage", "2026-11-30 00:00:00", true},               // a start that does not parse is 1970
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // A case that shows leaves its mark behind; without this removal, a later case would stay
        // hidden whatever its dates.
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("camp-1"));
        ZIZSchoolActivityWindow* w = ZIZSchoolActivityWindow::window();
        w->setActivityModel(campaign("camp-1", c.start, c.end));
        w->checkAndShow();
        EXPECT_EQ(w->isVisible(), c.shows);
        // The mark is written only when the window really shows, so a campaign refused for its
        // dates can still show later.
        EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("camp-1")),
                  c.shows ? QStringLiteral("YES") : QString());
        w->hide();
    }

    // The same identifier a second time: closed, not shown.
    ZIZSchoolActivityWindow* w = ZIZSchoolActivityWindow::window();
    w->setActivityModel(campaign("camp-2", "2026-11-20 00:00:00", "2026-11-30 00:00:00"));
    // The first call shows the window and stores the mark for camp-2; the second finds the mark
    // and closes the window that is still open.
    w->checkAndShow();
    EXPECT_TRUE(w->isVisible());
    w->checkAndShow();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ZIZSchoolActivityWindow::window(), w); // closing keeps the shared window
}

TEST_F(ZIZSchoolActivityWindowTest, TheButtonOpensOnlyAllowedLinksAndAlwaysCloses)
{
    // The system picks the server's port, so the loopback link is built at run time.
    const quint16 port = QUrl(server.base()).port();
    struct Case {
        QString link;
        bool opens;
    };
    const Case cases[] = {
        {QStringLiteral("https://offers.example/bf?src=app"), true},
        {QStringLiteral("HTTPS://Offers.Example/bf"), true},
        {QStringLiteral("http://127.0.0.1:%1/bf").arg(port), true},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("quellix-custom://run?cmd=rm"), false},
        {QStringLiteral("http://offers.example/bf"), false},
        {QStringLiteral("https://offers.example.evil.example/bf"), false},
        {QStringLiteral("https://user@offers.example/bf"), false},
        {QStringLiteral("not a link"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.link));
        UrlCatcher catcher;
        ZIZSchoolActivityWindow* w = ZIZSchoolActivityWindow::window();
        ActivityModel m = campaign("camp-1", "", "");
        m.linkURL = c.link;
        w->setActivityModel(m);
        // Shown directly instead of through checkAndShow, so the empty dates and the once-only
        // mark play no part.
        w->QWidget::show();
        // The click leads to the window's deletion, after which w would dangle; the guard turns
        // null instead.
        QPointer<ZIZSchoolActivityWindow> guard(w);
        QVTest::clickLikeUser(w->buyBtn());
        EXPECT_EQ(catcher.opened.size(), c.opens ? 1 : 0);
        // A failed EXPECT does not stop the test, so the list is checked again before first() is
        // called on it.
        if (c.opens && !catcher.opened.isEmpty()) {
            EXPECT_EQ(catcher.opened.first(), QUrl(c.link));
        }
        // The button gives up the shared window at once, whether or not the link opened, unless
        // checkAndShow closes it, which keeps it.
        EXPECT_EQ(ZIZSchoolActivityWindow::currentWindow(), nullptr);
        EXPECT_TRUE(!guard || !guard->isVisible());
        // A deferred delete waits for the event loop, which does not run here, so the pending
        // deletions are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull()); // closed for good
    }
}

// Start-up's request end to end: the second of {userType 1, userType 3} shows, with its downloaded picture.
TEST_F(ZIZSchoolActivityWindowTest, StartUpShowsTheLiveCampaignWithItsPicture)
{
    const QByteArray png = pngPicture();
    // Builds one entry of the server's list. Texts are objects keyed by language, and the
    // picture's path carries the id, so the server's hits tell which advert's picture was fetched.
    const auto advert = [this](int id, const char* cate) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("status"), 1},
                           {QStringLiteral("style_name"), QStringLiteral("Blackfriday_popup_style")},
                           {QStringLiteral("app_type"), 1},
                           {QStringLiteral("app_type_cate"), QString::fromLatin1(cate)},
                           {QStringLiteral("start_at"), QStringLiteral("2026-11-20 00:00:00")},
                           {QStringLiteral("end_at"), QStringLiteral("2026-12-01 00:00:00")},
                           {QStringLiteral("link_url"), QStringLiteral("https://offers.example/bf")},
                           {QStringLiteral("title"), QJsonObject{{QStringLiteral("English"), QStringLiteral("Black Friday: 40% off")}}},
                           {QStringLiteral("description"),
                            QJsonObject{{QStringLiteral("English"), QStringLiteral("Every format, every device, one licence for life.")}}},
                           {QStringLiteral("link_text"), QJsonObject{{QStringLiteral("English"), QStringLiteral("Get the offer")}}},
                           {QStringLiteral("image_url"),
                            QJsonObject{{QStringLiteral("English"), server.base() + QStringLiteral("/img/%1.png").arg(id)}}}};
    };
    // The entries differ only in id, picture path and app_type_cate. Advert 7 stands first, so
    // simply taking the first entry would fail the test.
    const QByteArray list = QJsonDocument(QJsonObject{{QStringLiteral("data"), QJsonArray{advert(7, "2"), advert(9, "1")}}}).toJson();
    // The list and picture are captured by value, as the handler runs later, from the event loop.
    // Any other path, /img/7.png included, gets a 404.
    server.handler = [list, png](const QByteArray& target) {
        if (target.startsWith("/api/advertisements/list?")) return LocalHttpServer::Reply{200, "application/json", list};
        if (target == "/img/9.png") return LocalHttpServer::Reply{200, "image/png", png};
        return LocalHttpServer::Reply{404, "text/plain", ""};
    };
    setSetting(CampaignSettings::kAdvertBaseAddressKey, server.base());
    ScopedClock clock(AdvertModel::parseDate(QStringLiteral("2026-11-27 12:00:00")));
    // Handler, base address and clock are all in place by now; noon on 27 November lies between
    // the adverts' start on the 20th and end on 1 December.
    AppCampaign::startAdvertRequest();
    // Client and server share this thread's event loop, so waiting is what moves the request
    // along. The picture is a download of its own, so a visible window alone is not enough.
    ASSERT_TRUE(QVTest::waitUntil([] {
        ZIZSchoolActivityWindow* w = ZIZSchoolActivityWindow::currentWindow();
        return w && w->isVisible() && !w->thumbImg()->pixmap().isNull();
    }, 10000));
    ZIZSchoolActivityWindow* w = ZIZSchoolActivityWindow::currentWindow();
    // The identifier is the style name, a hyphen and the id, here 9; SetUp clears the mark under
    // this same text.
    EXPECT_EQ(w->activityModel().activityIndentify, QStringLiteral("Blackfriday_popup_style-9"));
    EXPECT_EQ(w->titleLbl()->text(), QStringLiteral("Black Friday: 40% off"));
    EXPECT_EQ(w->buyBtn()->text(), QStringLiteral("Get the offer"));
    EXPECT_EQ(server.hits("/img/7.png"), 0);
    QVTest::grabWidget(*w, QStringLiteral("ZIZSchoolActivityWindow"), QStringLiteral("campaign"));
}

TEST_F(ZIZSchoolActivityWindowTest, BoldPhrasesAndGrab)
{
    ScopedClock clock(AdvertModel::parseDate(QStringLiteral("2026-11-27 12:00:00")));
    ZIZSchoolActivityWindow* w = ZIZSchoolActivityWindow::window();
    ActivityModel m = campaign("camp-1", "2026-11-20 00:00:00", "2026-11-30 00:00:00");
    // One phrase does not occur in the subtitle and must leave no trace; the other looks like
    // markup and is added to the subtitle below, so it does occur.
    m.specialSubTitle << QStringLiteral("absent phrase") << QStringLiteral("<b>");
    m.subTitleString += QStringLiteral(" <b>");
    m.dateInfoString = QStringLiteral("20 - 30 November 2026");
    w->setActivityModel(m);
    w->checkAndShow();
    ASSERT_TRUE(w->isVisible());
    // This is the label's HTML source, not the text as drawn, so the checks below can see the
    // spans and the escapes.
    const QString html = w->desInfoLbl()->text();
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight:700; color:#FFFFFF;\">one licence for life</span>")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;"))); // the text is escaped, not markup
    EXPECT_FALSE(html.contains(QStringLiteral("absent phrase")));
    EXPECT_EQ(w->dateInfoLbl()->text(), QStringLiteral("20 - 30 November 2026"));
    QVTest::grabWidget(*w, QStringLiteral("ZIZSchoolActivityWindow"), QStringLiteral("no-picture"));
}

} // namespace
