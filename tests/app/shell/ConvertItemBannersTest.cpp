// The rows' banners on a private session bus with a recording notification server and file manager: the texts
// and image of a finish and a failure, and each banner revealing its own task's output. Also what a run of
// conversions leaves in the user defaults.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include "FakeDesktopServices.h"
#include "PrivateSessionBus.h"
#include "QVTestSupport.h"
#include "ShellTestSupport.h"
#include "controls/services/QUserNotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "shell/ConvertItemCellView.h"
#include "system/FileManagerReveal.h"
#include "tasks/ConvertDataManager.h"

namespace {

// Drives conversion rows from button press to banner against fakes. A press goes through the row's
// delegate to the shared ConvertDataManager, which takes a fake export from the factory; ending
// that export settles the task's status and a banner goes out over D-Bus. The fake notification
// server and file manager share one connection on a private bus and record what reaches them, so a
// banner can be clicked by id and the revealed path compared. The notification centre, the reveal
// service and the manager outlive a test, so the fixture points them at its own bus and callbacks
// first and detaches its callbacks afterwards.
QString uri(const QString& path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// The list's part: starts a ready or failed task.
class StartingDelegate : public QObject, public ConvertItemDelegate::ConvertWithStatus {
public:
    // The row passes its task's status when the button is pressed. Statuses 1, 2 and 3 have no
    // effect here, so a press can start a conversion but neither cancels one nor opens a folder.
    void convertItem(ConvertItemCellView* item, qint32 status) override
    {
        if (status == 0 || status == 4) ConvertDataManager::defaultManager().startConvertWithTask(item->convertTask());
    }
};

// Gives a test its own bus, output folder and fakes, and wires them into the shared services. If
// an ASSERT in SetUp fails, GoogleTest skips the test body but still calls TearDown.
class ConvertItemBannersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.running()) << qPrintable(bus.error());
        ASSERT_TRUE(out.isValid());
        // Both fakes are registered on this connection and the test emits its banner clicks
        // through it, so a click comes from the same bus peer that accepted the banner.
        serverConnection = bus.connect(QStringLiteral("server"));
        ASSERT_TRUE(notifications.registerOn(serverConnection));
        ASSERT_TRUE(fileManager.registerOn(serverConnection));
        QUserNotificationCenter& center = QUserNotificationCenter::sharedUserNotificationCenter();
        center.setConnection(bus.connect(QStringLiteral("banners")));
        // Work the centre asks to run after a delay is dropped, so no timed step can alter the
        // posted banners while the test is looking at them.
        center.setScheduler([](double, std::function<void()>) {});
        FileManagerReveal::shared().setConnection(bus.connect(QStringLiteral("reveal")));
        // Records the fallback and reports success. The list has to stay empty as long as the fake
        // file manager answers.
        FileManagerReveal::shared().setFolderOpener([this](const QUrl& url) {
            openedFolders.append(url.toLocalFile());
            return true;
        });
        ConvertDataManager& manager = ConvertDataManager::defaultManager();
        manager.goableOutputParams->filePath = out.path();
        // Keeps a reference to each fake it hands out, so that convert() can end the newest export
        // itself.
        manager.setExportFactory([this](const std::shared_ptr<QVProject>&) {
            auto e = std::make_shared<ShellTest::FakeExport>();
            exports.append(e);
            return e;
        });
    }
    // The tasks are removed from the manager before the rows are cleared, because the task
    // pointers are read from the rows. The export factory and the folder opener both capture this
    // fixture, so they must be reset before it is destroyed.
    void TearDown() override
    {
        ConvertDataManager& manager = ConvertDataManager::defaultManager();
        manager.cancelAllConvertTasks();
        for (const auto& row : rows) manager.removeTask(row->convertTask());
        rows.clear();
        manager.setExportFactory({});
        // Nothing listens at this socket path, so the result is an unconnected connection. It
        // takes the shared centre off the private bus before that bus goes away.
        QUserNotificationCenter::sharedUserNotificationCenter().setConnection(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/quellix-bus"), QStringLiteral("quellix-banners-off")));
        FileManagerReveal::shared().setFolderOpener({});
    }

    // Writes a source on disk and makes a task whose output has a different name: for "first" the
    // source is first-source.mp4 and the output first.mp4, in the same folder. The rows are held
    // by unique_ptr, so the returned reference stays valid when the vector grows.
    ConvertItemCellView& addRow(const QString& name)
    {
        const QString source = QDir(out.path()).filePath(name + QStringLiteral("-source.mp4"));
        QFile f(source);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("source");
        auto task = ShellTest::videoTask(source, out.path(), 4);
        task->fileName = name;
        ConvertDataManager::defaultManager().addTask(task);
        rows.push_back(std::make_unique<ConvertItemCellView>());
        rows.back()->setDelegate(&starter);
        rows.back()->setConvertTask(task);
        return *rows.back();
    }
    // Presses the row's button, then ends its export.
    void convert(ConvertItemCellView& row, bool success)
    {
        row.changeConvertStatus();
        row.convertBtnClick();
        // The export may not be ready as soon as the button is pressed, so this waits for one with
        // complete set before ending it. A failed ASSERT here returns from convert() but does not
        // stop the test that called it.
        ASSERT_TRUE(QVTest::waitUntil([&] { return !exports.isEmpty() && exports.last()->complete; }));
        exports.last()->finish(success);
        const qint32 end = success ? ConvertTask::kFinished : ConvertTask::kFailed;
        ASSERT_TRUE(QVTest::waitUntil([&] { return row.convertTask()->status == end; }));
    }

    QVTest::PrivateSessionBus bus;
    QTemporaryDir out;
    // QDBusConnection has no default constructor, so the member needs an argument here; SetUp
    // assigns the connection that is used.
    QDBusConnection serverConnection{QString()};
    QVTest::FakeNotificationServer notifications;
    QVTest::FakeFileManager fileManager;
    StartingDelegate starter;
    QList<std::shared_ptr<ShellTest::FakeExport>> exports;
    // Declared after starter, so the rows are destroyed before the delegate they point to even if
    // TearDown has not cleared them.
    std::vector<std::unique_ptr<ConvertItemCellView>> rows;
    QStringList openedFolders;
};

// Converts the rows one after another, which fixes the order of the banners, and then clicks the
// older ones to show that a click is matched to its own task and not to the latest.
TEST_F(ConvertItemBannersTest, FinishAndFailureBannersEachRevealTheirOwnOutput)
{
    ConvertItemCellView& first = addRow(QStringLiteral("first"));
    ConvertItemCellView& second = addRow(QStringLiteral("second"));
    ConvertItemCellView& third = addRow(QStringLiteral("third"));
    convert(first, true);
    convert(second, true);
    convert(third, false);
    ASSERT_TRUE(QVTest::waitUntil([&] { return notifications.notifies.size() == 3; }));
    EXPECT_EQ(notifications.notifies[0].body, QStringLiteral("first.mp4 conversion finished"));
    EXPECT_EQ(notifications.notifies[1].body, QStringLiteral("second.mp4 conversion finished"));
    EXPECT_EQ(notifications.notifies[2].body, QStringLiteral("third.mp4 conversion failed: failed")) << "with its reason";
    // The failed row says why, and so does a row made again for the same task.
    EXPECT_TRUE(third.failureReasonLabel()->isVisibleTo(&third));
    EXPECT_EQ(third.failureReasonLabel()->text(), QStringLiteral("failed"));
    EXPECT_EQ(third.failureReasonLabel()->toolTip(), QStringLiteral("failed"));
    EXPECT_FALSE(first.failureReasonLabel()->isVisibleTo(&first));
    // This row did not exist when the export failed, so the reason it shows must be kept with the
    // task and not in the row that saw the failure.
    ConvertItemCellView again;
    again.setConvertTask(third.convertTask());
    EXPECT_TRUE(again.failureReasonLabel()->isVisibleTo(&again));
    EXPECT_EQ(again.failureReasonLabel()->toolTip(), QStringLiteral("failed"));
    for (const auto& n : notifications.notifies) {
        // The row posts no title: the desktop heads the banner with the application's name.
        EXPECT_FALSE(n.summary.isEmpty());
        EXPECT_EQ(n.summary, QGuiApplication::applicationDisplayName());
        EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quellix-converter"));
        EXPECT_TRUE(n.hints.value(QStringLiteral("image-path")).toString().endsWith(QLatin1String("app_icon@2x.png")));
        // The theme's icon where the desktop has it, else our drawing.
        EXPECT_TRUE(n.appIcon == QLatin1String("quellix-converter") || n.appIcon.endsWith(QLatin1String("app_icon@2x.png")))
            << qPrintable(n.appIcon);
        // "default" is the action key a desktop sends when the banner itself is clicked. value(0)
        // gives an empty string for an empty list, so a banner without actions fails the check
        // instead of reading out of range.
        EXPECT_EQ(n.actions.value(0), QStringLiteral("default"));
    }
    EXPECT_EQ(first.stateLook().title, QStringLiteral("Open Folder"));
    // 2048 / 1048576 is about 0.002, which two decimals show as 0.00. An estimate from the task's
    // bit rates would be far larger, so this tells the real size from the estimate.
    EXPECT_EQ(first.outputFileSizeField()->text(), QStringLiteral("0.00 M")) << "the real 2048-byte file";

    // The older banner first: it shows its own file, not the latest one's.
    ASSERT_TRUE(QVTest::waitUntil([&] {
        // The fake server's ids run 41, 42, 43 in order of arrival. Once the last banner carries
        // 43 its reply has come back, and clicks sent by id can be matched to posted banners.
        return QUserNotificationCenter::sharedUserNotificationCenter().postedNotifications().size() >= 3 &&
               QUserNotificationCenter::sharedUserNotificationCenter().postedNotifications().last().identifier == 43;
    }));
    QVTest::FakeNotificationServer::invoke(serverConnection, 41);
    ASSERT_TRUE(QVTest::waitUntil([&] { return fileManager.shown.size() == 1; }));
    EXPECT_EQ(fileManager.shown[0], QStringList{uri(QDir(out.path()).filePath("first.mp4"))});
    QVTest::FakeNotificationServer::invoke(serverConnection, 42);
    ASSERT_TRUE(QVTest::waitUntil([&] { return fileManager.shown.size() == 2; }));
    EXPECT_EQ(fileManager.shown[1], QStringList{uri(QDir(out.path()).filePath("second.mp4"))});

    // A finished output that was deleted since: its folder is shown.
    QFile::remove(QDir(out.path()).filePath("first.mp4"));
    // The same banner is clicked a second time, so the centre must still know it after the first
    // click.
    QVTest::FakeNotificationServer::invoke(serverConnection, 41);
    ASSERT_TRUE(QVTest::waitUntil([&] { return fileManager.shown.size() == 3; }));
    EXPECT_EQ(fileManager.shown[2], QStringList{uri(QDir(out.path()).absolutePath())});
    EXPECT_TRUE(openedFolders.isEmpty());

    // Open File Location shows the source.
    second.openFolder();
    ASSERT_TRUE(QVTest::waitUntil([&] { return fileManager.shown.size() == 4; }));
    // The source is second-source.mp4, so it cannot be mistaken for the output second.mp4 revealed
    // earlier.
    EXPECT_EQ(fileManager.shown[3], QStringList{uri(second.convertTask()->filePath)});

    // What the run left in the user defaults: no path, no file name.
    UserDefaults::standardUserDefaults().synchronize();
    // The QSettings object is built just to learn where the defaults are stored. The raw bytes are
    // searched after synchronize(), so keys as well as values are covered.
    QFile defaults(QSettings(QStringLiteral("Quellix"), QStringLiteral("Quellix Converter")).fileName());
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    const QByteArray stored = defaults.readAll();
    EXPECT_FALSE(stored.contains(out.path().toUtf8()));
    EXPECT_FALSE(stored.contains("first"));
    // All three sources end in this text, so one search covers them.
    EXPECT_FALSE(stored.contains("source.mp4"));
}

// Uses its own FileManagerReveal on a bus where no file manager is registered, so showItem has to
// fall back to the folder opener.
TEST(FileManagerRevealWithoutFileManager, TheFolderOpensThroughTheDefaultHandler)
{
    QVTest::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running()) << qPrintable(bus.error());
    FileManagerReveal reveal;
    reveal.setConnection(bus.connect(QStringLiteral("lonely")));
    QList<QUrl> opened;
    reveal.setFolderOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // An empty path is refused without reaching the opener: after both calls the list holds one
    // entry.
    EXPECT_FALSE(reveal.showItem(QString()));
    // The space, quote, semicolon and tilde must pass through as plain characters. The opener gets
    // the parent folder as a URL, and the path does not have to exist.
    EXPECT_TRUE(reveal.showItem(QStringLiteral("/tmp/some folder/it's; rm -rf ~.mp4")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QStringLiteral("/tmp/some folder")));
}

} // namespace
