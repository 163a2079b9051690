// End to end with the fake downloader programs: the list window's link window, the stream chooser, the
// download in the running list, then the finished row's Play and Add to converting list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "DownloadTestSupport.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "controls/services/QUserNotificationCenter.h"
#include "controls/widgets/ApplicationModalRun.h"
#include "controls/widgets/QBaseTextField.h"
#include "download/AfterDownloadsAction.h"
#include "download/DownloadInfoWindow.h"
#include "download/DownloadListPane.h"
#include "download/DownloadManager.h"
#include "download/DownloadShellSeam.h"
#include "download/DownloadTask.h"
#include "download/InputDownloadUrlWindow.h"
#include "download/PowerActionRunner.h"
#include "download/ToolBoxCompleteView.h"
#include "download/ToolBoxDownloadConfigItem.h"
#include "download/ToolBoxDownloadDetailView.h"
#include "download/ToolBoxDownloadWindow.h"
#include "download/VPVideoInfo.h"

namespace {

// Runs every stage through the real windows and the shared DownloadManager, waiting on a visible
// result before the next step because the programs run outside the test. The manager, the seam and
// the movies folder outlive the test, so they are emptied first and put back at the end.
TEST(DownloadListsFlowTest, ALinkIsChosenDownloadedPlayedAndHandedToTheConversionList)
{
    QV_REQUIRE_FIXTURE(ts, "numbered.ts");
    // No bus connection was ever made under this name, so the object is disconnected and a power
    // call sent through it goes nowhere.
    PowerActionRunner::shared().setConnection(QDBusConnection(QStringLiteral("quellix-no-bus")));
    // An empty quit action keeps a finished download from ending the test process.
    AfterDownloadsAction::shared().setQuit([] {});
    QUserNotificationCenter::sharedUserNotificationCenter().setConnection(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quellix-bus"), QStringLiteral("no-bus")));
    DownloadTest::clearMoviesFolder();
    // The list window opens its link window by itself only when nothing is running, so a leftover
    // task here would make the first wait time out.
    DownloadManager::defaultManager().setDownloadTasks({});
    DownloadManager::defaultManager().setCompleteTasks({});
    DownloadTest::FakePrograms fakes;
    fakes.configure(QStringLiteral("JSON=%1\nSOURCE='%2'\nCHUNKS=8\nCHUNK_BYTES=20000\nDELAY=0.05\n")
                        .arg(QVTest::testDataPath(QStringLiteral("app/download/data/link-streams.json")), ts));
    QStringList log;
    DownloadShellSeam& seam = DownloadShellSeam::shared();
    // Both hooks write to locals of this test by reference, which is why the shared seam is reset
    // before the test ends.
    seam.openPlayer = [&](const QUrl& url) { log << QStringLiteral("play ") + url.toLocalFile(); };
    QList<QUrl> added;
    seam.addTaskWithFileURLs = [&](const QList<QUrl>& urls) { added << urls; };

    std::unique_ptr<ToolBoxDownloadWindow> window(ToolBoxDownloadWindow::window());
    window->show();
    ASSERT_TRUE(QVTest::waitUntil([&] { return window->downloadUrlWindow() && window->downloadUrlWindow()->isVisible(); }));
    const QString link = QStringLiteral("https://example.com/watch/flow");
    window->downloadUrlWindow()->inputField()->setText(link);

    // The chooser runs modally: take the first stream.
    bool chosen = false;
    // Declared after chosen, so it is destroyed first and can't fire into a dead flag. It is
    // started before the click on the link window because a modal run may hold that call until the
    // chooser closes, while timers keep firing inside it.
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* chooser = dynamic_cast<DownloadInfoWindow*>(ApplicationModalRun::modalWindow());
        if (chosen || !chooser || !chooser->isVisible()) return;
        // Set before the click, so a tick that arrives while the click is being handled returns
        // early and the chooser is confirmed once.
        chosen = true;
        QVTest::clickLikeUser(chooser->confirmView());
    });
    driver.start();
    QVTest::clickLikeUser(window->downloadUrlWindow()->confirmView());
    ASSERT_TRUE(QVTest::waitUntil([&] { return chosen; }, 20000));

    // The list window's running row starts it; the finish moves it to the finished list.
    ASSERT_TRUE(QVTest::waitUntil([&] { return fakes.runs(QStringLiteral("annie")).size() >= 2; }, 20000));
    ASSERT_TRUE(QVTest::waitUntil([] { return DownloadManager::defaultManager().completeTasks().size() == 1; }, 30000));
    EXPECT_TRUE(DownloadManager::defaultManager().downloadTasks().isEmpty());
    // The wait above accepts two or more runs. The exact count is taken after the task has
    // finished, so a repeated start shows up here.
    EXPECT_EQ(fakes.runs(QStringLiteral("annie")).size(), 2) << "the look-up and one download";

    // The finish is posted when the merge starts; the row is looked at once the merged file is there.
    const QString merged = DownloadManager::defaultManager().completeTasks().first()->videoInfo()->videoFilePath;
    // QFileInfo gives size 0 for a missing file as well as an empty one, so one test covers both.
    // A new object per poll avoids its cached values.
    ASSERT_TRUE(QVTest::waitUntil([&] { return QFileInfo(merged).size() > 0; }, 30000)) << merged.toStdString();
    QVTest::pumpFor(300);
    // Item 1 is the finished list. The rows are built for the selected list, so the cast below
    // gives null if the switch did not happen.
    window->pane()->sideItems()[1]->btnClickAction();
    ASSERT_EQ(window->pane()->rows().size(), 1);
    auto* row = dynamic_cast<ToolBoxCompleteView*>(window->pane()->rows()[0]);
    ASSERT_TRUE(row);
    // The format label stays empty until the file has been probed, so its text tells that the
    // other labels can be read.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !row->videoFormat()->text().isEmpty(); }));
    const QString path = row->task()->videoInfo()->videoFilePath;
    EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(row->videoFormat()->text(), QFileInfo(path).suffix().toUpper());
    EXPECT_EQ(row->videoWidthSize()->text(), QStringLiteral("240P"));

    row->playAction();
    EXPECT_EQ(log, QStringList{QStringLiteral("play ") + path});
    // A missing file would make transferAction raise an alert instead of calling the hook, so this
    // tells a lost file from a failed hand-over.
    ASSERT_TRUE(QFileInfo::exists(path)) << "before the hand-over";
    row->transferAction();
    EXPECT_EQ(added, QList<QUrl>{QUrl::fromLocalFile(path)});

    // The window goes before the finished list is emptied, so no row is left to react to the
    // change. The row pointer is dead from here on.
    window.reset();
    DownloadShellSeam::shared() = DownloadShellSeam();
    DownloadManager::defaultManager().setCompleteTasks({});
    DownloadTest::clearMoviesFolder();
}

} // namespace
