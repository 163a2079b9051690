#include <sys/stat.h>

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
    ASSERT_TRUE(d.synchronize());

    UserDefaults fresh; // another instance reads the same stored file
    EXPECT_TRUE(fresh.boolForKey(QStringLiteral("Version1.1.2")));
    EXPECT_EQ(fresh.integerForKey(QStringLiteral("count")), 12);
    EXPECT_DOUBLE_EQ(fresh.doubleForKey(QStringLiteral("volumeConfig")), 0.75);
    EXPECT_EQ(fresh.stringForKey(QStringLiteral("s")), QStringLiteral("x"));
    EXPECT_EQ(fresh.dictionaryForKey(QStringLiteral("config")).value("a").toInt(), 1);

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
        EXPECT_EQ(st.st_mode & 0777, 0700u) << qPrintable(dir);
    }
    EXPECT_TRUE(QFileInfo(Paths::productFolder()).isDir());

    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString other = QVTest::makeTempDir();
    qputenv("XDG_DATA_HOME", QFile::encodeName(other));
    EXPECT_EQ(Paths::libraryFolder(), other + QStringLiteral("/quellix-converter"));
    qputenv("XDG_DATA_HOME", saved);
}

} // namespace
