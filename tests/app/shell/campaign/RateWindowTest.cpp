// The rate window's policy over a clock the test sets: the two-day wait, the first showing, seven days between
// showings, three at most, a new record for a new version (first and second numbers only), the rate and feedback
// marks; closing hides the one shared window; the support mail's address.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "UserInput.h"
#include "CampaignTestSupport.h"
#include "QVTestSupport.h"
#include "../UrlCatcher.h"
#include "WidgetGrab.h"
#include "shell/campaign/RateWindow.h"

using namespace CampaignTest;
using ShellTest::UrlCatcher;

namespace {

constexpr double kDay = 86400;

class RateWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetCampaignSettings();
        savedVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3"));
        UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(RateRecord::kInfoKey));
        RateWindow::window()->hide();
        RateWindow::window()->loadData();
    }
    void TearDown() override
    {
        RateWindow::window()->hide();
        QCoreApplication::setApplicationVersion(savedVersion);
        resetCampaignSettings();
    }
    static qint64 versionCount()
    {
        const auto& info = RateWindow::window()->record().info();
        return info ? info->value(QString::fromLatin1(RateRecord::kVersionCountKey)).toLongLong() : -1;
    }
    // checkAndShow at a time; whether the window came up (it is hidden again afterwards).
    static bool showsAt(ScopedClock& clock, double t)
    {
        clock.now = t;
        RateWindow* w = RateWindow::window();
        w->hide();
        w->checkAndShow();
        const bool shown = w->isVisible();
        w->hide();
        return shown;
    }

    QString savedVersion;
};

TEST_F(RateWindowTest, PolicyOverTime)
{
    const double t0 = 1.8e9;
    ScopedClock clock(t0);
    EXPECT_FALSE(showsAt(clock, t0)); // a clean start stores a record and shows nothing
    EXPECT_EQ(versionCount(), 0);
    EXPECT_FALSE(showsAt(clock, t0 + 2 * kDay));
    const double first = t0 + 2 * kDay + 1;
    EXPECT_TRUE(showsAt(clock, first));
    EXPECT_EQ(versionCount(), 1);
    EXPECT_FALSE(showsAt(clock, first + kDay));
    EXPECT_FALSE(showsAt(clock, first + 7 * kDay - 1));
    EXPECT_TRUE(showsAt(clock, first + 7 * kDay));
    EXPECT_EQ(versionCount(), 2);
    EXPECT_TRUE(showsAt(clock, first + 14 * kDay));
    EXPECT_EQ(versionCount(), 3);
    EXPECT_FALSE(showsAt(clock, first + 60 * kDay)); // never after the third

    // The record lives in the user defaults: a new process reads the same one.
    RateRecord reread;
    reread.loadData();
    ASSERT_TRUE(reread.info().has_value());
    EXPECT_EQ(reread.info()->value(QString::fromLatin1(RateRecord::kCountKey)).toLongLong(), 3);
    EXPECT_FALSE(reread.checkAndShow());
}

TEST(RateRecordTest, BigVersion)
{
    const std::tuple<const char*, const char*, bool> table[] = {
        {"2.4", "2.3", true}, {"3.0", "2.3", true},  {"2.3.1", "2.3", false}, {"2.5", "3.1", true},
        {"2.3", "2.3", false}, {"2.3", "", true},    {"2.2", "2.3", false},   {"x.y", "0.0", false},
        {"2", "1.9", true},    {"1.10", "1.9", true}};
    for (const auto& [current, recorded, big] : table)
        EXPECT_EQ(RateRecord::isBigVersion(QString::fromLatin1(current), QString::fromLatin1(recorded)), big)
            << current << " against " << recorded;
}

TEST_F(RateWindowTest, ANewVersionStartsANewRecord)
{
    const double t0 = 1.8e9;
    ScopedClock clock(t0);
    struct Case {
        const char* app;
        bool newRecord;
    };
    for (const Case& c : {Case{"2.4", true}, Case{"3.0", true}, Case{"2.3.1", false}}) {
        SCOPED_TRACE(c.app);
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3"));
        UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(RateRecord::kInfoKey));
        RateWindow::window()->loadData();
        EXPECT_FALSE(showsAt(clock, t0));
        EXPECT_TRUE(showsAt(clock, t0 + 3 * kDay)); // count 1 in 2.3
        QCoreApplication::setApplicationVersion(QString::fromLatin1(c.app));
        EXPECT_EQ(RateWindow::window()->isBigVersion(), c.newRecord);
        const bool shown = showsAt(clock, t0 + 11 * kDay);
        EXPECT_EQ(shown, !c.newRecord);         // a new record waits its two days first
        EXPECT_EQ(versionCount(), c.newRecord ? 0 : 2);
    }
}

TEST_F(RateWindowTest, RatingOrFeedbackEndsTheShowingsOfTheVersion)
{
    const double t0 = 1.8e9;
    ScopedClock clock(t0);
    // The menu's rate action on a clean system: the record has no start time, but the user rated.
    RateWindow::window()->setDidTapForCurrentVersion();
    EXPECT_EQ(versionCount(), 0);
    EXPECT_FALSE(showsAt(clock, t0 + 30 * kDay));

    UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(RateRecord::kInfoKey));
    RateWindow::window()->loadData();
    EXPECT_FALSE(showsAt(clock, t0));
    RateWindow::window()->cancelForCurrentVersion(); // a support mail from the menu
    EXPECT_FALSE(showsAt(clock, t0 + 30 * kDay));
    const auto& info = RateWindow::window()->record().info();
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->value(QString::fromLatin1(RateRecord::kDidFeedbackKey)).toBool());
    EXPECT_EQ(info->value(QString::fromLatin1(RateRecord::kVersionKey)).toString(), QStringLiteral("2.3"));
}

TEST_F(RateWindowTest, ButtonsMarkTheRecordAndClosingOnlyHides)
{
    setSetting(CampaignSettings::kRateStoreKey, QStringLiteral("https://store.example/converter/rate"));
    setSetting(CampaignSettings::kSupportMailKey, QStringLiteral("support@quellix.example"));
    UrlCatcher catcher;
    RateWindow* w = RateWindow::window();
    w->showPop();
    ASSERT_TRUE(w->isVisible());
    QVTest::grabWidget(*w, QStringLiteral("RateWindow"), QStringLiteral("window"));
    QVTest::clickLikeUser(w->rateusBtn());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->record().info()->value(QString::fromLatin1(RateRecord::kDidTapKey)).toBool());

    w->showPop();
    QVTest::clickLikeUser(w->feedBtn());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->record().info()->value(QString::fromLatin1(RateRecord::kDidFeedbackKey)).toBool());
    EXPECT_FALSE(w->record().info()->value(QString::fromLatin1(RateRecord::kDidTapKey)).toBool());
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("https://store.example/converter/rate")));
    const QUrl mail = catcher.opened[1];
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QStringLiteral("support@quellix.example"));
    EXPECT_TRUE(mail.query(QUrl::FullyDecoded).contains(QStringLiteral(";Give a suggestion;")));
    EXPECT_FALSE(mail.toEncoded().contains(' '));

    w->showPop();
    QCloseEvent close;
    QCoreApplication::sendEvent(w, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(RateWindow::window(), w);
}

} // namespace
