/*
 * Runs the link download from end to end: a copied or typed link goes through the link window to a
 * look-up by a fake program, the chooser adds a task to the download manager, and a row starts,
 * pauses, resumes and finishes it. Other cases cover refused links, a link that is already being
 * downloaded and leftover folders. The chooser runs as a modal window, so a driver is set up
 * before the look-up and acts on it from inside the modal run. The manager's lists and the toasts
 * are shared by the process, and the fixture empties them before and after a test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "DownloadTestSupport.h"
#include "ModalDriver.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "controls/services/QUserNotificationCenter.h"
#include "controls/widgets/ApplicationModalRun.h"
#include "controls/widgets/ConvertAlertWindow.h"
#include "controls/widgets/DeleteWindow.h"
#include "controls/widgets/QBaseTextField.h"
#include "controls/widgets/QToast.h"
#include "controls/widgets/QToastTextCell.h"
#include "download/DownloadInfoWindow.h"
#include "download/DownloadManager.h"
#include "download/DownloadTask.h"
#include "download/InputDownloadUrlWindow.h"
#include "download/PasteWatcher.h"
#include "download/StreamsCell.h"
#include "download/ToolBoxDownloadDetailView.h"
#include "download/VPVideoInfo.h"
#include "foundation/PropertyList.h"

namespace {

using DownloadTest::ModalDriver;

using DownloadTest::FakePrograms;

const QString kPage = QStringLiteral("https://example.com/watch/7");

// The texts of the toasts that are up.
QStringList toastTexts()
{
    QStringList out;
    // Hidden toasts count as well here, so a test that looks for a new message has to call
    // removeToasts first.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* toast = dynamic_cast<QToast*>(w); toast && toast->label()) out << toast->label()->text();
    return out;
}

void removeToasts()
{
    // Guarded pointers are gathered before the first delete: deleting one toast may take another
    // widget of the list with it. That pointer then turns null, and deleting null does nothing.
    QList<QPointer<QWidget>> toasts;
    for (QWidget* w : QApplication::allWidgets())
        if (dynamic_cast<QToast*>(w)) toasts << w;
    for (const QPointer<QWidget>& t : toasts) delete t.data();
}

class LinkDownloadFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DownloadTest::clearMoviesFolder();
        DownloadManager::defaultManager().setDownloadTasks({});
        DownloadManager::defaultManager().setCompleteTasks({});
        removeToasts();
        // No bus exists at this address, so notifications stay inside the process.
        QUserNotificationCenter::sharedUserNotificationCenter().setConnection(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quellix-bus"), QStringLiteral("no-bus")));
        // JSON names the answer to the look-up. The other settings shape the download: 40 chunks
        // of 5000 bytes make 200000 bytes, delayed so that there is time to pause it.
        fakes_.configure(QStringLiteral("JSON=%1\nCHUNKS=40\nCHUNK_BYTES=5000\nDELAY=0.15\n")
                             .arg(QVTest::testDataPath(QStringLiteral("app/download/data/link-streams.json"))));
        window_ = InputDownloadUrlWindow::window();
        window_->show();
    }
    void TearDown() override
    {
        // The order matters: cancel, wait for the programs to stop, then empty the lists. A task
        // dropped while still running could work on into the next test.
        for (const auto& task : DownloadManager::defaultManager().downloadTasks()) task->cancel();
        QVTest::waitUntil([] {
            for (const auto& task : DownloadManager::defaultManager().downloadTasks())
                if (task->isRunning()) return false;
            return true;
        });
        DownloadManager::defaultManager().setDownloadTasks({});
        DownloadManager::defaultManager().setCompleteTasks({});
        delete window_;
        PasteWatcher::pasteBoardDidChange(nullptr);
        removeToasts();
    }

    int bannerCount() const
    {
        return static_cast<int>(QUserNotificationCenter::sharedUserNotificationCenter().postedNotifications().size());
    }

    FakePrograms fakes_;
    InputDownloadUrlWindow* window_ = nullptr;
};

TEST_F(LinkDownloadFlowTest, ACopiedLinkIsChosenDownloadedPausedResumedAndFinished)
{
    // A copied link fills the field.
    PasteWatcher::sharedWatcher().poll();
    // The poll just before took in whatever the clipboard held, so the change seen next is the
    // test's own.
    QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
    PasteWatcher::sharedWatcher().poll();
    EXPECT_NE(window_->inputField()->text(), QStringLiteral("just words"));
    QGuiApplication::clipboard()->setText(kPage);
    // Polling by hand makes the result available at once, without waiting for the watcher's own
    // timing.
    PasteWatcher::sharedWatcher().poll();
    ASSERT_EQ(window_->inputField()->text(), kPage);

    // The chooser: 550 x 561 with the fixture's streams, highest id first; the third row, then Download.
    std::shared_ptr<ToolBoxDownloadDetailView> row;
    // These variables are filled inside the driver and compared after it, because the chooser may
    // be gone by the time the test body goes on.
    QStringList rowTexts;
    QSize chooserSize;
    bool audioShown = false;
    QString audioTexts;
    // Stays -1 if the driver never meets the chooser, which then fails the check for at least 300
    // ms.
    qint64 openedAfterMs = -1;
    QElapsedTimer sinceLookUp;
    ModalDriver driver([&](QWidget* modal) {
        auto* chooser = dynamic_cast<DownloadInfoWindow*>(modal);
        // Returning false means not yet: the driver tries again until the chooser is up, and true
        // ends its work.
        if (!chooser || !chooser->isVisible()) return false;
        openedAfterMs = sinceLookUp.elapsed();
        chooserSize = chooser->size();
        // Builds one text per row, such as mp4|360p|98KB, with |* added for a selected one. It is
        // read before the click below, so it shows the initial selection.
        for (StreamsCell* cell : chooser->rows())
            rowTexts << cell->fileType()->text() + QLatin1Char('|') + cell->videoSizeLbl()->text() + QLatin1Char('|') +
                            cell->videoCapacityLbl()->text() + (cell->isSelected() ? QStringLiteral("|*") : QString());
        audioShown = chooser->audioControlView()->isVisibleTo(chooser);
        audioTexts = chooser->audioFormatLbl()->text() + QLatin1Char(' ') + chooser->capacityLbl()->text();
        // The third row has index 2 in the chooser and the task, while the program later gets -f
        // 3: the row index and the format id are different numbers.
        QVTest::clickLikeUser(chooser->rows().at(2));
        EXPECT_EQ(chooser->selectedIndex(), 2);
        EXPECT_TRUE(chooser->rows().at(2)->isSelected());
        EXPECT_FALSE(chooser->rows().at(0)->isSelected());
        QVTest::clickLikeUser(chooser->confirmView());
        // The owner's row for the new task, made before the begin post.
        const auto& tasks = DownloadManager::defaultManager().downloadTasks();
        // The row is built here, inside the modal run, so that it already listens when the begin
        // notification is posted. The size check guards first() against an empty list.
        if (tasks.size() == 1) {
            row = std::make_shared<ToolBoxDownloadDetailView>();
            row->setTask(tasks.first());
            row->setOrder(QStringLiteral("1"));
            row->resize(700, ToolBoxDownloadDetailView::kRowHeight);
            row->show();
        }
        return true;
    });

    // Return in another window confirms the link window.
    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // Started right before the key press, so the driver's reading covers the confirmation, the
    // look-up and the delay before the chooser opens.
    sinceLookUp.start();
    QTest::keyClick(&other, Qt::Key_Return);
    ASSERT_TRUE(QVTest::waitUntil([&] { return driver.done(); }, 20000));
    EXPECT_GE(openedAfterMs, 300);
    EXPECT_EQ(chooserSize, QSize(550, 561));
    EXPECT_EQ(rowTexts, (QStringList{QStringLiteral("mp4|1080p|1GB|*"), QStringLiteral("flv|720p|1024MB"),
                                     QStringLiteral("mp4|360p|98KB"), QStringLiteral("m4a|audio|3GB")}));
    EXPECT_TRUE(audioShown);
    EXPECT_EQ(audioTexts, QStringLiteral("m4a 03GB"));
    EXPECT_FALSE(window_->isVisible());
    ASSERT_TRUE(QVTest::waitUntil([] { return !ApplicationModalRun::isRunning(); }));

    // A state-5 task in the manager and in the list file.
    ASSERT_EQ(DownloadManager::defaultManager().downloadTasks().size(), 1);
    const std::shared_ptr<DownloadTask> task = DownloadManager::defaultManager().downloadTasks().first();
    ASSERT_TRUE(row);
    EXPECT_EQ(task->originalUrlLink(), kPage);
    EXPECT_EQ(task->selectIndex(), 2);
    EXPECT_EQ(task->videoInfo()->videoIndex, 2u);
    // Reading the list file back catches a task that was added in memory but not saved.
    const auto saved = PropertyList::readFile(DownloadManager::downloadDataPath());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved.value().toMap().value(QString::fromLatin1(kDownloadingKey)).toList().size(), 1);
    EXPECT_FALSE(task->isRunning());
    EXPECT_EQ(task->state(), kDownloadStateAdded);

    // Another task's row, which must not take the finished mark.
    auto otherTask = DownloadTask::taskForVideoInfo(std::make_shared<VPVideoInfo>());
    // The second row has its own task and link. The finish notification has to be matched to its
    // task, or this row would take the mark too.
    otherTask->setOriginalUrlLink(QStringLiteral("https://example.com/watch/other"));
    otherTask->setState(kDownloadStateAdded);
    ToolBoxDownloadDetailView otherRow;
    otherRow.setTask(otherTask);

    // 1.0 s later the row starts it and shows its size line, bar and time left.
    ASSERT_TRUE(QVTest::waitUntil([&] { return row->sizeLabel()->text().startsWith(QStringLiteral("1.Downloading(")); }, 20000));
    EXPECT_TRUE(task->isRunning());
    EXPECT_EQ(row->status(), kDownloadStateDownloading);
    EXPECT_EQ(row->startBtn()->text(), QStringLiteral("Pause"));
    EXPECT_TRUE(row->progressBgView()->isVisible());
    EXPECT_GT(row->progressWidthConstant(), 0);
    EXPECT_TRUE(row->progressLbl()->text().contains(QStringLiteral("left"))) << row->progressLbl()->text().toStdString();
    EXPECT_TRUE(row->sizeLabel()->text().endsWith(QStringLiteral("/98KB)"))) << row->sizeLabel()->text().toStdString();
    EXPECT_EQ(task->stepString(), row->sizeLabel()->text());

    // Pause, then Continue with the same arguments.
    row->downloadAction();
    EXPECT_EQ(row->progressLbl()->text(), QStringLiteral("Paused"));
    EXPECT_EQ(row->sizeLabel()->text(), QStringLiteral("Paused"));
    EXPECT_EQ(row->startBtn()->text(), QStringLiteral("Continue"));
    EXPECT_EQ(task->state(), kDownloadStatePaused);
    // Waits until the fake has logged the interruption, so that Continue starts the next run after
    // the first was really stopped.
    ASSERT_TRUE(QVTest::waitUntil([&] { return fakes_.events(QStringLiteral("annie")).contains(QStringLiteral("interrupted")); }, 20000));
    row->downloadAction();
    EXPECT_EQ(row->startBtn()->text(), QStringLiteral("Pause"));
    // The three runs are the look-up with -j, the first download and the resumed one. Equal
    // arguments in the last two mean that Continue asks for the same format again.
    ASSERT_TRUE(QVTest::waitUntil([&] { return fakes_.runs(QStringLiteral("annie")).size() == 3; }, 20000));
    const QList<QStringList> runs = fakes_.runs(QStringLiteral("annie"));
    EXPECT_EQ(runs.at(0), (QStringList{QStringLiteral("-j"), QStringLiteral("--"), kPage}));
    EXPECT_EQ(runs.at(1), runs.at(2));
    EXPECT_EQ(runs.at(1).mid(runs.at(1).size() - 4),
              (QStringList{QStringLiteral("-f"), QStringLiteral("3"), QStringLiteral("--"), kPage}));

    // The end marks that row only.
    ASSERT_TRUE(QVTest::waitUntil([&] { return row->status() == ToolBoxDownloadDetailView::kFinishedMark; }, 30000));
    EXPECT_EQ(otherRow.status(), kDownloadStateAdded);
    // The state is recorded before the press and compared with itself afterwards, so the check
    // does not depend on which state a finished task has.
    const quint64 stateAtEnd = task->state();
    row->downloadAction(); // a press in the finished status leaves the task alone
    EXPECT_EQ(task->state(), stateAtEnd);
    EXPECT_EQ(fakes_.runs(QStringLiteral("annie")).size(), 3);
}

TEST_F(LinkDownloadFlowTest, RefusedLinksShowTheirToastAndStartNothing)
{
    struct Case {
        const char* name;
        QString text;
        QString conf; // extra fake settings
        bool noPrograms;
        const char* toast;
        const char* reason; // what the toast says under its message, or null for no second line
    };
    // A well-formed answer with an empty stream map, so the failure comes from having nothing to
    // choose and not from unreadable JSON.
    const QString noStreams = QVTest::makeTempDir(QStringLiteral("json")) + QStringLiteral("/none.json");
    {
        // The inner block ends the QFile's life, which flushes and closes the file before the fake
        // program reads it.
        QFile f(noStreams);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"title": "nothing", "streams": {}})");
    }
    const Case cases[] = {
        {"empty field", QString(), QString(), false, "Invalid URL, please copy a right URL.", nullptr},
        {"bad link", QStringLiteral("example dot com"), QString(), false, "Invalid URL, please copy a right URL.", nullptr},
        {"no streams", kPage, QStringLiteral("JSON=%1\n").arg(noStreams), false, "something wrong, please try later", nullptr},
        {"no output", kPage, QStringLiteral("MODE=silent\n"), false, "something wrong, please try later", "found no video"},
        {"missing program", kPage, QString(), true, "something wrong, please try later", "\"youtube-dl\" was not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neighbouring cases expect the same message, so a toast left over from the case before
        // would satisfy the check too early.
        removeToasts();
        fakes_.clearLogs();
        if (!c.conf.isEmpty()) fakes_.configure(c.conf);
        const QByteArray savedPath = qgetenv("PATH");
        std::optional<FakePrograms> none;
        if (c.noPrograms) {
            none.emplace(QStringList{});
            // With an empty directory as the whole PATH, a copy of the program installed on the
            // machine is not found either.
            qputenv("PATH", QVTest::makeTempDir(QStringLiteral("nopath")).toLocal8Bit());
        }
        window_->inputField()->setText(c.text);
        window_->confirmAction();
        const QString expected = QString::fromLatin1(c.toast);
        // The first line must equal the message, and the number of lines must fit: one when no
        // reason is expected, two when there is one, such as the general message followed by a
        // line containing "found no video".
        const auto toastShown = [&] {
            for (const QString& t : toastTexts()) {
                const QStringList lines = t.split(QLatin1Char('\n'));
                if (lines.first() != expected) continue;
                if (!c.reason) return lines.size() == 1;
                return lines.size() == 2 && lines.at(1).contains(QLatin1String(c.reason));
            }
            return false;
        };
        const bool shown = QVTest::waitUntil(toastShown, 20000);
        // Put back before the checks and whatever the wait returned, so a failed case does not
        // leave the process without its programs.
        if (c.noPrograms) qputenv("PATH", savedPath);
        EXPECT_TRUE(shown) << toastTexts().join(QLatin1Char(',')).toStdString();
        QVTest::pumpFor(400); // the chooser would have opened by now
        EXPECT_FALSE(ApplicationModalRun::isRunning());
        EXPECT_TRUE(window_->isVisible());
        EXPECT_EQ(window_->inputField()->text(), c.text);
        EXPECT_TRUE(DownloadManager::defaultManager().downloadTasks().isEmpty());
    }
}

TEST_F(LinkDownloadFlowTest, ResumeDownloadingStopsTheOldDownloadBeforeDeletingIt)
{
    // A running download of the same link (a description from the second program carries the link).
    auto video = VPVideoInfo::videoInfoWithInfo(
        {{QStringLiteral("title"), QStringLiteral("Old")}, {QStringLiteral("url"), kPage}}, false);
    auto stream = std::make_shared<VPStreamInfo>();
    stream->size = 10000000;
    video->streams = {stream};
    auto old = DownloadTask::taskForVideoInfo(video);
    // Description and task both carry kPage, the same link that is typed into the window below, so
    // the new request meets the running download.
    old->setOriginalUrlLink(kPage);
    DownloadManager::defaultManager().addDownloadTask(old);
    old->start();
    ASSERT_TRUE(old->isRunning());
    // Under way: its first part is on disk (its signal handlers are in place).
    ASSERT_TRUE(QVTest::waitUntil(
        [] { return VideoDownloadTool::fileSize(VideoDownloadTool::downloadPath(QStringLiteral("Old"), false)) > 0; }, 20000));

    window_->inputField()->setText(kPage);
    EXPECT_TRUE(window_->checkDownloadFileIsExist());
    // The confirmation stops at a question: the alert already exists when the call returns, and
    // the look-up waits for its answer.
    window_->confirmAction();
    ConvertAlertWindow* alert = ConvertAlertWindow::currentAlertWindow();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertString(), QStringLiteral("The video already exists, do you want to restart downloading?"));
    EXPECT_EQ(alert->sureBtnString(), QStringLiteral("Resume Downloading"));

    // Set up before installAction, which leads to a new look-up and a modal chooser. Without the
    // driver nothing would close that chooser.
    ModalDriver driver([](QWidget* modal) {
        auto* chooser = dynamic_cast<DownloadInfoWindow*>(modal);
        if (!chooser || !chooser->isVisible()) return false;
        chooser->cancelAction();
        return true;
    });
    alert->installAction();
    // Stopped (its program terminated) and out of the list before the new look-up.
    EXPECT_FALSE(DownloadManager::defaultManager().downloadTasks().contains(old));
    // The task leaves the list during the call, but its program ends some time later, so the stop
    // is waited for.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !old->isRunning(); }, 20000));
    // The fake logs "terminated" here and "interrupted" after a pause, which tells the two ways of
    // stopping apart.
    ASSERT_TRUE(QVTest::waitUntil([&] { return fakes_.events(QStringLiteral("annie")).contains(QStringLiteral("terminated")); }, 20000));
    ASSERT_TRUE(QVTest::waitUntil([&] { return driver.done(); }, 20000));
    // Cancel adds nothing.
    EXPECT_TRUE(DownloadManager::defaultManager().downloadTasks().isEmpty());
}

TEST_F(LinkDownloadFlowTest, AStaleDownloadFolderGoesUnlessADownloadUsesIt)
{
    // The fixture's title is "Sample clip"; its temp folder holds a leftover part.
    const QString temp = VideoDownloadTool::downloadPath(QStringLiteral("Sample clip"), true);
    const auto leaveAPart = [&] {
        QDir().mkpath(temp);
        QFile f(QDir(temp).filePath(QStringLiteral("old.ts")));
        f.open(QIODevice::WriteOnly);
        f.write("x");
    };
    // A call has its own driver, which cancels the chooser so that no task is added. The window is
    // shown again first, and phraseAction is called directly, past the question that confirmAction
    // asks about an existing download.
    const auto lookUp = [&] {
        ModalDriver driver([](QWidget* modal) {
            auto* chooser = dynamic_cast<DownloadInfoWindow*>(modal);
            if (!chooser || !chooser->isVisible()) return false;
            chooser->cancelAction();
            return true;
        });
        window_->show();
        window_->inputField()->setText(kPage);
        window_->phraseAction();
        return QVTest::waitUntil([&] { return driver.done(); }, 20000);
    };

    // A finished download of the same title keeps the folder.
    leaveAPart();
    auto kept = DownloadTask::taskForVideoInfo(VPVideoInfo::videoInfoWithInfo({{QStringLiteral("title"), QStringLiteral("Sample clip")}}, false));
    // The task sits in the finished list and was never started; a matching title there is enough
    // to keep the folder.
    DownloadManager::defaultManager().addCompleteTask(kept);
    ASSERT_TRUE(lookUp());
    EXPECT_TRUE(QFileInfo::exists(QDir(temp).filePath(QStringLiteral("old.ts"))));

    // Without one it goes, with the title's whole folder.
    DownloadManager::defaultManager().setCompleteTasks({});
    // The part survived the first look-up, so it need not be made again. The emptied list is what
    // changes the outcome.
    ASSERT_TRUE(lookUp());
    EXPECT_FALSE(QFileInfo::exists(VideoDownloadTool::projectPath(QStringLiteral("Sample clip"))));
}

} // namespace
