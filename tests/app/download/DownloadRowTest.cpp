/*
 * Shows download rows, feeds them tasks, notifications and simulated mouse input, and checks the
 * text, state and pictures they end up with. Downloads run fake programs whose speed and exit
 * status each test can set, and thumbnails come from a small HTTP server in the same process. That
 * server and the rows depend on the event loop, so the tests wait by pumping events and not by
 * blocking. The fixture resets the shared manager around each test, since its lists outlive a
 * single test.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "DownloadTestSupport.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "controls/services/QUserNotificationCenter.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/DeleteWindow.h"
#include "download/DownloadInfoWindow.h"
#include "download/DownloadManager.h"
#include "download/DownloadTask.h"
#include "download/DownloadThumbnailReader.h"
#include "download/ToolBoxDownloadDetailView.h"
#include "download/VPVideoInfo.h"
#include "foundation/NotificationCenter.h"

namespace {

using DownloadTest::FakePrograms;
using Row = ToolBoxDownloadDetailView;

const QString kLink = QStringLiteral("https://example.com/watch/row");

// No downloader is named in the description, and the tests then look for the task's runs under
// "annie". The state is set to added by hand, so a row starts from a known status.
std::shared_ptr<DownloadTask> annieTask(const QString& link = kLink, qint64 size = 10000000)
{
    auto video = std::make_shared<VPVideoInfo>();
    video->title = QStringLiteral("Row clip");
    auto stream = std::make_shared<VPStreamInfo>();
    stream->size = size;
    video->streams = {stream};
    auto task = DownloadTask::taskForVideoInfo(video);
    task->setOriginalUrlLink(link);
    task->setState(kDownloadStateAdded);
    return task;
}

// A one-file HTTP server on 127.0.0.1 that answers every request with the same body.
class OneFileServer {
public:
    OneFileServer(QByteArray body, QByteArray type)
        : body_(std::move(body)), type_(std::move(type))
    {
        // Port 0 lets the system pick a free one, so test runs can't collide; url() reads the
        // chosen port back. Requests are answered from this thread's event loop, so a caller that
        // blocks this thread would wait for ever.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request can arrive in pieces. Bytes are gathered until the blank line that
                    // ends the headers, and only then is the request counted and answered.
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n")) return;
                    ++requests_;
                    request_.clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type_ + "\r\nContent-Length: " +
                                  QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
                    // Closes only after the pending bytes are written, so the reply is not cut
                    // short.
                    socket->disconnectFromHost();
                });
                // The socket is deleted later because this runs inside its own signal.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    int requests() const { return requests_; }

private:
    QTcpServer server_;
    QByteArray body_;
    QByteArray type_;
    QByteArray request_;
    int requests_ = 0;
};

// PNG is lossless and the image has no alpha, so a test can compare a decoded pixel with the exact
// colour it asked for.
QByteArray pngBytes(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class DownloadRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DownloadTest::clearMoviesFolder();
        // The default manager is shared by the whole process, so tasks of an earlier test would
        // otherwise still be listed.
        DownloadManager::defaultManager().setDownloadTasks({});
        // Nothing listens at this bus address, so the connection fails and no banner reaches a
        // real desktop. They are recorded and can be counted.
        QUserNotificationCenter::sharedUserNotificationCenter().setConnection(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quellix-bus"), QStringLiteral("no-bus")));
        // 400 chunks of 1000 bytes with a delay keep a download going while a test pauses or
        // deletes it. A test that needs another behaviour configures the programs again.
        fakes_.configure(QStringLiteral("CHUNKS=400\nCHUNK_BYTES=1000\nDELAY=0.1\n"));
    }
    void TearDown() override
    {
        // Tasks are cancelled while the manager still lists them; after the lists are emptied
        // there would be no way to reach them from here and a program could run on into the next
        // test.
        for (const auto& task : DownloadManager::defaultManager().downloadTasks()) task->cancel();
        DownloadManager::defaultManager().setDownloadTasks({});
    }
    FakePrograms fakes_;
};

// Under the application's style sheet the delete sign still draws: its light pixels make a visible cross.
TEST_F(DownloadRowTest, TheDeleteControlDrawsItsSignUnderTheApplicationStyle)
{
    auto* app = static_cast<QApplication*>(QCoreApplication::instance());
    // The style belongs to the application and not to the row, so the old sheet is kept and put
    // back for the tests that follow.
    const QString sheet = app->styleSheet();
    DarkTheme::install(*app);
    Row row;
    row.setTask(annieTask());
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    // The delete button is shown only while the pointer is over the row, so it has to be hovered
    // before it can be grabbed.
    QVTest::moveLikeUser(&row, QPoint(row.width() / 2, row.height() / 2));
    ASSERT_TRUE(QVTest::waitUntil([&] { return row.closeConvertBtn()->isVisible(); }));
    EXPECT_EQ(row.closeConvertBtn()->accessibleName(), QStringLiteral("Delete"));
    const QImage sign = row.closeConvertBtn()->grab().toImage();
    // Counts pixels with a grey value above 160 on a scale of 0 to 255: white counts with 255, the
    // dark background does not. A button that draws no sign would stay near zero.
    int light = 0;
    for (int y = 0; y < sign.height(); ++y)
        for (int x = 0; x < sign.width(); ++x) light += qGray(sign.pixel(x, y)) > 160 ? 1 : 0;
    EXPECT_GE(light, 12) << "light pixels of the sign";
    app->setStyleSheet(sheet);
}

TEST_F(DownloadRowTest, TheButtonFollowsTheStatus)
{
    struct Case {
        quint64 status;
        const char* title;
        const char* hex;
    };
    const Case cases[] = {{0, "Pause", "#FFFFFF"}, {1, "Retry", "#FF4A61"},    {2, "Waiting...", "#FFFFFF"},
                          {3, "Continue", "#23CDCC"}, {5, "Download", "#23CDCC"}};
    Row row;
    // One row goes through all the cases, so each status must also undo the look that the previous
    // one left.
    for (const Case& c : cases) {
        row.setStatus(c.status);
        EXPECT_EQ(row.startBtn()->text(), QString::fromLatin1(c.title));
        EXPECT_EQ(row.status(), c.status);
    }
    // The finished mark is only stored: the button keeps its look.
    row.setStatus(Row::kFinishedMark);
    // The last case was status 5, so "Download" is the text that has to remain.
    EXPECT_EQ(row.startBtn()->text(), QStringLiteral("Download"));
    // The value is above the largest signed 64-bit number, so the row has to store and return the
    // status as unsigned.
    EXPECT_EQ(row.status(), 18446744073709541679ull);
}

TEST_F(DownloadRowTest, ProgressOfOtherTasksFailedRowsWaitingRowsAndOtherLinks)
{
    auto task = annieTask();
    auto other = annieTask(QStringLiteral("https://example.com/watch/else"));
    Row row;
    row.setTask(task);
    row.progressLbl()->setText(QStringLiteral("7 sec(s) left"));
    // Hides the button first, so that its return can only come from the notification.
    row.hiddenUI(true);
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadProgressChangeNotification), other.get());
    EXPECT_FALSE(row.downloadBtnView()->isHidden()) << "any progress shows the button";
    EXPECT_EQ(row.status(), kDownloadStateAdded);
    // The text put in the label has reached the task. That is how a new row for the same task can
    // show it again further down.
    EXPECT_EQ(task->statusString(), QStringLiteral("7 sec(s) left"));

    // A failed row ignores its own task's progress.
    row.setStatus(kDownloadStateFailed);
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadProgressChangeNotification), task.get());
    // Progress that arrives after a failure must not turn the row back to downloading and hide the
    // retry button.
    EXPECT_EQ(row.status(), kDownloadStateFailed);
    EXPECT_EQ(row.startBtn()->text(), QStringLiteral("Retry"));

    // A waiting row's press starts nothing; a begin post of another link does nothing.
    row.setStatus(kDownloadStateWaiting);
    // Calls the button's action directly, so the check covers the row's own decision whatever the
    // button's look.
    row.downloadAction();
    EXPECT_FALSE(task->isRunning());
    EXPECT_EQ(row.status(), kDownloadStateWaiting);
    row.setStatus(kDownloadStateAdded);
    // A begin request has no sender and names its download only by link, so a row must compare
    // that link with its task's before it starts.
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(DownloadInfoWindow::kBeginDownloadTaskNoti), nullptr,
                                                         {{QStringLiteral("url"), other->originalUrlLink()}});
    EXPECT_FALSE(task->isRunning());
    EXPECT_EQ(row.status(), kDownloadStateAdded);

    // A row made again for the task (also from the task's saved entry) shows what the task is: its progress,
    // its pause, its failure and why.
    task->updateStatusWithProgress(0.5, 2048, 0);
    task->setState(kDownloadStateDownloading);
    Row again;
    again.setTask(task);
    // Half of 2048 bytes is 1024, which gives 1KB of 2KB.
    EXPECT_EQ(again.sizeLabel()->text(), QStringLiteral("1.Downloading(1KB/2KB)"));
    EXPECT_EQ(again.progressLbl()->text(), QStringLiteral("7 sec(s) left"));
    // The bar's width follows the same 0.5; one pixel is allowed for rounding.
    EXPECT_NEAR(again.progressWidthConstant(), again.progressBgView()->width() * 0.5, 1);
    EXPECT_EQ(again.fileNameLabel()->text(), QStringLiteral("Row clip"));
    EXPECT_EQ(again.startBtn()->text(), QStringLiteral("Pause"));

    task->setState(kDownloadStatePaused);
    // A separate task made from the saved form, so what the row shows can't come from the live
    // object.
    const auto restored = DownloadTask::taskForSavedInfo(task->info());
    Row paused;
    paused.setTask(restored);
    paused.show();
    // Gives the shown row time to be laid out before its widths are compared.
    QVTest::pumpFor(50);
    EXPECT_EQ(paused.startBtn()->text(), QStringLiteral("Continue"));
    EXPECT_EQ(paused.progressLbl()->text(), QStringLiteral("Paused"));
    EXPECT_TRUE(paused.progressBgView()->isVisibleTo(&paused)) << "a paused row shows its progress, not Start Downloading";
    EXPECT_NEAR(paused.progressWidthConstant(), paused.progressBgView()->width() * 0.5, 1);

    // Starts from the paused entry and replaces just the state and the reason, so these two alone
    // must turn the row into a failed one.
    QVariantMap entry = task->info();
    entry.insert(QLatin1String(kDownloadTaskStateKey), kDownloadStateFailed);
    entry.insert(QLatin1String(kDownloadTaskReasonKey), QStringLiteral("HTTP Error 500"));
    Row failed;
    failed.setTask(DownloadTask::taskForSavedInfo(entry));
    EXPECT_EQ(failed.startBtn()->text(), QStringLiteral("Retry"));
    EXPECT_EQ(failed.progressLbl()->text(), QStringLiteral("Download Failed: HTTP Error 500"));
}

TEST_F(DownloadRowTest, AFailingProgramShowsDownloadFailedAndRetriesAtMostThreeTimes)
{
    fakes_.configure(QStringLiteral("EXIT=1\nDELAY=0\n"));
    auto task = annieTask();
    DownloadManager::defaultManager().addDownloadTask(task);
    // Without a notification server every banner goes to the stand-in, which records it.
    const auto banners = [] {
        // A banner lands in one of two lists depending on whether a server took it, so the sum
        // counts it either way.
        const QUserNotificationCenter& center = QUserNotificationCenter::sharedUserNotificationCenter();
        return static_cast<int>(center.postedNotifications().size() + center.fallbackNotifications().size());
    };
    // The notification centre is shared and may hold banners from earlier tests, so only the
    // difference is compared.
    const int bannersBefore = banners();
    Row row;
    row.setTask(task);
    row.show();
    // The only click of the test: the three runs after the first are started by the row itself.
    QVTest::clickLikeUser(row.downloadBtnView());
    // The counter goes up with each failure: the first run makes it 1 and the third retry 4, where
    // the row gives up.
    ASSERT_TRUE(QVTest::waitUntil([&] { return row.retryTime() >= 4; }, 20000));
    // A mistaken fifth run needs time to start, or the count below would pass too early.
    QVTest::pumpFor(500);
    EXPECT_EQ(fakes_.runs(QStringLiteral("annie")).size(), 4) << "the first run and three retries";
    EXPECT_EQ(banners() - bannersBefore, 4) << "one banner per failure";
    const QUserNotificationCenter& center = QUserNotificationCenter::sharedUserNotificationCenter();
    const QUserNotification last =
        center.fallbackNotifications().isEmpty() ? center.postedNotifications().last() : center.fallbackNotifications().last();
    // The failure says why: here the program's status, as it printed no error line.
    const QString failed = QStringLiteral("Download Failed: ") + task->failureReason();
    EXPECT_TRUE(task->failureReason().contains(QLatin1String("exit status 1"))) << task->failureReason().toStdString();
    EXPECT_EQ(last.informativeText, QStringLiteral("Row clip ") + failed);
    EXPECT_EQ(last.contentImage, QStringLiteral("app_icon"));
    EXPECT_EQ(row.progressLbl()->text(), failed);
    EXPECT_TRUE(row.progressLbl()->styleSheet().contains(QStringLiteral("255, 59, 48")));
    EXPECT_EQ(row.status(), kDownloadStateFailed);
    EXPECT_EQ(row.startBtn()->text(), QStringLiteral("Retry"));
    EXPECT_EQ(task->state(), kDownloadStateFailed);
}

TEST_F(DownloadRowTest, DeleteAsksThenStopsAndRemovesTheTask)
{
    auto task = annieTask();
    DownloadManager::defaultManager().addDownloadTask(task);
    QWidget host;
    host.setGeometry(100, 100, 800, 400);
    // Owned by `host`, which deletes it at the end of the test, so it needs no delete here.
    Row* row = new Row(&host);
    row->setGeometry(0, 0, 800, Row::kRowHeight);
    host.show();
    row->setTask(task);
    QVTest::clickLikeUser(row->downloadBtnView());
    ASSERT_TRUE(task->isRunning());
    // The program is under way (its signal handlers are in place).
    ASSERT_TRUE(QVTest::waitUntil([&] { return row->sizeLabel()->text().startsWith(QStringLiteral("1.Downloading(")); }, 20000));

    QVTest::moveLikeUser(row, row->rect().center()); // the close button shows under the pointer
    QVTest::clickLikeUser(row->closeConvertBtn());
    DeleteWindow* confirm = row->deleteWindow();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->titleString(),
              QStringLiteral("Are you sure to delete the converting task? When you delete, it will not recover."));
    EXPECT_EQ(confirm->size(), QSize(320, 150));
    // Refusing comes first, as it must leave both the program and the list as they were.
    QVTest::clickLikeUser(confirm->cancelView());
    EXPECT_TRUE(task->isRunning());
    EXPECT_TRUE(DownloadManager::defaultManager().downloadTasks().contains(task));

    // The row lets go of the closed window a little later. Clicking delete again before that could
    // pick up the old window instead of a new one.
    QVTest::waitUntil([&] { return row->deleteWindow() == nullptr; }, 2000);
    QVTest::moveLikeUser(row, row->rect().center());
    QVTest::clickLikeUser(row->closeConvertBtn());
    ASSERT_NE(row->deleteWindow(), nullptr);
    QVTest::clickLikeUser(row->deleteWindow()->certainView());
    // The task leaves the list at once, but its program takes a while to stop, so the running
    // state is waited for separately.
    EXPECT_FALSE(DownloadManager::defaultManager().downloadTasks().contains(task));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !task->isRunning(); }, 20000));
    // Shows that the program was stopped by a signal and did not end by itself. It can record this
    // only once its handlers are set, which is why the test waited for progress before deleting.
    EXPECT_TRUE(fakes_.events(QStringLiteral("annie")).contains(QStringLiteral("terminated")));
}

TEST_F(DownloadRowTest, ThumbnailsComeFromLocalHttpOnly)
{
    OneFileServer server(pngBytes(QSize(32, 24), QColor(0x20, 0xC0, 0x40)), "image/png");
    auto read = [](const QString& url) {
        // readImage() blocks until it has a result, and the server answers from this thread.
        // Running the read on another thread while this one pumps events keeps the two from
        // waiting on each other.
        auto future = std::async(std::launch::async, [url] { return DownloadThumbnailReader::readImage(url, 5000000); });
        QVTest::waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
        return future.get();
    };
    const QImage image = read(server.url(QStringLiteral("/t.png")));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 24));
    EXPECT_EQ(QColor(image.pixel(16, 12)).green(), 0xC0);
    // At least one, as the reader may open the address more than once for a single picture.
    EXPECT_GE(server.requests(), 1);

    // Anything but http and https is never opened.
    const int requests = server.requests();
    EXPECT_TRUE(read(QStringLiteral("file:///etc/hosts")).isNull());
    // The scheme in front is not http although a valid http address follows, so a check that
    // looked for "http" anywhere in the text would let it through. The unchanged request count
    // shows that the server was not contacted.
    EXPECT_TRUE(read(QStringLiteral("concat:") + server.url(QStringLiteral("/t.png"))).isNull());
    EXPECT_EQ(server.requests(), requests);

    // The row: the clip's picture from the server; a file: clip gives the placeholder.
    auto task = annieTask();
    auto clip = std::make_shared<VPClipInfo>();
    clip->url = server.url(QStringLiteral("/clip"));
    // The row gets its picture from the clip of the first stream, so the test places the address
    // there.
    task->videoInfo()->streams.first()->clips = {clip};
    Row row;
    row.setTask(task);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !row.thumbnail().isNull(); }, 30000));
    EXPECT_EQ(row.thumbnail().size(), QSize(32, 24));
    // Rows made again for the task (every list change makes them anew) show its picture without a new fetch.
    const int fetched = server.requests();
    for (int i = 0; i < 3; ++i) {
        Row again;
        again.setTask(task);
        // Checked with no wait after setTask(), so the picture has to be at hand already and not
        // come from a fetch that happens to be quick.
        EXPECT_EQ(again.thumbnail().size(), QSize(32, 24));
    }
    // Leaves time for an unwanted fetch to reach the server before the count is compared.
    QVTest::pumpFor(300);
    EXPECT_EQ(server.requests(), fetched);
    // A row made while the fetch is under way gets the picture when it comes.
    auto slow = annieTask();
    slow->videoInfo()->streams.first()->clips = {clip};
    Row first;
    first.setTask(slow);
    // No events are handled between the two rows, so the fetch begun for the first has not been
    // delivered when the second is made. Both must get the picture when it arrives.
    Row second;
    second.setTask(slow);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !second.thumbnail().isNull() && !first.thumbnail().isNull(); }, 30000));
    EXPECT_EQ(second.thumbnail().size(), QSize(32, 24));

    auto local = annieTask();
    auto fileClip = std::make_shared<VPClipInfo>();
    fileClip->url = QStringLiteral("file:///etc/hosts");
    local->videoInfo()->streams.first()->clips = {fileClip};
    Row placeholderRow;
    placeholderRow.setTask(local);
    // The placeholder is an image too, so waiting for one that is not null also ends for a refused
    // address; isPlaceholder() then tells it from a real picture.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !placeholderRow.thumbnail().isNull(); }, 30000));
    EXPECT_TRUE(DownloadThumbnailReader::isPlaceholder(placeholderRow.thumbnail()));
}

} // namespace
