// Desktop banners against a notification server of ours on a private session bus (also one the bus starts on
// demand, and a bus that hangs), and without a bus.
#include <csignal>
#include <sys/types.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "FakeDesktopServices.h"
#include "PrivateSessionBus.h"
#include "QVTestSupport.h"
#include "controls/services/QUserNotificationCenter.h"
#include "controls/services/QUserNotificationDelegate.h"

namespace {

using QVTest::FakeNotificationServer;

// Implements both delegate interfaces and keeps the titles in order of arrival, so a test can
// check which banners were reported and how often.
class BothReports : public QObject, public QUserNotificationDelegate::DidDeliver, public QUserNotificationDelegate::DidActivate {
public:
    void didDeliverNotification(QUserNotificationCenter&, const QUserNotification& n) override { delivered.append(n.title); }
    void didActivateNotification(QUserNotificationCenter&, const QUserNotification& n) override { activated.append(n.title); }
    QStringList delivered;
    QStringList activated;
};

// Leaves out the activation interface, for the test that a click on a banner is dropped when the
// delegate has no way to hear it.
class DeliveryOnly : public QObject, public QUserNotificationDelegate::DidDeliver {
public:
    void didDeliverNotification(QUserNotificationCenter&, const QUserNotification& n) override { delivered.append(n.title); }
    QStringList delivered;
};

// A bus with our server on it and a centre talking to it, with removals held by the test.
class NotificationBanners : public ::testing::Test {
protected:
    // Puts the server on the bus before the centre gets its connection, so the first post already
    // finds an owner for the service name. Server and client use separate connections, so the
    // calls really travel over the bus. A failed assertion here ends the set-up, and the test body
    // is then not run.
    void SetUp() override
    {
        ASSERT_TRUE(bus.running()) << qPrintable(bus.error());
        serverConnection = bus.connect(QStringLiteral("server"));
        ASSERT_TRUE(serverConnection.isConnected());
        // The object comes before the name: once the name is taken, a call may arrive and needs
        // something at the path to answer it.
        ASSERT_TRUE(serverConnection.registerVirtualObject(QString::fromLatin1(QUserNotificationCenter::kPath), &server));
        ASSERT_TRUE(serverConnection.registerService(QString::fromLatin1(QUserNotificationCenter::kService)));
        center.setConnection(bus.connect(QStringLiteral("client")));
        // Stores each delay and block instead of starting a timer. Tests can check the 5 seconds
        // without waiting for them, and choose when and in which order the removals run.
        center.setScheduler([this](double seconds, std::function<void()> block) { removals.append({seconds, std::move(block)}); });
    }

    // Declared first and therefore destroyed last, after the centre, the server and the
    // connections that use it.
    QVTest::PrivateSessionBus bus;
    // A placeholder until SetUp assigns the real connection.
    QDBusConnection serverConnection{QString()};
    FakeNotificationServer server;
    QUserNotificationCenter center;
    QList<std::pair<double, std::function<void()>>> removals;
};

TEST_F(NotificationBanners, NotifyCarriesTheBannerWithOrWithoutTheDefaultAction)
{
    BothReports delegate;
    center.setDelegate(&delegate);
    center.showUserNotificationWithTitle(QStringLiteral("holiday.mov conversion finished"), QStringLiteral("MP4"),
                                         QStringLiteral("Saved in Convert"), QStringLiteral("app_icon"));
    center.showUserNotificationNoAlertStyleWithTitle(QStringLiteral("Download Failed"), QString(),
                                                     QStringLiteral("The link has no video"), QStringLiteral("app_icon"));
    // Waits for both sides, since the call reaching the server and the delivery report coming back
    // to the delegate are separate events.
    ASSERT_TRUE(QVTest::waitUntil([&] { return server.notifies.size() == 2 && delegate.delivered.size() == 2; }));
    const FakeNotificationServer::Notify& action = server.notifies[0];
    EXPECT_EQ(action.summary, QStringLiteral("holiday.mov conversion finished"));
    EXPECT_EQ(action.body, QStringLiteral("MP4\nSaved in Convert")); // the subtitle leads the body
    // Actions travel as pairs of key and label, so these two strings are one action. The "no alert
    // style" banner below sends an empty list.
    EXPECT_EQ(action.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Show")}));
    EXPECT_TRUE(action.hints.value(QStringLiteral("image-path")).toString().endsWith(QLatin1String("app_icon@2x.png")));
    // Zero asks for a new banner instead of replacing an earlier one, and the -1 below leaves the
    // display time to the server; the centre does its own closing through the scheduled removal.
    EXPECT_EQ(action.replacesId, 0u);
    EXPECT_EQ(action.expireTimeout, -1);
    EXPECT_FALSE(action.appName.isEmpty());
    EXPECT_EQ(action.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quellix-converter"));
    const FakeNotificationServer::Notify& plain = server.notifies[1];
    // With an empty subtitle the body is the text alone, with no leading line break.
    EXPECT_EQ(plain.body, QStringLiteral("The link has no video"));
    EXPECT_TRUE(plain.actions.isEmpty());
    // The fake server numbers its banners from 41, and the posted list keeps the order of the
    // posts, so index 0 has 41 and index 1 has 42.
    EXPECT_EQ(center.postedNotifications()[0].identifier, 41u);
    EXPECT_EQ(center.postedNotifications()[1].identifier, 42u);
    EXPECT_TRUE(center.fallbackNotifications().isEmpty());
    EXPECT_TRUE(center.shouldPresentNotification(center.postedNotifications()[0]));
}

TEST_F(NotificationBanners, ABannerWithoutATitleIsHeadedByTheApplicationsName)
{
    // The conversion list's banners come with their text only; the desktop shows a summary as the heading.
    center.showUserNotificationWithTitle(QString(), QString(), QStringLiteral("a.mov conversion finished"),
                                         QStringLiteral("app_icon"));
    ASSERT_TRUE(QVTest::waitUntil([&] { return server.notifies.size() == 1; }));
    // Without this check, an empty application name would let the comparison below pass on two
    // empty strings.
    EXPECT_FALSE(QGuiApplication::applicationDisplayName().isEmpty());
    EXPECT_EQ(server.notifies[0].summary, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(server.notifies[0].body, QStringLiteral("a.mov conversion finished"));
    EXPECT_TRUE(center.postedNotifications()[0].title.isEmpty()); // the record keeps what was posted
}

TEST_F(NotificationBanners, EachBannerIsClosedFiveSecondsAfterItsOwnPost)
{
    center.showUserNotificationWithTitle(QStringLiteral("first"), QString(), QString(), QStringLiteral("app_icon"));
    center.showUserNotificationWithTitle(QStringLiteral("second"), QString(), QString(), QStringLiteral("app_icon"));
    // Checked without pumping events: the removal is scheduled by the post itself, before the
    // server has answered with an identifier.
    ASSERT_EQ(removals.size(), 2);
    EXPECT_EQ(removals[0].first, 5.0);
    EXPECT_EQ(removals[1].first, 5.0);
    // The second's removal first: it closes only its own banner; one due before the server answered waits.
    removals[1].second();
    // This removal ran while the banner had no identifier yet, so the close has to be held until
    // the server's answer brings 42. An exact match on the list also shows that the first banner
    // was left alone.
    ASSERT_TRUE(QVTest::waitUntil([&] { return server.closed == QList<quint32>{42}; }));
    // By now the server has answered, so this one can close 41 straight away; the final list
    // therefore reads 42, 41.
    removals[0].second();
    ASSERT_TRUE(QVTest::waitUntil([&] { return server.closed.size() == 2; }));
    EXPECT_EQ(server.closed, (QList<quint32>{42, 41}));
}

TEST_F(NotificationBanners, ActivationReachesOnlyADelegateThatImplementsIt)
{
    DeliveryOnly partial;
    center.setDelegate(&partial);
    center.showUserNotificationWithTitle(QStringLiteral("done"), QString(), QString(), QStringLiteral("app_icon"));
    ASSERT_TRUE(QVTest::waitUntil([&] { return partial.delivered.size() == 1; }));
    // Imitates the user clicking banner 41, the first one the server handed out.
    FakeNotificationServer::invoke(serverConnection, 41);
    QVTest::pumpFor(200); // the partial delegate cannot hear it; nothing else may happen
    // A null delegate is allowed: the same click must then pass without a report or a crash.
    center.setDelegate(nullptr);
    FakeNotificationServer::invoke(serverConnection, 41);
    QVTest::pumpFor(200);

    BothReports full;
    center.setDelegate(&full);
    // Sent before 41 on the same connection, and the bus keeps that order, so once 41 is reported
    // the unknown 999 has already been dealt with.
    FakeNotificationServer::invoke(serverConnection, 999); // not ours
    FakeNotificationServer::invoke(serverConnection, 41);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !full.activated.isEmpty(); }));
    // Extra time for a second, unwanted report to show up. The exact list below then proves that
    // 41 was reported once and that the two earlier clicks were not replayed to the new delegate.
    QVTest::pumpFor(100);
    EXPECT_EQ(full.activated, QStringList{QStringLiteral("done")});
}

TEST(NotificationBannersWithoutServer, TheFallbackIsRecordedAndNothingFails)
{
    QUserNotificationCenter center;
    int scheduled = 0;
    center.setScheduler([&](double, std::function<void()>) { ++scheduled; });
    // The socket path does not exist, so this connection is never established and the centre holds
    // one that is not connected.
    center.setConnection(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quellix-bus"),
                                                       QStringLiteral("quellix-no-bus")));
    center.showUserNotificationNoAlertStyleWithTitle(QStringLiteral("Download Failed"), QStringLiteral("sub"),
                                                     QStringLiteral("text"), QStringLiteral("app_icon"));
    // No waiting: on a dead connection the banner goes to the fallback list within the call. It
    // does not enter the posted list, and as there is nothing to close later, no removal is
    // scheduled.
    ASSERT_EQ(center.fallbackNotifications().size(), 1);
    EXPECT_EQ(center.fallbackNotifications()[0].title, QStringLiteral("Download Failed"));
    EXPECT_FALSE(center.fallbackNotifications()[0].shownByServer);
    EXPECT_TRUE(center.postedNotifications().isEmpty());
    EXPECT_EQ(scheduled, 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("quellix-no-bus"));

    // A bus on which nobody serves notifications: the stand-in once the bus's error reply is in.
    QVTest::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running()) << qPrintable(bus.error());
    // The same centre moves to a live bus and keeps its records, which is why the fallback list is
    // expected to grow from 1 to 2.
    center.setConnection(bus.connect(QStringLiteral("lonely")));
    center.showUserNotificationWithTitle(QStringLiteral("finished"), QString(), QString(), QStringLiteral("app_icon"));
    // Here the failure is known only when the error reply arrives, so the fallback entry appears
    // later and has to be waited for.
    ASSERT_TRUE(QVTest::waitUntil([&] { return center.fallbackNotifications().size() == 2; }));
    EXPECT_EQ(center.fallbackNotifications()[1].title, QStringLiteral("finished"));
    // Index 0 is "finished", because the banner from the dead connection was never posted. It
    // stays in the posted list after going to the fallback, and shownByServer is what tells the
    // two outcomes apart.
    EXPECT_FALSE(center.postedNotifications()[0].shownByServer);

    center.showNotificaitonInDockWithNumberText(QStringLiteral("3"));
    EXPECT_EQ(center.dockBadgeText(), QStringLiteral("3"));
    EXPECT_EQ(&QUserNotificationCenter::sharedUserNotificationCenter(), &QUserNotificationCenter::sharedUserNotificationCenter());
}

// A process of the test's own that it ends when it goes (the stand-in program a bus starts on demand).
class StartedProcess {
public:
    // Takes the path only; the process need not exist yet, nor the file.
    explicit StartedProcess(QString pidFile) : pidFile_(std::move(pidFile)) {}
    // Reads the file at this point, so a process started after construction is ended too. The
    // check for a positive number matters: kill() with 0 would signal the test's own process
    // group.
    ~StartedProcess()
    {
        if (const qint64 pid = this->pid(); pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    // Gives 0 while the file is missing or holds no number, which lets a test poll it until the
    // process has started. The file is read anew on each call.
    qint64 pid() const
    {
        QFile f(pidFile_);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }

private:
    QString pidFile_;
};

// The bus starts the notification server when the first banner asks for it: the banner waits for it instead
// of going to the stand-in. (The started program stands for the server's start; the test's server takes the
// name while the bus holds the banner.)
TEST(NotificationBannersOnDemand, ABannerReachesAServerTheBusStartsForIt)
{
    const QString folder = QVTest::makeTempDir(QStringLiteral("activation"));
    const QString pidFile = QDir(folder).filePath(QStringLiteral("started"));
    StartedProcess started(pidFile);
    // The shell writes its process number to a .part file and renames it, so a reader never sees a
    // half-written number. The exec keeps that number for the sleep, which makes it the right one
    // to kill. The single arg() fills all three %1 places.
    QVTest::PrivateSessionBus bus(
        {{QString::fromLatin1(QUserNotificationCenter::kService),
          QStringLiteral("/bin/sh -c 'echo $$ > %1.part && mv %1.part %1 && exec sleep 300'").arg(pidFile)}});
    ASSERT_TRUE(bus.running()) << qPrintable(bus.error());
    QUserNotificationCenter center;
    center.setScheduler([](double, std::function<void()>) {});
    center.setConnection(bus.connect(QStringLiteral("client")));
    center.showUserNotificationWithTitle(QStringLiteral("holiday.mov conversion finished"), QString(), QString(),
                                         QStringLiteral("app_icon"));
    ASSERT_TRUE(QVTest::waitUntil([&] { return started.pid() > 0; }, 10000)) << "the bus never started the server";
    // The bus has launched the program, but nobody owns the service name yet: the banner must
    // still be pending, not given up.
    EXPECT_TRUE(center.fallbackNotifications().isEmpty());

    FakeNotificationServer server;
    QDBusConnection serverConnection = bus.connect(QStringLiteral("server"));
    // The sleeping program never claims the name, so this registration is what lets the bus hand
    // over the held call.
    ASSERT_TRUE(server.registerOn(serverConnection));
    // value(0) gives a default record when the list is empty, so the condition can be polled
    // without indexing past the end.
    ASSERT_TRUE(QVTest::waitUntil([&] { return center.postedNotifications().value(0).shownByServer; }, 10000));
    ASSERT_EQ(server.notifies.size(), 1);
    EXPECT_EQ(server.notifies[0].summary, QStringLiteral("holiday.mov conversion finished"));
    EXPECT_EQ(center.postedNotifications()[0].identifier, 41u);
    EXPECT_TRUE(center.fallbackNotifications().isEmpty());
}

// Posting never waits for the bus: with the bus stopped the call returns at once with the banner on its way,
// and the server shows it once the bus runs again.
TEST(NotificationBannersOnAHungBus, PostingReturnsAndTheBannerArrivesLater)
{
    QVTest::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running()) << qPrintable(bus.error());
    FakeNotificationServer server;
    QDBusConnection serverConnection = bus.connect(QStringLiteral("server"));
    ASSERT_TRUE(server.registerOn(serverConnection));
    QUserNotificationCenter center;
    center.setScheduler([](double, std::function<void()>) {});
    // Both connections are made while the daemon still runs, since joining a bus needs its reply.
    center.setConnection(bus.connect(QStringLiteral("client")));

    const pid_t daemon = static_cast<pid_t>(bus.processId());
    // Guards the signal below: a number of 0 or less would address a process group instead of the
    // daemon.
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    // Wakes the daemon when an assertion leaves the test early. Being declared after the bus, it
    // is destroyed first, so the bus is never torn down with a stopped daemon. On the normal path
    // the second SIGCONT does nothing.
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{daemon};
    center.showUserNotificationWithTitle(QStringLiteral("done"), QString(), QString(), QStringLiteral("app_icon"));
    // The record exists as soon as the call returns, with shownByServer still false while the
    // daemon cannot pass anything on.
    ASSERT_EQ(center.postedNotifications().size(), 1);
    EXPECT_FALSE(center.postedNotifications()[0].shownByServer);
    EXPECT_TRUE(center.fallbackNotifications().isEmpty()) << "the post waited for the bus and gave up";
    ::kill(daemon, SIGCONT);

    ASSERT_TRUE(QVTest::waitUntil([&] { return center.postedNotifications()[0].shownByServer; }));
    // Exactly one call: the delay must not lead to the banner being sent twice.
    EXPECT_EQ(server.notifies.size(), 1);
    EXPECT_TRUE(center.fallbackNotifications().isEmpty());
}

} // namespace
