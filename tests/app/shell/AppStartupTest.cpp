// Start-up in the application's own application object, on a session bus of the test's own: the steps in
// their order with their effects, analytics started with the setting's secret, and an exception raised in a
// handler reported while the next event is still handled.

#include "shell/AppDelegate.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>

#include "PrivateSessionBus.h"
#include "QVTestSupport.h"
#include "download/PasteWatcher.h"
#include "foundation/UserDefaults.h"
#include "services/AnalyticsClient.h"
#include "shell/ConvertWindow.h"
#include "shell/ReportExceptionApplication.h"

namespace {

// Has the accepted form: lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12, joined by
// hyphens.
constexpr char kSecret[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(AppStartupTest, StepsRunInOrderAndAnalyticsStartsWithTheSettingsSecret)
{
    QVTest::PrivateSessionBus bus;
    if (!bus.running()) GTEST_SKIP() << qPrintable(bus.error());
    // A client can be started only once, and this one is shared by the process. If something had
    // started it earlier, the checks below would say nothing about this launch.
    ASSERT_FALSE(AnalyticsClient::shared().isStarted());
    UserDefaults::standardUserDefaults().setObject(QString::fromLatin1(kSecret),
                                                   QString::fromLatin1(AppDelegate::kAnalyticsSecretKey));
    bool campaignAsked = false;
    QStringList stepsBeforeCampaign;
    AppDelegate delegate(bus.connect(QStringLiteral("app")));
    // The hook is static and refers to locals, so it is set just for the launch and cleared right
    // after. It copies the steps noted so far: the last is "analytics", so "campaign" is entered
    // only once the hook has run.
    AppDelegate::campaignHook() = [&] {
        campaignAsked = true;
        stepsBeforeCampaign = delegate.startupSteps();
    };
    delegate.applicationDidFinishLaunching();
    AppDelegate::campaignHook() = nullptr;

    EXPECT_EQ(delegate.startupSteps(),
              (QStringList{"window", "theme", "statusItem", "pasteWatcher", "observers", "hideDownloadItem",
                           "crashReporting", "analytics", "campaign"}));
    EXPECT_TRUE(campaignAsked);
    EXPECT_EQ(stepsBeforeCampaign.last(), QStringLiteral("analytics"));
    ASSERT_NE(ConvertWindow::currentWindow(), nullptr);
    EXPECT_TRUE(ConvertWindow::currentWindow()->isVisible());
    EXPECT_EQ(delegate.statusItemImageName(), QStringLiteral("top_ic_logo"));
    EXPECT_FALSE(delegate.createDownloadTaskItem()->isVisible());
    EXPECT_TRUE(AnalyticsClient::shared().startedWithSecret(QString::fromLatin1(kSecret)));
    // Differs from the real value in the last digit alone, so a comparison of just the beginning
    // would be found out.
    EXPECT_FALSE(AnalyticsClient::shared().startedWithSecret(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950f")));
    EXPECT_EQ(AnalyticsClient::shared().startedServices(), (QStringList{"Crashes", "Analytics"}));
    ConvertWindow::currentWindow()->hide();
}

TEST(AppStartupTest, AnExceptionInAHandlerIsReportedAndTheNextEventIsHandled)
{
    // The shared client keeps its reports, so the test counts from here and expects exactly one
    // more.
    const qsizetype before = AnalyticsClient::shared().crashReports().size();
    bool nextHandled = false;
    // Qt does not carry exceptions through its event loop, so the application object has to catch
    // this one around the handler. The second timer is due 20 ms later and can run only if the
    // loop survived.
    QTimer::singleShot(0, qApp, [] { throw std::runtime_error("handler failed"); });
    QTimer::singleShot(20, qApp, [&] { nextHandled = true; });
    ASSERT_TRUE(QVTest::waitUntil([&] { return nextHandled; }));
    const auto reports = AnalyticsClient::shared().crashReports();
    ASSERT_EQ(reports.size(), before + 1);
    EXPECT_EQ(reports.last().reason, QStringLiteral("handler failed"));
    // Only part of the name is compared, since the reported type may also carry its namespace.
    EXPECT_TRUE(reports.last().type.contains(QLatin1String("runtime_error")));
}

TEST(AppStartupTest, SecretsOfTheWrongFormStartNothing)
{
    struct Case {
        const char* secret;
        bool form;
    };
    // The wrong forms are upper case, missing hyphens, an empty text and one trailing space.
    // Nothing is trimmed or converted to make a value fit.
    const Case cases[] = {{kSecret, true},
                          {"0F8FAD5B-D9CB-469F-A165-70867728950E", false},
                          {"0f8fad5bd9cb469fa16570867728950e", false},
                          {"", false},
                          {"0f8fad5b-d9cb-469f-a165-70867728950e ", false}};
    for (const Case& c : cases) EXPECT_EQ(AnalyticsClient::isSecretForm(QString::fromLatin1(c.secret)), c.form) << c.secret;
    // A client of its own, as the shared one may already be started. The refused start must leave
    // it unused so that the correct one still succeeds; after that, even the right value is turned
    // down.
    AnalyticsClient client;
    EXPECT_FALSE(client.start(QStringLiteral("secret"), {QStringLiteral("Analytics")}));
    EXPECT_FALSE(client.isStarted());
    EXPECT_TRUE(client.start(QString::fromLatin1(kSecret), {QStringLiteral("Analytics")}));
    EXPECT_FALSE(client.start(QString::fromLatin1(kSecret), {})) << "started once";
}

} // namespace
