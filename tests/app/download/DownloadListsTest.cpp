// The finished-download row, the download list window, the Download tab and the Toolbox panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "DownloadTestSupport.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/player/AbstractPlayWindow.h"
#include "app/player/PlayWindow.h"
#include "app/player/PlayWindow_Pro.h"
#include "controls/widgets/DeleteWindow.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/QToast.h"
#include "controls/widgets/QToastTextCell.h"
#include "controls/widgets/QToolTipIconView.h"
#include "download/AfterDownloadsAction.h"
#include "download/CompleteRowTexts.h"
#include "download/DownloadInfoWindow.h"
#include "download/DownloadListPane.h"
#include "download/DownloadManager.h"
#include "download/DownloadShellSeam.h"
#include "download/DownloadTabView.h"
#include "download/DownloadTask.h"
#include "download/PowerActionRunner.h"
#include "download/ToolBoxCompleteView.h"
#include "download/ToolBoxDownloadConfigItem.h"
#include "download/ToolBoxDownloadDetailView.h"
#include "download/ToolBoxDownloadWindow.h"
#include "download/ToolBoxView.h"
#include "download/VPStreamInfo.h"
#include "download/VPVideoInfo.h"
#include "foundation/UserDefaults.h"
#include "model/QVSource.h"

namespace {

using DownloadTest::FakePrograms;

// Builds a task that counts as finished only by where the test puts it: no state is set and it is
// not added to the manager. An empty path gives a task without a file.
std::shared_ptr<DownloadTask> finishedTask(const QString& path, const QString& title = QStringLiteral("Finished clip"))
{
    auto video = std::make_shared<VPVideoInfo>();
    video->title = title;
    video->videoFilePath = path;
    return DownloadTask::taskForVideoInfo(video);
}

// Builds a task that is added but not yet started. The link matters most, because the begin and
// finish notifications name a download by its link; callers add the task to the manager
// themselves.
std::shared_ptr<DownloadTask> runningTask(const QString& link)
{
    auto video = std::make_shared<VPVideoInfo>();
    video->title = QStringLiteral("Running clip");
    auto stream = std::make_shared<VPStreamInfo>();
    stream->size = 5000;
    video->streams = {stream};
    auto task = DownloadTask::taskForVideoInfo(video);
    task->setOriginalUrlLink(link);
    task->setState(kDownloadStateAdded);
    return task;
}

// Runs the event loop for a fixed time. It suits checks that something did not happen, or a short
// settling time; results that must arrive are awaited with waitUntil instead.
void pumpLists(int ms = 50)
{
    QVTest::pumpFor(ms);
}

// Isolates the tests from one another. The manager's lists, the seam and the user defaults are
// shared by the whole process, so the lists and the seam are reset on both sides of each test and
// the two stored settings before it.
class DownloadListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing here may reach the machine's login manager.
        PowerActionRunner::shared().setConnection(QDBusConnection(QStringLiteral("quellix-no-bus")));
        AfterDownloadsAction::shared().setQuit([] {});
        // Stored settings survive from test to test. A finished count left behind would show up as
        // a badge in the next one.
        UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(kAfterDownloadsConfigKey));
        UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(kCompleteTaskCountKey));
        DownloadManager::defaultManager().setDownloadTasks({});
        DownloadManager::defaultManager().setCompleteTasks({});
        DownloadShellSeam::shared() = DownloadShellSeam();
        // Each test gets its own folder, so a name such as gone.mp4 is missing unless the test
        // creates it.
        folder_ = QVTest::makeTempDir(QStringLiteral("finished"));
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        // Some windows may already have been deleted when they were closed. Their QPointer is then
        // null, and deleting null does nothing.
        qDeleteAll(owned_);
        // Lets queued events run while the lists and hooks are still in place, before they are
        // reset.
        pumpLists(20);
        DownloadManager::defaultManager().setDownloadTasks({});
        DownloadManager::defaultManager().setCompleteTasks({});
        DownloadShellSeam::shared() = DownloadShellSeam();
    }
    // Registers a widget without a parent for deletion in TearDown and returns it with its own
    // type. Widgets created with a parent are left out, since the parent deletes them.
    template <class T>
    T* own(T* w)
    {
        owned_ << w;
        return w;
    }
    // Creates a file of the given length filled with zero bytes. It exists and has a size but
    // holds no media, whatever its suffix says, so tests that need a duration or a picture copy a
    // fixture instead.
    QString file(const QString& name, qint64 bytes) const
    {
        const QString path = QDir(folder_).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.resize(bytes);
        return path;
    }

    QString folder_;
    QList<QPointer<QWidget>> owned_;
};

// Pins the edges where the unit changes. 1048576 bytes is exactly 1024 KB and still reads in KB,
// while one byte more reads as 1MB. In the same way 1073741824 stays at 1024MB, and 1610612736,
// one and a half times that, reads as 1.50GB. Each of these sizes is exact in a float, so rounding
// can't move a case across its edge.
TEST(CompleteRowTexts, SizesDurationsFormatsAndHeights)
{
    const struct {
        float bytes;
        const char* text;
    } sizes[] = {{0, "0KB"}, {1048576, "1024KB"}, {1048577, "1MB"}, {1073741824, "1024MB"}, {1610612736, "1.50GB"}};
    for (const auto& c : sizes) EXPECT_EQ(CompleteRowTexts::sizeText(c.bytes), QLatin1String(c.text)) << c.bytes;
    // A tiny duration above zero still reads as all zeros; 3601 seconds is one hour, no minutes
    // and one second.
    EXPECT_EQ(CompleteRowTexts::durationText(0.00005), QStringLiteral("00:00:00"));
    EXPECT_EQ(CompleteRowTexts::durationText(3601), QStringLiteral("01:00:01"));
    EXPECT_EQ(CompleteRowTexts::heightText(720), QStringLiteral("720P"));
    EXPECT_EQ(CompleteRowTexts::formatText(QStringLiteral("/a/b/clip.mp4")), QStringLiteral("MP4"));
    EXPECT_EQ(CompleteRowTexts::formatText(QString()), QString());
}

// The row fills its labels some time after setTask, and the thumbnail may come later still. The
// probed source is kept on the task and not on the row, which is what lets a second row for the
// same task show the picture without a new probe.
TEST_F(DownloadListsTest, AFinishedRowShowsItsFileAndProbesItOncePerTask)
{
    QV_REQUIRE_FIXTURE(media, QStringLiteral("pattern.mp4"));
    const QString path = QDir(folder_).filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(media, path));
    auto task = finishedTask(path);
    auto* row = own(new ToolBoxCompleteView);
    row->setTask(task);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Finished clip"));
    // The format label serves as the signal that the probe has answered. The height, duration and
    // size are read right after it without another wait, so the row has to fill them in the same
    // step.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !row->videoFormat()->text().isEmpty(); }));
    EXPECT_EQ(row->videoFormat()->text(), QStringLiteral("MP4"));
    EXPECT_EQ(row->videoWidthSize()->text(), QStringLiteral("240P"));
    EXPECT_EQ(row->videoDuration()->text(), CompleteRowTexts::durationText(task->videoSource()->duration()));
    EXPECT_EQ(row->videoSize()->text(), CompleteRowTexts::sizeText(static_cast<float>(QFileInfo(path).size())));
    ASSERT_TRUE(QVTest::waitUntil([&] { return row->videoImageView()->pixmap().width() > 0; }, 20000)) << "the thumbnail";
    // Holding the shared pointer keeps the first source alive, so a new one can't land on the same
    // address. Equal pointers below therefore mean the same object.
    const std::shared_ptr<QVSource> source = task->videoSource();
    auto* again = own(new ToolBoxCompleteView);
    again->setTask(task);
    ASSERT_TRUE(QVTest::waitUntil([&] { return again->videoImageView()->pixmap().width() > 0; }));
    EXPECT_EQ(task->videoSource(), source) << "the second row reuses the probed source and its thumbnail";

    // With an empty path there is nothing to probe, and the labels must stay empty.
    auto* none = own(new ToolBoxCompleteView);
    none->setTask(finishedTask(QString()));
    pumpLists();
    EXPECT_EQ(none->videoFormat()->text(), QString());
}

// Covers three routes for one play click: the system player for a file with a duration, the engine
// window for a file without one, and the hook when it is set. The row is reused, so setTask must
// fully replace the previous file.
TEST_F(DownloadListsTest, PlayGoesThroughTheOpeningStepsOrTheShellsHook)
{
    QV_REQUIRE_FIXTURE(media, QStringLiteral("pattern.mp4"));
    QV_REQUIRE_FIXTURE(picture, QStringLiteral("picture.png"));
    const QString timed = QDir(folder_).filePath(QStringLiteral("timed.mp4"));
    ASSERT_TRUE(QFile::copy(media, timed));
    const QString still = QDir(folder_).filePath(QStringLiteral("still.png"));
    ASSERT_TRUE(QFile::copy(picture, still));
    auto* row = own(new ToolBoxCompleteView);
    row->show();

    // Unset hook: a file with a duration opens the system-player window, key and first in the recent list.
    AbstractPlayWindow::removeOpenRecentedList();
    // The recent list was emptied just above, so the comparison below can expect exactly this one
    // file.
    row->setTask(finishedTask(timed));
    // Windows are counted relative to this number, so one that is already open does not upset the
    // checks.
    const qsizetype before = PlayWindow::openWindows().size();
    QVTest::clickLikeUser(row->playIcon()->clickTarget());
    // The opening check answers from another thread before the window opens.
    ASSERT_TRUE(QVTest::waitUntil([&] { return PlayWindow::openWindows().size() == before + 1; }));
    // Held weakly, because the event loop runs for a long time below and the window could be
    // deleted meanwhile. The later wait tests the pointer before using it.
    QPointer<PlayWindow> system = PlayWindow::openWindows().last();
    EXPECT_TRUE(system->isVisible());
    EXPECT_EQ(system->filePath(), timed);
    EXPECT_EQ(AbstractPlayWindow::cacheFiles().value_or(QStringList()), QStringList{timed});
    EXPECT_FALSE(system->isPlaying()) << "autoPlay comes 1 s later";
    EXPECT_TRUE(QVTest::waitUntil([&] { return system && system->isPlaying(); }, 20000));

    // A file without one: the engine window, the list untouched.
    const auto engineWindows = [] {
        QList<PlayWindow_Pro*> found;
        // Only visible windows count, so an engine window that was closed but not yet deleted is
        // ignored.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<PlayWindow_Pro*>(w); window && window->isVisible()) found.append(window);
        return found;
    };
    const qsizetype engines = engineWindows().size();
    row->setTask(finishedTask(still));
    QVTest::clickLikeUser(row->playIcon()->clickTarget());
    ASSERT_TRUE(QVTest::waitUntil([&] { return engineWindows().size() == engines + 1; }));
    // The still picture must neither open a second system window nor enter the recent list.
    EXPECT_EQ(PlayWindow::openWindows().size(), before + 1);
    EXPECT_EQ(AbstractPlayWindow::cacheFiles().value_or(QStringList()), QStringList{timed});
    // Closing the window takes it out of openWindows, which the hook check below relies on when it
    // expects the starting count again.
    system->close();
    for (PlayWindow_Pro* w : engineWindows()) w->close();

    // The shell's hook takes the file instead.
    QList<QUrl> opened;
    // The hook is called within the click itself, so the result is checked without a wait.
    DownloadShellSeam::shared().openPlayer = [&](const QUrl& url) { opened << url; };
    row->setTask(finishedTask(timed));
    QVTest::clickLikeUser(row->playIcon()->clickTarget());
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(timed)});
    EXPECT_EQ(PlayWindow::openWindows().size(), before);
    // The hook is still set here, so the unchanged count shows that the empty path is stopped
    // before the hook.
    row->setTask(finishedTask(QString()));
    QVTest::clickLikeUser(row->playIcon()->clickTarget());
    EXPECT_EQ(opened.size(), 1) << "a row without a file opens nothing";
}

// The file's presence decides the outcome: an existing file goes to the hook with a success toast,
// a missing one raises the alert and never reaches the hook.
TEST_F(DownloadListsTest, AddToConvertingListHandsTheFileOverOrReportsItDamaged)
{
    QList<QUrl> added;
    DownloadShellSeam::shared().addTaskWithFileURLs = [&](const QList<QUrl>& urls) { added << urls; };
    // The toast is looked up among this window's children, so the row needs a real parent. That
    // parent also deletes the row when the test ends.
    QWidget window;
    window.resize(700, 400);
    auto* row = new ToolBoxCompleteView(&window);
    // These 2048 zero bytes are not playable media and are still handed over, so this step does
    // not depend on the content.
    const QString path = file(QStringLiteral("kept.mp4"), 2048);
    row->setTask(finishedTask(path));
    window.show();
    QVTest::clickLikeUser(row->transferIcon()->clickTarget());
    EXPECT_EQ(added, QList<QUrl>{QUrl::fromLocalFile(path)});
    QList<QToast*> toasts;
    // Collects plain widgets and narrows them with dynamic_cast, which goes by the C++ type and
    // does not depend on the class having a meta-object of its own.
    for (QWidget* w : window.findChildren<QWidget*>())
        if (auto* toast = dynamic_cast<QToast*>(w)) toasts << toast;
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first()->label()->text(), QStringLiteral("Add successful"));

    // Emptied so that the check below sees only what the second click adds.
    added.clear();
    row->setTask(finishedTask(QDir(folder_).filePath(QStringLiteral("gone.mp4"))));
    QVTest::clickLikeUser(row->transferIcon()->clickTarget());
    EXPECT_TRUE(added.isEmpty());
    ASSERT_TRUE(row->errorAlert());
    EXPECT_EQ(row->errorAlert()->informativeText(), QStringLiteral("The file is damaged. Please reimport."));
    EXPECT_EQ(row->errorAlert()->text(), QStringLiteral("Note"));
    EXPECT_EQ(row->errorAlert()->buttons().size(), 2);
}

// An existing file is returned as it is; otherwise the path is shortened one level at a time until
// something exists.
TEST_F(DownloadListsTest, RevealSelectsTheNearestExistingEntryAndStopsAtTheRoot)
{
    const QString kept = file(QStringLiteral("kept.mp4"), 10);
    EXPECT_EQ(ToolBoxCompleteView::revealPath(kept), kept);
    // Three levels are missing here: clip.mp4, deeper and gone. The climb passes them all and ends
    // at the test folder, whose expected form is cleaned so that spelling differences don't count.
    EXPECT_EQ(ToolBoxCompleteView::revealPath(QDir(folder_).filePath(QStringLiteral("gone/deeper/clip.mp4"))),
              QDir::cleanPath(folder_));
    EXPECT_EQ(ToolBoxCompleteView::revealPath(QString()), QString()) << "no path reveals nothing";
    // Two steps up lead to the root, which always exists and ends the climb.
    EXPECT_EQ(ToolBoxCompleteView::revealPath(QStringLiteral("/no-such-root-folder/x.mp4")), QStringLiteral("/"));
    // A relative path has no root to stop at, so returning at all is the point of this check; a
    // climb without an end would hang the test.
    EXPECT_FALSE(ToolBoxCompleteView::revealPath(QStringLiteral("relative/missing.mp4")).isEmpty()) << "a relative path ends";
}

// Deleting takes two steps: the close button only opens the question, and its certain view removes
// the task from the manager. The file stays on disk.
TEST_F(DownloadListsTest, DeleteAsksThenRemovesTheTaskFromTheFinishedList)
{
    const QString path = file(QStringLiteral("kept.mp4"), 10);
    auto task = finishedTask(path);
    // The task has to be in the manager's list, since that list is what the confirmed delete
    // changes.
    DownloadManager::defaultManager().addCompleteTask(task);
    QWidget window;
    window.resize(700, 400);
    auto* row = new ToolBoxCompleteView(&window);
    row->setTask(task);
    window.show();
    QVTest::moveLikeUser(row, row->rect().center()); // the close button shows under the pointer
    QVTest::clickLikeUser(row->closeBtn());
    ASSERT_TRUE(row->deleteWindow());
    EXPECT_EQ(row->deleteWindow()->titleString(),
              QStringLiteral("Are you sure to delete the downloaded task? When you delete, it will not recover."));
    EXPECT_EQ(row->deleteWindow()->size(), QSize(320, 150));
    EXPECT_EQ(DownloadManager::defaultManager().completeTasks().size(), 1) << "nothing before the answer";
    QVTest::clickLikeUser(row->deleteWindow()->certainView());
    EXPECT_TRUE(DownloadManager::defaultManager().completeTasks().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path)) << "the row removes no file";
}

// The link window is opened by a delayed step after the list window is shown, and only if no
// download is running. Both halves are tested: the window that comes late and the one that never
// comes.
TEST_F(DownloadListsTest, AListWindowWithNothingRunningOpensTheLinkWindowHalfASecondLater)
{
    ToolBoxDownloadWindow* window = own(ToolBoxDownloadWindow::window());
    window->setGeometry(100, 100, 836, 526);
    window->show();
    EXPECT_FALSE(window->downloadUrlWindow()) << "not at once";
    ASSERT_TRUE(QVTest::waitUntil([&] { return window->downloadUrlWindow() && window->downloadUrlWindow()->isVisible(); }));
    const QRect link = window->downloadUrlWindow()->geometry();
    EXPECT_EQ(link.size(), QSize(512, 184));
    // Centres are whole numbers. With the geometry set above, the centre is 517, 362, which puts
    // the 512 by 184 link window at 262, 271.
    EXPECT_EQ(link.center(), window->geometry().center());
    EXPECT_EQ(window->downloadUrlWindow()->parentWidget(), window);
    EXPECT_EQ(window->addFileLabel()->text(), QStringLiteral("Paste URL"));

    QVTest::clickLikeUser(window->pane()->sideItems()[1]);
    EXPECT_EQ(window->pane()->selectedStatus(), DownloadListPane::kFinished);
    EXPECT_FALSE(window->downloadUrlWindow()->isVisible()) << "choosing Complete hides the link window";
    // Going back to the running list must not bring the hidden link window up again.
    QVTest::clickLikeUser(window->pane()->sideItems()[0]);
    EXPECT_FALSE(window->downloadUrlWindow()->isVisible());

    DownloadManager::defaultManager().addDownloadTask(runningTask(QStringLiteral("https://example.com/a")));
    ToolBoxDownloadWindow* busy = own(ToolBoxDownloadWindow::window());
    busy->show();
    // Longer than the half-second delay, so a link window still absent now was held back and is
    // not merely late.
    pumpLists(900);
    EXPECT_FALSE(busy->downloadUrlWindow()) << "a running download keeps the link window closed";
    EXPECT_NE(busy, window) << "a new window per call";
}

// createDownloadAction returns nothing and opens its window after a delay, so the test finds it
// through menuWindow, which refers to the newest one.
TEST_F(DownloadListsTest, TheMenuActionGivesANewCentredWindowEachTime)
{
    ToolBoxDownloadWindow::createDownloadAction();
    EXPECT_FALSE(ToolBoxDownloadWindow::menuWindow()) << "0.3 s later";
    ASSERT_TRUE(QVTest::waitUntil([] { return ToolBoxDownloadWindow::menuWindow() != nullptr; }));
    QPointer<ToolBoxDownloadWindow> first = ToolBoxDownloadWindow::menuWindow();
    EXPECT_TRUE(first->isVisible());
    // Halving odd sizes loses a pixel per axis, so the two centres may differ by 2 in total.
    EXPECT_LE((first->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center()).manhattanLength(), 2);
    ToolBoxDownloadWindow::createDownloadAction();
    // Comparing with the first window is needed, since menuWindow is already non-null and would
    // end a plain null check at once.
    ASSERT_TRUE(QVTest::waitUntil([&] { return ToolBoxDownloadWindow::menuWindow() != first; }));
    EXPECT_TRUE(first) << "the earlier window stays until closed";
    EXPECT_EQ(ToolBoxDownloadWindow::menuWindow()->pane()->selectedStatus(), DownloadListPane::kDownloading);
    // Neither window came through own, so both are registered here for TearDown to delete.
    owned_ << first.data() << ToolBoxDownloadWindow::menuWindow();
}

// The badge is hidden at 0 and capped at 99, so a stored 150 reads as 99. Choosing the finished
// list hides the badge and resets the stored count, while the rows of both lists count from 1.
TEST_F(DownloadListsTest, TheBadgeFollowsTheFinishedCountAndRowsAreNumberedFromOne)
{
    const QString key = QString::fromLatin1(kCompleteTaskCountKey);
    const struct {
        qint64 count;
        bool shown;
        const char* text;
    } cases[] = {{0, false, nullptr}, {7, true, "7"}, {99, true, "99"}, {150, true, "99"}};
    for (const auto& c : cases) {
        // Stored before the item is built, because the item takes its badge from this value.
        UserDefaults::standardUserDefaults().setInteger(c.count, key);
        ToolBoxDownloadConfigItem item;
        item.setStatus(DownloadListPane::kFinished);
        // The item is never shown, so isVisible would be false in every case. isHidden tells only
        // whether the badge itself was hidden.
        EXPECT_EQ(!item.popBackView()->isHidden(), c.shown) << c.count;
        if (c.text) {
            EXPECT_EQ(item.comleteLabel()->text(), QLatin1String(c.text));
        }
    }
    DownloadManager& manager = DownloadManager::defaultManager();
    manager.addCompleteTask(finishedTask(file(QStringLiteral("one.mp4"), 10)));
    manager.addCompleteTask(finishedTask(file(QStringLiteral("two.mp4"), 10)));
    manager.addDownloadTask(runningTask(QStringLiteral("https://example.com/r1")));
    manager.addDownloadTask(runningTask(QStringLiteral("https://example.com/r2")));
    // Created after the tasks were added, so it starts with two running rows. The loop above left
    // 150 stored, which is why the finished item still carries a badge until it is clicked.
    ToolBoxDownloadWindow* window = own(ToolBoxDownloadWindow::window());
    window->show();
    ASSERT_EQ(window->pane()->rows().size(), 2);
    EXPECT_EQ(dynamic_cast<ToolBoxDownloadDetailView*>(window->pane()->rows()[0])->order(), QStringLiteral("1"));
    EXPECT_EQ(dynamic_cast<ToolBoxDownloadDetailView*>(window->pane()->rows()[1])->order(), QStringLiteral("2"));
    EXPECT_FALSE(window->pane()->sideItems()[1]->popBackView()->isHidden());
    QVTest::clickLikeUser(window->pane()->sideItems()[1]);
    ASSERT_EQ(window->pane()->rows().size(), 2);
    EXPECT_EQ(dynamic_cast<ToolBoxCompleteView*>(window->pane()->rows()[0])->orderLabel()->text(), QStringLiteral("1"));
    EXPECT_TRUE(window->pane()->sideItems()[1]->popBackView()->isHidden());
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(key), 0) << "selecting the finished list stores 0";
}

// The count is raised by the finish notification, but only while the finished list is out of
// sight. Two finishes give 2, the click clears it, and a third finish leaves it at 0.
TEST_F(DownloadListsTest, EachFinishRaisesTheBadgeUnlessTheFinishedListIsShown)
{
    const QString key = QString::fromLatin1(kCompleteTaskCountKey);
    DownloadManager& manager = DownloadManager::defaultManager();
    // Plays the part of a completed download without running a program. The same link goes into
    // the task and the notification, so the two can be matched, and the short pump lets follow-up
    // work run.
    auto finish = [&](const QString& link) {
        auto task = runningTask(link);
        manager.addDownloadTask(task);
        NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadFinishNotification), task.get(),
                                                             {{QString::fromLatin1(kDownloadUrlKey), link}});
        pumpLists(20);
    };
    ToolBoxDownloadWindow* window = own(ToolBoxDownloadWindow::window());
    window->show();
    finish(QStringLiteral("https://example.com/f1"));
    finish(QStringLiteral("https://example.com/f2"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(key), 2);
    // The stored number is there first; the badge may be updated a little later, so it gets a wait
    // of its own.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !window->pane()->sideItems()[1]->popBackView()->isHidden(); }));
    EXPECT_EQ(window->pane()->sideItems()[1]->comleteLabel()->text(), QStringLiteral("2"));
    QVTest::clickLikeUser(window->pane()->sideItems()[1]);
    // The finished list is selected at this point, so this finish counts as already seen.
    finish(QStringLiteral("https://example.com/f3"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(key), 0) << "seen while the finished list shows";
}

// The list window and the tab each hold a row for the same task, and both hear the begin
// notification. The download must still start once, and the tab must leave its finished list to
// show it.
TEST_F(DownloadListsTest, ADownloadAddedWhileTheTabShowsTheFinishedListRunsOnceThroughItsRow)
{
    FakePrograms fakes;
    fakes.configure(QStringLiteral("CHUNKS=3\nCHUNK_BYTES=1000\nDELAY=0.05\n"));
    DownloadTest::clearMoviesFolder();
    auto* tab = own(new DownloadTabView);
    tab->resize(900, 560);
    tab->show();
    ToolBoxDownloadWindow* window = own(ToolBoxDownloadWindow::window());
    window->show();
    // Puts the tab on the other list first; otherwise the switch checked below could not be seen.
    QVTest::clickLikeUser(tab->pane()->sideItems()[1]);
    ASSERT_EQ(tab->pane()->selectedStatus(), DownloadListPane::kFinished);

    const QString link = QStringLiteral("https://example.com/watch/tab");
    auto task = runningTask(link);
    // The notification carries only the link, so the task must already be in the manager for a row
    // to find it.
    DownloadManager::defaultManager().addDownloadTask(task);
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(DownloadInfoWindow::kBeginDownloadTaskNoti), nullptr,
                                                         {{QStringLiteral("url"), link}});
    EXPECT_EQ(tab->pane()->selectedStatus(), DownloadListPane::kDownloading) << "switched at once";
    // The downloading status lasts only as long as the run, so it is polled for. The row count is
    // tested first, which keeps the index valid while the list is rebuilt.
    ASSERT_TRUE(QVTest::waitUntil([&] {
        return tab->pane()->rows().size() == 1 && dynamic_cast<ToolBoxDownloadDetailView*>(tab->pane()->rows()[0])->status() ==
                                                       kDownloadStateDownloading;
    })) << "started through the tab's row";
    ASSERT_TRUE(QVTest::waitUntil([&] { return DownloadManager::defaultManager().downloadTasks().isEmpty(); }, 20000));
    // Counted once the task has left the running list, so a second start during the run would be
    // included.
    EXPECT_EQ(fakes.runs(QStringLiteral("annie")).size(), 1) << "the list window's row and the tab's row start one run";

    // Matching nothing still switches the tab and starts nothing.
    QVTest::clickLikeUser(tab->pane()->sideItems()[1]);
    // Without this the run from the first half would still be in the log and the empty check below
    // would fail.
    fakes.clearLogs();
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(DownloadInfoWindow::kBeginDownloadTaskNoti), nullptr,
                                                         {{QStringLiteral("url"), QStringLiteral("https://example.com/none")}});
    // Nothing is expected to happen, so there is no event to wait for; a fixed time gives a wrong
    // start the chance to show.
    pumpLists(200);
    EXPECT_EQ(tab->pane()->selectedStatus(), DownloadListPane::kDownloading);
    EXPECT_TRUE(fakes.runs(QStringLiteral("annie")).isEmpty());
}

// The panel lays out four tiles in two columns and keeps a single list window, which it centres
// again on every request without changing the chosen list.
TEST_F(DownloadListsTest, TheToolboxPlacesItsTilesAndReusesOneListWindow)
{
    const QRect templ = ToolBoxView::recommendFrame();
    const int x0 = templ.x(), w = templ.width(), h = templ.height();
    // Tiles fill row by row, with gaps of 30 across and 32 down and the first row at y 90. Tile 3
    // is thus in the second column and second row, at x0 + w + 30 and 90 + h + 32.
    const QRect expected[] = {{x0, 90, w, h}, {x0 + w + 30, 90, w, h}, {x0, 90 + h + 32, w, h}, {x0 + w + 30, 90 + h + 32, w, h}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ToolBoxView::tileFrame(i, templ), expected[i]) << i;

    QList<int> types;
    // Set before the panel is built, because the panel asks for its tiles while it is being
    // constructed. Each tile gets the passed parent, which then deletes it.
    DownloadShellSeam::shared().recommendTile = [&](int type, QWidget* parent) {
        types << type;
        return new QWidget(parent);
    };
    auto* panel = own(new ToolBoxView);
    EXPECT_EQ(types, (QList<int>{0, 1, 2, 3}));
    ASSERT_EQ(panel->tiles().size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(panel->tiles()[i]->geometry(), expected[i]);
    panel->show();
    panel->showDownloadWindow();
    ToolBoxDownloadWindow* first = panel->downloadWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(836, 526));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Download"));
    // The list choice and the move to the corner give the second request something to keep and
    // something to correct: the same window must come back centred, still on the finished list.
    QVTest::clickLikeUser(first->pane()->sideItems()[1]);
    first->move(0, 0);
    panel->showDownloadWindow();
    EXPECT_EQ(panel->downloadWindow(), first);
    EXPECT_EQ(first->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    EXPECT_EQ(first->pane()->selectedStatus(), DownloadListPane::kFinished) << "the list chosen last";
}

// Fills both lists with fixed titles and saves pictures of the list window, the tab and the panel.
// The checks cover only that each grab succeeded.
TEST_F(DownloadListsTest, Screenshots)
{
    // Stored before the window is created, so its first picture carries a badge.
    UserDefaults::standardUserDefaults().setInteger(7, QString::fromLatin1(kCompleteTaskCountKey));
    DownloadManager& manager = DownloadManager::defaultManager();
    // 5 << 20 is 5242880 bytes and 900 << 10 is 921600, so the two files fall on either side of
    // the 1048576 limit between KB and MB.
    manager.addCompleteTask(finishedTask(file(QStringLiteral("Holiday.mp4"), 5 << 20), QStringLiteral("Holiday in the mountains")));
    manager.addCompleteTask(finishedTask(file(QStringLiteral("Concert.mov"), 900 << 10), QStringLiteral("Concert recording")));
    auto running = runningTask(QStringLiteral("https://example.com/shot"));
    running->videoInfo()->title = QStringLiteral("A video still downloading");
    // A running task also keeps the link window from opening over the list while the pictures are
    // taken.
    manager.addDownloadTask(running);

    ToolBoxDownloadWindow* window = own(ToolBoxDownloadWindow::window());
    window->resize(836, 526);
    window->show();
    pumpLists(100);
    EXPECT_TRUE(QVTest::grabWidget(*window, QStringLiteral("download_lists"), QStringLiteral("list_window_running")).ok());
    QVTest::clickLikeUser(window->pane()->sideItems()[1]);
    pumpLists(100);
    EXPECT_TRUE(QVTest::grabWidget(*window, QStringLiteral("download_lists"), QStringLiteral("list_window_finished")).ok());

    // Choosing the finished list has just reset the count to 0, so it is stored again for the tab.
    // 150 shows the capped badge, 99.
    UserDefaults::standardUserDefaults().setInteger(150, QString::fromLatin1(kCompleteTaskCountKey));
    auto* tab = own(new DownloadTabView);
    tab->resize(900, 560);
    tab->show();
    pumpLists(100);
    EXPECT_TRUE(QVTest::grabWidget(*tab, QStringLiteral("download_lists"), QStringLiteral("download_tab")).ok());

    auto* panel = own(new ToolBoxView);
    panel->resize(836, 526);
    panel->show();
    pumpLists(50);
    EXPECT_TRUE(QVTest::grabWidget(*panel, QStringLiteral("download_lists"), QStringLiteral("toolbox")).ok());
}

} // namespace
