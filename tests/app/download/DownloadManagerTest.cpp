/*
 * Drives a DownloadManager by direct calls and by posted notifications, then compares what it
 * holds in memory with the property list it writes to disk and the change notifications it posts.
 * Small helpers build tasks and dig titles out of the saved file, so one expectation can be
 * checked against both the lists and the disk. The fixture clears the movies folder and the saved
 * list before each test, as both live at fixed paths that the tests share. Reloading is tested
 * with a second manager that has nothing but that file to work from.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DownloadTestSupport.h"
#include "download/DownloadCookieStore.h"
#include "download/DownloadManager.h"
#include "download/DownloadTask.h"
#include "download/VPVideoInfo.h"
#include "download/VideoDownloadTool.h"
#include "foundation/PropertyList.h"
#include "QVTestSupport.h"

namespace {

// The description gets a title but no streams, which is enough for tests of the lists. The link is
// set on the task and not on the description, since the manager matches finish notifications by
// it.
std::shared_ptr<DownloadTask> task(const QString& title, const QString& link)
{
    auto video = std::make_shared<VPVideoInfo>();
    video->title = title;
    auto t = DownloadTask::taskForVideoInfo(video);
    t->setOriginalUrlLink(link);
    return t;
}

// A file that can't be read is recorded as a failure, but the helper still returns an empty map,
// so the caller goes on and its own comparisons fail too instead of reading an invalid result.
QVariantMap readFile()
{
    const QVResult<QVariant> read = PropertyList::readFile(DownloadManager::downloadDataPath());
    EXPECT_TRUE(read.ok());
    return read.ok() ? read.value().toMap() : QVariantMap{};
}

// The title sits two maps deep, in the description inside each entry. A missing key gives an empty
// string and not a skipped entry, so the result keeps the length and order of the saved list.
QStringList titles(const QVariantList& entries)
{
    QStringList out;
    for (const QVariant& e : entries)
        out << e.toMap().value(QLatin1String(kDownloadVpVideoInfo)).toMap().value(QStringLiteral("title")).toString();
    return out;
}

class DownloadManagerTest : public ::testing::Test {
protected:
    // The fixture's members are already constructed when this runs, so the files are removed after
    // `manager` exists.
    void SetUp() override
    {
        DownloadTest::clearMoviesFolder();
        QFile::remove(DownloadManager::downloadDataPath());
    }
    // Calls `step` with the file removed; true when the call wrote it again.
    template <class F>
    bool saves(F step)
    {
        // If the file were left, one written by an earlier step would pass for a new write. A step
        // that saves nothing therefore leaves no file at all, so read it only after a true result.
        QFile::remove(DownloadManager::downloadDataPath());
        step();
        return QFileInfo::exists(DownloadManager::downloadDataPath());
    }
    // Posts the finish notification by hand, so a task can be moved to the finished list without
    // running a program. With `withSender` false the sender is null and only the link identifies
    // the download; `t` is then not touched and may be null.
    void finish(const std::shared_ptr<DownloadTask>& t, const QString& link, bool withSender = true)
    {
        NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadFinishNotification),
                                                             withSender ? t.get() : nullptr,
                                                             {{QLatin1String(kDownloadUrlKey), link}});
    }

    DownloadManager manager;
    // Only the list-change notification is recorded, so the finish notifications that the tests
    // post themselves don't count.
    DownloadTest::Recorder recorder{{QString::fromLatin1(kDownlodUrlChangeNoti)}};
};

TEST_F(DownloadManagerTest, PostsAndSavesOfEachCall)
{
    const auto a = task(QStringLiteral("A"), QStringLiteral("https://e.com/a"));
    const auto b = task(QStringLiteral("B"), QStringLiteral("https://e.com/b"));
    const auto stranger = task(QStringLiteral("S"), QStringLiteral("https://e.com/s"));
    // The steps run in order on one manager, so each row's lists are the whole state left by the
    // rows before it. Moving or adding a row changes what later rows must expect. `posts` is the
    // number for that step alone.
    struct Step {
        const char* what;
        std::function<void()> call;
        int posts;
        bool saved;
        // Titles from front to back. New tasks go to the front: after adding A and then B the list
        // reads B, A.
        QStringList running;
        QStringList finished;
    } steps[] = {
        {"add a", [&] { manager.addDownloadTask(a); }, 1, true, {QStringLiteral("A")}, {}},
        {"add b", [&] { manager.addDownloadTask(b); }, 1, true, {QStringLiteral("B"), QStringLiteral("A")}, {}},
        {"add a again", [&] { manager.addDownloadTask(a); }, 0, true, {QStringLiteral("B"), QStringLiteral("A")}, {}},
        {"finish of a stranger", [&] { finish(stranger, QStringLiteral("https://e.com/s")); }, 0, false,
         {QStringLiteral("B"), QStringLiteral("A")}, {}},
        {"finish of a", [&] { finish(a, QStringLiteral("https://e.com/a")); }, 1, true, {QStringLiteral("B")}, {QStringLiteral("A")}},
        {"complete a again", [&] { manager.addCompleteTask(a); }, 1, true, {QStringLiteral("B")}, {QStringLiteral("A")}},
        {"remove a stranger", [&] { manager.removeDownloadTask(stranger); }, 0, true, {QStringLiteral("B")}, {QStringLiteral("A")}},
        {"remove b", [&] { manager.removeDownloadTask(b); }, 0, true, {}, {QStringLiteral("A")}},
        {"remove complete a", [&] { manager.removeCompleteTask(a); }, 0, true, {}, {}},
        {"add b", [&] { manager.addDownloadTask(b); }, 1, true, {QStringLiteral("B")}, {}},
        {"delete b", [&] { manager.deleteDownloadTaskThoroughly(b); }, 1, true, {}, {}},
        {"delete a finished stranger", [&] { manager.deleteCompleteTaskThoroughly(stranger); }, 1, true, {}, {}},
    };
    for (const Step& s : steps) {
        // The recorder keeps posts from earlier steps, so only the difference belongs to this one.
        // Before "add a again" two adds have posted, and the count must still be two afterwards.
        const int before = recorder.posts.size();
        // `saves` is what runs the step, so it has to come before the lists are read.
        EXPECT_EQ(saves(s.call), s.saved) << s.what;
        EXPECT_EQ(recorder.posts.size() - before, s.posts) << s.what;
        QStringList running, finished;
        for (const auto& t : manager.downloadTasks()) running << t->videoInfo()->title;
        for (const auto& t : manager.completeTasks()) finished << t->videoInfo()->title;
        EXPECT_EQ(running, s.running) << s.what;
        EXPECT_EQ(finished, s.finished) << s.what;
        // Steps that save nothing are left out because `saves` has removed the file and there is
        // nothing to read. For the others the disk must match memory in order as well as content.
        if (s.saved) {
            const QVariantMap file = readFile();
            EXPECT_EQ(titles(file.value(QLatin1String(kDownloadingKey)).toList()), s.running) << s.what;
            EXPECT_EQ(titles(file.value(QLatin1String(kCompleteKey)).toList()), s.finished) << s.what;
        }
    }
}

// Two downloads of one title read apart; a task of the lists that pauses or fails is saved, a stranger's
// change writes nothing.
TEST_F(DownloadManagerTest, TitlesAreMadeOwnAndStateChangesOfListedTasksAreSaved)
{
    // Three tasks with one title but different links, so they are separate downloads that differ
    // only by link until the manager renames them.
    const auto first = task(QStringLiteral("big"), QStringLiteral("https://e.com/1"));
    const auto second = task(QStringLiteral("big"), QStringLiteral("https://e.com/2"));
    const auto third = task(QStringLiteral("big"), QStringLiteral("https://e.com/3"));
    manager.addDownloadTask(first);
    manager.addDownloadTask(second);
    // The task is already listed as "big (2)". If its own title counted as taken, this second add
    // would rename it again.
    manager.addDownloadTask(second);
    EXPECT_EQ(first->videoInfo()->title, QStringLiteral("big"));
    EXPECT_EQ(second->videoInfo()->title, QStringLiteral("big (2)")) << "and it keeps it when added again";
    // A finished download's title counts too.
    finish(first, QStringLiteral("https://e.com/1"));
    // Only "big (2)" is still running here, as `first` has moved to the finished list. A search of
    // the running titles alone would find "big" free; the expected "big (3)" needs both lists.
    manager.addDownloadTask(third);
    EXPECT_EQ(third->videoInfo()->title, QStringLiteral("big (3)"));

    // The state is set by hand, so pause() meets a downloading task although no program was
    // started.
    second->setState(kDownloadStateDownloading);
    EXPECT_TRUE(saves([&] { second->pause(); }));
    // New tasks are put in front, so the running list is `third`, `second`, and last() is the task
    // that was paused.
    EXPECT_EQ(readFile().value(QLatin1String(kDownloadingKey)).toList().last().toMap().value(QLatin1String(kDownloadTaskStateKey)).toULongLong(),
              kDownloadStatePaused);
    // The file is looked for as soon as start() returns, so the failure has to be stored by then
    // and not on a later turn of the event loop.
    EXPECT_TRUE(saves([&] { second->start(); })) << "a start that fails at once is saved with its reason";
    const QVariantMap saved = readFile().value(QLatin1String(kDownloadingKey)).toList().last().toMap();
    EXPECT_EQ(saved.value(QLatin1String(kDownloadTaskStateKey)).toULongLong(), kDownloadStateFailed);
    EXPECT_FALSE(saved.value(QLatin1String(kDownloadTaskReasonKey)).toString().isEmpty());
    const auto stranger = task(QStringLiteral("S"), QStringLiteral("https://e.com/s"));
    // Given the same state as `second` had, so the one difference that can stop the save is that
    // this task is in neither list.
    stranger->setState(kDownloadStateDownloading);
    EXPECT_FALSE(saves([&] { stranger->pause(); }));
}

// A delete of a paused download removes the partial file and the files the program writes beside it, and
// nothing of other downloads.
TEST_F(DownloadManagerTest, ACancelledDownloadRemovesItsPartialAndFragmentFilesOnly)
{
    const QDir folder(VideoDownloadTool::youtubeDownloadPath());
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    auto video = std::make_shared<VPVideoInfo>();
    video->title = QStringLiteral("talk");
    video->downloader = QString::fromLatin1(kYoutubeDLProgramName);
    // Format ids become part of file names: "137" gives talk.f137.mp4. The first id holds `*`, `+`
    // and `/`, and no file below is named after it, so it must not act as a pattern that matches
    // others.
    for (const char* id : {"bv*+ba/b", "137", "hls-720"}) {
        auto stream = std::make_shared<VPStreamInfo>();
        stream->youtubeInfo = std::make_shared<YoutubeFormat>();
        stream->youtubeInfo->formatID = QString::fromLatin1(id);
        stream->youtubeInfo->formatType = QStringLiteral("mp4");
        video->streams << stream;
    }
    // Building the task from a saved entry gives it a file path and a paused state without running
    // a download first.
    const QVariantMap entry{{QLatin1String(kDownloadVpVideoInfo), video->info()},
                            {QLatin1String(kDownloadTaskLinkKey), QStringLiteral("https://e.com/talk")},
                            {QLatin1String(kDownloadTaskStateKey), kDownloadStatePaused},
                            {QLatin1String(kDownloadTaskFileKey), folder.filePath(QStringLiteral("talk.mp4"))}};
    const QStringList partial = {QStringLiteral("talk.mp4.part"),          QStringLiteral("talk.mp4.part-Frag12"),
                                 QStringLiteral("talk.mp4.part-Frag13.part"), QStringLiteral("talk.mp4.ytdl"),
                                 QStringLiteral("talk.f137.mp4"),          QStringLiteral("talk.f137.mp4.part"),
                                 QStringLiteral("talk.fhls-720.mp4.part-Frag2.part"), QStringLiteral("talk.temp.mp4")};
    // Near misses that must survive. "talk.fun.mp4" has the shape of a format file with the id
    // "un", which no stream has, and "talks.mp4.part" merely begins with the same letters.
    const QStringList others = {QStringLiteral("talk.fun.mp4"), QStringLiteral("talk.fun.mp4.part"), QStringLiteral("talk (2).mp4.part"),
                                QStringLiteral("talks.mp4.part"), QStringLiteral("other.mp4")};
    for (const QString& name : partial + others) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const auto paused = DownloadTask::taskForSavedInfo(entry);
    // cancel() works from this path, so the test stops here if it was not restored from the entry.
    ASSERT_EQ(paused->downloadFile(), folder.filePath(QStringLiteral("talk.mp4")));
    paused->cancel();
    // Comparing the whole folder catches both a partial file left behind and a neighbour removed
    // by mistake. Sorting takes the listing order out of the comparison.
    QStringList left = folder.entryList(QDir::Files);
    QStringList expected = others;
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST_F(DownloadManagerTest, TheFileIsAnXmlPropertyListWithBothKeysAndNoSecrets)
{
    manager.saveData();
    QFile raw(DownloadManager::downloadDataPath());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray empty = raw.readAll();
    raw.close();
    EXPECT_TRUE(empty.startsWith("<?xml"));
    EXPECT_TRUE(empty.contains("<plist"));
    const QVariantMap root = readFile();
    // A QVariantMap returns its keys sorted, so the expected list is in sorted order, whatever
    // order they were written in. Both keys must be there even when the lists are empty.
    EXPECT_EQ(root.keys(), (QStringList{QLatin1String(kCompleteKey), QLatin1String(kDownloadingKey)}));
    EXPECT_TRUE(root.value(QLatin1String(kDownloadingKey)).toList().isEmpty());

    DownloadCookie cookie;
    cookie.name = QStringLiteral("session");
    cookie.value = QStringLiteral("s3cret-cookie");
    cookie.domain = QStringLiteral("e.com");
    // The cookie store is shared, so it is installed before the add, which saves the list, and
    // taken out right after. The ASSERT that follows can leave the test early, and a later reset
    // would then be skipped.
    DownloadCookieStore::setShared(std::make_shared<DownloadFixedCookieStore>(QList<DownloadCookie>{cookie}));
    auto t = task(QStringLiteral("T"), QStringLiteral("https://e.com/t"));
    t->videoInfo()->requestHeaders.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret-header"));
    manager.addDownloadTask(t);
    DownloadCookieStore::setShared(nullptr);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray full = raw.readAll();
    // Proves that an entry was written, so the check for absent secrets can't pass on an empty
    // list.
    EXPECT_TRUE(full.contains("kDownloadVpVideoInfo"));
    // Searching the raw bytes finds a leak under any key. The cookie and header values share this
    // prefix, so one search covers both.
    EXPECT_FALSE(full.contains("s3cret"));
    // The page link is kept: a download that was running goes on with it after a restart.
    EXPECT_TRUE(full.contains("https://e.com/t"));
}

TEST_F(DownloadManagerTest, AFinishMovesTheTaskThatPostedIt)
{
    const QString link = QStringLiteral("https://e.com/same");
    const auto older = task(QStringLiteral("older"), link);
    const auto newer = task(QStringLiteral("newer"), link);
    manager.addDownloadTask(older);
    manager.addDownloadTask(newer);
    // The running list is `newer`, `older` with the same link, so a search by link alone would
    // take `newer`. Only the sender singles out `older`.
    finish(older, link);
    ASSERT_EQ(manager.completeTasks().size(), 1);
    EXPECT_EQ(manager.completeTasks().first(), older);
    EXPECT_EQ(manager.downloadTasks(), DownloadManager::TaskList{newer});
    // Without a sender the first running task with the link moves.
    manager.addDownloadTask(older);
    // Adding `older` again put it in front, so the list is `older`, `newer` and the first match by
    // link is `older`.
    finish(nullptr, link, false);
    EXPECT_EQ(manager.completeTasks().first(), older);
    EXPECT_EQ(manager.downloadTasks(), DownloadManager::TaskList{newer});
}

TEST_F(DownloadManagerTest, DeletesRemoveOnlyFoldersInsideTheDownloadFolder)
{
    const QString inside = QDir(VideoDownloadTool::downloadPath(QStringLiteral("gone"), true)).filePath(QStringLiteral("part.ts"));
    const QString outsideFolder = QVTest::makeTempDir(QStringLiteral("victim"));
    // Lies in a temporary folder outside the download folder, while task `b` points to it as its
    // temporary file.
    const QString outside = QDir(outsideFolder).filePath(QStringLiteral("temp/file"));
    for (const QString& f : {inside, outside}) {
        QDir().mkpath(QFileInfo(f).absolutePath());
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto a = task(QStringLiteral("gone"), QStringLiteral("https://e.com/a"));
    a->videoInfo()->tmpFilePath = inside;
    auto b = task(QStringLiteral("victim"), QStringLiteral("https://e.com/b"));
    b->videoInfo()->tmpFilePath = outside;
    // No temporary path is set on this one: its delete has no folder to remove but must still take
    // it off the list.
    auto c = task(QStringLiteral("none"), QStringLiteral("https://e.com/c"));
    manager.addDownloadTask(a);
    manager.addCompleteTask(b);
    manager.addDownloadTask(c);
    manager.deleteDownloadTaskThoroughly(a);
    manager.deleteCompleteTaskThoroughly(b);
    manager.deleteDownloadTaskThoroughly(c);
    // The whole project folder must go, not just the file inside it.
    EXPECT_FALSE(QFileInfo::exists(VideoDownloadTool::projectPath(QStringLiteral("gone"))));
    // The file stays although its task was deleted: the location limits what is removed from disk,
    // not what is removed from the list.
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(manager.downloadTasks().isEmpty());
    EXPECT_TRUE(manager.completeTasks().isEmpty());
}

TEST_F(DownloadManagerTest, LoadDataRestoresDescriptionsWithTheirStreams)
{
    // Built from nested maps so that the stream and its part have to survive the write to disk and
    // the read back.
    auto video = VPVideoInfo::videoInfoWithInfo(
        {{QStringLiteral("title"), QStringLiteral("saved")},
         {QStringLiteral("streams"), QVariantList{QVariantMap{{QStringLiteral("quality"), QStringLiteral("hd")},
                                                              {QStringLiteral("size"), 10},
                                                              {QStringLiteral("parts"), QVariantList{QVariantMap{{QStringLiteral("ext"), QStringLiteral("mp4")}}}}}}}},
        false);
    video->videoFilePath = QStringLiteral("/v/saved.mp4");
    manager.addCompleteTask(DownloadTask::taskForVideoInfo(video));
    manager.addDownloadTask(task(QStringLiteral("running"), QStringLiteral("https://e.com/r")));

    // Each add has saved the list, so this separate manager can only get the tasks from the file.
    DownloadManager restored;
    restored.loadData();
    ASSERT_EQ(restored.downloadTasks().size(), 1);
    ASSERT_EQ(restored.completeTasks().size(), 1);
    const auto info = restored.completeTasks().first()->videoInfo();
    EXPECT_EQ(info->title, QStringLiteral("saved"));
    ASSERT_EQ(info->streams.size(), 1);
    EXPECT_EQ(info->videoStreams().size(), 1);
    EXPECT_EQ(info->videoFilePath, QStringLiteral("/v/saved.mp4"));
    EXPECT_EQ(restored.downloadTasks().first()->videoInfo()->title, QStringLiteral("running"));
    // A download that was running comes back paused, with its link, to be resumed.
    EXPECT_EQ(restored.downloadTasks().first()->originalUrlLink(), QStringLiteral("https://e.com/r"));
    EXPECT_EQ(restored.downloadTasks().first()->state(), kDownloadStatePaused);
}

TEST_F(DownloadManagerTest, ADamagedListIsKeptAsideAndStartsEmpty)
{
    // Two kinds of damage: XML that breaks off inside an element, and text that is not XML at all.
    for (const QByteArray& text : {QByteArray("<?xml version=\"1.0\"?><plist><dict><key>kDownloadingKey"), QByteArray("not a property list")}) {
        QFile f(DownloadManager::downloadDataPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        // Closing flushes the text to disk before loadData() reads it.
        f.close();
        DownloadManager restored;
        restored.loadData();
        EXPECT_TRUE(restored.downloadTasks().isEmpty());
        EXPECT_TRUE(restored.completeTasks().isEmpty());
        QFile aside(DownloadManager::downloadDataPath() + QStringLiteral(".bad"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        // On the second turn a .bad file from the first is already there, so the newer damaged
        // list has to replace it.
        EXPECT_EQ(aside.readAll(), text);
        // The list is moved and not copied, so the next save starts a new file and the damaged
        // text stays in the one set aside.
        EXPECT_FALSE(QFileInfo::exists(DownloadManager::downloadDataPath()));
    }
}

} // namespace
