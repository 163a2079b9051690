/*
 * Drives the single-window downloader through its widgets: a look-up fills the stream lists, a
 * start hands the chosen stream to a task, and the task's end resets the button and may lead to a
 * project made of the parts. A local server plays the link service and fake programs play the
 * download tools, so answers and failures can be scripted. The fixture borrows one window that
 * outlives a test and therefore resets its fields first. Service, page factory and cookie store
 * are process-wide settings, cleared again afterwards. Waits spin the event loop, since replies
 * and program output arrive later.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "DownloadTestSupport.h"
#include "LinkServiceServer.h"
#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/QBaseTextField.h"
#include "download/DownloadCookieStore.h"
#include "download/DownloadTask.h"
#include "download/DownloadWebPage.h"
#include "download/DownloadWindow.h"
#include "download/VPVideoInfo.h"
#include "download/VideoLoginWindow.h"
#include "model/QVProject.h"

namespace {

using DownloadTest::FakePrograms;
using DownloadTest::LinkServiceServer;
using DownloadTest::serviceReply;
using Reply = LinkServiceServer::Reply;

// Doubles, so a product such as 3 * kGiB (3221225472) does not overflow a 32-bit int.
constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;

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

// Callers rely on the positions: 0 is hd, 1 is sd, and with audio the m4a stream is 2. A call
// builds new objects, so a test may change the result without touching another test's data.
std::shared_ptr<VPVideoInfo> twoStreams(bool withAudio = false)
{
    auto v = std::make_shared<VPVideoInfo>();
    v->site = QStringLiteral("Example Video");
    v->title = QStringLiteral("Evening by the harbour");
    v->streams = {stream(QStringLiteral("mp4"), QStringLiteral("hd"), 10 * 1048576), stream(QStringLiteral("mp4"), QStringLiteral("sd"), 5 * 1048576)};
    if (withAudio) v->streams.append(stream(QStringLiteral("m4a"), QStringLiteral("audio"), 3 * 1048576));
    return v;
}

QStringList items(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
    return out;
}

class DownloadWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
        DownloadTest::clearMoviesFolder();
        window = DownloadWindow::window();
        // The look-up test waits for videoInfo() to become non-null; a description left by an
        // earlier test would end that wait at once.
        window->setVideoInfo(nullptr);
        window->urlTF()->clear();
        window->titleTF()->clear();
        window->progressLbl()->clear();
        window->setHander(nullptr);
    }
    void TearDown() override
    {
        // startAction is a toggle, so without this check a press on an idle window would try to
        // start a download.
        if (window->task()) window->startAction(); // pauses and drops it
        // The test body's own server is already destroyed at this point, so the process-wide
        // settings must not carry over to the next test.
        LinkServiceServer::clearService();
        DownloadWebPage::setFactory(nullptr);
        DownloadCookieStore::setShared(nullptr);
        window->hide();
    }
    DownloadWindow* window = nullptr;
};

TEST_F(DownloadWindowTest, ListsShowQualityAndSizeAndTheTimeLeftFollowsTheRate)
{
    window->setVideoInfo(twoStreams());
    EXPECT_EQ(items(*window->videosBtn()), (QStringList{QStringLiteral("hd(10.00MB)"), QStringLiteral("sd(5.00MB)")}));
    EXPECT_EQ(window->audiosBtn()->count(), 0);
    EXPECT_EQ(window->platformTF()->text(), QStringLiteral("Example Video"));
    EXPECT_EQ(window->titleTF()->text(), QStringLiteral("Evening by the harbour"));
    // Equal texts stay two items.
    auto same = twoStreams();
    // The second stream now equals the first in quality and size, so both entries read
    // hd(10.00MB). If they were merged, the list positions would no longer match the stream
    // indices.
    same->streams.at(1)->quality = QStringLiteral("hd");
    same->streams.at(1)->size = 10 * 1048576;
    window->setVideoInfo(same);
    EXPECT_EQ(window->videosBtn()->count(), 2);

    // The time left is total * (1 - fraction) / rate. First row: half of 3 GiB is 1536 MiB, at 2
    // MiB/s 768 s, shown as 12 whole minutes. Second row: 1024 / 2 = 512 s gives 8 minutes, and
    // exactly 1 GiB still reads 1024MB. Third row: 3661 s is 1 h 1 min 1 s with the seconds
    // dropped, and 35.75 MiB rounds to 36MB.
    const struct {
        float fraction;
        double total;
        double rate;
        const char* text;
    } cases[] = {
        {0.5f, 3 * kGiB, 2 * kMiB, "50.00% | 3.00GB | 2MB/s | 剩余12分"},
        {0.0f, kGiB, 2 * kMiB, "0.00% | 1024MB | 2MB/s | 剩余8分"},
        {0.0f, 3661.0 * 1024 * 10, 10 * 1024, "0.00% | 36MB | 10KB/s | 剩余1小时1分"},
        {0.0f, 61.0 * 1024, 1024, "0.00% | 61KB | 1KB/s | 剩余1分"},
        {0.0f, 60.0 * 1024, 1024, "0.00% | 60KB | 1KB/s | 剩余60秒"},
        {1.25f, 60.0 * 1024, 1024, "125.00% | 60KB | 1KB/s | 剩余0秒"},
        {0.25f, 5 * kMiB, 0, "25.00% | 5MB | 0KB/s"},
    };
    // The later rows hold the edges: 61 s turns into minutes while 60 s stays in seconds, a
    // fraction above 1 gives 0 seconds instead of a negative time, and a rate of 0 leaves the time
    // out.
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadWindow::progressText(c.fraction, static_cast<float>(c.total), static_cast<float>(c.rate)),
                  QString::fromUtf8(c.text));
    }
}

TEST_F(DownloadWindowTest, LookUpShowsTheStreamsAndTheLoginFallbackReportsNothingFound)
{
    LinkServiceServer server;
    server.useAsService();
    // An empty field does nothing.
    window->downloadAction();
    EXPECT_TRUE(server.requests.isEmpty());

    window->urlTF()->setText(QStringLiteral("https://www.example.com/watch/1"));
    // The second argument of serviceReply sets the number of streams in the answer: 2 gives q0 and
    // q1 below, 0 gives an answer with nothing to show.
    server.replies = {Reply{200, serviceReply(200, 2)}};
    window->downloadAction();
    ASSERT_TRUE(QVTest::waitUntil([&] { return window->videoInfo() != nullptr; }, 30000));
    EXPECT_EQ(items(*window->videosBtn()), (QStringList{QStringLiteral("q0(1.00MB)"), QStringLiteral("q1(1.00MB)")}));
    EXPECT_EQ(window->titleTF()->text(), QStringLiteral("Clip"));

    // Nothing in either answer: the login window opens; closing it asks again with its cookies.
    DownloadWebPage::setFactory([](QWidget*) -> std::unique_ptr<DownloadWebPage> {
        // A page without a browser: it remembers the link it was told to load and has no view, so
        // the login window can open and close without any web content.
        struct Page : DownloadWebPage {
            void load(const QUrl& link) override { url_ = link; }
            QUrl url() const override { return url_; }
            QWidget* view() const override { return nullptr; }
            QUrl url_;
        };
        return std::make_unique<Page>();
    });
    // The counts below start from here. The replies are used in order: two for the look-up that
    // ends in the login window, the third for the one after it closes.
    server.requests.clear();
    server.replies = {Reply{200, serviceReply(200, 0)}, Reply{404, R"({"code":404})"}, Reply{200, serviceReply(200, 0)}};
    window->phraseAction();
    ASSERT_TRUE(QVTest::waitUntil([&] { return window->loginWindow() != nullptr; }, 30000));
    EXPECT_EQ(server.requests.size(), 2);
    // The guarded pointer turns null once the window is deleted, which is what the check after
    // closing relies on.
    QPointer<VideoLoginWindow> login = window->loginWindow();
    login->close();
    ASSERT_TRUE(QVTest::waitUntil([&] { return window->titleTF()->text() == QStringLiteral("未解析到链接中的视频"); }, 30000));
    EXPECT_EQ(server.requests.size(), 3);
    EXPECT_TRUE(server.requests.at(2).has("Cookie"));
    EXPECT_FALSE(login);
    // The earlier description stays.
    EXPECT_EQ(window->videosBtn()->count(), 2);

    // A service error shows nothing: the fields keep their contents.
    server.replies = {Reply{200, serviceReply(200, 0)}, Reply{403, R"({"code":403,"error":"login required"})"}};
    window->phraseAction();
    // The log was not cleared since the last step, so 3 earlier requests plus 2 for this look-up
    // make 5.
    ASSERT_TRUE(QVTest::waitUntil([&] { return server.requests.size() == 5; }, 30000));
    // A received request does not mean that its answer has been handled. The extra 300 ms give a
    // login window time to appear before its absence is checked.
    QVTest::pumpFor(300);
    EXPECT_FALSE(window->loginWindow());
    EXPECT_EQ(window->titleTF()->text(), QStringLiteral("未解析到链接中的视频"));

    // Without a service nothing is asked and no login opens.
    LinkServiceServer::clearService();
    window->phraseAction();
    EXPECT_EQ(window->titleTF()->text(), QStringLiteral("The link-parsing service is not set up."));
    EXPECT_FALSE(window->loginWindow());
}

// Follows the start button as a toggle: without a task it starts one, with a task it pauses and
// drops it, and the next press builds a new task from the same fields.
TEST_F(DownloadWindowTest, StartPauseStartRunsTwiceAndANonWebLinkIsRefused)
{
    FakePrograms fakes;
    fakes.configure(QStringLiteral("CHUNKS=200\nCHUNK_BYTES=1000\nDELAY=0.1\n"));
    window->setVideoInfo(twoStreams());
    window->urlTF()->setText(QStringLiteral("ftp://example.com/v.mp4"));
    window->startAction();
    EXPECT_FALSE(window->task());
    EXPECT_EQ(window->progressLbl()->text(), QStringLiteral("Only http and https links can be downloaded."));
    EXPECT_EQ(window->startBtn()->text(), QStringLiteral("Start Downloading"));

    window->urlTF()->setText(QStringLiteral("https://streams.example/v/3"));
    // Picks the second entry, because a window that ignored the selection and used index 0 would
    // otherwise pass.
    window->videosBtn()->setCurrentIndex(1);
    window->startAction();
    ASSERT_TRUE(window->task());
    EXPECT_EQ(window->task()->selectIndex(), 1);
    EXPECT_EQ(window->videoInfo()->videoIndex, 1u);
    // No audio list: the index matches no stream.
    EXPECT_EQ(window->videoInfo()->audioIndex, static_cast<quint64>(-1));
    EXPECT_EQ(window->startBtn()->text(), QStringLiteral("Pause Downloading"));
    ASSERT_TRUE(QVTest::waitUntil([&] { return fakes.runs(QStringLiteral("annie")).size() == 1; }, 20000));
    ASSERT_TRUE(QVTest::waitUntil([&] { return window->progressLbl()->text().contains(QLatin1String("%")); }, 20000));
    QVTest::grabWidget(*window, QStringLiteral("download"), QStringLiteral("DownloadWindowRunning"));

    window->startAction();
    EXPECT_FALSE(window->task());
    EXPECT_EQ(window->startBtn()->text(), QStringLiteral("Start Downloading"));
    window->startAction();
    ASSERT_TRUE(window->task());
    ASSERT_TRUE(QVTest::waitUntil([&] { return fakes.runs(QStringLiteral("annie")).size() == 2; }, 20000));
    const auto runs = fakes.runs(QStringLiteral("annie"));
    EXPECT_EQ(runs.at(0), runs.at(1));
}

TEST_F(DownloadWindowTest, TheTasksEndShowsFinishedOrFailedAndResetsTheButton)
{
    FakePrograms fakes;
    QV_REQUIRE_FIXTURE(video, "tasks_video.mp4");
    const struct {
        QString conf;
        const char* text;
    } cases[] = {
        {QStringLiteral("EXIT=2\n"), "Download Failed"},
        {QStringLiteral("PARTS='%1'\nDELAY=0\n").arg(video), "Download Finished"},
    };
    int handled = 0;
    window->setHander([&](const std::shared_ptr<QVProject>&) { ++handled; });
    for (const auto& c : cases) {
        fakes.configure(c.conf);
        window->setVideoInfo(twoStreams());
        window->urlTF()->setText(QStringLiteral("https://streams.example/v/4"));
        window->startAction();
        ASSERT_TRUE(window->task());
        // The window lets go of its task at the end, so a null task() marks success and failure
        // alike; the label tells them apart.
        ASSERT_TRUE(QVTest::waitUntil([&] { return !window->task(); }, 60000)) << c.text;
        EXPECT_EQ(window->progressLbl()->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(window->startBtn()->text(), QStringLiteral("Start Downloading"));
    }
    // The parts are not named video0.mp4 ...: no project is made.
    EXPECT_EQ(handled, 0);
}

TEST_F(DownloadWindowTest, AProjectIsMadeOfThePartsOnDisk)
{
    QV_REQUIRE_FIXTURE(video, "tasks_video.mp4");
    QV_REQUIRE_FIXTURE(tone, "tone.m4a");
    QV_REQUIRE_FIXTURE(shortClip, "short.mp4");
    const QDir folder(QVTest::makeTempDir(QStringLiteral("parts")));
    // Stream 2 is the audio one, yet audioIndex is set to 0: that index counts within the audio
    // streams, not within the whole list.
    auto info = twoStreams(true);
    info->videoIndex = 0;
    info->audioIndex = 0;
    // Two video parts (the second missing) and three audio parts (one missing, one shorter than 1 s).
    info->streams.at(0)->clips.append(std::make_shared<VPClipInfo>(*info->streams.at(0)->clips.first()));
    auto audio = info->streams.at(2);
    auto shortPart = std::make_shared<VPClipInfo>();
    // Part files are found by kind, clip position and the clip's ext, so this clip at position 1
    // is audio1.mp4 between two m4a neighbours.
    shortPart->ext = QStringLiteral("mp4");
    audio->clips = {audio->clips.first(), shortPart, audio->clips.first()};
    // The folder is still empty, and with no part on disk the result is null rather than an empty
    // project.
    EXPECT_FALSE(DownloadWindow::projectWithParts(*info, folder.path()));

    ASSERT_TRUE(QFile::copy(video, folder.filePath(QStringLiteral("video0.mp4"))));
    ASSERT_TRUE(QFile::copy(tone, folder.filePath(QStringLiteral("audio0.m4a"))));
    ASSERT_TRUE(QFile::copy(shortClip, folder.filePath(QStringLiteral("audio1.mp4"))));
    const std::shared_ptr<QVProject> project = DownloadWindow::projectWithParts(*info, folder.path());
    ASSERT_TRUE(project);
    // Of five clips, video0 and audio0 remain: video1 and audio2 have no file, and audio1 is
    // shorter than a second.
    EXPECT_EQ(project->allSources().size(), 2);
    EXPECT_EQ(project->videoSize(), QSizeF(320, 180));
    EXPECT_EQ(project->projectPath(), DownloadWindow::projectPathForVideoInfo(*info));
    EXPECT_TRUE(QFileInfo::exists(QDir(project->projectPath()).filePath(QStringLiteral("data.plist"))));
}

TEST_F(DownloadWindowTest, LooksRightEmptyAndLookedUp)
{
    window->resize(DownloadWindow::kWidth, DownloadWindow::kHeight);
    QVTest::grabWidget(*window, QStringLiteral("download"), QStringLiteral("DownloadWindowEmpty"));
    window->urlTF()->setText(QStringLiteral("https://www.example.com/watch/evening-by-the-harbour"));
    window->setVideoInfo(twoStreams(true));
    window->progressLbl()->setText(DownloadWindow::progressText(0.5f, static_cast<float>(3 * kGiB), static_cast<float>(2 * kMiB)));
    window->progressIndicator()->setValue(50);
    const auto grab = QVTest::grabWidget(*window, QStringLiteral("download"), QStringLiteral("DownloadWindowLookedUp"));
    ASSERT_TRUE(grab.ok());
    // The progress line fits its label.
    EXPECT_LE(window->progressLbl()->sizeHint().width(), window->progressLbl()->width());
    // Negative section numbers count from the end, so the last three path components are compared
    // and the folders before them may differ between machines.
    EXPECT_EQ(DownloadWindow::projectPathForVideoInfo(*twoStreams()).section(QLatin1Char('/'), -3),
              QStringLiteral("Quellix Converter/Project/Evening by the harbour"));
    auto hostile = twoStreams();
    // The title becomes a folder name, so separators and dots in it must not lead the project path
    // out of its folder.
    hostile->title = QStringLiteral("../../etc");
    EXPECT_FALSE(DownloadWindow::projectPathForVideoInfo(*hostile).contains(QLatin1String("..")));
}

} // namespace
