/*
 * Checks that settings survive a trip through their stored file, and that the app's folders lie
 * where the XDG variables put them, with temporary folders closed to other users. The path tests
 * change environment variables and expect the next call to Paths to follow them, so a variable has
 * to be set before the call it steers. EnvScope makes such a change and undoes it at the end of
 * its scope, while isPrivateFolderOfOurs() looks at the disk directly instead of relying on what
 * Paths reports.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"

namespace {

TEST(UserDefaultsTest, StoresAndReadsBackEachKind)
{
    auto& d = UserDefaults::standardUserDefaults();
    d.setBool(true, QStringLiteral("Version1.1.2"));
    d.setInteger(12, QStringLiteral("count"));
    d.setDouble(0.75, QStringLiteral("volumeConfig"));
    d.setObject(QStringLiteral("x"), QStringLiteral("s"));
    d.setObject(QVariantMap{{"a", 1}}, QStringLiteral("config"));
    // Has to come before the second instance reads, which is meant to find the values in the file
    // and not in d.
    ASSERT_TRUE(d.synchronize());

    UserDefaults fresh; // another instance reads the same stored file
    EXPECT_TRUE(fresh.boolForKey(QStringLiteral("Version1.1.2")));
    EXPECT_EQ(fresh.integerForKey(QStringLiteral("count")), 12);
    EXPECT_DOUBLE_EQ(fresh.doubleForKey(QStringLiteral("volumeConfig")), 0.75);
    EXPECT_EQ(fresh.stringForKey(QStringLiteral("s")), QStringLiteral("x"));
    EXPECT_EQ(fresh.dictionaryForKey(QStringLiteral("config")).value("a").toInt(), 1);

    // Storing an invalid QVariant clears the key: count held 12 until here and then yields no
    // object.
    d.setObject(QVariant(), QStringLiteral("count"));
    EXPECT_FALSE(d.objectForKey(QStringLiteral("count")).isValid());
    EXPECT_FALSE(d.boolForKey(QStringLiteral("never set")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("never set")), 0);
}

TEST(PathsTest, FoldersFollowTheXdgVariablesAndTheTemporaryFolderIsPrivate)
{
    const QString root = QVTest::testRoot();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(Paths::libraryFolder(), root + QStringLiteral("/home/.local/share/quellix-converter"));
    EXPECT_EQ(Paths::productFolder(), Paths::libraryFolder() + QStringLiteral("/Quellix Converter"));
    EXPECT_EQ(Paths::moviesFolder(), root + QStringLiteral("/home/Videos"));
    const QString tmp = Paths::temporaryFolder();
    EXPECT_EQ(tmp, root + QStringLiteral("/home/.cache/quellix-converter/tmp"));
    for (const QString& dir : {tmp, Paths::temporarySubfolder(QStringLiteral("CacheMediaInfo"))}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
        // st_mode also carries the file type, so the mask keeps just the nine permission bits for
        // the comparison.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << qPrintable(dir);
    }
    EXPECT_TRUE(QFileInfo(Paths::productFolder()).isDir());

    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString other = QVTest::makeTempDir();
    qputenv("XDG_DATA_HOME", QFile::encodeName(other));
    // EXPECT lets the test go on after a failure; an ASSERT would return before the old value is
    // put back and leave the changed variable to later tests.
    EXPECT_EQ(Paths::libraryFolder(), other + QStringLiteral("/quellix-converter"));
    qputenv("XDG_DATA_HOME", saved);
}

// Sets an environment variable for the length of a scope.
class EnvScope {
public:
    // The old value is read in the initializer list, before the body overwrites it. The name is
    // kept as a bare pointer, so it must outlive the object, as a string literal does.
    EnvScope(const char* name, const QString& value) : name_(name), saved_(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~EnvScope() { qputenv(name_, saved_); }

private:
    const char* name_;
    QByteArray saved_;
};

// lstat() does not follow links, so a symlink to a perfectly good folder still fails S_ISDIR. The
// mask 07777 takes in the setuid, setgid and sticky bits as well: a mode of 01700 is refused,
// though its permission bits are 0700.
bool isPrivateFolderOfOurs(const QString& dir)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
           && (st.st_mode & 07777) == 0700;
}

TEST(PathsTest, TheTemporaryFolderRefusesWhatIsNotAPrivateFolderOfOurs)
{
    enum class Plant { SymlinkTmp, SymlinkRoot, FileTmp, ForeignTmp, OpenTmp };
    const struct {
        Plant plant;
        const char* what;
    } cases[] = {{Plant::SymlinkTmp, "tmp is a symlink"},   {Plant::SymlinkRoot, "the app folder is a symlink"},
                 {Plant::FileTmp, "tmp is a file"},          {Plant::ForeignTmp, "tmp belongs to another user"},
                 {Plant::OpenTmp, "tmp is world-writable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString cache = QVTest::makeTempDir(QStringLiteral("cache"));
        const QString victim = QVTest::makeTempDir(QStringLiteral("victim"));
        const QString root = cache + QStringLiteral("/quellix-converter");
        const QString tmp = root + QStringLiteral("/tmp");
        // For SymlinkRoot the link itself takes the place of root, so that path must still be
        // free; the other cases need root as the parent of tmp.
        if (c.plant != Plant::SymlinkRoot) {
            ASSERT_TRUE(QDir().mkpath(root));
        }
        switch (c.plant) {
        case Plant::SymlinkTmp:
            ASSERT_TRUE(QFile::link(victim, tmp));
            break;
        case Plant::SymlinkRoot:
            ASSERT_TRUE(QFile::link(victim, root));
            break;
        case Plant::FileTmp: {
            // Opening for writing creates the file, which then sits where the folder should be.
            QFile f(tmp);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            break;
        }
        case Plant::ForeignTmp:
            ASSERT_TRUE(QDir().mkpath(tmp));
            // The continue belongs to the for loop, so without the right to change owners this
            // case is skipped and the next one still runs.
            if (::chown(QFile::encodeName(tmp).constData(), 65534, 65534) != 0) continue; // needs root
            break;
        case Plant::OpenTmp:
            ASSERT_TRUE(QDir().mkpath(tmp));
            ASSERT_EQ(::chmod(QFile::encodeName(tmp).constData(), 0777), 0);
            break;
        }
        // Lives for one pass of the loop, so the variable is restored before the next case sets up
        // its own cache folder.
        const EnvScope env("XDG_CACHE_HOME", cache);
        // The path is the usual one in spite of the planted entry, so that entry has to be
        // replaced or put right in place.
        EXPECT_EQ(Paths::temporaryFolder(), tmp);
        EXPECT_TRUE(isPrivateFolderOfOurs(root));
        EXPECT_TRUE(isPrivateFolderOfOurs(tmp));
        EXPECT_TRUE(isPrivateFolderOfOurs(Paths::temporarySubfolder(QStringLiteral("ASS"))));
        EXPECT_TRUE(QDir(victim).isEmpty()) << "nothing may be made through the planted link";
    }
}

TEST(PathsTest, WithoutAUsableCacheFolderTemporaryFilesGoToAFreshPrivateFolder)
{
    // A plain file stands where the cache folder should be. Creating a folder beneath it fails
    // even for root, which permission bits alone would not ensure.
    const QString blocker = QVTest::makeTempDir() + QStringLiteral("/not-a-folder");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString systemTmp = QVTest::makeTempDir(QStringLiteral("systmp"));
    const EnvScope tmpdir("TMPDIR", systemTmp);
    const EnvScope cache("XDG_CACHE_HOME", blocker);
    const QString tmp = Paths::temporaryFolder();
    EXPECT_TRUE(tmp.startsWith(systemTmp + QStringLiteral("/quellix-converter-"))) << qPrintable(tmp);
    EXPECT_TRUE(isPrivateFolderOfOurs(tmp));
    EXPECT_EQ(Paths::temporaryFolder(), tmp) << "one fallback folder for the process";
    EXPECT_TRUE(Paths::temporarySubfolder(QStringLiteral("ASS")).startsWith(tmp));
}

} // namespace
