/*
 * Runs download tasks against fake downloader programs and checks what they leave behind:
 * arguments, notifications, the completion call, the task's state and files. A test writes the
 * fakes' settings first, then starts a task over a hand-made video description and waits on a
 * condition with a time limit. Fakes, recorder and completion record are fresh for each test,
 * while the user defaults, the shared cookie store and the Movies folder outlive a test and are
 * reset by the code here. Parts are cut with ffmpeg and results measured with ffprobe.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DownloadTestSupport.h"
#include "download/DownloadCookieStore.h"
#include "download/DownloadTask.h"
#include "download/VPVideoInfo.h"
#include "download/VideoDownloadTool.h"
#include "download/detail/DownloadProgressSampler.h"
#include "download/detail/DownloadValues.h"
#include "foundation/UserDefaults.h"
#include "QVTestSupport.h"
#include "system/ChildProcess.h"

namespace {

using DownloadTest::FakePrograms;
using DownloadTest::Recorder;

// These strings also name the fakes' logs: runs(kAnnie) reads annie.argv and events(kYoutube)
// reads youtube-dl.events.
const QString kYoutube = QStringLiteral("youtube-dl");
const QString kAnnie = QStringLiteral("annie");

// The standard output of a program run to its end.
QString runToEnd(const QString& program, const QStringList& arguments)
{
    ChildProcess child;
    ChildProcess::Options options;
    options.standardOutput = ChildProcess::Options::Channel::Pipe;
    options.standardError = ChildProcess::Options::Channel::Null;
    // A program that cannot be started gives an empty text, so the caller sees a failed comparison
    // or a duration of 0.
    if (!child.start(program, arguments, options)) return {};
    QByteArray out;
    while (!child.standardOutputEnded()) out += child.readStandardOutput(100);
    // The output is drained before this wait, because a child that fills an unread pipe blocks in
    // its write and would not end.
    child.waitForFinished(30000);
    // Trimming drops the final line break; with it, probeStreams would split off an empty last
    // entry and give "video,audio,".
    return QString::fromUtf8(out).trimmed();
}

// "codec_type" of every stream and the duration in seconds.
QString probeStreams(const QString& path)
{
    // csv=p=0 leaves out the section name, so each stream gives one bare word on its own line, and
    // a file with picture and sound becomes "video,audio" in stream order.
    return runToEnd(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                                QStringLiteral("stream=codec_type"), QStringLiteral("-of"),
                                                QStringLiteral("csv=p=0"), path})
        .split(QLatin1Char('\n'))
        .join(QLatin1Char(','));
}

double probeDuration(const QString& path)
{
    return runToEnd(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                                QStringLiteral("format=duration"), QStringLiteral("-of"),
                                                QStringLiteral("csv=p=0"), path})
        .toDouble();
}

// Copies length seconds of input, beginning at start, without re-encoding. Since -c copy moves
// whole packets, a piece can differ slightly from the length asked for, so durations are compared
// with a tolerance. ffmpeg does not create folders, hence the mkpath, and -y keeps it from asking
// about an existing output.
void cut(const QString& input, double start, double length, const QString& output)
{
    QDir().mkpath(QFileInfo(output).absolutePath());
    runToEnd(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"),
                                        QString::number(start), QStringLiteral("-i"), input, QStringLiteral("-t"),
                                        QString::number(length), QStringLiteral("-c"), QStringLiteral("copy"), output});
}

// A first-program description with formats, or a second-program one with streams of the given sizes.
std::shared_ptr<VPVideoInfo> youtubeVideo(const QString& title, const QString& formatID, const QString& size,
                                          const QString& ext = QStringLiteral("mp4"))
{
    // The size is a text inside youtubeInfo here; stream->size keeps its default, unlike in
    // annieVideo.
    auto video = std::make_shared<VPVideoInfo>();
    video->title = title;
    auto stream = std::make_shared<VPStreamInfo>();
    stream->youtubeInfo = std::make_shared<YoutubeFormat>();
    stream->youtubeInfo->formatID = formatID;
    stream->youtubeInfo->formatType = ext;
    stream->youtubeInfo->fileSizeString = size;
    video->streams = {stream};
    return video;
}

// Makes one stream per entry of sizes and pairs ids with them by position: {1000, 2000} with
// {"hd", "sd"} gives hd of 1000 bytes and sd of 2000. Streams past the end of ids get an empty
// key. The order counts, since a task's select index picks from this list.
std::shared_ptr<VPVideoInfo> annieVideo(const QString& title, QList<qint64> sizes, QStringList ids = {})
{
    auto video = std::make_shared<VPVideoInfo>();
    video->title = title;
    for (int i = 0; i < sizes.size(); ++i) {
        auto stream = std::make_shared<VPStreamInfo>();
        stream->size = sizes.at(i);
        stream->streamIDKey = i < ids.size() ? ids.at(i) : QString();
        auto clip = std::make_shared<VPClipInfo>();
        clip->ext = QStringLiteral("ts");
        stream->clips = {clip};
        video->streams.append(stream);
    }
    return video;
}

// The first program's download arguments: no configuration or cache of the user's, its progress and its file
// on its own lines, and the output template, format and link.
QStringList youtubeArguments(const QString& outputTemplate, const QString& format, const QString& link)
{
    // Tests compare the whole list, so the order is part of the check. The bracketed markers set
    // progress and file lines apart from other output, and "--" ends the options, so a link
    // beginning with a dash is still taken as a link.
    return {QStringLiteral("--no-config"), QStringLiteral("--no-cache-dir"), QStringLiteral("--no-playlist"),
            QStringLiteral("--newline"), QStringLiteral("--progress"), QStringLiteral("--progress-template"),
            QStringLiteral("download:[quellix-progress] %(progress.downloaded_bytes)s %(progress.total_bytes)s "
                           "%(progress.total_bytes_estimate)s %(progress.speed)s %(progress.eta)s"),
            QStringLiteral("--print"), QStringLiteral("after_move:[quellix-file] %(filepath)s"), QStringLiteral("--continue"),
            QStringLiteral("-o"), outputTemplate, QStringLiteral("-f"), format, QStringLiteral("--"), link};
}

// What the completion callback delivered. count tells a missing call (0) from a repeated one (2 or
// more); error and folder hold the values of the latest call.
struct Ends {
    int count = 0;
    std::optional<QVError> error;
    QString folder;
};

// Builds a task in the added state, ready for start(). The callback holds its own reference to
// ends, so a late call still writes to live memory. Where a test waits for count == 1, give each
// task a separate Ends, because calls from several tasks add up in a shared one.
std::shared_ptr<DownloadTask> makeTask(std::shared_ptr<VPVideoInfo> video, const QString& link, qint64 selectIndex,
                                       std::shared_ptr<Ends> ends)
{
    auto task = DownloadTask::taskForVideoInfo(std::move(video));
    task->setOriginalUrlLink(link);
    task->setSelectIndex(selectIndex);
    task->setState(kDownloadStateAdded);
    task->setComplention([ends](const std::shared_ptr<VPVideoInfo>&, const QString& folder, const std::optional<QVError>& error) {
        ++ends->count;
        ends->error = error;
        ends->folder = folder;
    });
    return task;
}

// Gives each test an empty Movies folder, its own fake programs and a recorder of three download
// notifications. The folder must be empty because output names depend on what is there: a second
// "video" becomes video_2. Members are destroyed in reverse order, so the recorder stops observing
// before fakes withdraws its programs folder setting.
class DownloadTaskTest : public ::testing::Test {
protected:
    void SetUp() override { DownloadTest::clearMoviesFolder(); }
    // One test sets this key. Removing it here works even when an ASSERT leaves that test early,
    // so its site rule cannot reach later tests.
    void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(kDownloadStreamIDSiteKey)); }

    FakePrograms fakes;
    Recorder recorder{{QString::fromLatin1(kDownloadProgressChangeNotification), QString::fromLatin1(kDownloadFinishNotification),
                       QString::fromLatin1(kDownloadFailedNotification)}};
    std::shared_ptr<Ends> ends = std::make_shared<Ends>();
    QString download() const { return VideoDownloadTool::youtubeDownloadPath(); }
};

// Compares the complete argument list of each run. The first program's cases cover a percent sign
// in the title, the form of the format ID and a file name already taken; the second program's
// cover choosing a stream by number or by its ID.
TEST_F(DownloadTaskTest, EachProgramGetsItsArguments)
{
    // Adds a host for which the second program selects by stream ID, as it does for bilibili: the
    // last two cases expect "sd", while example.com gets "1" for index 0.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("streams.example"), QString::fromLatin1(kDownloadStreamIDSiteKey));
    fakes.configure(QStringLiteral("CHUNKS=1\nDELAY=0\n"));
    const QString yt = QStringLiteral("https://www.youtube.com/watch?v=1");
    const QString youku = QStringLiteral("https://v.youku.com/v_show/id_1");
    const QString other = QStringLiteral("https://example.com/v/1");
    // On the YouTube link "0137" loses its leading zero and becomes "137", while the youku link
    // keeps it, and "hls-720p" passes unchanged. A "%" in the title is doubled because the output
    // template reads a single one as the start of a field. The empty text after -c means that
    // there is no cookie file.
    struct Case {
        std::shared_ptr<VPVideoInfo> video;
        QString link;
        qint64 selectIndex;
        QString program;
        QStringList arguments; // "@temp" stands for the title's download folder
    } cases[] = {
        {youtubeVideo(QStringLiteral("a 100% video"), QStringLiteral("0137"), QStringLiteral("1000")), yt, 0, kYoutube,
         youtubeArguments(download() + QStringLiteral("/a 100%% video.%(ext)s"), QStringLiteral("137"), yt)},
        {youtubeVideo(QStringLiteral("video"), QStringLiteral("hls-720p"), QStringLiteral("1000")), yt, 0, kYoutube,
         youtubeArguments(download() + QStringLiteral("/video.%(ext)s"), QStringLiteral("hls-720p"), yt)},
        // The file of the run before is there: a download of the same title writes beside it.
        {youtubeVideo(QStringLiteral("video"), QStringLiteral("0137"), QStringLiteral("1000")), youku, 0, kYoutube,
         youtubeArguments(download() + QStringLiteral("/video_2.%(ext)s"), QStringLiteral("0137"), youku)},
        {annieVideo(QStringLiteral("clip"), {1000, 2000}, {QStringLiteral("hd"), QStringLiteral("sd")}), other, 0, kAnnie,
         {QStringLiteral("-c"), QString(), QStringLiteral("-o"), QStringLiteral("@temp"), QStringLiteral("-f"), QStringLiteral("1"),
          QStringLiteral("--"), other}},
        {annieVideo(QStringLiteral("clip"), {1000, 2000}, {QStringLiteral("hd"), QStringLiteral("sd")}),
         QStringLiteral("https://www.bilibili.com/video/1"), 1, kAnnie,
         {QStringLiteral("-c"), QString(), QStringLiteral("-o"), QStringLiteral("@temp"), QStringLiteral("-f"), QStringLiteral("sd"),
          QStringLiteral("--"), QStringLiteral("https://www.bilibili.com/video/1")}},
        {annieVideo(QStringLiteral("clip"), {1000, 2000}, {QStringLiteral("hd"), QStringLiteral("sd")}),
         QStringLiteral("https://streams.example/v/2"), 1, kAnnie,
         {QStringLiteral("-c"), QString(), QStringLiteral("-o"), QStringLiteral("@temp"), QStringLiteral("-f"), QStringLiteral("sd"),
          QStringLiteral("--"), QStringLiteral("https://streams.example/v/2")}},
    };
    // Keep the order of the cases: the Movies folder is not cleared between them, and the third
    // expects video_2 because the second left its file there.
    for (const Case& c : cases) {
        // Without this, runs() would also return the earlier cases' arguments and the comparison
        // with a single run would fail.
        fakes.clearLogs();
        auto task = makeTask(c.video, c.link, c.selectIndex, ends);
        task->start();
        ASSERT_TRUE(task->isRunning()) << c.link.toStdString();
        EXPECT_EQ(task->state(), kDownloadStateDownloading);
        ASSERT_TRUE(QVTest::waitUntil([&] { return !task->isRunning(); }, 20000));
        QStringList expected = c.arguments;
        // The placeholder is resolved here because the folder's path is built from each case's
        // title.
        expected.replaceInStrings(QStringLiteral("@temp"), VideoDownloadTool::downloadPath(c.video->title, false));
        EXPECT_EQ(fakes.runs(c.program), QList<QStringList>{expected}) << c.link.toStdString();
    }
}

// The second program gets its cookies through a file named after -c, so the value must not show in
// the argument list, which other processes can read. The text and mode of that file are checked
// through the fake's own records, because the file is gone by the time the test looks.
TEST_F(DownloadTaskTest, CookiesReachTheSecondProgramInAPrivateFileRemovedAfterTheRun)
{
    DownloadCookie cookie;
    cookie.name = QStringLiteral("session");
    cookie.value = QStringLiteral("s3cret");
    cookie.domain = QStringLiteral(".example.com");
    DownloadCookieStore::setShared(std::make_shared<DownloadFixedCookieStore>(QList<DownloadCookie>{cookie}));
    fakes.configure(QStringLiteral("CHUNKS=1\nDELAY=0\n"));
    auto task = makeTask(annieVideo(QStringLiteral("clip"), {1000}), QStringLiteral("https://www.example.com/v"), 0, ends);
    task->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !task->isRunning(); }, 20000));
    // The store is shared by the whole process, so the fixed one is dropped before the ASSERT
    // below can leave the test.
    DownloadCookieStore::setShared(nullptr);
    const QStringList argv = fakes.runs(kAnnie).value(0);
    // The eight entries are -c, the cookie file, -o, the folder, -f, the format, "--" and the
    // link. value(0) gives an empty list when nothing ran, so this check also guards argv.at(1)
    // below.
    ASSERT_EQ(argv.size(), 8);
    EXPECT_FALSE(argv.join(QLatin1Char(' ')).contains(QLatin1String("s3cret")));
    EXPECT_EQ(fakes.read(QStringLiteral("annie.cookie")), QStringLiteral("session=s3cret;"));
    EXPECT_EQ(fakes.read(QStringLiteral("annie.cookie-mode")).trimmed(), QStringLiteral("600"));
    EXPECT_FALSE(QFileInfo::exists(argv.at(1)));

    // Over plain http the program gets no cookies.
    fakes.clearLogs();
    DownloadCookieStore::setShared(std::make_shared<DownloadFixedCookieStore>(QList<DownloadCookie>{cookie}));
    // Cookie and host are as before, so the scheme alone makes the difference.
    auto plain = makeTask(annieVideo(QStringLiteral("clip2"), {1000}), QStringLiteral("http://www.example.com/v"), 0, ends);
    plain->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !plain->isRunning(); }, 20000));
    DownloadCookieStore::setShared(nullptr);
    EXPECT_EQ(fakes.runs(kAnnie).value(0).value(1), QString());
}

TEST_F(DownloadTaskTest, PausePostsNothingAndResumeRepeatsTheArguments)
{
    // Six chunks with a delay between them leave time to pause after the first. CHILD=1 has the
    // fake start a helper and record its process ID.
    fakes.configure(QStringLiteral("CHUNKS=6\nCHUNK_BYTES=1000\nDELAY=0.2\nCHILD=1\n"));
    auto task = makeTask(youtubeVideo(QStringLiteral("video"), QStringLiteral("22"), QStringLiteral("6000")),
                         QStringLiteral("https://www.youtube.com/watch?v=1"), 0, ends);
    task->start();
    const QString part = QDir(download()).filePath(QStringLiteral("video.mp4.part"));
    // Both conditions are needed: the size shows that there is something to resume, and the child
    // file must be filled before the process ID is read from it.
    ASSERT_TRUE(QVTest::waitUntil([&] { return QFileInfo(part).size() >= 1000 && !fakes.read(QStringLiteral("youtube-dl.child")).isEmpty(); }, 20000));
    const int helper = fakes.read(QStringLiteral("youtube-dl.child")).trimmed().toInt();
    task->pause();
    EXPECT_EQ(task->state(), kDownloadStatePaused);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !task->isRunning(); }, 20000));
    // The interrupt reached the program and the helper it started.
    EXPECT_TRUE(fakes.events(kYoutube).contains(QStringLiteral("interrupted")));
    EXPECT_TRUE(QVTest::waitUntil([helper] { return DownloadTest::processGone(helper); }, 10000));
    // Taken after the program has ended, so that posts made up to then are left out and the 300 ms
    // that follow must stay silent.
    const int postsWhilePaused = recorder.posts.size();
    QVTest::pumpFor(300);
    EXPECT_EQ(recorder.posts.size(), postsWhilePaused);
    EXPECT_EQ(recorder.count(kDownloadFinishNotification), 0);
    EXPECT_EQ(ends->count, 0);
    EXPECT_TRUE(QFileInfo::exists(part));

    // configure replaces all settings, so leaving out CHILD means the resumed run has no helper.
    fakes.configure(QStringLiteral("CHUNKS=6\nCHUNK_BYTES=1000\nDELAY=0.02\n"));
    task->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return ends->count == 1; }, 30000));
    EXPECT_FALSE(ends->error.has_value());
    // 6 chunks of 1000 bytes: the second run completed the partial file and did not append a full
    // copy to it.
    EXPECT_EQ(QFileInfo(QDir(download()).filePath(QStringLiteral("video.mp4"))).size(), 6000);
    const QList<QStringList> runs = fakes.runs(kYoutube);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.at(0), runs.at(1));
    EXPECT_EQ(recorder.count(kDownloadFinishNotification), 1);
}

// Here the paused program's end arrives when a newer run is already current. It must not be taken
// for the newer run's end, which would complete the task twice or report a half-written file as
// finished.
TEST_F(DownloadTaskTest, AResumeBeforeThePausedRunEndedPostsNoFinishForIt)
{
    fakes.configure(QStringLiteral("CHUNKS=4\nCHUNK_BYTES=1000\nDELAY=0.1\n"));
    auto task = makeTask(youtubeVideo(QStringLiteral("video"), QStringLiteral("22"), QStringLiteral("4000")),
                         QStringLiteral("https://www.youtube.com/watch?v=1"), 0, ends);
    task->start();
    // Pausing before the first program has logged its arguments could leave a single entry in the
    // log, so the test waits for that entry.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !fakes.runs(kYoutube).isEmpty(); }, 20000));
    // Pause and resume at once: the old run's end has not been seen yet. A second start does nothing more.
    task->pause();
    task->start();
    task->start();
    EXPECT_EQ(task->state(), kDownloadStateDownloading);
    ASSERT_TRUE(QVTest::waitUntil([&] { return ends->count == 1; }, 30000));
    // Gives an unwanted second completion time to arrive before the counts are checked.
    QVTest::pumpFor(200);
    // Two runs, not three: the start after the pause launched one, and the repeated start found
    // the task already downloading.
    EXPECT_EQ(fakes.runs(kYoutube).size(), 2);
    EXPECT_EQ(recorder.count(kDownloadFinishNotification), 1);
    EXPECT_EQ(ends->count, 1);
    EXPECT_EQ(QFileInfo(QDir(download()).filePath(QStringLiteral("video.mp4"))).size(), 4000);
}

// Different failures must share one outcome: the failed state, one callback with an error, one
// failed notification and no finish. The cases are a nonzero exit of either program, an exit code
// of 0 that left no file, and a link with the file scheme.
TEST_F(DownloadTaskTest, FailingProgramsEndInTheFailedState)
{
    struct Case {
        const char* conf;
        std::shared_ptr<VPVideoInfo> video;
        QString link;
    } cases[] = {
        {"EXIT=3\n", youtubeVideo(QStringLiteral("video"), QStringLiteral("22"), QStringLiteral("100")), QStringLiteral("https://www.youtube.com/w")},
        {"EXIT=2\n", annieVideo(QStringLiteral("clip"), {100}), QStringLiteral("https://example.com/v")},
        {"EXIT=0\nPARTS=' '\n", annieVideo(QStringLiteral("empty"), {100}), QStringLiteral("https://example.com/v")}, // no file
        {"", annieVideo(QStringLiteral("clip"), {100}), QStringLiteral("file:///etc/passwd")},
    };
    QList<std::shared_ptr<DownloadTask>> tasks; // kept, so that no two cases share an address
    for (const Case& c : cases) {
        fakes.configure(QLatin1String(c.conf));
        auto caseEnds = std::make_shared<Ends>();
        auto task = makeTask(c.video, c.link, 0, caseEnds);
        tasks << task;
        // The recorder serves all cases, so finishes are compared with the count from before this
        // one, while failures are counted by the task's address.
        const int finishes = recorder.count(kDownloadFinishNotification);
        task->start();
        ASSERT_TRUE(QVTest::waitUntil([&] { return caseEnds->count == 1; }, 20000)) << c.conf;
        EXPECT_EQ(task->state(), kDownloadStateFailed) << c.conf;
        EXPECT_TRUE(caseEnds->error.has_value());
        EXPECT_EQ(recorder.count(kDownloadFailedNotification, task.get()), 1);
        EXPECT_EQ(recorder.count(kDownloadFinishNotification), finishes);
    }
}

// Cancelling differs from both finishing and failing: the callback gets an error, yet neither
// notification is posted, no output file appears and the state stays at downloading.
TEST_F(DownloadTaskTest, ACancelledRunNeitherMergesNorFinishes)
{
    QV_REQUIRE_FIXTURE(ts, "numbered.ts");
    // 100 chunks of 2000 bytes make exactly the 200000 bytes given as the stream's size, so the
    // total is still far off when the test cancels after the first bytes.
    fakes.configure(QStringLiteral("SOURCE='%1'\nCHUNKS=100\nCHUNK_BYTES=2000\nDELAY=0.05\n").arg(ts));
    auto task = makeTask(annieVideo(QStringLiteral("cancelled"), {200000}), QStringLiteral("https://example.com/v"), 0, ends);
    task->start();
    const QString temp = VideoDownloadTool::downloadPath(QStringLiteral("cancelled"), false);
    ASSERT_TRUE(QVTest::waitUntil([&] { return VideoDownloadTool::fileSize(temp) > 0; }, 20000));
    task->cancel();
    ASSERT_TRUE(QVTest::waitUntil([&] { return ends->count == 1; }, 20000));
    EXPECT_TRUE(ends->error.has_value());
    QVTest::pumpFor(300);
    EXPECT_EQ(recorder.count(kDownloadFinishNotification), 0);
    EXPECT_EQ(recorder.count(kDownloadFailedNotification), 0);
    EXPECT_FALSE(QFileInfo::exists(VideoDownloadTool::createOutputPath(QStringLiteral("cancelled"), QStringLiteral("mp4"))));
    EXPECT_EQ(task->state(), kDownloadStateDownloading);
}

// Feeds the sampler by hand, without a program or a clock. The constructor takes whether the first
// program is meant, the total in bytes and the start time; sample takes the bytes so far and the
// current time.
TEST(DownloadProgressSamplerTest, ReportsAndStopsByTheRules)
{
    using download_detail::DownloadProgressSampler;
    // Second program: samples 2, 12, 22 are reported; the total is checked on every sample.
    DownloadProgressSampler second(false, 1000, 0.0);
    QList<int> reported;
    int stoppedAt = -1;
    for (int n = 1; n <= 30; ++n) {
        // 30 more bytes every 0.5 seconds give a steady rate of 30 / 0.5 = 60. The last sample
        // reaches 30 * 30 = 900 bytes, short of the total, so no stop is expected.
        const auto s = second.sample(n * 30, n * 0.5);
        if (s.report) reported << n;
        if (s.stop && stoppedAt < 0) stoppedAt = n;
        EXPECT_DOUBLE_EQ(s.rate, 60.0);
    }
    EXPECT_EQ(reported, (QList<int>{2, 12, 22}));
    EXPECT_EQ(stoppedAt, -1); // 900 of 1000 bytes
    // 60 of 90 bytes goes on and 90 of 90 stops, so reaching the total exactly is enough.
    DownloadProgressSampler atTotal(false, 90, 0.0);
    EXPECT_FALSE(atTotal.sample(60, 1).stop);
    const auto whole = atTotal.sample(90, 2);
    EXPECT_TRUE(whole.stop);
    EXPECT_DOUBLE_EQ(whole.fraction, 1.0);
    // An unknown total gives fraction 0 and never stops; the first program reports every sample.
    DownloadProgressSampler unknown(false, 0, 0.0);
    for (int n = 1; n <= 3; ++n) {
        const auto s = unknown.sample(n * 100, n);
        EXPECT_EQ(s.fraction, 0.0);
        EXPECT_FALSE(s.stop);
    }
    DownloadProgressSampler first(true, 100, 0.0);
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(first.sample(n * 100, 0.0).report); // no time passed: rate 0
    // Converting a negative number below -1, a NaN or a too large double to an unsigned type is
    // undefined in C++, so the helper must settle these before it casts: 0, 0 and the largest
    // value.
    EXPECT_EQ(download_detail::clampToUnsigned(-5.0), 0u);
    EXPECT_EQ(download_detail::clampToUnsigned(std::nan("")), 0u);
    EXPECT_EQ(download_detail::clampToUnsigned(1e30), std::numeric_limits<quint64>::max());
}

// The task itself ends the second program once the stream's size is reached. That termination
// counts as success: the part becomes an mp4, the title's project folder goes and one finish is
// posted.
TEST_F(DownloadTaskTest, SecondProgramIsStoppedAtItsTotalAndItsPartIsMerged)
{
    QV_REQUIRE_FIXTURE(ts, "numbered.ts");
    const qint64 size = QFileInfo(ts).size();
    // The + 1 rounds up so that 30 chunks cover the file: 100000 bytes would give 3334 a chunk,
    // and 30 of those are 100020. The 1000 chunks configured below run far past that.
    const qint64 chunk = size / 30 + 1;
    // The program would go on writing (and then fail) but is stopped once the stream is complete.
    fakes.configure(QStringLiteral("SOURCE='%1'\nCHUNKS=1000\nCHUNK_BYTES=%2\nDELAY=0.03\n").arg(ts).arg(chunk));
    auto task = makeTask(annieVideo(QStringLiteral("whole"), {size}), QStringLiteral("https://example.com/v"), 0, ends);
    QList<float> fractions;
    task->setProgress([&fractions](float f, float, float) { fractions << f; });
    task->start();
    ASSERT_TRUE(QVTest::waitUntil([&] { return ends->count == 1; }, 60000));
    // The message is evaluated only when the check fails, which is when error holds a value, so
    // the dereference is valid.
    EXPECT_FALSE(ends->error.has_value()) << ends->error->localizedDescription().toStdString();
    // "terminated" without "done" shows that the task ended the program and did not wait it out.
    EXPECT_TRUE(fakes.events(kAnnie).contains(QStringLiteral("terminated")));
    EXPECT_FALSE(fakes.events(kAnnie).contains(QStringLiteral("done")));
    EXPECT_FALSE(fractions.isEmpty());
    const QString output = task->videoInfo()->videoFilePath;
    EXPECT_EQ(output, VideoDownloadTool::createOutputPath(QStringLiteral("whole"), QStringLiteral("mp4")));
    EXPECT_EQ(probeStreams(output), QStringLiteral("video,audio"));
    EXPECT_FALSE(QFileInfo::exists(VideoDownloadTool::projectPath(QStringLiteral("whole"))));
    EXPECT_EQ(recorder.count(kDownloadFinishNotification, task.get()), 1);
}

// Calls the merge directly, with no program run, for three sets of parts: picture with sound, two
// pieces of one stream, and a set that cannot be merged.
TEST_F(DownloadTaskTest, MergesOfParts)
{
    QV_REQUIRE_FIXTURE(ts, "numbered.ts");
    QV_REQUIRE_FIXTURE(video, "tasks_video.mp4");
    QV_REQUIRE_FIXTURE(tone, "tone.m4a");
    // Runs one merge and waits for its callback. ASSERT macros cannot be used in a lambda that
    // returns a value, so a timeout is noted by EXPECT and the returned pair then carries no
    // error.
    auto merge = [&](const QString& title, const QStringList& parts) {
        auto task = DownloadTask::taskForVideoInfo(annieVideo(title, {1}));
        const QString output = VideoDownloadTool::createUniqueOutputPath(title, QStringLiteral("mp4"));
        // The outer optional tells whether the callback ran, the inner one whether it brought an
        // error. Ownership is shared with the callback, so a call after a timeout still has a
        // place to write.
        auto result = std::make_shared<std::optional<std::optional<QVError>>>();
        task->combineDownloadFiels(parts, output, [result](const std::optional<QVError>& e) { *result = e; });
        EXPECT_TRUE(QVTest::waitUntil([result] { return result->has_value(); }, 60000));
        return std::make_pair(output, result->value_or(std::nullopt));
    };
    // A video part with an audio part: muxed; the title's download folder goes after success.
    const QString temp = VideoDownloadTool::downloadPath(QStringLiteral("muxed"), true);
    QFile::copy(video, QDir(temp).filePath(QStringLiteral("video.mp4")));
    QFile::copy(tone, QDir(temp).filePath(QStringLiteral("audio.m4a")));
    const auto [muxed, muxError] = merge(QStringLiteral("muxed"), VideoDownloadTool::partFiles(temp));
    EXPECT_FALSE(muxError.has_value());
    EXPECT_EQ(probeStreams(muxed), QStringLiteral("video,audio"));
    EXPECT_FALSE(QFileInfo::exists(VideoDownloadTool::projectPath(QStringLiteral("muxed"))));

    // Two transport-stream parts joined in their natural order (part2 before part10).
    const QString joinedTemp = VideoDownloadTool::downloadPath(QStringLiteral("joined"), true);
    // The pieces cover seconds 0 to 2 and 2 to 4. A plain text sort would put part10 before part2,
    // as "1" comes before "2", and the joined film would start in the middle.
    cut(ts, 0, 2, QDir(joinedTemp).filePath(QStringLiteral("part2.ts")));
    cut(ts, 2, 2, QDir(joinedTemp).filePath(QStringLiteral("part10.ts")));
    const QStringList parts = VideoDownloadTool::partFiles(joinedTemp);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(parts.first().endsWith(QStringLiteral("part2.ts")));
    // Measured before the merge, because success removes the folder that holds the parts.
    const double firstLength = probeDuration(parts.at(0));
    const auto [joined, joinError] = merge(QStringLiteral("joined"), parts);
    EXPECT_FALSE(joinError.has_value());
    EXPECT_NEAR(probeDuration(joined), probeDuration(ts), 0.3);
    // Backs up the comparison above: if probing gave 0 for every file, the two durations would
    // agree without proving a join.
    EXPECT_GT(firstLength, 1.5);

    // Three parts of which one is sound: nothing is made, the parts stay.
    const QString threeTemp = VideoDownloadTool::downloadPath(QStringLiteral("three"), true);
    QFile::copy(video, QDir(threeTemp).filePath(QStringLiteral("a.mp4")));
    QFile::copy(video, QDir(threeTemp).filePath(QStringLiteral("b.mp4")));
    QFile::copy(tone, QDir(threeTemp).filePath(QStringLiteral("c.m4a")));
    const auto [none, noneError] = merge(QStringLiteral("three"), VideoDownloadTool::partFiles(threeTemp));
    EXPECT_TRUE(noneError.has_value());
    EXPECT_FALSE(QFileInfo::exists(none));
    EXPECT_EQ(VideoDownloadTool::partFiles(threeTemp).size(), 3);
}

// Runs one title twice with a picture part and a sound part. The second output must get a path of
// its own, and both are probed at the end to show that the first file is still whole.
TEST_F(DownloadTaskTest, ASecondDownloadOfTheSameTitleKeepsTheFirstFile)
{
    QV_REQUIRE_FIXTURE(video, "tasks_video.mp4");
    QV_REQUIRE_FIXTURE(tone, "tone.m4a");
    fakes.configure(QStringLiteral("PARTS='%1 %2'\nDELAY=0\n").arg(video, tone));
    QStringList outputs;
    for (int i = 0; i < 2; ++i) {
        // A record for each run, so that the second wait is not met by the first run's completion.
        auto runEnds = std::make_shared<Ends>();
        // Size 0 stands for an unknown total, so the run goes to its own end and is not stopped at
        // a byte count.
        auto task = makeTask(annieVideo(QStringLiteral("same"), {0}), QStringLiteral("https://example.com/v"), 0, runEnds);
        task->start();
        ASSERT_TRUE(QVTest::waitUntil([&] { return runEnds->count == 1; }, 60000));
        EXPECT_FALSE(runEnds->error.has_value());
        outputs << task->videoInfo()->videoFilePath;
    }
    ASSERT_EQ(outputs.size(), 2);
    EXPECT_NE(outputs.at(0), outputs.at(1));
    for (const QString& o : outputs) EXPECT_EQ(probeStreams(o), QStringLiteral("video,audio")) << o.toStdString();
}

} // namespace
