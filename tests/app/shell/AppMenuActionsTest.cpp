// The menu actions: the one-time quit notice, the support mails' subjects and links, the help and home pages,
// Show/Hide of the main window after the item's title, and adding files while a task converts.

#include "UserInput.h"
#include "shell/AppMenuActions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

#include "QVTestSupport.h"
#include "UrlCatcher.h"
#include "WidgetGrab.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/CustomAlertWindow.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "shell/ConvertWindow.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"

namespace {

// Quitting is replaced by a counter and opened links are caught, so the tests can run the real
// menu actions without ending the test process or starting other programs.
class AppMenuActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DarkTheme::install(*qApp);
        AppMenuActions::setTerminator([this] { ++terminations; });
        // The mark that the notice was shown is stored and outlives a test. Without this removal a
        // first quit would end at once and no notice would appear.
        defaults().removeObjectForKey(QString::fromLatin1(AppMenuActions::kListRemovedAlertKey));
    }
    void TearDown() override
    {
        // The terminator holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        AppMenuActions::setTerminator(nullptr);
        for (const char* key : {AppMenuActions::kWebSiteKey, AppMenuActions::kUtmSourceKey, AppMenuActions::kSupportMailKey})
            defaults().removeObjectForKey(QString::fromLatin1(key));
    }
    static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

    int terminations = 0;
    // Plain http is caught as well, although no page may be opened with it: a wrong opening then
    // shows up as one more entry in the list.
    ShellTest::UrlCatcher urls{{QStringLiteral("mailto"), QStringLiteral("https"), QStringLiteral("http")}};
};

TEST_F(AppMenuActionsTest, FirstQuitShowsTheNoticeOnceAndClosingItKeepsTheApplication)
{
    // The first quit goes through this call and the later one through ExitAction(). Both look at
    // the same stored mark, so a notice shown by one is not repeated by the other.
    AppMenuActions::customTermile();
    // A QPointer turns null when the notice is deleted, so it can still be tested after the window
    // has closed.
    QPointer<CustomAlertWindow> notice = AppMenuActions::quitNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->size(), QSize(371, 154));
    EXPECT_EQ(notice->infoLbl1()->text(), QStringLiteral("The file list will be empty after quitting Quellix Converter."));
    EXPECT_EQ(notice->button1()->text(), QStringLiteral("OK"));
    // The key is written out here instead of using the constant: renaming the stored key would
    // show the notice again to users who have already seen it.
    EXPECT_EQ(defaults().objectForKey(QStringLiteral("ListRemovedAlertKey")).toString(), QStringLiteral("1"))
        << "stored as soon as the notice shows";
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(QVTest::grabWidget(*notice, QStringLiteral("shell"), QStringLiteral("QuitNotice")).ok());

    // Events run for a moment after the close, so a quit that was only queued would be counted
    // too.
    notice->close();
    QVTest::pumpFor(50);
    EXPECT_EQ(terminations, 0) << "closing the notice keeps the application";

    AppMenuActions::ExitAction();
    EXPECT_EQ(terminations, 1) << "the next quit ends at once";
    EXPECT_FALSE(AppMenuActions::quitNotice() && AppMenuActions::quitNotice()->isVisible());
}

TEST_F(AppMenuActionsTest, OkOfTheNoticeClosesItThenQuits)
{
    AppMenuActions::ExitAction();
    QPointer<CustomAlertWindow> notice = AppMenuActions::quitNotice();
    ASSERT_TRUE(notice);
    // Starts at the failing value, so only a terminator that really ran and found the notice
    // closed can turn it to false.
    bool noticeShownAtQuit = true;
    AppMenuActions::setTerminator([&] {
        ++terminations;
        noticeShownAtQuit = notice && notice->isVisible();
    });
    QVTest::clickLikeUser(notice->button1());
    // The quit arrives through the event loop after the click has returned, so it has to be waited
    // for. The pause after it shows that the click and the closing do not each cause a quit.
    ASSERT_TRUE(QVTest::waitUntil([&] { return terminations == 1; }));
    EXPECT_FALSE(noticeShownAtQuit) << "the quit runs once the notice has closed, not inside its click";
    QVTest::pumpFor(50);
    EXPECT_EQ(terminations, 1);
}

TEST_F(AppMenuActionsTest, MailSubjectsAndTheirLinks)
{
    using Kind = AppMenuActions::MailKind;
    struct Case {
        Kind kind;
        const char* name;
        const char* subject;
    };
    // The parts are joined as name, " - ", version with build in brackets, kind, board and last
    // value, with semicolons around the kind. "Q", "1.2" and "7" give "Q - 1.2(7);". An empty name
    // is not trimmed away: the subject then begins with a space.
    const Case cases[] = {
        {Kind::ReportABug, "Quellix Converter", "Quellix Converter - 1.2(7);Report a Bug;Board X - 12"},
        {Kind::ProposeANewFeature, "", " - 1.2(7);Propose a New Feature;Board X - 12"},
        {Kind::GeneralQuestions, "Q", "Q - 1.2(7);General Questions;Board X - 12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppMenuActions::mailSubject(c.kind, QString::fromUtf8(c.name), QStringLiteral("1.2"), QStringLiteral("7"),
                                              QStringLiteral("Board X"), QStringLiteral("12")),
                  QString::fromUtf8(c.subject));

    const QUrl link = AppMenuActions::mailURL(QStringLiteral("help@example.com"),
                                              QStringLiteral("a b!*'\"();:@&=+$,/?%#[]\u00e9"));
    EXPECT_EQ(link.toEncoded(), QByteArray("mailto:help@example.com?subject=a%20b%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24"
                                           "%2C%2F%3F%25%23%5B%5D%C3%A9"));

    // With the address set, the action hands the link to the desktop; the subject starts with the display name.
    defaults().setObject(QStringLiteral("help@example.com"), QString::fromLatin1(AppMenuActions::kSupportMailKey));
    AppMenuActions::reportABug();
    // An assertion, because reading the first entry of an empty list is not allowed.
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.first().scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(urls.opened.first().toEncoded().contains("%3BReport%20a%20Bug%3B"));
    EXPECT_TRUE(urls.opened.first().toEncoded().startsWith("mailto:help@example.com?subject="));
    EXPECT_FALSE(urls.opened.first().toEncoded().contains("body"));

    // An address that would add to the link is refused.
    defaults().setObject(QStringLiteral("a@example.com?cc=b@example.com"), QString::fromLatin1(AppMenuActions::kSupportMailKey));
    AppMenuActions::generalQuestions();
    // Still the one link from the bug report: the refused address produced no second one.
    EXPECT_EQ(urls.opened.size(), 1);
}

TEST_F(AppMenuActionsTest, HelpAndHomePagesKeepTheirQueryOrderAndNeedAnHttpsSite)
{
    AppMenuActions::faqAction();
    AppMenuActions::moreAction();
    EXPECT_TRUE(urls.opened.isEmpty()) << "no site set, nothing opened";

    // The site ends in a slash, and the help address below still has just one slash before its
    // path.
    defaults().setObject(QStringLiteral("https://www.example.com/"), QString::fromLatin1(AppMenuActions::kWebSiteKey));
    defaults().setObject(QStringLiteral("qc linux"), QString::fromLatin1(AppMenuActions::kUtmSourceKey));
    AppMenuActions::faqAction();
    AppMenuActions::moreAction();
    ASSERT_EQ(urls.opened.size(), 2);
    // The encoded bytes are compared, so a changed order of the query items fails as well as a
    // wrong value. The space in the source has to appear as %20.
    EXPECT_EQ(urls.opened[0].toEncoded(), QByteArray("https://www.example.com/quellixconverter/help?utm_source=qc%20linux"
                                                     "&utm_campaign=OnlineHelpLink&utm_medium=Title_Menu"));
    EXPECT_EQ(urls.opened[1].toEncoded(),
              QByteArray("https://www.example.com/?utm_source=qc%20linux&utm_campaign=MoreLink&utm_medium=Title_Menu"));

    defaults().setObject(QStringLiteral("http://www.example.com"), QString::fromLatin1(AppMenuActions::kWebSiteKey));
    AppMenuActions::faqAction();
    EXPECT_EQ(urls.opened.size(), 2) << "a plain http site is not opened";
}

TEST_F(AppMenuActionsTest, ShowHideFollowsTheTitleOnlyWhenItAgreesWithTheWindow)
{
    ConvertWindow* window = ConvertWindow::window();
    QList<int> keys;
    // The observer refers to the local list, so the token is kept to remove it before the list
    // goes away.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kChangeMenuTitleNoti), nullptr, nullptr,
        [&](const Notification& n) { keys.append(n.userInfo.value(QStringLiteral("key")).toInt()); });
    window->show();
    ASSERT_TRUE(QVTest::waitUntil([&] { return window->isVisible(); }));

    struct Step {
        const char* title;
        bool visibleAfter;
        int postedKeys;
    };
    // Each step starts from the window the step before left, and the key counts are running
    // totals, so the rows cannot be reordered. Showing the window directly above posts no key,
    // which is why the first row expects 0.
    const Step steps[] = {
        {"Show Quellix Converter", true, 0},      // mismatched: nothing
        {"Hide Quellix Converter Pro", false, 1}, // hides, key 1
        {"Hide Quellix Converter", false, 1},     // mismatched
        {"Something else", true, 2},              // no known title: flips, key 0
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.title);
        AppMenuActions::changeMenuTitleAction(QString::fromLatin1(s.title));
        EXPECT_EQ(window->isVisible(), s.visibleAfter);
        EXPECT_EQ(keys.size(), s.postedKeys);
    }
    // Hiding posted 1 and showing posted 0, the same values from which the application delegate
    // picks its Show and Hide titles.
    EXPECT_EQ(keys, (QList<int>{1, 0}));
    NotificationCenter::defaultCenter().removeObserver(token);
    window->hide();
}

TEST_F(AppMenuActionsTest, AddFilesDoesNothingWhileATaskConverts)
{
    int panels = 0;
    // Takes the place of the file panel: it counts the call and answers at once with no files, so
    // nothing is added to the queue.
    ConvertWindow::setOpenPanel([&](QWidget*, const QString&, const QStringList&,
                                    std::function<void(const QList<QUrl>&)> done) {
        ++panels;
        done({});
    });
    ConvertDataManager& queue = ConvertDataManager::defaultManager();
    auto task = std::make_shared<ConvertTask>();
    task->status = ConvertTask::kConverting;
    queue.convertTasks.prepend(task);
    AppMenuActions::AddFileAction();
    EXPECT_EQ(panels, 0);
    // The task stays in the list and only its status changes, so it is the converting status that
    // blocks the panel and not the mere presence of a task.
    task->status = ConvertTask::kFinished;
    AppMenuActions::AddFileAction();
    EXPECT_EQ(panels, 1);
    // The queue is shared by all tests, and the replaced panel refers to a local counter, so both
    // are put back here.
    queue.convertTasks.removeAll(task);
    ConvertWindow::setOpenPanel(nullptr);
}

} // namespace
