/*
 * Exercises QVProjectManager against a real folder tree: the fixture hands every test a new
 * manager on a store path inside a temp directory, and the tests then read the disk back to see
 * what its calls did. A project shows up in three places that are held against each other: its
 * folder in the store, the projectName in that folder's data.plist, and the manager's list of
 * opened projects. Helpers plant files, backdate folders and snapshot the tree around the store.
 * Call order matters where projectInfos is involved, since it builds a list that later creates and
 * deletes update.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "ModelTestPrinters.h"
#include "QVTestSupport.h"
#include "foundation/LatestFileWriter.h"
#include "foundation/PropertyList.h"
#include "foundation/Paths.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"

namespace {

// Reads the name from disk, not from a project object. An unreadable document or a missing key
// gives an empty string, so a match with a non-empty name also proves that the document exists.
QString documentName(const QString& folder)
{
    const auto r = PropertyList::readFile(QDir(folder).filePath(QStringLiteral("data.plist")));
    return r.ok() ? r.value().toMap().value(QStringLiteral("projectName")).toString() : QString();
}

// Makes a one-byte file; the parent folder must exist already. A failed ASSERT_TRUE returns from
// this helper only, and the calling test runs on with the failure recorded.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Sets access and modification time to a whole second in the past, so folder order in a test does
// not hang on how fast the folders were made.
void setModifiedSecondsAgo(const QString& path, int seconds)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Every entry below `root` (relative paths), the store's own contents excluded.
QSet<QString> treeOutside(const QString& root, const QString& store)
{
    QSet<QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The slash keeps the match to entries inside the store: the store folder itself stays in
        // the set, so its loss would show, and so would a sibling whose name merely starts the
        // same way.
        if (path.startsWith(store + QLatin1Char('/'))) continue;
        entries.insert(QDir(root).relativeFilePath(path));
    }
    return entries;
}

class QVProjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = QVTest::makeTempDir();
        storePath = root + QStringLiteral("/Library/video");
        store = std::make_unique<QVProjectManager>(storePath);
    }
    // Plain concatenation with no clean-up, so a name such as ".." stays in the path as it is.
    QString at(const QString& name) const { return storePath + QLatin1Char('/') + name; }

    QString root;
    QString storePath;
    std::unique_ptr<QVProjectManager> store;
};

} // namespace

TEST_F(QVProjectManagerTest, CreateGivesUniqueFoldersThatNameThemselves)
{
    // The first pass gets the bare name; the next two find it taken and count up from 2. Folder,
    // object and document have to agree on each result.
    for (const char* expected : {"clip", "clip_2", "clip_3"}) {
        auto p = store->createProjectWithName(QStringLiteral("clip"));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->projectPath(), at(QString::fromLatin1(expected)));
        EXPECT_EQ(p->projectName(), QString::fromLatin1(expected));
        EXPECT_EQ(documentName(p->projectPath()), QString::fromLatin1(expected));
    }
    // Counters are always built on the given name.
    EXPECT_EQ(store->createProjectWithName(QStringLiteral("clip_2"))->projectName(), QStringLiteral("clip_2_2"));
    // Only the last extension goes, so "holiday.film.mp4" keeps its inner dot.
    EXPECT_EQ(store->importProjectWithPath(QStringLiteral("/media/holiday.film.mp4"))->projectName(),
              QStringLiteral("holiday.film"));
    // An empty name first names the store itself, which exists.
    EXPECT_EQ(store->createProjectWithName(QString())->projectName(), QStringLiteral("_2"));
    // Three clips, clip_2_2, holiday.film and _2 make six.
    EXPECT_EQ(store->projectPaths().size(), 6);
}

TEST_F(QVProjectManagerTest, ListingKeepsOnlyFoldersWithADocument)
{
    auto a = store->createProjectWithName(QStringLiteral("a"));
    touch(at(QStringLiteral("plain-file")));
    QDir().mkpath(at(QStringLiteral("empty-folder")));
    QDir().mkpath(at(QStringLiteral("legacy")));
    // This file is enough for the folder to count as a project path, but its content is just "x",
    // so no project comes out of it in projectInfos below.
    touch(at(QStringLiteral("legacy/VAProject.plist")));

    // The unfiltered listing has all four entries: a, plain-file, empty-folder and legacy.
    // projectPaths narrows them to two.
    EXPECT_EQ(store->fetchProjectPaths().size(), 4);
    const QStringList paths = store->projectPaths();
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()),
              (QSet<QString>{at(QStringLiteral("a")), at(QStringLiteral("legacy"))}));
    // Builds the list from disk; the create further down is then seen as an append, taking it from
    // one entry to two.
    const auto infos = store->projectInfos();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos[0]->projectName(), QStringLiteral("a"));
    // Create and copy append to a built list; a rename does not touch it.
    store->createProjectWithName(QStringLiteral("b"));
    EXPECT_EQ(store->projectInfos().size(), 2);
    // The list holds the projects opened from disk: `a` itself is another object, added once.
    store->addProject(a);
    store->addProject(a);
    EXPECT_EQ(store->projectInfos().size(), 3);
}

TEST_F(QVProjectManagerTest, RecentChangesProjectIsTheLastSaved)
{
    // An empty store yields a null project, hence the ASSERT before the pointer is used further
    // down.
    EXPECT_FALSE(store->recentChangesProject());
    auto older = store->createProjectWithName(QStringLiteral("older"));
    auto newer = store->createProjectWithName(QStringLiteral("newer"));
    // Backdating has to follow both creates, since writing a document into a folder dates it anew.
    // The 100 second gap decides the order; the save below then moves "older" from 200 seconds ago
    // to now, ahead of "newer".
    setModifiedSecondsAgo(at(QStringLiteral("newer")), 100);
    setModifiedSecondsAgo(at(QStringLiteral("older")), 200);
    EXPECT_EQ(store->timeOrderProjects(), (QStringList{at(QStringLiteral("newer")), at(QStringLiteral("older"))}));
    older->save(); // saving replaces data.plist, which dates the folder
    EXPECT_EQ(store->timeOrderProjects().first(), at(QStringLiteral("older")));
    ASSERT_TRUE(store->recentChangesProject());
    EXPECT_EQ(store->recentChangesProject()->projectName(), QStringLiteral("older"));
}

TEST_F(QVProjectManagerTest, CopiesAreNamedCopyThenCopy2AndLeaveCloudServerBehind)
{
    auto p = store->createProjectWithName(QStringLiteral("clip"));
    QDir().mkpath(at(QStringLiteral("clip/.CloudServer")));
    touch(at(QStringLiteral("clip/.CloudServer/state")));
    touch(at(QStringLiteral("clip/cover.png")));

    // The copy by name takes clip_copy; the copy by path finds that taken and becomes clip_copy2,
    // with no underscore before the number.
    EXPECT_TRUE(store->copyProjectWithName(QStringLiteral("clip")));
    EXPECT_TRUE(store->copyProjectWithPath(at(QStringLiteral("clip"))));
    for (const char* name : {"clip_copy", "clip_copy2"}) {
        const QString copy = at(QString::fromLatin1(name));
        EXPECT_EQ(documentName(copy), QString::fromLatin1(name));
        EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/cover.png")));
        EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/.CloudServer")));
    }
    EXPECT_EQ(documentName(at(QStringLiteral("clip"))), QStringLiteral("clip"));
    // A missing source must fail without leaving a target folder behind.
    EXPECT_FALSE(store->copyProjectWithName(QStringLiteral("nothing")));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("nothing_copy"))));
}

TEST_F(QVProjectManagerTest, RenameMovesOrRefusesATakenName)
{
    store->createProjectWithName(QStringLiteral("a"));
    store->createProjectWithName(QStringLiteral("b"));
    int calls = 0;
    bool ok = true;
    QString message;
    // The callback writes to locals by reference and the results are read on the very next lines,
    // so it has to run before the rename returns. Starting ok at true means that a refusal must
    // actually set it.
    store->renameProjectWithName(QStringLiteral("a"), QStringLiteral("b"), [&](bool s, const QString& m) {
        ++calls;
        ok = s;
        message = m;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, QStringLiteral("存在相同文件"));
    // The refused rename must leave the source's document as it was.
    EXPECT_EQ(documentName(at(QStringLiteral("a"))), QStringLiteral("a"));

    store->renameProjectWithName(QStringLiteral("a"), QStringLiteral("c"), [&](bool s, const QString& m) {
        ++calls;
        ok = s;
        message = m;
    });
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("a"))));
    EXPECT_EQ(documentName(at(QStringLiteral("c"))), QStringLiteral("c"));
}

TEST_F(QVProjectManagerTest, DeleteByNameAndByPath)
{
    store->createProjectWithName(QStringLiteral("a"));
    auto b = store->createProjectWithName(QStringLiteral("b"));
    // Builds the list before anything is deleted, so the counts below show that a delete drops its
    // entry from an existing list.
    ASSERT_EQ(store->projectInfos().size(), 2);
    EXPECT_TRUE(store->deleteProjectWithName(QStringLiteral("a")));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("a"))));
    EXPECT_EQ(store->projectInfos().size(), 1);
    EXPECT_FALSE(store->deleteProjectWithName(QStringLiteral("a")));

    // A folder removed by another party: NO, and the cached entry is dropped all the same.
    QDir(b->projectPath()).removeRecursively();
    EXPECT_FALSE(store->deleteProjectWithPath(b->projectPath()));
    EXPECT_TRUE(store->projectInfos().isEmpty());
}

TEST_F(QVProjectManagerTest, ADeferredCreateWritesItsDocumentLaterAndNeverIntoARemovedFolder)
{
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        const auto p = store->createProjectWithName(QStringLiteral("clip%1").arg(i), true);
        ASSERT_TRUE(p);
        names.append(p->projectName());
    }
    // The folder is there at once; the document comes with the deferred save, and the store's reads see it.
    ASSERT_TRUE(QVTest::waitUntil([&] { return store->projectPaths().size() == 20; }));
    // Each document must carry its own folder's name, which shows that pending saves do not
    // overwrite one another.
    for (const QString& name : names) EXPECT_EQ(documentName(at(name)), name);

    // Removed before its document was written: the write that follows does not make the folder again.
    const auto gone = store->createProjectWithName(QStringLiteral("gone"), true);
    ASSERT_TRUE(gone);
    ASSERT_TRUE(store->deleteProjectWithPath(gone->projectPath()));
    // Pumping lets the deferred save come due, and the flush pushes out what the writer still
    // holds. Without both, the check below could pass merely because the write had not happened
    // yet.
    QVTest::pumpFor(50);
    LatestFileWriter::shared().flush();
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("gone"))));
    EXPECT_EQ(store->projectPaths().size(), 20);
}

TEST_F(QVProjectManagerTest, HostileNamesNeverReachOutsideTheStore)
{
    // A sibling of the store and a file beside it that a hostile name could aim at.
    QDir().mkpath(root + QStringLiteral("/Library/victim"));
    touch(root + QStringLiteral("/Library/victim/keep"));
    touch(root + QStringLiteral("/Library/keep"));
    ASSERT_TRUE(store->createProjectWithName(QStringLiteral("real")));
    // Taken after "real" exists, so the store folder itself is part of the snapshot. It compares
    // paths only, not file contents.
    const QSet<QString> before = treeOutside(root, storePath);

    // Joined to the store path, "" and "." mean the store itself, ".." its parent, and "../victim"
    // the sibling planted above.
    const QStringList hostile = {QStringLiteral(""),
                                 QStringLiteral("."),
                                 QStringLiteral(".."),
                                 QStringLiteral("/"),
                                 QStringLiteral("../victim"),
                                 QStringLiteral("../../Library"),
                                 QStringLiteral("a/../../b"),
                                 QStringLiteral("/etc/passwd"),
                                 QString(QChar(u'\0')) + QStringLiteral("x"),
                                 QStringLiteral("real/../..")};

    // Renaming to a hostile name either is refused or moves the folder under a plain name inside the store.
    QString current = QStringLiteral("real");
    // The renames form a chain: after a successful move the folder lives under the new name, so
    // current must follow or the next rename would have no source.
    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        bool moved = false;
        store->renameProjectWithName(current, name, [&](bool ok, const QString&) { moved = ok; });
        // Slash and NUL each become an underscore, so "../victim" lands as ".._victim".
        const QString now = moved ? QString(name).replace(QLatin1Char('/'), QLatin1Char('_'))
                                      .replace(QChar(u'\0'), QLatin1Char('_'))
                                  : current;
        EXPECT_TRUE(QFileInfo(at(now)).isDir());
        // The isDir check alone would pass for "..", which is a folder too. After cleaning, the
        // parent must be the store, which fails for "." and "..".
        EXPECT_EQ(QFileInfo(QDir::cleanPath(at(now))).path(), storePath);
        current = now;
        EXPECT_EQ(treeOutside(root, storePath), before);
    }

    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        auto created = store->createProjectWithName(name);
        ASSERT_TRUE(created);
        EXPECT_EQ(QFileInfo(created->projectPath()).path(), storePath);
        EXPECT_TRUE(QFileInfo(created->projectPath()).isDir());
        EXPECT_EQ(documentName(created->projectPath()), created->projectName());
        // None of these names is a plain entry of the store: delete and copy refuse them.
        EXPECT_FALSE(store->deleteProjectWithName(name));
        EXPECT_FALSE(store->copyProjectWithName(name));
        EXPECT_FALSE(store->isSameProjectWithProjectName(name));
        // The trailing "/.." climbs one level further: with "." the path resolves to the store's
        // parent, with ".." to the temp root.
        EXPECT_FALSE(store->deleteProjectWithPath(storePath + QLatin1Char('/') + name + QStringLiteral("/..")));
        // Renaming through the project object is held to the same rule: its folder must still
        // exist directly under the store.
        created->setProjectName(name + QStringLiteral("/../../escaped"));
        EXPECT_EQ(QFileInfo(created->projectPath()).path(), storePath);
        EXPECT_TRUE(QFileInfo(created->projectPath()).isDir());
        // Compared in every round, so the trace names the input that changed something.
        EXPECT_EQ(treeOutside(root, storePath), before);
    }
    // Real folders this time: a sibling, then the store itself with and without a trailing slash.
    EXPECT_FALSE(store->deleteProjectWithPath(root + QStringLiteral("/Library/victim")));
    EXPECT_FALSE(store->deleteProjectWithPath(storePath));
    EXPECT_FALSE(store->deleteProjectWithPath(storePath + QStringLiteral("/")));
    EXPECT_TRUE(QFileInfo(storePath).isDir());
    EXPECT_EQ(treeOutside(root, storePath), before);
}

TEST_F(QVProjectManagerTest, PurgeEmptiesOnlyTheStoreFolder)
{
    store->createProjectWithName(QStringLiteral("a"));
    touch(at(QStringLiteral(".hidden")));
    QDir().mkpath(root + QStringLiteral("/outside"));
    touch(root + QStringLiteral("/outside/keep"));
    // A link inside the store to a folder outside it: the purge must remove the link and not
    // follow it into its target.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/outside"), at(QStringLiteral("link"))));
    EXPECT_TRUE(store->removeAllProjects());
    EXPECT_TRUE(QFileInfo(storePath).isDir());
    // Hidden and System are needed here, or a leftover dot file or dangling link would go
    // unnoticed.
    EXPECT_TRUE(QDir(storePath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/outside/keep")));
    EXPECT_TRUE(store->projectInfos().isEmpty());
    EXPECT_EQ(QVProjectManager::defaultProjectDirectory(), Paths::libraryFolder() + QStringLiteral("/video"));
}

TEST_F(QVProjectManagerTest, PurgeRefusesALinkedOrForeignStore)
{
    // A store that is a link to another folder: nothing there is removed.
    const QString elsewhere = root + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    touch(elsewhere + QStringLiteral("/keep"));
    const QString linked = root + QStringLiteral("/linked-video");
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    QVProjectManager linkedStore(linked);
    // Here the store path itself is the link, so the whole purge is refused, unlike a link found
    // among the store's entries.
    EXPECT_FALSE(linkedStore.removeAllProjects());
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/keep")));

    // A store owned by another user.
    const QString foreign = root + QStringLiteral("/foreign-video");
    QDir().mkpath(foreign);
    touch(foreign + QStringLiteral("/keep"));
    // Changing the owner normally needs privileges. An ordinary user skips from here on, after the
    // linked-store checks have run.
    if (::chown(QFile::encodeName(foreign).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give a folder to another user here";
    QVProjectManager foreignStore(foreign);
    EXPECT_FALSE(foreignStore.removeAllProjects());
    EXPECT_TRUE(QFile::exists(foreign + QStringLiteral("/keep")));
}

// Titles longer than a file name may be are cut on a character boundary, with room left for "_N" and copy
// suffixes, so the second and later projects of one title and their copies still get folders.
TEST_F(QVProjectManagerTest, LongTitlesAreCutOnCharacterBoundariesWithRoomForSuffixes)
{
    // The limit is in bytes, not characters: in UTF-8, 90 CJK characters take 270 bytes and 100
    // emoji take 400. The 255 ASCII letters fit alone, but adding "_2" would make 257, so they
    // must be cut as well.
    const struct {
        const char* what;
        QString title;
    } cases[] = {
        {"90 CJK characters", QString(90, QChar(0x6F22))},
        {"300 CJK characters", QString(300, QChar(0x5B57))},
        {"255 ASCII bytes", QString(255, QLatin1Char('a'))},
        {"emoji (surrogate pairs)", QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(100)},
        {"combining marks", QString::fromUtf8("e\xCC\x81").repeated(200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            const auto project = store->createProjectWithName(c.title);
            ASSERT_TRUE(project);
            names.append(project->projectName());
            EXPECT_EQ(QFileInfo(project->projectPath()).fileName(), project->projectName());
            EXPECT_LE(QFile::encodeName(project->projectName()).size(), 255);
        }
        // The counter goes on the name as already cut, so all three projects share one prefix.
        EXPECT_EQ(names[1], names[0] + QStringLiteral("_2"));
        EXPECT_EQ(names[2], names[0] + QStringLiteral("_3"));
        // The cut keeps whole characters: the name is a prefix of the title that ends on a grapheme boundary.
        EXPECT_TRUE(c.title.startsWith(names[0]));
        const QString rest = c.title.mid(names[0].size());
        // Nothing may be left uncut unless the title fits in 255 bytes.
        EXPECT_FALSE(rest.isEmpty() && QFile::encodeName(c.title).size() > 255);
        if (!rest.isEmpty()) {
            // A low surrogate at the start of the remainder would mean a split emoji; a
            // non-spacing mark would mean an accent parted from its letter.
            EXPECT_FALSE(rest.front().isLowSurrogate());
            EXPECT_NE(rest.front().category(), QChar::Mark_NonSpacing);
        }
        // The second copy adds "_copy2", six bytes, so the cut name can be at most 249 bytes long.
        ASSERT_TRUE(store->copyProjectWithName(names[0]));
        ASSERT_TRUE(store->copyProjectWithName(names[0]));
        EXPECT_TRUE(QFileInfo(at(names[0] + QStringLiteral("_copy2"))).isDir());
    }
    // A title that fits is kept whole.
    EXPECT_EQ(store->createProjectWithName(QString(79, QChar(0x6587)))->projectName(), QString(79, QChar(0x6587)));
}
