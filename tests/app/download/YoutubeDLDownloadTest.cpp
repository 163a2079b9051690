// The link download with the first downloader program as it is installed (Debian's yt-dlp) against a media
// server of the test's own on 127.0.0.1: the look-up of a direct link, the download with its progress, pause
// and resume, cancel, failures, the download lists across a restart, and the link window's road to a finished file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "DownloadTestSupport.h"
#include "MediaServer.h"
#include "ModalDriver.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "controls/widgets/ApplicationModalRun.h"
#include "controls/widgets/QBaseTextField.h"
#include "download/DownloadInfoWindow.h"
#include "download/DownloadManager.h"
#include "download/DownloadTask.h"
#include "download/DownloadTexts.h"
#include "download/DownloaderProgram.h"
#include "download/InputDownloadUrlWindow.h"
#include "download/PasteWatcher.h"
#include "download/StreamsCell.h"
#include "download/ToolBoxDownloadDetailView.h"
#include "download/VPVideoInfo.h"
#include "download/VideoDownloadTool.h"

namespace {

using DownloadTest::ModalDriver;

using DownloadTest::MediaServer;
using DownloadTest::Recorder;
using Program = VideoDownloadTool::Program;

// Generous bounds: the program is a Python program that starts slowly on a loaded machine.
constexpr int kLookUpMs = 90000;
constexpr int kDownloadMs = 120000;

// The fixed seed gives the same bytes in each run, and a shorter result is the beginning of a
// longer one. Each byte is written in the loop, so the uninitialized buffer never shows.
QByteArray mediaBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(82);
    for (char& c : data) c = static_cast<char>(generator.generate() & 0xff);
    return data;
}

// A file that cannot be opened reads as empty, which then fails the comparison with the served
// bytes.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The answer of one look-up. The program starts as Annie so that a check for YoutubeDL cannot pass
// on a default, and done is kept apart from info and error so that the wait does not depend on
// which of them is set.
struct LookUp {
    std::optional<QVariantMap> info;
    Program program = Program::Annie;
    std::optional<QVError> error;
    bool done = false;
};

// Turns the look-up's callback into a plain return value by running the event loop until it has
// come. The callback shares ownership of the result, so an answer that arrives after the time
// limit still writes to live memory; the caller then gets a LookUp without info.
LookUp lookUpWithProgram(const QString& link)
{
    auto result = std::make_shared<LookUp>();
    VideoDownloadTool::fetchVideoInfoCommand(link, [result](const std::optional<QVariantMap>& info, const QString&,
                                                            Program program, const std::optional<QVError>& error) {
        result->info = info;
        result->program = program;
        result->error = error;
        result->done = true;
    });
    EXPECT_TRUE(QVTest::waitUntil([result] { return result->done; }, kLookUpMs));
    return *result;
}

// Gives each test its own media server, an emptied movies folder and no stored download lists, so
// that checks on whole folders and list sizes hold. The helpers take the clip from look-up to task
// to a paused partial file.
class YoutubeDLDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running, so the machine needs the
        // program only for these tests.
        if (QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty()) GTEST_SKIP() << "yt-dlp is not installed";
        DownloadTest::clearMoviesFolder();
        QFile::remove(DownloadManager::downloadDataPath());
        server.setFile("/clip.mp4", data);
    }

    // The description of the served clip as the link window makes it: the program's answer read by its reader.
    std::shared_ptr<VPVideoInfo> lookUpClip()
    {
        const LookUp answer = lookUpWithProgram(link);
        // An EXPECT and a null return, since the ASSERT macros work only in functions that return
        // void; callers check the pointer themselves.
        EXPECT_TRUE(answer.info.has_value()) << (answer.error ? answer.error->localizedDescription().toStdString() : "");
        if (!answer.info) return nullptr;
        EXPECT_EQ(answer.program, Program::YoutubeDL);
        return DownloaderProgram::forProgram(answer.program).readAnswer(*answer.info, link);
    }

    // Makes a task for the first stream but does not start it, so that a test can add it to a
    // manager or set up the server first.
    std::shared_ptr<DownloadTask> taskFor(const std::shared_ptr<VPVideoInfo>& video)
    {
        auto task = DownloadTask::taskForVideoInfo(video);
        task->setOriginalUrlLink(link);
        task->setSelectIndex(0);
        task->setState(kDownloadStateAdded);
        return task;
    }

    QString partialFile() const
    {
        // The program writes to the final name plus ".part" until the file is complete. The name
        // follows from the title "clip" and the type "mp4", so this fits only the fixture's own
        // link.
        return QDir(VideoDownloadTool::youtubeDownloadPath()).filePath(QStringLiteral("clip.mp4.part"));
    }

    // Starts the task, lets the server hold at `offset` and pauses the task once the partial file holds bytes.
    void pauseMidway(const std::shared_ptr<DownloadTask>& task, qint64 offset)
    {
        // Set before the start, as a transfer on the same machine could otherwise run past the
        // offset before the hold takes effect.
        server.holdAt(offset);
        task->start();
        ASSERT_TRUE(task->isRunning()) << task->failureReason().toStdString();
        // Bytes the server has sent may still be under way, so the file itself must hold some
        // before the pause means anything.
        ASSERT_TRUE(QVTest::waitUntil([&] { return server.bytesSent() >= offset && QFileInfo(partialFile()).size() > 0; },
                                      kDownloadMs));
        task->pause();
        // pause() returns before the program has ended. Only after its end is the size of the
        // partial file final, which the later check of the range needs.
        ASSERT_TRUE(QVTest::waitUntil([&] { return !task->isRunning(); }, kDownloadMs));
        // Released only now, so that the paused run cannot receive the rest of the clip.
        server.release();
    }

    MediaServer server;
    // 3 MiB, large enough to stop the transfer at 512 KiB or 1 MiB with much of it still to come.
    const QByteArray data = mediaBytes(3 * 1024 * 1024);
    // Members are initialized in the order of their declaration, so the server must stay above the
    // link that asks it for an address.
    const QString link = server.url("/clip.mp4");
    // Records just these three notifications; tests count them by name, or by name and task.
    Recorder recorder{{QString::fromLatin1(kDownloadProgressChangeNotification), QString::fromLatin1(kDownloadFinishNotification),
                       QString::fromLatin1(kDownloadFailedNotification)}};
};

TEST_F(YoutubeDLDownloadTest, ADirectLinkIsALinkAndOffersItsOneStream)
{
    // A numeric host, a port, a plain local name and an IPv6 address in brackets must all pass,
    // and the fixture's own link is of the first kind.
    for (const QString& l : {link, QStringLiteral("http://127.0.0.1:8765/clip.mp4"), QStringLiteral("http://media.local/clip.mp4"),
                             QStringLiteral("https://[::1]:8443/a.mp4")})
        EXPECT_TRUE(DownloadTexts::isHttpUrl(l)) << l.toStdString();
    const std::shared_ptr<VPVideoInfo> video = lookUpClip();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->title, QStringLiteral("clip"));
    EXPECT_EQ(video->downloader, QString::fromLatin1(kYoutubeDLProgramName));
    ASSERT_EQ(video->streams.size(), 1);
    ASSERT_TRUE(video->streams.first()->youtubeInfo);
    EXPECT_EQ(video->streams.first()->youtubeInfo->formatType, QStringLiteral("mp4"));
    // The program's own wording of the format, passed back to it.
    EXPECT_FALSE(video->streams.first()->youtubeInfo->formatID.isEmpty());

    // A link the server does not know: the look-up fails with the program's reason.
    const LookUp missing = lookUpWithProgram(server.url("/nothing.mp4"));
    EXPECT_FALSE(missing.info.has_value());
    ASSERT_TRUE(missing.error.has_value());
    // The server answers 404 for a path that was never given to setFile, and that number has to
    // survive into the message shown.
    EXPECT_TRUE(missing.error->localizedDescription().contains(QLatin1String("404"))) << missing.error->localizedDescription().toStdString();
}

TEST_F(YoutubeDLDownloadTest, ADownloadShowsRisingProgressAndLandsByteIdenticalInTheFinishedList)
{
    const std::shared_ptr<VPVideoInfo> video = lookUpClip();
    ASSERT_TRUE(video);
    DownloadManager manager;
    auto task = taskFor(video);
    manager.addDownloadTask(task);
    // The progress handler writes to both lists by reference, so they must be alive as long as
    // reports can come.
    QList<float> fractions;
    QList<float> totals;
    task->setProgress([&](float fraction, float total, float) {
        fractions << fraction;
        totals << total;
    });
    // 3 MB in 64 kB steps every 15 ms: about 0.7 s of progress.
    server.pace(64 * 1024, 15);
    task->start();
    // Waiting for the finished list, not only for the file, also covers the manager's move of the
    // task between its lists.
    ASSERT_TRUE(QVTest::waitUntil([&] { return manager.completeTasks().contains(task); }, kDownloadMs))
        << task->failureReason().toStdString();
    EXPECT_TRUE(manager.downloadTasks().isEmpty());
    const QString file = QDir(VideoDownloadTool::youtubeDownloadPath()).filePath(QStringLiteral("clip.mp4"));
    EXPECT_EQ(video->videoFilePath, file);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(fileBytes(file) == data);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".part")));
    // The answer gave no size: the total comes from the program's progress lines.
    // At least the first line's report and the last one's; more on a machine that keeps up.
    ASSERT_GE(fractions.size(), 2);
    // Equal neighbours are allowed: the progress may stand still but not fall.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_LT(fractions.first(), 0.5f);
    EXPECT_FLOAT_EQ(fractions.last(), 1.0f);
    // 3145728 is below 2^24, so a float holds it exactly and an exact comparison is sound.
    EXPECT_EQ(totals.last(), static_cast<float>(data.size()));
    EXPECT_GT(task->rate(), 0.0f);
    EXPECT_EQ(recorder.count(kDownloadFinishNotification, task.get()), 1);
    EXPECT_EQ(recorder.count(kDownloadFailedNotification), 0);
}

TEST_F(YoutubeDLDownloadTest, PauseKeepsThePartialAndResumeGoesOnWithARangeRequest)
{
    const std::shared_ptr<VPVideoInfo> video = lookUpClip();
    ASSERT_TRUE(video);
    auto task = taskFor(video);
    pauseMidway(task, 1024 * 1024);
    EXPECT_EQ(task->state(), kDownloadStatePaused);
    const qint64 partial = QFileInfo(partialFile()).size();
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, data.size());
    // Time for a late report: the end of a paused program must count neither as finished nor as
    // failed.
    QVTest::pumpFor(300);
    EXPECT_EQ(recorder.count(kDownloadFinishNotification), 0);
    EXPECT_EQ(recorder.count(kDownloadFailedNotification), 0);

    // Marks where the resumed run's requests begin, so that those of the look-up and the first run
    // are not searched.
    const qsizetype before = server.requests.size();
    task->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return recorder.count(kDownloadFinishNotification, task.get()) == 1; }, kDownloadMs))
        << task->failureReason().toStdString();
    EXPECT_TRUE(fileBytes(video->videoFilePath) == data);
    // The resumed run asked for the rest of the file from what the partial file held.
    bool ranged = false;
    // One matching request is enough, as the program may send others with another range or none.
    // With 900000 bytes on disk the expected header is "bytes=900000-".
    for (qsizetype i = before; i < server.requests.size(); ++i)
        ranged = ranged || server.requests.at(i).range == "bytes=" + QByteArray::number(partial) + '-';
    EXPECT_TRUE(ranged);
}

TEST_F(YoutubeDLDownloadTest, CancelLeavesNoFile)
{
    const std::shared_ptr<VPVideoInfo> video = lookUpClip();
    ASSERT_TRUE(video);
    auto running = taskFor(video);
    // The hold keeps the clip from completing before cancel() is called.
    server.holdAt(512 * 1024);
    running->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return QFileInfo(partialFile()).size() > 0; }, kDownloadMs));
    running->cancel();
    // The file is looked for only after the program has ended, since until then it may still be
    // writing.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !running->isRunning(); }, kDownloadMs));
    server.release();
    // Hidden files are listed too, so a leftover whose name starts with a dot would also fail
    // this.
    EXPECT_EQ(QDir(VideoDownloadTool::youtubeDownloadPath()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A paused download that is cancelled (as a delete does) leaves nothing either.
    auto paused = taskFor(lookUpClip());
    pauseMidway(paused, 512 * 1024);
    ASSERT_TRUE(QFileInfo::exists(partialFile()));
    // The program ended with the pause, so there is nothing to wait for: the partial file must be
    // gone when cancel() returns.
    paused->cancel();
    EXPECT_EQ(QDir(VideoDownloadTool::youtubeDownloadPath()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVTest::pumpFor(200);
    EXPECT_EQ(recorder.count(kDownloadFinishNotification), 0);
}

// A delete drops the task from its list at once; the program's end still removes the partial file.
TEST_F(YoutubeDLDownloadTest, ADeletedRunningDownloadLeavesNoPartialFileWhenNothingHoldsItsTask)
{
    DownloadManager manager;
    auto task = taskFor(lookUpClip());
    manager.addDownloadTask(task);
    server.holdAt(512 * 1024);
    task->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return QFileInfo(partialFile()).size() > 0; }, kDownloadMs));
    // Watches the task without keeping it alive. After the delete and the reset below, neither the
    // manager nor the test holds it, so its end shows that the last user, the running program's
    // side, has let go.
    std::weak_ptr<DownloadTask> weak = task;
    task->cancel();
    manager.deleteDownloadTaskThoroughly(task);
    task.reset();
    ASSERT_TRUE(QVTest::waitUntil([&] { return weak.expired(); }, kDownloadMs)) << "the task goes once its program has ended";
    // The server holds until the task is gone, so the folder is empty because of the clean-up and
    // not because the download completed.
    server.release();
    EXPECT_EQ(QDir(VideoDownloadTool::youtubeDownloadPath()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(YoutubeDLDownloadTest, AServerErrorOrAMissingProgramEndsFailedWithItsReason)
{
    const std::shared_ptr<VPVideoInfo> video = lookUpClip();
    ASSERT_TRUE(video);
    auto task = taskFor(video);
    // Set only after the look-up, which needs a working answer from the same server.
    server.failWith(500);
    task->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return recorder.count(kDownloadFailedNotification, task.get()) == 1; }, kDownloadMs));
    EXPECT_EQ(task->state(), kDownloadStateFailed);
    EXPECT_TRUE(task->failureReason().contains(QLatin1String("HTTP Error 500"))) << task->failureReason().toStdString();
    // The program adds a request to report the problem to many of its errors; that part is of no
    // use to the user and is cut from the reason.
    EXPECT_FALSE(task->failureReason().contains(QLatin1String("please report"))) << task->failureReason().toStdString();
    // A listener that sees only the notification must get the same text as one that asks the task.
    for (const Notification& n : recorder.posts)
        if (n.name == QLatin1String(kDownloadFailedNotification))
            EXPECT_EQ(n.userInfo.value(QLatin1String(kDownloadErrorKey)).toString(), task->failureReason());
    EXPECT_EQ(recorder.count(kDownloadFinishNotification), 0);

    // Without the program on PATH the failure names it.
    const QByteArray savedPath = qgetenv("PATH");
    // PATH now names a new empty folder, so the search for the program finds nothing.
    qputenv("PATH", QVTest::makeTempDir(QStringLiteral("nopath")).toLocal8Bit());
    auto missing = taskFor(video);
    missing->start();
    // PATH belongs to the whole process, so it is put back as soon as start() returns. The checks
    // that follow do not wait, because this failure is known before start() returns.
    qputenv("PATH", savedPath);
    EXPECT_FALSE(missing->isRunning());
    EXPECT_EQ(missing->state(), kDownloadStateFailed);
    EXPECT_TRUE(missing->failureReason().contains(QLatin1String("\"youtube-dl\" was not found"))) << missing->failureReason().toStdString();
    // Counted for this task alone, as the recorder already holds the failure of the first one.
    EXPECT_EQ(recorder.count(kDownloadFailedNotification, missing.get()), 1);
}

TEST_F(YoutubeDLDownloadTest, ARestartKeepsBothListsAndARunningDownloadResumesFromItsPartialFile)
{
    // A second name, so that the finished file and the partial one can lie in the same folder
    // without clashing.
    server.setFile("/done.mp4", mediaBytes(200 * 1024));
    // Held by pointer so that it can be destroyed in mid-test, which plays the part of the
    // application's end.
    auto first = std::make_unique<DownloadManager>();
    // A finished download.
    const std::shared_ptr<VPVideoInfo> doneVideo = [&] {
        const LookUp answer = lookUpWithProgram(server.url("/done.mp4"));
        return answer.info ? DownloaderProgram::forProgram(answer.program).readAnswer(*answer.info, server.url("/done.mp4")) : nullptr;
    }();
    ASSERT_TRUE(doneVideo);
    auto done = DownloadTask::taskForVideoInfo(doneVideo);
    done->setOriginalUrlLink(server.url("/done.mp4"));
    first->addDownloadTask(done);
    done->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return first->completeTasks().contains(done); }, kDownloadMs))
        << done->failureReason().toStdString();
    // A download that is running when the application ends: the quit path ends its program.
    auto running = taskFor(lookUpClip());
    first->addDownloadTask(running);
    server.holdAt(1024 * 1024);
    running->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return QFileInfo(partialFile()).size() > 0; }, kDownloadMs));
    // Ends the program without marking the task as paused by the user. The end must not be taken
    // for a failure either, so the task stays in the downloading state.
    first->endAllDownloads();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !running->isRunning(); }, kDownloadMs));
    server.release();
    // Read after the program's end and before the restart; the resumed request must begin at
    // exactly this byte.
    const qint64 partial = QFileInfo(partialFile()).size();
    EXPECT_EQ(running->state(), kDownloadStateDownloading) << "the end of the application is no pause of the user";
    EXPECT_EQ(recorder.count(kDownloadFailedNotification), 0);
    // From here on, the second manager knows only what loadData() reads back.
    first.reset();

    DownloadManager second;
    second.loadData();
    ASSERT_EQ(second.downloadTasks().size(), 1);
    ASSERT_EQ(second.completeTasks().size(), 1);
    const std::shared_ptr<DownloadTask> restored = second.downloadTasks().first();
    // Stored as downloading but restored as paused, since no program runs for it until start() is
    // called.
    EXPECT_EQ(restored->state(), kDownloadStatePaused);
    EXPECT_EQ(restored->originalUrlLink(), link);
    const std::shared_ptr<DownloadTask> finished = second.completeTasks().first();
    EXPECT_EQ(finished->videoInfo()->videoFilePath, doneVideo->videoFilePath);
    EXPECT_TRUE(QFileInfo(finished->videoInfo()->videoFilePath).isFile());

    const qsizetype before = server.requests.size();
    restored->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return second.completeTasks().contains(restored); }, kDownloadMs))
        << restored->failureReason().toStdString();
    EXPECT_TRUE(fileBytes(restored->videoInfo()->videoFilePath) == data);
    // The partial file is found only under its old name; a new name would start the download from
    // the first byte.
    EXPECT_EQ(restored->videoInfo()->videoFilePath, QDir(VideoDownloadTool::youtubeDownloadPath()).filePath(QStringLiteral("clip.mp4")))
        << "the same name as before the restart";
    bool ranged = false;
    for (qsizetype i = before; i < server.requests.size(); ++i)
        ranged = ranged || server.requests.at(i).range == "bytes=" + QByteArray::number(partial) + '-';
    EXPECT_TRUE(ranged);
    // The one finished before the restart and the one just resumed.
    EXPECT_EQ(second.completeTasks().size(), 2);
    // ".ytdl" is the file in which the program keeps the state of a download made of fragments.
    EXPECT_TRUE(QDir(VideoDownloadTool::youtubeDownloadPath()).entryList({QStringLiteral("*.part"), QStringLiteral("*.ytdl")}, QDir::Files).isEmpty());
}

TEST_F(YoutubeDLDownloadTest, TheLinkWindowOffersADirectLinksStreamWhoseDownloadLandsInTheFinishedList)
{
    // The link window adds its task to this shared manager, so both lists are emptied before the
    // test and again at its end, to keep other tests apart from it.
    DownloadManager& manager = DownloadManager::defaultManager();
    manager.setDownloadTasks({});
    manager.setCompleteTasks({});
    std::unique_ptr<InputDownloadUrlWindow> window(InputDownloadUrlWindow::window());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->inputField()->setFocus();
    QTest::keyClicks(window->inputField(), link);
    QStringList rows;
    std::shared_ptr<ToolBoxDownloadDetailView> row;
    // Set up before the confirm click, since the chooser is modal and may keep that click from
    // returning. The handler answers false until the chooser is visible and has rows, and acts
    // only then, so each row's type is collected once.
    ModalDriver driver([&](QWidget* modal) {
        auto* chooser = dynamic_cast<DownloadInfoWindow*>(modal);
        if (!chooser || !chooser->isVisible() || chooser->rows().isEmpty()) return false;
        for (StreamsCell* cell : chooser->rows()) rows << cell->fileType()->text();
        QVTest::clickLikeUser(chooser->rows().first());
        QVTest::clickLikeUser(chooser->confirmView());
        // The Download tab's row for the new task, there before the chooser's begin post.
        if (manager.downloadTasks().size() == 1) {
            // The row is given its task while the download is still ahead, so the finished mark
            // checked at the end has to come from following the task. The pointer lives outside
            // the handler to keep the row alive after the chooser has closed.
            row = std::make_shared<ToolBoxDownloadDetailView>();
            row->setTask(manager.downloadTasks().first());
            row->resize(700, ToolBoxDownloadDetailView::kRowHeight);
            row->show();
        }
        return true;
    });
    QVTest::clickLikeUser(window->confirmView());
    ASSERT_TRUE(QVTest::waitUntil([&] { return driver.done(); }, kLookUpMs));
    EXPECT_EQ(rows, QStringList{QStringLiteral("mp4")});
    ASSERT_TRUE(row);
    // value(0) gives a null pointer for an empty list, which the next check reports, where first()
    // would abort in a debug build.
    const std::shared_ptr<DownloadTask> task = manager.downloadTasks().value(0);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->videoInfo()->downloader, QString::fromLatin1(kYoutubeDLProgramName));
    ASSERT_TRUE(QVTest::waitUntil([&] { return manager.completeTasks().contains(task); }, kDownloadMs))
        << task->failureReason().toStdString();
    EXPECT_TRUE(fileBytes(task->videoInfo()->videoFilePath) == data);
    EXPECT_EQ(row->status(), ToolBoxDownloadDetailView::kFinishedMark);
    // The row goes before the lists are emptied, so that it does not watch the task while they are
    // being cleared.
    row.reset();
    manager.setDownloadTasks({});
    manager.setCompleteTasks({});
    PasteWatcher::pasteBoardDidChange(nullptr);
}

// The program's output lines, as the adapter reads them.
TEST(YoutubeDLProgramTest, ReadsItsProgressFileAndErrorLines)
{
    const DownloaderProgram& program = DownloaderProgram::forProgram(Program::YoutubeDL);
    // After the prefix come the bytes so far, the total, the estimated total, the speed and the
    // seconds left; the program writes "NA" for a value it does not know.
    const auto p = program.readProgressLine(QStringLiteral("[quellix-progress] 1024 3000000 NA 100970.5 29"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->downloaded, 1024);
    EXPECT_EQ(p->total, 3000000);
    EXPECT_DOUBLE_EQ(p->speed, 100970.5);
    EXPECT_DOUBLE_EQ(p->secondsLeft, 29);
    const auto estimated = program.readProgressLine(QStringLiteral("[quellix-progress] 10 NA 5000.0 NA NA"));
    ASSERT_TRUE(estimated);
    // The exact total is NA, so the estimate 5000.0 takes its place; the unknown speed reads as 0.
    EXPECT_EQ(estimated->total, 5000);
    EXPECT_EQ(estimated->speed, 0);
    // Without a single known number there is no progress to show, and the line gives nothing.
    EXPECT_FALSE(program.readProgressLine(QStringLiteral("[quellix-progress] NA NA NA NA NA")));
    // The program's usual progress wording lacks the prefix and is passed over, so the result does
    // not depend on how that wording looks.
    EXPECT_FALSE(program.readProgressLine(QStringLiteral("[download] 10.0% of 3.00MiB")));
    // All that follows the prefix is the path, including its space.
    EXPECT_EQ(program.readFileLine(QStringLiteral("[quellix-file] /v/a b.mp4")), std::optional<QString>(QStringLiteral("/v/a b.mp4")));
    EXPECT_FALSE(program.readFileLine(QStringLiteral("/v/a.mp4")));
    // The mark "ERROR: ", the extractor with its "None: " and everything from "(caused by" on are
    // cut, which leaves the sentence that tells the user something.
    EXPECT_EQ(program.readErrorLine(QStringLiteral("ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found "
                                                   "(caused by <HTTPError 404: 'Not Found'>); please report this issue on ...")),
              std::optional<QString>(QStringLiteral("Unable to download webpage: HTTP Error 404: Not Found")));
    // Only a bracketed tag at the front is cut; "[Errno 28]" in the middle belongs to the message.
    EXPECT_EQ(program.readErrorLine(QStringLiteral("ERROR: unable to open for writing: [Errno 28] No space left")),
              std::optional<QString>(QStringLiteral("unable to open for writing: [Errno 28] No space left")));
    EXPECT_FALSE(program.readErrorLine(QStringLiteral("WARNING: something")));
    // A transfer error carries a "\r" inside its line; the lines are split at "\n" alone.
    const QStringList lines = VideoDownloadTool::outputLines(
        QStringLiteral("[download]  10.0%\r[download]  20.0%\nERROR: \r[download] Got error: 1000 bytes read, 2000 more expected\r\n"));
    // The two progress texts joined by "\r" are one line, and the closing "\r\n" adds no empty
    // third one.
    ASSERT_EQ(lines.size(), 2);
    // Behind "ERROR: " stands a "\r" and the tag "[download]"; both go, and so does the "\r" at
    // the end.
    EXPECT_EQ(program.readErrorLine(lines.last()),
              std::optional<QString>(QStringLiteral("Got error: 1000 bytes read, 2000 more expected")));
}

// Several entries of one link come one JSON object a line.
TEST(YoutubeDLProgramTest, AnAnswerOfSeveralLinesIsItsEntries)
{
    // Text that is not one JSON object is read line by line, and the objects are put in a new map
    // under "entries" in their order.
    const auto two = VideoDownloadTool::dictionaryWithJsonString(
        QStringLiteral("{\"title\": \"a\", \"playlist_index\": 1}\n{\"title\": \"b\", \"playlist_index\": 2}\n"));
    ASSERT_TRUE(two);
    const QVariantList entries = two->value(QStringLiteral("entries")).toList();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(1).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("b"));
    // A single object comes back as it is, with no "entries" around it.
    const auto one = VideoDownloadTool::dictionaryWithJsonString(QStringLiteral("{\"title\": \"a\"}\n"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->value(QStringLiteral("title")).toString(), QStringLiteral("a"));
    EXPECT_FALSE(VideoDownloadTool::dictionaryWithJsonString(QStringLiteral("no\njson")));
}

// The chooser's rows: the program's default first, then its formats best first; a picture alone is merged with
// the best sound; names leave room, in bytes, for the files the program writes beside them.
TEST(YoutubeDLProgramTest, OffersTheDefaultSelectionFirstAndPlansNamesWithRoomForFragments)
{
    const DownloaderProgram& program = DownloaderProgram::forProgram(Program::YoutubeDL);
    // Builds one entry of the format list. The program writes "none" for a codec when the format
    // has no such track; width and height stay invalid unless given, as for sound.
    auto format = [](const char* id, const char* ext, const char* v, const char* a, QVariant w = {}, QVariant h = {}) {
        return QVariantMap{{QStringLiteral("format_id"), QString::fromLatin1(id)}, {QStringLiteral("ext"), QString::fromLatin1(ext)},
                           {QStringLiteral("vcodec"), QString::fromLatin1(v)},     {QStringLiteral("acodec"), QString::fromLatin1(a)},
                           {QStringLiteral("width"), w},                           {QStringLiteral("height"), h}};
    };
    // 80 characters of 3 bytes each in UTF-8 and 235 of one byte make 475 bytes, well over the 255
    // that a file name may have on common Linux file systems.
    const QString cjk = QString(80, QChar(0x4E2D)) + QString(235, QLatin1Char('x'));
    const QString link = QStringLiteral("http://127.0.0.1:1/manifest.mpd");
    const auto video = program.readAnswer({{QStringLiteral("title"), cjk},
                                           {QStringLiteral("ext"), QStringLiteral("mp4")},
                                           {QStringLiteral("vcodec"), QStringLiteral("avc1.64001f")},
                                           {QStringLiteral("acodec"), QStringLiteral("mp4a.40.2")},
                                           {QStringLiteral("width"), 1280},
                                           {QStringLiteral("height"), 720},
                                           {QStringLiteral("formats"), QVariantList{format("sb0", "mhtml", "none", "none"), format("audio-1", "m4a", "none", "mp4a.40.2"),
                                                                                    format("video-7", "mp4", "avc1.64001f", "none", 1280, 720)}}},
                                          link);
    // The default selection, the picture and the sound make three; "sb0" has neither picture nor
    // sound and is dropped.
    ASSERT_EQ(video->streams.size(), 3) << "a storyboard is no choice";
    EXPECT_TRUE(video->streams.at(0)->youtubeInfo->isBestSelection());
    // The fields beside "formats" describe the default selection, so its size comes from the 1280
    // and 720 there.
    EXPECT_EQ(video->streams.at(0)->youtubeInfo->resolution, QStringLiteral("1280x720"));
    // The list has the sound before the picture and the rows have them the other way round,
    // because the program lists its formats from worst to best.
    EXPECT_EQ(video->streams.at(1)->youtubeInfo->kind(), YoutubeFormat::Kind::PictureOnly);
    EXPECT_EQ(video->streams.at(2)->youtubeInfo->kind(), YoutubeFormat::Kind::SoundOnly);

    // Gives the value that follows an option, or an empty string when the option is missing or
    // stands last, so a missing option fails the comparison.
    auto argumentAfter = [](const QStringList& arguments, const char* option) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
    };
    const auto best = program.planDownload(*video, 0, link, QString(), QString());
    ASSERT_TRUE(best);
    // The best picture with the best sound merged in, or else the best single file that has both.
    EXPECT_EQ(argumentAfter(best.value().arguments, "-f"), QStringLiteral("bv*+ba/b"));
    EXPECT_EQ(argumentAfter(best.value().arguments, "--merge-output-format"), QStringLiteral("mp4"));
    const auto picture = program.planDownload(*video, 1, link, QString(), QString());
    ASSERT_TRUE(picture);
    // The chosen picture with the best sound, and after the slash the picture alone for a site
    // that offers no separate sound.
    EXPECT_EQ(argumentAfter(picture.value().arguments, "-f"), QStringLiteral("video-7+ba/video-7"));
    const auto sound = program.planDownload(*video, 2, link, QString(), QString());
    ASSERT_TRUE(sound);
    // Sound needs no partner, so its id is passed by itself.
    EXPECT_EQ(argumentAfter(sound.value().arguments, "-f"), QStringLiteral("audio-1"));

    // The longest file beside the download, a fragment of one part of the merge, fits in 255 bytes.
    const QString stem = QFileInfo(best.value().expectedFile).completeBaseName();
    // 50 of these characters are 150 bytes, so the cut comes from the end and leaves the beginning
    // readable.
    EXPECT_TRUE(stem.startsWith(QString(50, QChar(0x4E2D))));
    // The added ending is 35 bytes long, which leaves at most 220 for the stem.
    const QByteArray longest = (stem + QStringLiteral("_2.fvideo-7.mp4.part-Frag12345.part")).toUtf8();
    EXPECT_LE(longest.size(), 255) << longest.size();
    EXPECT_GT(stem.toUtf8().size(), 150) << "no more is cut than the room needs";
}

// A description that has no format list is the one format of a direct link; "title" is the title, without the
// id that "_filename" carries.
TEST(YoutubeDLProgramTest, ReadsTheTitleAndADirectLinksOneFormat)
{
    const DownloaderProgram& program = DownloaderProgram::forProgram(Program::YoutubeDL);
    const auto direct = program.readAnswer({{QStringLiteral("title"), QStringLiteral("Clip: one")},
                                            {QStringLiteral("_filename"), QStringLiteral("Clip: one [abc].mp4")},
                                            {QStringLiteral("url"), QStringLiteral("http://h/c.mp4")},
                                            {QStringLiteral("format_id"), QStringLiteral("mp4")},
                                            {QStringLiteral("ext"), QStringLiteral("mp4")},
                                            {QStringLiteral("filesize"), 1234}},
                                           QStringLiteral("http://h/c.mp4"));
    // The colon stays in the title; making a name fit for the file system is a matter for the
    // download's plan, not for the description.
    EXPECT_EQ(direct->title, QStringLiteral("Clip: one"));
    // With no "formats" in the answer, its own format_id, ext and filesize make up the one stream.
    ASSERT_EQ(direct->streams.size(), 1);
    EXPECT_EQ(direct->streams.first()->youtubeInfo->formatID, QStringLiteral("mp4"));
    EXPECT_EQ(direct->streams.first()->youtubeInfo->fileSizeString, QStringLiteral("1234"));
    // A direct link tells no width or height, and the row shows dashes in their place.
    EXPECT_EQ(direct->streams.first()->youtubeInfo->resolution, QStringLiteral("--"));
    // Approximate sizes stand in for missing ones.
    const auto listed = program.readAnswer(
        {{QStringLiteral("title"), QStringLiteral("T")},
         {QStringLiteral("formats"), QVariantList{QVariantMap{{QStringLiteral("format_id"), QStringLiteral("18")},
                                                              {QStringLiteral("ext"), QStringLiteral("mp4")},
                                                              {QStringLiteral("filesize"), QVariant::fromValue(nullptr)},
                                                              {QStringLiteral("filesize_approx"), 777}}}}},
        QStringLiteral("https://www.youtube.com/watch?v=x"));
    // One row in all, whereas the longer list in the test above got an extra row for the default
    // selection.
    ASSERT_EQ(listed->streams.size(), 1);
    // "filesize" is present but null, so finding the key is not enough: the value must be usable,
    // or else "filesize_approx" with its 777 is taken.
    EXPECT_EQ(listed->streams.first()->youtubeInfo->fileSizeString, QStringLiteral("777"));
}

} // namespace
