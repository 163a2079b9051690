// The after-downloads control and action: the stored choice, the popover list, and the action performed
// through a fake login manager on a private bus when the last download finishes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "PrivateSessionBus.h"
#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "controls/widgets/INConfigPopView.h"
#include "download/AfterDownloadsAction.h"
#include "download/AfterDownloadsControl.h"
#include "download/AfterDownloadsCountdown.h"
#include "download/CompleteConfigController.h"
#include "download/DownloadManager.h"
#include "download/DownloadTask.h"
#include "download/PowerActionRunner.h"
#include "download/VPVideoInfo.h"
#include "foundation/UserDefaults.h"

namespace {

// Records the login manager calls it receives.
class FakeLogind : public QDBusVirtualObject {
public:
    // One entry per call in order of arrival: the method's name, with " interactive" added unless
    // its only argument was false.
    QStringList calls;

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.login1.Manager\">"
                              "<method name=\"PowerOff\"><arg type=\"b\" direction=\"in\"/></method>"
                              "<method name=\"Suspend\"><arg type=\"b\" direction=\"in\"/></method></interface>");
    }
    // Returning false leaves calls on other interfaces to Qt's own handling; true means the call
    // was answered here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String(PowerActionRunner::kInterface)) return false;
        const QList<QVariant> args = message.arguments();
        // PowerOff(false) is noted as "PowerOff"; PowerOff(true), or a call with no argument or
        // several, as "PowerOff interactive". Comparing with the bare name therefore checks the
        // argument too.
        calls << message.member() + (args.size() == 1 && !args[0].toBool() ? QString() : QStringLiteral(" interactive"));
        // The empty reply completes the call, so a caller waiting for an answer does not run into
        // its timeout.
        connection.send(message.createReply());
        return true;
    }
    // The object goes up before the service name, so whoever sees the name can already reach the
    // object. If the first step fails, the name is not claimed.
    bool registerOn(QDBusConnection& connection)
    {
        return connection.registerVirtualObject(QString::fromLatin1(PowerActionRunner::kPath), this) &&
               connection.registerService(QString::fromLatin1(PowerActionRunner::kService));
    }
};

void pump(int ms)
{
    QVTest::pumpFor(ms);
}

// The defaults, the download manager and the shared action and runner live as long as the process,
// so each test has to start from a known state and clear up what it stored. Tests that need the
// bus or count quits build an action of their own, yet the shared one still hears the same
// notifications.
class AfterDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        closeCountdowns();
        // No connection of this name was opened, so the object is a disconnected one and the
        // shared runner cannot reach the real login manager of the machine running the tests.
        PowerActionRunner::shared().setConnection(QDBusConnection(QStringLiteral("quellix-no-bus")));
        // The shared action answers finish notifications in these tests too; with an empty quit, a
        // stored "3" does not end the test program.
        AfterDownloadsAction::shared().setQuit([] {});
        defaults().removeObjectForKey(QString::fromLatin1(kAfterDownloadsConfigKey));
        DownloadManager::defaultManager().setDownloadTasks({});
        DownloadManager::defaultManager().setCompleteTasks({});
    }
    void TearDown() override
    {
        closeCountdowns();
        defaults().removeObjectForKey(QString::fromLatin1(kAfterDownloadsConfigKey));
        DownloadManager::defaultManager().setDownloadTasks({});
        DownloadManager::defaultManager().setCompleteTasks({});
    }
    static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
    // A count another test started (the shared action's runs 30 s) must not be taken for this test's own.
    static void closeCountdowns()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = dynamic_cast<AfterDownloadsCountdown*>(w); c && c->isVisible()) c->close();
        // Objects given to deleteLater normally wait for the event loop. Delivering those events
        // now removes the closed windows before the test goes on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Gives the first selected row, or -1 when none is, so a list without a mark differs from one with
// row 0 marked.
int markedRow(CompleteConfigController* list)
{
    for (int i = 0; i < list->rows().size(); ++i)
        if (list->rows()[i]->isSelected()) return i;
    return -1;
}

TEST_F(AfterDownloadsTest, NothingStoredReadsFinishedAndAChoiceIsStoredButNotPerformed)
{
    AfterDownloadsControl control(QSize(138, 160));
    control.resize(160, 24);
    control.show();
    EXPECT_EQ(control.configLbl()->text(), QStringLiteral("Finished"));
    // Code 0 goes with two labels: "Finished" while nothing usable is stored, and "Do nothing"
    // once 0 has been chosen.
    EXPECT_EQ(control.type(), 0u);
    control.completeConfig();
    EXPECT_TRUE(control.popOver()->isVisible());
    EXPECT_EQ(control.arrowName(), QStringLiteral("ic_xiala_up_select"));
    EXPECT_EQ(markedRow(control.vc1()), 0) << "Do nothing marked";
    EXPECT_EQ(control.popOver()->size(), QSize(138, 160));

    const char* names[] = {"Do nothing", "Shutdown", "Sleep", "Quit"};
    // 0 comes last so that it is a real change from 3; its label must then be "Do nothing" and not
    // the initial "Finished".
    for (int code : {1, 2, 3, 0}) {
        // Each choice closes the popover, so it is opened again here, except on the first pass,
        // where it still is open from above.
        if (!control.popOver()->isVisible()) control.completeConfig();
        // The row's position is the code itself: row 2 is Sleep and stores "2".
        control.vc1()->rows()[code]->selectAction();
        EXPECT_FALSE(control.popOver()->isVisible());
        EXPECT_EQ(control.arrowName(), QStringLiteral("ic_xiala_white"));
        EXPECT_EQ(control.configLbl()->text(), QLatin1String(names[code]));
        EXPECT_EQ(control.type(), static_cast<quint64>(code));
        EXPECT_EQ(defaults().objectForKey(QString::fromLatin1(kAfterDownloadsConfigKey)).toString(), QString::number(code));
    }
    // The application goes on running after a Quit choice (it got here).
}

TEST_F(AfterDownloadsTest, StoredValuesGiveTheirLabelsAndASecondClickCloses)
{
    // Text that is no number and a number past the last code both read as nothing stored:
    // "Finished" with code 0.
    const struct {
        const char* stored;
        const char* label;
        quint64 code;
    } cases[] = {{"0", "Do nothing", 0}, {"1", "Shutdown", 1}, {"2", "Sleep", 2}, {"3", "Quit", 3}, {"x", "Finished", 0}, {"4", "Finished", 0}};
    for (const auto& c : cases) {
        defaults().setObject(QString::fromLatin1(c.stored), QString::fromLatin1(kAfterDownloadsConfigKey));
        // Braces are needed: with parentheses and an empty QSize() the line would declare a
        // function instead of a control.
        AfterDownloadsControl control{QSize()};
        EXPECT_EQ(control.configLbl()->text(), QLatin1String(c.label)) << c.stored;
        EXPECT_EQ(control.type(), c.code) << c.stored;
        control.show();
        control.completeConfig();
        EXPECT_EQ(markedRow(control.vc1()), static_cast<int>(c.code)) << "the list marks the host's code";
        control.completeConfig();
        EXPECT_FALSE(control.popOver()->isVisible());
        EXPECT_EQ(control.arrowName(), QStringLiteral("ic_xiala_white"));
        EXPECT_EQ(control.type(), c.code) << "a second click leaves the choice";
    }
}

// Three controls show when the store is read: the first is built before the change and keeps
// Sleep, the second makes the change, and the third, built afterwards, starts with Shutdown.
TEST_F(AfterDownloadsTest, AHostKeepsTheChoiceItWasBuiltWith)
{
    defaults().setObject(QStringLiteral("2"), QString::fromLatin1(kAfterDownloadsConfigKey));
    AfterDownloadsControl earlier{QSize()};
    AfterDownloadsControl other{QSize()};
    other.show();
    other.completeConfig();
    other.vc1()->rows()[1]->selectAction();
    EXPECT_EQ(earlier.configLbl()->text(), QStringLiteral("Sleep"));
    EXPECT_EQ(earlier.type(), 2u);
    AfterDownloadsControl later{QSize()};
    EXPECT_EQ(later.configLbl()->text(), QStringLiteral("Shutdown"));
}

TEST_F(AfterDownloadsTest, TheStoredActionRunsOnceWhenTheLastDownloadFinishes)
{
    QVTest::PrivateSessionBus bus;
    // GTEST_FAIL leaves the test at once, so nothing below runs without the private bus.
    if (!bus.running()) GTEST_FAIL() << qPrintable(bus.error());
    QDBusConnection service = bus.connect(QStringLiteral("logind"));
    FakeLogind logind;
    ASSERT_TRUE(logind.registerOn(service));
    // The runner gets a connection of its own, so its calls cross the bus to the fake service as
    // they would between two programs.
    PowerActionRunner runner(bus.connect(QStringLiteral("app")));
    DownloadManager& manager = DownloadManager::defaultManager();
    AfterDownloadsAction action(manager, defaults(), runner);
    int quits = 0;
    action.setQuit([&] { ++quits; });
    // Shut down and sleep wait for their countdown's end.
    action.setCountdownSeconds(1);

    auto task = [](const QString& link) {
        auto info = std::make_shared<VPVideoInfo>();
        info->title = link;
        auto t = DownloadTask::taskForVideoInfo(info);
        t->setOriginalUrlLink(link);
        return t;
    };
    // Stands in for a real download's end: it posts the finish notification with the task as
    // sender and its link in the user info.
    auto finish = [](const std::shared_ptr<DownloadTask>& t) {
        NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadFinishNotification), t.get(),
                                                             {{QString::fromLatin1(kDownloadUrlKey), t->originalUrlLink()}});
    };
    const struct {
        const char* stored;
        QStringList calls;
        int quits;
    } cases[] = {{"1", {QStringLiteral("PowerOff")}, 0}, {"2", {QStringLiteral("Suspend")}, 0}, {"0", {}, 0}, {"x", {}, 0}, {"3", {}, 1}};
    for (const auto& c : cases) {
        logind.calls.clear();
        quits = 0;
        // The action was built before the loop and still gives each case its own result, so it
        // reads the choice later than its construction.
        defaults().setObject(QString::fromLatin1(c.stored), QString::fromLatin1(kAfterDownloadsConfigKey));
        auto first = task(QStringLiteral("https://example.com/1"));
        auto second = task(QStringLiteral("https://example.com/2"));
        // Rows that do not download hold nothing back.
        auto paused = task(QStringLiteral("https://example.com/paused"));
        paused->setState(kDownloadStatePaused);
        auto failed = task(QStringLiteral("https://example.com/failed"));
        failed->setState(kDownloadStateFailed);
        manager.addDownloadTask(paused);
        manager.addDownloadTask(failed);
        manager.addDownloadTask(first);
        manager.addDownloadTask(second);
        finish(first);
        pump(300);
        EXPECT_TRUE(logind.calls.isEmpty()) << "one download still runs";
        // A failed download has not finished, so this must not set off the action although no
        // other download is running.
        NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadFailedNotification), second.get(), {});
        pump(100);
        EXPECT_TRUE(logind.calls.isEmpty()) << "a failure is no finish";
        finish(second);
        pump(300);
        // Only the two power actions have a countdown. The 300 ms pumped so far are shorter than
        // its one second, so no call may have arrived yet; the wait then allows for a slow
        // machine.
        if (!c.calls.isEmpty()) {
            EXPECT_TRUE(logind.calls.isEmpty()) << "the countdown runs first: " << c.stored;
            ASSERT_TRUE(QVTest::waitUntil([&] { return !logind.calls.isEmpty(); }, 5000)) << c.stored;
        }
        // Time for a wrong second call to arrive: the comparison with a list of one entry then
        // proves the action ran once.
        pump(300);
        EXPECT_EQ(logind.calls, c.calls) << c.stored;
        EXPECT_EQ(quits, c.quits) << c.stored;
        manager.removeDownloadTask(paused);
        manager.removeDownloadTask(failed);
    }
}

TEST_F(AfterDownloadsTest, TheCountdownsCancelKeepsTheMachineOn)
{
    QVTest::PrivateSessionBus bus;
    if (!bus.running()) GTEST_FAIL() << qPrintable(bus.error());
    QDBusConnection service = bus.connect(QStringLiteral("logind"));
    FakeLogind logind;
    ASSERT_TRUE(logind.registerOn(service));
    PowerActionRunner runner(bus.connect(QStringLiteral("app")));
    DownloadManager& manager = DownloadManager::defaultManager();
    // With no downloads listed, the notification below counts as the last finish even without a
    // task as its sender.
    manager.setDownloadTasks({});
    AfterDownloadsAction action(manager, defaults(), runner);
    action.setCountdownSeconds(2);
    defaults().setObject(QStringLiteral("1"), QString::fromLatin1(kAfterDownloadsConfigKey));
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadFinishNotification), nullptr, {});
    // This action's countdown and that of the fixture's shared one (which has no bus).
    QList<AfterDownloadsCountdown*> countdowns;
    // The list is rebuilt on each poll, so a window seen twice is not counted twice. Both windows
    // must be up before any is cancelled.
    ASSERT_TRUE(QVTest::waitUntil([&] {
        countdowns.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = dynamic_cast<AfterDownloadsCountdown*>(w); c && c->isVisible()) countdowns << c;
        return countdowns.size() == 2;
    }));
    // Closing may delete the window, so it is held by a QPointer, which turns null then; a plain
    // pointer would dangle in the check after the click.
    for (QPointer<AfterDownloadsCountdown> countdown : countdowns) {
        EXPECT_TRUE(countdown->textLabel()->text().contains(QLatin1String("Shutdown in"))) << qPrintable(countdown->textLabel()->text());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(countdown));
        QVTest::clickLikeUser(countdown->cancelButton());
        EXPECT_TRUE(!countdown || !countdown->isVisible());
    }
    // Longer than the two seconds of the countdown, so one that had gone on in spite of the cancel
    // would have called PowerOff by now.
    pump(3000);
    EXPECT_TRUE(logind.calls.isEmpty());
}

// Quit ends the application's event loops with status 0, so it closes as usual (its files saved on the way).
TEST_F(AfterDownloadsTest, QuitEndsTheEventLoopsWithStatusZero)
{
    PowerActionRunner runner(QDBusConnection(QStringLiteral("quellix-no-bus")));
    // No setQuit here, so the action's own way of quitting is what runs.
    AfterDownloadsAction action(DownloadManager::defaultManager(), UserDefaults::standardUserDefaults(), runner);
    QEventLoop loop;
    // Fires only once the loop is running; a quit before exec() would not end it.
    QTimer::singleShot(0, &loop, [&] { action.perform(AfterDownloadsAction::Quit); });
    // Keeps a quit that does nothing from hanging the test: after 20 seconds the loop ends with 1
    // and the comparison fails.
    QTimer::singleShot(20000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0);
}

TEST_F(AfterDownloadsTest, PopoverScreenshot)
{
    // Stored before the control is built, so the list in the picture has its Sleep row marked.
    defaults().setObject(QStringLiteral("2"), QString::fromLatin1(kAfterDownloadsConfigKey));
    AfterDownloadsControl control(QSize(138, 160));
    control.resize(160, 24);
    control.show();
    control.completeConfig();
    pump(50);
    EXPECT_TRUE(QVTest::grabWidget(*control.popOver(), QStringLiteral("download_lists"), QStringLiteral("after_downloads_popover")).ok());
}

} // namespace
