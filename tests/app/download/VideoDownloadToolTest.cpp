/*
 * Checks the static helpers of VideoDownloadTool on the real file system and with fake download
 * programs: cleaning titles, building and removing paths, measuring folders, choosing a program,
 * running a look-up and picking cookies. Look-ups report through a callback, so a helper starts
 * one, waits until the callback has run and hands back a copy of what it delivered. PATH, the user
 * defaults and the shared cookie store belong to the whole process. Tests that change them put
 * them back, before any ASSERT that could leave the test early where a failure is likely to
 * matter.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DownloadTestSupport.h"
#include "download/DownloadCookieStore.h"
#include "download/VideoDownloadTool.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "QVTestSupport.h"

namespace {

using Program = VideoDownloadTool::Program;

// Makes missing parent folders first, because QFile does not create them. An existing file is cut
// to the new length. A failed ASSERT returns from this helper alone, so the calling test carries
// on.
void writeBytes(const QString& path, int count)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(count, 'x'));
}

class VideoDownloadToolTest : public ::testing::Test {
protected:
    // Runs before each test, since the numbered output names and the existence checks depend on
    // what earlier tests left behind.
    void SetUp() override { DownloadTest::clearMoviesFolder(); }
    QString appFolder() const { return QDir(Paths::moviesFolder()).filePath(Paths::displayName()); }
};

TEST_F(VideoDownloadToolTest, TitlesBecomeOneSafeName)
{
    // Both long titles take 300 bytes in UTF-8, so they test the cut only while kMaxTitleBytes
    // stays below 300.
    const QString long300 = QString(300, QLatin1Char('x'));
    const QString cjk = QString(100, QChar(0x4E2D)); // 3 bytes each in UTF-8
    // Names made of dots leave nothing and become "Untitled". The NUL case passes the length 7
    // explicitly; without it the text would end at the NUL and test just "nul". The limit counts
    // bytes, and the division by 3 rounds down so that no character is split: a limit of 200 would
    // keep 66 characters, or 198 bytes.
    struct Case {
        QString title;
        QString expected;
    } cases[] = {
        {QStringLiteral("../../x"), QStringLiteral("x")},
        {QString(), QStringLiteral("Untitled")},
        {QStringLiteral(""), QStringLiteral("Untitled")},
        {QStringLiteral("."), QStringLiteral("Untitled")},
        {QStringLiteral(".."), QStringLiteral("Untitled")},
        {QStringLiteral("a/b"), QStringLiteral("ab")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QString::fromUtf8("nul\0end", 7), QStringLiteral("nulend")},
        {QStringLiteral("  My Video (2024)  "), QStringLiteral("My Video (2024)")},
        {long300, QString(VideoDownloadTool::kMaxTitleBytes, QLatin1Char('x'))},
        {cjk, QString(VideoDownloadTool::kMaxTitleBytes / 3, QChar(0x4E2D))},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoDownloadTool::cleanTitle(c.title), c.expected) << c.title.toStdString();
}

TEST_F(VideoDownloadToolTest, HostileTitlesTouchNothingOutsideTheDownloadFolder)
{
    // Things a title could reach: the app's own folder, the Movies folder, the Download folder itself and
    // another download inside it.
    const QString sentinels[] = {QDir(appFolder()).filePath(QStringLiteral("keep/file")),
                                 QDir(Paths::moviesFolder()).filePath(QStringLiteral("keep/file")),
                                 QDir(VideoDownloadTool::youtubeDownloadPath()).filePath(QStringLiteral("other/temp/p.ts")),
                                 QDir(Paths::moviesFolder()).filePath(QStringLiteral("x/temp/p.ts"))};
    // These files must outlive every removal below. Writing them also creates the download root,
    // which the link made later needs as its parent folder.
    for (const QString& s : sentinels) writeBytes(s, 3);
    const QString root = VideoDownloadTool::youtubeDownloadPath();
    const QStringList titles = {QStringLiteral("../../x"), QStringLiteral(""), QStringLiteral("."),
                                QStringLiteral(".."), QStringLiteral("a/b"), QString(300, QLatin1Char('t'))};
    for (const QString& title : titles) {
        // The empty title, "." and ".." all map to the same "Untitled" folder, so each round has
        // to remove its folder before the next one starts.
        const QString temp = VideoDownloadTool::downloadPath(title, true);
        // The added slash keeps out the root itself and a sibling folder whose name merely begins
        // like the root. absoluteFilePath does not resolve "..", so the prefix alone proves
        // little; the next check ties the parent folder's name to the cleaned title.
        EXPECT_TRUE(QFileInfo(temp).absoluteFilePath().startsWith(root + QLatin1Char('/'))) << temp.toStdString();
        EXPECT_EQ(QFileInfo(temp).dir().dirName(), VideoDownloadTool::cleanTitle(title));
        // Removing the project folder must take the temp folder inside it along, which the next
        // line confirms.
        EXPECT_TRUE(VideoDownloadTool::removeInsideDownloadRoot(VideoDownloadTool::projectPath(title)));
        EXPECT_FALSE(QFileInfo::exists(temp));
        const QString output = VideoDownloadTool::createOutputPath(title, QStringLiteral("mp4"));
        EXPECT_TRUE(output.startsWith(QDir(appFolder()).filePath(QStringLiteral("Converted/")))) << output.toStdString();
    }
    // Paths that are not strictly inside, or lead outside through a link, are refused.
    ASSERT_TRUE(QFile::link(QDir(Paths::moviesFolder()).filePath(QStringLiteral("keep")), QDir(root).filePath(QStringLiteral("link"))));
    // The root is refused because removing it would take every download with it. "other/../.."
    // starts in a folder that exists inside the root but ends at the root's parent, and "link"
    // sits inside by name while its target is the keep folder in Movies.
    for (const QString& path : {root, QDir(root).filePath(QStringLiteral("..")), appFolder(),
                                QDir(root).filePath(QStringLiteral("link")), QDir(root).filePath(QStringLiteral("other/../.."))})
        EXPECT_FALSE(VideoDownloadTool::removeInsideDownloadRoot(path)) << path.toStdString();
    // Checked last, so damage from any title or any refused path above shows up here.
    for (const QString& s : sentinels) EXPECT_TRUE(QFileInfo::exists(s)) << s.toStdString();
}

TEST_F(VideoDownloadToolTest, OutputPathsAndSizesOnDisk)
{
    // The slash is dropped, so "a/b" gives "ab", used for both the folder and the file.
    const QString first = VideoDownloadTool::createOutputPath(QStringLiteral("a/b"), QStringLiteral("mp4"));
    EXPECT_EQ(first, QDir(appFolder()).filePath(QStringLiteral("Converted/ab/ab.mp4")));
    // The folder already exists when the path is returned, so a caller can write the file straight
    // away.
    EXPECT_TRUE(QFileInfo(QFileInfo(first).absolutePath()).isDir());
    // The folder "ab" is there by now but holds no file, and that does not count as taken: the
    // same path comes back.
    EXPECT_EQ(VideoDownloadTool::createUniqueOutputPath(QStringLiteral("ab"), QStringLiteral("mp4")), first);
    writeBytes(first, 1);
    // Once ab.mp4 exists, the number goes on both the folder and the file and starts at 2. With
    // ab_2 filled as well, the next call moves on to 3.
    const QString second = VideoDownloadTool::createUniqueOutputPath(QStringLiteral("ab"), QStringLiteral("mp4"));
    EXPECT_EQ(second, QDir(appFolder()).filePath(QStringLiteral("Converted/ab_2/ab_2.mp4")));
    writeBytes(second, 1);
    EXPECT_TRUE(VideoDownloadTool::createUniqueOutputPath(QStringLiteral("ab"), QStringLiteral("mp4")).endsWith(QStringLiteral("ab_3.mp4")));

    // With false the path is just worked out; nothing appears on disk.
    EXPECT_FALSE(QFileInfo::exists(VideoDownloadTool::downloadPath(QStringLiteral("x"), false)));
    const QString folder = QVTest::makeTempDir(QStringLiteral("sizes"));
    // part10 is written before part9, so neither creation order nor plain text order, where "10"
    // sorts before "9", gives the expected list.
    writeBytes(QDir(folder).filePath(QStringLiteral("part10.ts")), 10);
    writeBytes(QDir(folder).filePath(QStringLiteral("sub/part2.ts")), 20);
    writeBytes(QDir(folder).filePath(QStringLiteral("part9.ts")), 5);
    writeBytes(QDir(folder).filePath(QStringLiteral(".hidden")), 7);
    writeBytes(QDir(folder).filePath(QStringLiteral(".dots/part1.ts")), 7);
    // 10 + 20 + 5 + 7 + 7 = 49: the size takes in subfolders and dot files, although partFiles
    // leaves the dot files out.
    EXPECT_EQ(VideoDownloadTool::fileSize(folder), 49);
    EXPECT_EQ(VideoDownloadTool::fileSize(QDir(folder).filePath(QStringLiteral("part10.ts"))), 10);
    // A missing path counts as 0 bytes rather than as a failure.
    EXPECT_EQ(VideoDownloadTool::fileSize(QDir(folder).filePath(QStringLiteral("missing"))), 0);
    // Natural name order; folders and dot files left out.
    EXPECT_EQ(VideoDownloadTool::partFiles(folder).join(QLatin1Char(',')).toStdString(),
              (QStringList{QDir(folder).filePath(QStringLiteral("part9.ts")), QDir(folder).filePath(QStringLiteral("part10.ts")),
                           QDir(folder).filePath(QStringLiteral("sub/part2.ts"))})
                  .join(QLatin1Char(','))
                  .toStdString());
}

TEST_F(VideoDownloadToolTest, ProgramChoiceAndLookUpOfThePrograms)
{
    struct Case {
        const char* link;
        Program lookUp;
        Program task;
    } cases[] = {
        {"https://www.youtube.com/watch?v=1", Program::YoutubeDL, Program::YoutubeDL},
        {"https://v.youku.com/v_show/id_1", Program::YoutubeDL, Program::YoutubeDL},
        {"https://www.YouTube.com/watch?v=1", Program::Annie, Program::Annie},
        {"https://v.Youku.com/x", Program::Annie, Program::Annie},
        {"https://example.com/youtube-clip", Program::Annie, Program::YoutubeDL},
        {"https://www.bilibili.com/video/1", Program::Annie, Program::Annie},
    };
    {
        // Both programs must be present here, because links for Annie fall back to YoutubeDL when
        // it is missing. The inner block ends the pair's life before PATH is changed.
        DownloadTest::FakePrograms both;
        for (const Case& c : cases) {
            EXPECT_EQ(VideoDownloadTool::programForLookUp(QLatin1String(c.link)), c.lookUp) << c.link;
            EXPECT_EQ(VideoDownloadTool::programForTask(QLatin1String(c.link)), c.task) << c.link;
        }
        EXPECT_EQ(VideoDownloadTool::programPath(Program::Annie).value(), both.file(QStringLiteral("annie")));
    }
    // An empty folder as PATH keeps a copy installed on the test machine from being found and
    // hiding the fallback.
    const QByteArray savedPath = qgetenv("PATH");
    const QString empty = QVTest::makeTempDir(QStringLiteral("nopath"));
    qputenv("PATH", empty.toLocal8Bit());
    {
        // Without the second program its links go to the first.
        DownloadTest::FakePrograms onlyFirst({QString::fromLatin1(kYoutubeDLProgramName)});
        // The same link chose Annie in the table above, so the change comes from the missing
        // program alone.
        EXPECT_EQ(VideoDownloadTool::programForTask(QStringLiteral("https://www.bilibili.com/video/1")), Program::YoutubeDL);
        EXPECT_EQ(VideoDownloadTool::programForLookUp(QStringLiteral("https://example.com/v")), Program::YoutubeDL);
    }
    // Asked after the fake programs' block has ended and while PATH is still empty, so there is
    // nothing to find. PATH is restored before the ASSERT, since a failed ASSERT would skip the
    // restoring line.
    const QVResult<QString> missing = VideoDownloadTool::programPath(Program::YoutubeDL);
    qputenv("PATH", savedPath);
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().localizedDescription().contains(QLatin1String("youtube-dl")));
}

struct LookUpResult {
    std::optional<QVariantMap> info;
    QString link;
    VideoDownloadTool::Program program = VideoDownloadTool::Program::YoutubeDL;
    std::optional<QVError> error;
    // Tells a callback that has run from one still pending; info and error alone cannot, as both
    // start out empty.
    bool done = false;
};

// The callback holds the shared result by value, so one that arrives after the wait has given up
// still writes to live memory. After a timeout the test is marked failed and the default result,
// with no info and no error, is returned.
LookUpResult lookUp(const QString& link, int timeoutMs = 20000)
{
    auto result = std::make_shared<LookUpResult>();
    VideoDownloadTool::fetchVideoInfoCommand(link, [result](const std::optional<QVariantMap>& info, const QString& l,
                                                            VideoDownloadTool::Program program,
                                                            const std::optional<QVError>& error) {
        result->info = info;
        result->link = l;
        result->program = program;
        result->error = error;
        result->done = true;
    });
    EXPECT_TRUE(QVTest::waitUntil([result] { return result->done; }, timeoutMs));
    return *result;
}

TEST_F(VideoDownloadToolTest, LookUpRunsTheProgramWithItsJsonOption)
{
    DownloadTest::FakePrograms fakes;
    fakes.configure(QStringLiteral("JSON='%1'\n").arg(QVTest::testDataPath(QStringLiteral("app/download/data/annie-streams.json"))));
    // Contains characters a shell would act on. They must reach the program untouched inside a
    // single argument, which the recorded argument list below confirms.
    const QString link = QStringLiteral("https://example.com/watch?v=1&x=$(id);echo|cat");
    const LookUpResult result = lookUp(link);
    ASSERT_TRUE(result.info.has_value()) << (result.error ? result.error->localizedDescription().toStdString() : "");
    EXPECT_EQ(result.info->value(QStringLiteral("title")).toString(), QStringLiteral("a|b"));
    EXPECT_EQ(result.link, link);
    EXPECT_EQ(result.program, VideoDownloadTool::Program::Annie);
    // By common convention "--" ends the options, so whatever follows it is read as a link even if
    // it begins with a dash.
    EXPECT_EQ(fakes.runs(QStringLiteral("annie")), (QList<QStringList>{{QStringLiteral("-j"), QStringLiteral("--"), link}}));

    // Output that describes nothing, and links that are not web links, end with an error.
    fakes.configure(QStringLiteral("MODE=silent\n"));
    // A YouTube link sends this run to youtube-dl and leaves the count of annie runs at 1 for the
    // last check.
    EXPECT_TRUE(lookUp(QStringLiteral("https://www.youtube.com/watch?v=2")).error.has_value());
    // Covers other schemes, an option in place of a link, an empty text, a missing host, and
    // spaces inside or before the link.
    for (const char* bad : {"file:///etc/passwd", "--exec=rm", "ftp://example.com/x", "", "https://a.com/x y", " https://a.com/", "https:///path"}) {
        const LookUpResult r = lookUp(QLatin1String(bad));
        EXPECT_FALSE(r.info.has_value()) << bad;
        EXPECT_TRUE(r.error.has_value()) << bad;
    }
    // None of the bad links names YouTube or Youku, so their look-ups would go to annie. A count
    // still at 1 shows that they were turned down before a program was started.
    EXPECT_EQ(fakes.runs(QStringLiteral("annie")).size(), 1);
}

TEST_F(VideoDownloadToolTest, MissingOrHangingProgramEndsTheLookUpWithItsError)
{
    DownloadTest::FakePrograms fakes({QString::fromLatin1(kYoutubeDLProgramName)});
    fakes.configure(QStringLiteral("MODE=hang\n"));
    // Shortens the tool's own limit so that it runs out well within the helper's wait of 20000 ms.
    // The setting is removed right after the look-up, before any ASSERT can end the test.
    UserDefaults::standardUserDefaults().setDouble(1.0, QString::fromLatin1(kDownloadLookUpTimeoutKey));
    const LookUpResult hung = lookUp(QStringLiteral("https://www.youtube.com/watch?v=1"));
    UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(kDownloadLookUpTimeoutKey));
    ASSERT_TRUE(hung.error.has_value());
    EXPECT_TRUE(hung.error->localizedDescription().contains(QLatin1String("did not answer"))) << hung.error->localizedDescription().toStdString();
    EXPECT_FALSE(hung.info.has_value());

    // Both places are emptied: the fake program's file goes and PATH names an empty folder. The
    // failure must still arrive through the callback, or lookUp would wait until its timeout.
    QFile::remove(fakes.file(QStringLiteral("youtube-dl")));
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QVTest::makeTempDir(QStringLiteral("nopath")).toLocal8Bit());
    const LookUpResult missing = lookUp(QStringLiteral("https://www.youtube.com/watch?v=1"));
    qputenv("PATH", savedPath);
    ASSERT_TRUE(missing.error.has_value());
    EXPECT_TRUE(missing.error->localizedDescription().contains(QLatin1String("\"youtube-dl\" was not found")));
}

TEST_F(VideoDownloadToolTest, CookiesGoOnlyToTheLinksOwnHostOverHttps)
{
    // The defaults describe a cookie for the whole site that also reaches subdomains; hostOnly
    // limits it to the exact host.
    auto cookie = [](const char* name, const char* domain, const char* path = "/", bool hostOnly = false) {
        DownloadCookie c;
        c.name = QLatin1String(name);
        c.value = QStringLiteral("v");
        c.domain = QLatin1String(domain);
        c.path = QLatin1String(path);
        c.hostOnly = hostOnly;
        return c;
    };
    DownloadCookieStore::setShared(std::make_shared<DownloadFixedCookieStore>(QList<DownloadCookie>{
        cookie("site", ".example.com"), cookie("host", "www.example.com", "/", true), cookie("sub", "video.example.com"),
        cookie("other", "evilexample.com"), cookie("bank", "bank.co.uk"),
        cookie("deep", "example.com", "/watch"), cookie("bad;name", "example.com")}));
    struct Case {
        const char* link;
        const char* text;
    } cases[] = {
        {"https://www.example.com/watch?v=1", "site=v;host=v;deep=v;"},
        {"https://www.example.com/other", "site=v;host=v;"},
        {"https://video.example.com/watch", "site=v;sub=v;deep=v;"},
        {"http://www.example.com/watch", ""},
        {"https://evil.com/?u=www.example.com", ""},
        {"https://other.co.uk/", ""},
        {"https://www.bank.co.uk/", "bank=v;"},
        {"not a link", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoDownloadTool::fetchUserCookieInfo(QLatin1String(c.link)), QLatin1String(c.text)) << c.link;
    // Clears the process-wide store for later tests and also covers the case of no store, which
    // gives an empty text.
    DownloadCookieStore::setShared(nullptr);
    EXPECT_TRUE(VideoDownloadTool::fetchUserCookieInfo(QStringLiteral("https://www.example.com/")).isEmpty());
}

} // namespace
