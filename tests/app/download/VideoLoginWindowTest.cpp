#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include "WidgetGrab.h"
#include "download/DownloadCookieStore.h"
#include "download/DownloadWebPage.h"
#include "download/VideoLoginWindow.h"
#include "QVTestSupport.h"

namespace {

// A page that shows a plain panel and takes the address it was asked to load.
class FakeSitePage : public DownloadWebPage {
public:
    explicit FakeSitePage(QWidget* parent)
    {
        // Without a parent no label is made and view() stays null. Otherwise the parent owns the
        // label, and view_ only points to it.
        if (!parent) return;
        auto* panel = new QLabel(QStringLiteral("Sign in to Example"), parent);
        panel->setAlignment(Qt::AlignCenter);
        panel->setStyleSheet(QStringLiteral("background: #F4F4F4; color: #202020; font-size: 18px;"));
        view_ = panel;
    }
    void load(const QUrl& link) override
    {
        // A refused link leaves url_ as it was, which is empty for a fresh page; the file: case
        // below rests on that.
        if (isWebLink(link)) url_ = link;
    }
    QUrl url() const override { return url_; }
    QWidget* view() const override { return view_; }
    // Sets the address without the check in load(), as when a site leads on to another page after
    // the sign-in.
    void moveTo(const QUrl& url) { url_ = url; }

private:
    QUrl url_;
    QWidget* view_ = nullptr;
};

class VideoLoginWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DownloadCookie sid;
        sid.name = QStringLiteral("sid");
        sid.value = QStringLiteral("member");
        sid.domain = QStringLiteral(".example.com");
        // The copy keeps the value "member", so only the cookie's name tells which domain was
        // matched.
        DownloadCookie other = sid;
        other.name = QStringLiteral("elsewhere");
        other.domain = QStringLiteral("login.other.net");
        DownloadCookieStore::setShared(std::make_shared<DownloadFixedCookieStore>(QList<DownloadCookie>{sid, other}));
    }
    void TearDown() override
    {
        // Both settings outlive a test, and the factory holds this fixture's address, which must
        // not be called once the fixture is gone.
        DownloadWebPage::setFactory(nullptr);
        DownloadCookieStore::setShared(nullptr);
    }
    void useFakePages()
    {
        DownloadWebPage::setFactory([this](QWidget* parent) {
            auto page = std::make_unique<FakeSitePage>(parent);
            // The list does not own the page: the pointer is taken before ownership goes to the
            // caller.
            pages.append(page.get());
            return page;
        });
    }
    QList<FakeSitePage*> pages;
};

TEST_F(VideoLoginWindowTest, ClosingDeliversThePagesCookiesOnceThenCloses)
{
    useFakePages();
    int calls = 0;
    VideoLinkPhrase::CookieInfo delivered;
    bool visibleWhenDelivered = false;
    // Declared ahead of the call because the handler reads it by reference; the null check in the
    // handler covers a call before the assignment.
    QPointer<VideoLoginWindow> window;
    window = VideoLoginWindow::fetchMemberCookieForLink(QStringLiteral("https://video.example.com/login"),
                                                        [&](const VideoLinkPhrase::CookieInfo& cookies) {
                                                            ++calls;
                                                            delivered = cookies;
                                                            visibleWhenDelivered = window && window->isVisible();
                                                        });
    ASSERT_TRUE(window);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.first()->url(), QUrl(QStringLiteral("https://video.example.com/login")));
    EXPECT_EQ(window->size(), QSize(VideoLoginWindow::kWidth, VideoLoginWindow::kHeight));
    window->setUrl(QStringLiteral("https://video.example.com/login"));
    QVTest::grabWidget(*window, QStringLiteral("download"), QStringLiteral("VideoLoginWindow"));

    // Two close requests before the cookies arrive: the window waits, and the handler runs once.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isFetchingCookies());
    EXPECT_FALSE(window->close());
    // The pointer turns null when the window is deleted, so this waits for more than its hiding.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !window; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(visibleWhenDelivered);
    // ".example.com" covers video.example.com, while the cookie of login.other.net is left out.
    EXPECT_EQ(delivered, (VideoLinkPhrase::CookieInfo{{QStringLiteral("sid"), QStringLiteral("member")}}));
    // Gives a second delivery, caused by the second close request, time to show up in the count.
    QVTest::pumpFor(200);
    EXPECT_EQ(calls, 1);
}

TEST_F(VideoLoginWindowTest, TheCookiesAreThoseOfThePageShownAtClosing)
{
    useFakePages();
    VideoLinkPhrase::CookieInfo delivered;
    bool called = false;
    QPointer<VideoLoginWindow> window = VideoLoginWindow::fetchMemberCookieForLink(
        QStringLiteral("https://video.example.com/login"), [&](const VideoLinkPhrase::CookieInfo& cookies) {
            called = true;
            delivered = cookies;
        });
    ASSERT_EQ(pages.size(), 1);
    // The link first loaded would yield "sid"; getting "elsewhere" shows that the address is read
    // at closing.
    pages.first()->moveTo(QUrl(QStringLiteral("https://login.other.net/done")));
    window->close();
    ASSERT_TRUE(QVTest::waitUntil([&] { return called && !window; }));
    EXPECT_EQ(delivered, (VideoLinkPhrase::CookieInfo{{QStringLiteral("elsewhere"), QStringLiteral("member")}}));

    // A link that is no web link loads nothing, so nothing is delivered.
    called = false;
    window = VideoLoginWindow::fetchMemberCookieForLink(QStringLiteral("file:///etc/passwd"),
                                                        [&](const VideoLinkPhrase::CookieInfo& cookies) {
                                                            called = true;
                                                            delivered = cookies;
                                                        });
    window->close();
    ASSERT_TRUE(QVTest::waitUntil([&] { return called && !window; }));
    // The map still held "elsewhere" from the first window, so the handler must have replaced it
    // with an empty one.
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(VideoLoginWindowTest, AWindowWithoutHandlerClosesAtOnce)
{
    useFakePages();
    VideoLoginWindow* window = VideoLoginWindow::window();
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isFetchingCookies());
    // Here close() only hides the window, so the test has to delete it.
    delete window;
}

TEST_F(VideoLoginWindowTest, WithoutAWebEngineItSaysSoAndDeliversNoCookies)
{
    if (DownloadWebPage::canShowSites()) GTEST_SKIP() << "built with a web engine";
    bool called = false;
    // Starts filled, so that the final check for an empty map can pass only if the handler has
    // overwritten it.
    VideoLinkPhrase::CookieInfo delivered{{QStringLiteral("x"), QStringLiteral("y")}};
    QPointer<VideoLoginWindow> window = VideoLoginWindow::fetchMemberCookieForLink(
        QStringLiteral("https://video.example.com/login"), [&](const VideoLinkPhrase::CookieInfo& cookies) {
            called = true;
            delivered = cookies;
        });
    window->setUrl(QStringLiteral("https://video.example.com/login"));
    auto* message = qobject_cast<QLabel*>(window->webView()->view());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), QStringLiteral("Signing in needs Qt WebEngine."));
    QVTest::grabWidget(*window, QStringLiteral("download"), QStringLiteral("VideoLoginWindowNoEngine"));
    window->close();
    ASSERT_TRUE(QVTest::waitUntil([&] { return called && !window; }));
    EXPECT_TRUE(delivered.isEmpty());
}

} // namespace
