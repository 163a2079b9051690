// The application delegate: the tray item's four looks following the settings portal and the queue (plain
// again after Cancel All), the Show/Hide titles, the add-file items, the desktop's "Convert" action for this
// and for later launches, and the item's removal at the end.

#include "shell/AppDelegate.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include "FakeSettingsPortal.h"
#include "PrivateSessionBus.h"
#include "QVTestSupport.h"
#include "app/player/MediaDocumentServer.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "shell/AppMenuActions.h"
#include "shell/ConvertWindow.h"
#include "shell/ShellPrompts.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"

namespace {

// The queue and the main window are shared by the whole process and outlive each test, so both
// task lists are emptied before and after every test. The tests hide the window themselves at
// their end.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue().convertTasks.clear();
        queue().waitingConvertTasks.clear();
    }
    void TearDown() override
    {
        queue().waitingConvertTasks.clear();
        queue().convertTasks.clear();
    }
    static ConvertDataManager& queue() { return ConvertDataManager::defaultManager(); }
    static void post(const char* name) { NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(name)); }
    static const QList<QUrl>& waitingFiles() { return ConvertWindow::window()->taskImport().waitingAddURLs(); }
    // Two conditions are needed: a file can have left the waiting list and still be loading, so an
    // empty list alone does not mean that the import has finished.
    static bool importIdle()
    {
        return waitingFiles().isEmpty() && !ConvertWindow::window()->taskImport().isLoadingFiles();
    }
};

TEST_F(AppDelegateTest, TrayItemFollowsThePortalAndTheQueue)
{
    // Declared first so that it is destroyed last: the portal and the delegate both hold
    // connections to this bus. The two sides get connections of their own, so the settings really
    // travel over the bus.
    QVTest::PrivateSessionBus bus;
    if (!bus.running()) GTEST_SKIP() << qPrintable(bus.error());
    QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
    ShellTest::FakeSettingsPortal portal;
    ASSERT_TRUE(portal.registerOn(portalSide));

    AppDelegate delegate(bus.connect(QStringLiteral("app")));
    delegate.applicationDidFinishLaunching();
    // The delegate reads the setting asynchronously, so the test waits until the portal has
    // counted the read. The plain image after it is the light, idle look from which the cases
    // start.
    ASSERT_TRUE(QVTest::waitUntil([&] { return portal.reads == 1; }));
    EXPECT_EQ(delegate.statusItemImageName(), QStringLiteral("top_ic_logo"));

    struct Case {
        bool converting;
        bool dark;
        const char* image;
    };
    // The order matters, as each case changes one input of the state before it. From light and
    // idle: dark is switched on, then converting on, then dark off, then converting off. A wrong
    // image therefore points to the one input that has just changed.
    const Case cases[] = {{false, true, "top_ic_logo_dark"},
                          {true, true, "top_ic_logo_convert_dark"},
                          {true, false, "top_ic_logo_convert"},
                          {false, false, "top_ic_logo"}};
    auto task = std::make_shared<ConvertTask>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // A change is sent only when the mode differs from the wanted one. In the second case dark
        // is already set, so only the queue moves. The value 1 makes the delegate dark and 0 makes
        // it light again; the signal crosses the bus, hence the wait.
        if (c.dark != delegate.isDarkMode()) {
            portal.change(portalSide, c.dark ? 1 : 0);
            ASSERT_TRUE(QVTest::waitUntil([&] { return delegate.isDarkMode() == c.dark; }));
        }
        queue().waitingConvertTasks.clear();
        if (c.converting) queue().waitingConvertTasks.append(task);
        // The list has to be in its new state before the post, because the image is checked right
        // after it with no wait: the delegate looks at the queue while the notification is being
        // delivered.
        post(c.converting ? kConvertStatusChangeNoti : kConvertFinishNotification);
        EXPECT_EQ(delegate.statusItemImageName(), QString::fromLatin1(c.image));
    }
    EXPECT_EQ(AppDelegate::statusImageName(true, true), QStringLiteral("top_ic_logo_convert_dark"));

    // A status change for a cancelled task while nothing waits, and Cancel All, which posts no conversion
    // notification: the item is plain both times.
    queue().waitingConvertTasks = {task};
    // One task waits, so this notification gives the converting look. The same notification is
    // posted again below with an empty list and must give the plain look, which shows that the
    // image depends on the queue and not on which notification arrived.
    post(kConvertStatusChangeNoti);
    ASSERT_EQ(delegate.statusItemImageName(), QStringLiteral("top_ic_logo_convert"));
    // The image is checked without running the event loop, so the delegate must have heard of the
    // cancelling by the time this call returns.
    queue().cancelAllConvertTasks();
    EXPECT_EQ(delegate.statusItemImageName(), QStringLiteral("top_ic_logo"));
    // The status is set by hand and the list emptied, so the next post does not depend on what
    // Cancel All left behind in the task.
    task->status = ConvertTask::kReady;
    queue().waitingConvertTasks.clear();
    post(kConvertStatusChangeNoti);
    EXPECT_EQ(delegate.statusItemImageName(), QStringLiteral("top_ic_logo"));

    // Ending the application drops the item and its image name together, while the delegate object
    // itself still exists and can be asked. The window is not the delegate's and stays, so it is
    // hidden separately.
    delegate.applicationWillTerminate();
    EXPECT_EQ(delegate.statusItem(), nullptr);
    EXPECT_TRUE(delegate.statusItemImageName().isEmpty());
    ConvertWindow::window()->hide();
}

TEST_F(AppDelegateTest, WithoutAPortalTheStoredInterfaceStyleDecidesAndNoTrayMeansNoItem)
{
    // No connection was ever opened under this name, so Qt gives a disconnected object. The
    // delegate then gets no answer from a portal, without the test needing a bus.
    AppDelegate delegate(QDBusConnection(QStringLiteral("none")));
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.statusItemImageName(), QStringLiteral("top_ic_logo"));
    // Off screen there is no tray: the model is kept, no icon is made and nothing fails.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) EXPECT_EQ(delegate.statusItem(), nullptr);
    EXPECT_FALSE(delegate.createDownloadTaskItem()->isVisible());
    ConvertWindow::window()->hide();
}

TEST_F(AppDelegateTest, MenuItemsWhoseSettingsAreUnsetAreDisabledAndSayWhy)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    // The settings are shared and may hold values from before. They are removed ahead of the
    // launch because the items are checked below before the menu has been opened once.
    for (const char* key : {AppMenuActions::kWebSiteKey, AppMenuActions::kSupportMailKey})
        defaults.removeObjectForKey(QString::fromLatin1(key));
    AppDelegate delegate(QDBusConnection(QStringLiteral("none")));
    delegate.applicationDidFinishLaunching();
    QMenu& menu = *ConvertWindow::window()->mainMenu();
    // Finds an item by its exact text on each call instead of keeping a pointer, so the checks
    // also hold if the menu makes its actions anew. An unknown title gives null, which the loops
    // assert on before they use the result.
    const auto item = [&](const char* title) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == QLatin1String(title)) return a;
        return nullptr;
    };
    const char* pages[] = {"Online Help", "More Apps"};
    const char* mails[] = {"Report a Bug", "Propose a New Feature", "General Questions"};
    for (const char* title : pages) {
        ASSERT_NE(item(title), nullptr) << title;
        EXPECT_FALSE(item(title)->isEnabled()) << title;
        // The tooltip has to name the setting that is missing, so that the user can tell why the
        // item is grey.
        EXPECT_TRUE(item(title)->toolTip().contains(QLatin1String("MakerWebSite"))) << title;
    }
    for (const char* title : mails) {
        ASSERT_NE(item(title), nullptr) << title;
        EXPECT_FALSE(item(title)->isEnabled()) << title;
        EXPECT_TRUE(item(title)->toolTip().contains(QLatin1String("SupportMailAddress"))) << title;
    }

    // Set while the program runs: the menu looks again when it opens. An address that is not a plain one, or a
    // page that is not https, still cannot act.
    defaults.setObject(QStringLiteral("http://example.org"), QString::fromLatin1(AppMenuActions::kWebSiteKey));
    // Two addresses in one value: each would do by itself, but the setting must hold exactly one,
    // so the mail items stay disabled.
    defaults.setObject(QStringLiteral("a@b.example, c@d.example"), QString::fromLatin1(AppMenuActions::kSupportMailKey));
    // Unlike exec(), popup() returns at once, so the test can hide the menu again without anyone
    // choosing an item.
    menu.popup(QPoint(0, 0)); // opening the menu looks again
    menu.hide();
    EXPECT_FALSE(item("Online Help")->isEnabled());
    EXPECT_FALSE(item("Report a Bug")->isEnabled());
    defaults.setObject(QStringLiteral("https://example.org"), QString::fromLatin1(AppMenuActions::kWebSiteKey));
    defaults.setObject(QStringLiteral("help@example.org"), QString::fromLatin1(AppMenuActions::kSupportMailKey));
    menu.popup(QPoint(0, 0)); // opening the menu looks again
    menu.hide();
    for (const char* title : pages) EXPECT_TRUE(item(title)->isEnabled()) << title;
    for (const char* title : mails) {
        EXPECT_TRUE(item(title)->isEnabled()) << title;
        // Once the item can act, the reason has to leave the tooltip as well; an enabled item that
        // still names the setting would mislead.
        EXPECT_FALSE(item(title)->toolTip().contains(QLatin1String("SupportMailAddress"))) << title;
    }
    for (const char* key : {AppMenuActions::kWebSiteKey, AppMenuActions::kSupportMailKey})
        defaults.removeObjectForKey(QString::fromLatin1(key));

    // No tray here (offscreen): nothing could show a hidden main window again, so Hide (Ctrl+H) is not offered.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_FALSE(delegate.changingTitleMenuItemLite()->isEnabled());
    ConvertWindow::window()->show();
    // The window is shown first because the key press needs a visible target. The item is
    // disabled, so its shortcut must not fire and the window has to stay.
    QTest::keyClick(ConvertWindow::window(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(ConvertWindow::window()->isVisible());
    ConvertWindow::window()->hide();
}

TEST_F(AppDelegateTest, ShowHideTitlesFollowActivationAndTheWindow)
{
    AppDelegate delegate(QDBusConnection(QStringLiteral("none")));
    // Reads all four titles in a fixed order, the two with "Pro" first, which is the order of the
    // lists below. One comparison then catches a single item that was left behind.
    auto titles = [&] {
        return QStringList{delegate.changingTitleMenuItem()->text(), delegate.changingTitleMenuItemStatus()->text(),
                           delegate.changingTitleMenuItemLite()->text(),
                           delegate.changingTitleMenuItemStatusLite()->text()};
    };
    const QStringList hide{"Hide Quellix Converter Pro", "Hide Quellix Converter Pro", "Hide Quellix Converter",
                           "Hide Quellix Converter"};
    const QStringList show{"Show Quellix Converter Pro", "Show Quellix Converter Pro", "Show Quellix Converter",
                           "Show Quellix Converter"};
    delegate.applicationDidFinishLaunching();
    // Resigning comes first so that the titles are known to say Show; the Hide titles after
    // activation are then a real change and not a leftover from the launch.
    delegate.applicationWillResignActive();
    EXPECT_EQ(titles(), show);
    delegate.applicationDidBecomeActive();
    EXPECT_EQ(titles(), hide);
    // The key tells the state of the window: 1 means it was hidden, so the titles offer Show, and
    // 0 means it was shown, so they offer Hide. This works without any change of activation in
    // between.
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kChangeMenuTitleNoti), nullptr,
                                                         {{QStringLiteral("key"), 1}});
    EXPECT_EQ(titles(), show);
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kChangeMenuTitleNoti), nullptr,
                                                         {{QStringLiteral("key"), 0}});
    EXPECT_EQ(titles(), hide);

    // One notification hides both add items and its counterpart brings both back. The checks
    // follow directly, so this too happens during the post.
    post(kDisEnableImprotUpdateNotificationKey);
    EXPECT_FALSE(delegate.createTaskItem()->isVisible());
    EXPECT_FALSE(delegate.addFileItem()->isVisible());
    post(kEnableImprotUpdateNotificationKey);
    EXPECT_TRUE(delegate.createTaskItem()->isVisible());
    EXPECT_TRUE(delegate.addFileItem()->isVisible());

    // The tray's activation shows the hidden window.
    ConvertWindow::window()->hide();
    delegate.applicationShouldHandleReopen();
    EXPECT_TRUE(ConvertWindow::window()->isVisible());
    ConvertWindow::window()->hide();
}

TEST_F(AppDelegateTest, ConvertActionOfALaterLaunchTakesVideoAndSoundFilesAndSaysWhyItRefusesThem)
{
    const QString folder = QVTest::makeTempDir(QStringLiteral("launch"));
    auto make = [&](const QString& name) {
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a lambda that
        // returns a URL cannot do.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not media");
        return QUrl::fromLocalFile(path);
    };
    // The upper-case extension is deliberate: the file must be recognised as video whatever the
    // case of its name.
    const QUrl video = make(QStringLiteral("Holiday.MP4"));
    const QUrl audio = make(QStringLiteral("song.mp3"));
    // The files are not real media: each one that gets in ends in the refusal sheet, which is answered at once.
    QStringList sheets;
    // Stands in for the sheet: it notes the text and answers with 0 at once, so the import goes on
    // without a user. It refers to the local list, so it has to be taken out again before the test
    // ends.
    ShellPrompts::setQuestion([&](QWidget*, const QString&, const QString& informative, const QStringList&,
                                  std::function<void(int)> answer) {
        sheets.append(informative);
        answer(0);
    });

    AppDelegate delegate(QDBusConnection(QStringLiteral("none")));
    delegate.applicationDidFinishLaunching();
    MediaDocumentServer server;
    // The handler refers to the delegate. The server is declared after the delegate and so is
    // destroyed before it, which leaves no request that could reach a dead object.
    server.setRequestHandler(
        [&](const QList<QUrl>& files, const QString& action) { delegate.handleLaunchRequest(files, action); });
    // The name is a path in a folder of its own, so the test cannot meet the socket of a running
    // copy of the program.
    const QString name = QDir(QVTest::makeTempDir(QStringLiteral("sock"))).filePath(QStringLiteral("s"));
    ASSERT_TRUE(server.listen(name));

    struct Case {
        QUrl file;
        const char* action;
        int sheetsAfter;
    };
    // The counts are running totals. The sound file adds the first sheet, the video sent with
    // "edit" leaves the total at 1, and the same video sent with "convert" raises it to 2. So it
    // was the action that was turned away, not the file.
    const Case cases[] = {{audio, "convert", 1}, {video, "edit", 1}, {video, "convert", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(MediaDocumentServer::forwardToRunningInstance({c.file}, QString::fromLatin1(c.action), name));
        // When a new sheet is due, the test waits for it. When none is due there is nothing to
        // wait for, so events run for 300 ms to give an unwanted sheet the time to appear.
        if (c.sheetsAfter > sheets.size())
            ASSERT_TRUE(QVTest::waitUntil([&] { return sheets.size() == c.sheetsAfter; }, 20000));
        else
            QVTest::pumpFor(300);
        EXPECT_EQ(sheets.size(), c.sheetsAfter);
        // The import has to be idle before the next round, or the next file could arrive while
        // this one is still being handled.
        EXPECT_TRUE(QVTest::waitUntil([&] { return importIdle(); }, 20000));
    }
    EXPECT_EQ(sheets, (QStringList{QStringLiteral("song.mp3: The file is damaged: it holds no picture or sound that can be decoded."),
                                   QStringLiteral("Holiday.MP4: The file is damaged: it holds no picture or sound that can be decoded.")}));

    // A launch with no files shows the hidden window.
    ConvertWindow::window()->hide();
    ASSERT_TRUE(MediaDocumentServer::forwardToRunningInstance({}, QString(), name));
    EXPECT_TRUE(QVTest::waitUntil([&] { return ConvertWindow::window()->isVisible(); }));
    ConvertWindow::window()->hide();
    ShellPrompts::setQuestion(nullptr);

    // Of the three arguments, the program name and the option must not count as files: one URL is
    // left, and the action comes without its "--action=" prefix.
    EXPECT_EQ(MediaDocumentServer::actionFromArguments({"quellix-converter", "--action=convert", "/a.mp4"}),
              QStringLiteral("convert"));
    EXPECT_EQ(MediaDocumentServer::filesFromArguments({"quellix-converter", "--action=convert", "/a.mp4"}),
              QList<QUrl>{QUrl::fromLocalFile("/a.mp4")});
}

} // namespace
