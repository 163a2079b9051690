/*
 * Checks how the widgets of the link download look and react: the window that takes a link, the
 * chooser that lists a video's streams, and the row that shows a task. Hand-built descriptions and
 * posted progress feed them, then labels, geometry and visibility are compared and pictures are
 * grabbed. There is no fixture, so the tests themselves prepare the shared state they depend on,
 * such as the download manager's list and the notification connection. Order matters in places:
 * the saved list is read before a chooser opens, and a row gets its task before progress is sent.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "DownloadTestSupport.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/services/QUserNotificationCenter.h"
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

namespace {

const QString kSuite = QStringLiteral("download");

std::shared_ptr<VPStreamInfo> stream(const QString& ext, const QString& quality, qint64 size)
{
    auto s = std::make_shared<VPStreamInfo>();
    s->quality = quality;
    s->size = size;
    auto clip = std::make_shared<VPClipInfo>();
    clip->ext = ext;
    clip->size = size;
    s->clips = {clip};
    return s;
}

// The sizes probe the units: 1073741825 is one byte over 1 GiB, 524288000 is 500 MiB and 1536 is
// 1.5 KiB. The format entry goes last, after the optional audio stream, so rows().last() finds it
// in both variants.
std::shared_ptr<VPVideoInfo> video(bool withAudio)
{
    auto v = std::make_shared<VPVideoInfo>();
    v->title = QStringLiteral("A walk along the river at dusk");
    v->url = QStringLiteral("https://example.com/watch/look");
    v->streams = {stream(QStringLiteral("mp4"), QStringLiteral("1080p"), 1073741825),
                  stream(QStringLiteral("mp4"), QStringLiteral("720p"), 524288000),
                  stream(QStringLiteral("flv"), QStringLiteral("360p"), 1536)};
    if (withAudio) v->streams.append(stream(QStringLiteral("m4a"), QStringLiteral("audio"), 3221225472));
    // A first-program format row.
    auto format = std::make_shared<VPStreamInfo>();
    format->youtubeInfo = std::make_shared<YoutubeFormat>();
    format->youtubeInfo->formatType = QStringLiteral("webm");
    // The size is text with a decimal part; 2097152 / 1048576 gives the 2MB that the chooser test
    // expects.
    format->youtubeInfo->fileSizeString = QStringLiteral("2097152.0");
    v->streams.append(format);
    return v;
}

// A file that cannot be opened matches just a null array. A null array differs from an empty one,
// so a missing file and an empty file can be told apart.
bool fileEquals(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() == bytes : bytes.isNull();
}

// The texts of the toasts anywhere in the application.
QStringList toastTexts()
{
    QStringList texts;
    // allWidgets also returns hidden widgets, so a toast that is hidden but not yet deleted would
    // count without the visibility check.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* toast = dynamic_cast<QToast*>(w); toast && toast->isVisible() && toast->label())
            texts << toast->label()->text();
    return texts;
}

TEST(DownloadWindowsLookTest, LinkWindow)
{
    InputDownloadUrlWindow* window = InputDownloadUrlWindow::window();
    window->resize(InputDownloadUrlWindow::kWidth, InputDownloadUrlWindow::kHeight);
    window->inputField()->setText(QStringLiteral("https://example.com/watch?v=abc123"));
    EXPECT_EQ(window->tipLabel()->text(), QStringLiteral("Copy and paste URL"));
    EXPECT_EQ(window->confirmView()->text(), QStringLiteral("Download"));
    EXPECT_EQ(window->cancelView()->text(), QStringLiteral("Cancel"));
    window->show();
    EXPECT_TRUE(QVTest::grabWidget(*window, kSuite, QStringLiteral("link-window")).ok());
    // "Download" on a link that is not one: the toast says so and the window stays.
    window->inputField()->setText(QStringLiteral("not a link"));
    // With no toast up beforehand, the exact comparison after the click proves that this click
    // made the message.
    ASSERT_TRUE(toastTexts().isEmpty());
    QVTest::clickLikeUser(window->confirmView());
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Invalid URL, please copy a right URL.")});
    EXPECT_TRUE(window->isVisible());
    QVTest::clickLikeUser(window->cancelView());
    EXPECT_FALSE(window->isVisible());
    delete window;
    PasteWatcher::pasteBoardDidChange(nullptr);
}

TEST(DownloadWindowsLookTest, LinkWindowIsKeptAndCentredOnTheMainWindow)
{
    QWidget main;
    main.setGeometry(200, 100, 1000, 700);
    InputDownloadUrlWindow* first = InputDownloadUrlWindow::showDownloadWindowOn(&main);
    ASSERT_NE(first, nullptr);
    // The main window's centre minus half of the 512 x 184 link window: x = 200 + 500 - 256 = 444
    // and y = 100 + 350 - 92 = 358.
    EXPECT_EQ(first->geometry(), QRect(200 + 500 - 256, 100 + 350 - 92, 512, 184));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Copy and paste URL"));
    // The text serves as a mark: finding it after Cancel and a second show proves that Cancel just
    // hides the window and that the same one returns with its contents.
    first->inputField()->setText(QStringLiteral("kept"));
    QVTest::clickLikeUser(first->cancelView());
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(InputDownloadUrlWindow::showDownloadWindowOn(&main), first);
    EXPECT_EQ(first->inputField()->text(), QStringLiteral("kept"));
    PasteWatcher::pasteBoardDidChange(nullptr);
}

TEST(DownloadWindowsLookTest, ChooserWithAndWithoutAudio)
{
    // An empty list is saved first and its bytes are kept as the baseline, so a change that Cancel
    // made to the file would show in the comparison at the end of the loop.
    DownloadManager::defaultManager().setDownloadTasks({});
    DownloadManager::defaultManager().saveData();
    QFile list(DownloadManager::downloadDataPath());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray saved = list.readAll();
    list.close();

    for (const bool audio : {true, false}) {
        // The chooser deletes itself once closed, which may happen while the click's events are handled.
        QPointer<DownloadInfoWindow> chooser = DownloadInfoWindow::window();
        chooser->setDlLink(QStringLiteral("https://example.com/watch/look"));
        chooser->setInfo(video(audio));
        // Without the audio area the window ends below the strip that moved up over it; never so small that
        // the strip's buttons leave it.
        EXPECT_EQ(chooser->size(), QSize(550, audio ? 561 : 423));
        EXPECT_EQ(chooser->windowTitle(), QStringLiteral("A walk along the river at dusk"));
        // Three plain streams and the format entry make 4 rows; the audio stream adds a fifth.
        ASSERT_EQ(chooser->rows().size(), audio ? 5 : 4);
        EXPECT_TRUE(chooser->rows().first()->isSelected());
        EXPECT_EQ(chooser->rows().at(0)->height(), StreamsCell::kRowHeight);
        EXPECT_EQ(chooser->rows().at(2)->videoCapacityLbl()->text(), QStringLiteral("2KB"));
        StreamsCell* format = chooser->rows().last();
        EXPECT_EQ(format->fileType()->text(), QStringLiteral("webm"));
        EXPECT_EQ(format->videoSizeLbl()->text(), QStringLiteral("Picture and sound, codec unknown"));
        EXPECT_EQ(format->videoCapacityLbl()->text(), QStringLiteral("2MB"));
        // isVisibleTo also answers for a chooser that is not shown yet, where isVisible would be
        // false in both variants.
        EXPECT_EQ(chooser->audioControlView()->isVisibleTo(chooser), audio);
        // The constant drops by 138, from 38 to -100, the same amount as the height loses between
        // 561 and 423.
        EXPECT_EQ(chooser->bottomTopConstant(), audio ? 38 : -100);
        EXPECT_FALSE(chooser->bpsLbl()->isVisibleTo(chooser));
        chooser->show();
        EXPECT_TRUE(QVTest::grabWidget(*chooser, kSuite, audio ? QStringLiteral("chooser-audio")
                                                               : QStringLiteral("chooser-no-audio"))
                        .ok());
        // At its smallest both buttons lie whole inside it.
        chooser->resize(1, 1);
        // Delivers posted layout events so that the buttons have their final places before they
        // are measured. The resize to 1 x 1 stops at the window's minimum size.
        QCoreApplication::sendPostedEvents();
        for (QWidget* button : {static_cast<QWidget*>(chooser->cancelView()), static_cast<QWidget*>(chooser->confirmView())}) {
            const QRect inWindow(button->mapTo(chooser, QPoint()), button->size());
            EXPECT_TRUE(chooser->rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y() << " in " << chooser->width()
                                                           << "x" << chooser->height();
            EXPECT_GE(inWindow.left(), 0);
        }
        chooser->resize(550, chooser->height());
        QCoreApplication::sendPostedEvents();
        // Cancel adds nothing and leaves the list file alone.
        QVTest::clickLikeUser(chooser->cancelView());
        EXPECT_TRUE(chooser.isNull() || !chooser->isVisible());
        EXPECT_TRUE(DownloadManager::defaultManager().downloadTasks().isEmpty());
        EXPECT_TRUE(fileEquals(DownloadManager::downloadDataPath(), saved));
    }
}

TEST(DownloadWindowsLookTest, RunningRowInEachStatus)
{
    DownloadTest::FakePrograms fakes;
    // Runs of the fake program fail without delay, which lets the failed row use up its retries
    // quickly.
    fakes.configure(QStringLiteral("EXIT=1\nDELAY=0\n"));
    // No bus exists at this address, so the connection stays unusable and no notification from
    // these tasks reaches a desktop.
    QUserNotificationCenter::sharedUserNotificationCenter().setConnection(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quellix-bus"), QStringLiteral("no-bus")));
    auto makeTask = [](quint64 state) {
        auto v = video(false);
        v->streams.first()->clips.first()->url.clear();
        auto task = DownloadTask::taskForVideoInfo(v);
        task->setOriginalUrlLink(QStringLiteral("https://example.com/watch/look"));
        task->setState(state);
        return task;
    };
    struct Look {
        const char* name;
        // Either a task state or kFinishedMark. The mark is a status of the row and not of the
        // task, so the loop makes a downloading task for it and sets the mark later by
        // notification.
        quint64 state;
    };
    const Look looks[] = {{"row-added", kDownloadStateAdded}, {"row-waiting", kDownloadStateWaiting},
                          {"row-downloading", kDownloadStateDownloading}, {"row-paused", kDownloadStatePaused},
                          {"row-failed", kDownloadStateFailed}, {"row-finished", ToolBoxDownloadDetailView::kFinishedMark}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        auto task = makeTask(look.state == ToolBoxDownloadDetailView::kFinishedMark ? kDownloadStateDownloading : look.state);
        // A clip that may not be read: the placeholder picture.
        if (look.state == kDownloadStateAdded)
            task->videoInfo()->streams.first()->clips.first()->url = QStringLiteral("file:///nonexistent.mp4");
        ToolBoxDownloadDetailView row;
        row.resize(720, ToolBoxDownloadDetailView::kRowHeight);
        row.setOrder(QStringLiteral("1"));
        row.setTask(task);
        row.show();
        if (look.state == kDownloadStateDownloading || look.state == ToolBoxDownloadDetailView::kFinishedMark) {
            task->updateStatusWithProgress(0.4, 100 * 1048576, 1048576);
            ASSERT_TRUE(QVTest::waitUntil([&] { return row.sizeLabel()->text() == QStringLiteral("1.Downloading(40MB/100MB)"); }));
            // 60 MiB left at 1 MiB/s would be 60 s, but 0.4 as a float is slightly above 0.4, so
            // the quotient falls just under 60 and is cut to 59.
            EXPECT_EQ(row.progressLbl()->text(), QStringLiteral("59 sec(s) left")); // 0.4 in single precision
            EXPECT_NEAR(row.progressWidthConstant(), row.progressBgView()->width() * 0.4, 0.01);
            EXPECT_FLOAT_EQ(task->videoInfo()->totalSize, 100 * 1048576.0f);
        }
        if (look.state == kDownloadStatePaused) {
            // Task and row keep separate states. Both go back to downloading so that the press
            // takes the pause path, which sets the Continue text.
            task->setState(kDownloadStateDownloading);
            row.setStatus(kDownloadStateDownloading);
            row.downloadAction();
            EXPECT_EQ(row.startBtn()->text(), QStringLiteral("Continue"));
        }
        if (look.state == kDownloadStateFailed) {
            // From the added status the press starts the task. With EXIT=1 it keeps failing until
            // retryTime() reaches 4, and then the label shows the reason.
            row.setStatus(kDownloadStateAdded);
            row.downloadAction();
            ASSERT_TRUE(QVTest::waitUntil([&] { return row.retryTime() >= 4; }, 20000));
            EXPECT_TRUE(row.progressLbl()->text().startsWith(QStringLiteral("Download Failed: "))) << row.progressLbl()->text().toStdString();
        }
        if (look.state == ToolBoxDownloadDetailView::kFinishedMark) {
            // The row learns of the end from this notification, which carries the task as its
            // object and the task's link as url.
            NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadFinishNotification), task.get(),
                                                                 {{QStringLiteral("url"), task->originalUrlLink()}});
            EXPECT_EQ(row.status(), ToolBoxDownloadDetailView::kFinishedMark);
        }
        if (look.state == kDownloadStateAdded) {
            // The clip's file does not exist, so a non-null thumbnail has to be the placeholder.
            // It is set some time after setTask, hence the wait.
            ASSERT_TRUE(QVTest::waitUntil([&] { return !row.thumbnail().isNull(); }));
        }
        EXPECT_TRUE(QVTest::grabWidget(row, kSuite, QString::fromLatin1(look.name)).ok());
    }
}

} // namespace
