/*
 * Runs ConvertDataManager against real files: the saved global settings, the project folder and
 * the names given to new tasks. The fixture clears the data file, its ".bad" neighbour and the
 * version key, so a manager loads just what the test put there before constructing it. A save is
 * proved by a second manager or by reading the file again. The data path, the user defaults and
 * the instance lock are shared by the whole process, so the order of writing, constructing and
 * releasing decides what each test sees.
 */
#include "tasks/ConvertDataManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "QVTestSupport.h"
#include "foundation/InstanceLock.h"
#include "foundation/LatestFileWriter.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "model/QVProjectManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/VideoParams.h"

namespace {

class ConvertDataManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(ConvertDataManager::convertDataPath());
        QFile::remove(ConvertDataManager::convertDataPath() + QStringLiteral(".bad"));
        // The version is recorded in two places, this key and a mark inside the data file. A first
        // run needs both gone.
        UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(kConvertDataVersionKey));
    }
    // Writes the data file without a manager, with values that differ from the defaults (the sound
    // format is FLAC, not MP3), so a test can tell a loaded file from a reset one. Call it before
    // constructing the manager under test.
    static void writeSaved(const QString& videoFormat, bool withFolder, bool marked = false)
    {
        auto video = VideoParams::defaultParams();
        video->formatType = videoFormat;
        if (withFolder) video->filePath = QStringLiteral("/some/folder");
        auto audio = VideoParams::defaultParamsForAudio();
        audio->formatType = QStringLiteral("FLAC");
        QVariantMap file{{kConvertDataGoableOutputParamsKey, video->info()},
                         {kConvertDataAudioGoableOutputParamsKey, audio->info()}};
        // With the mark, the file is accepted even when the version key is absent.
        if (marked) file.insert(kConvertDataFileVersionKey, kConvertDataFileVersion);
        ASSERT_TRUE(PropertyList::writeFile(ConvertDataManager::convertDataPath(), file).ok());
    }
};

// Creates an empty file; one that already exists is cut to nothing.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST_F(ConvertDataManagerTest, FirstRunResetsAnUnmarkedFileOnceAndTheMarkedFileKeepsWithoutTheSettings)
{
    // Neither mark nor key: MKV, FLAC and the folder must all give way to the defaults.
    writeSaved(QStringLiteral("MKV"), true);
    {
        ConvertDataManager manager;
        EXPECT_EQ(manager.goableOutputParams->formatType, QStringLiteral("MP4"));
        EXPECT_EQ(manager.goableOutputParams->name, QStringLiteral("Original"));
        EXPECT_EQ(manager.goableAudioOutputParams->formatType, QStringLiteral("MP3"));
        EXPECT_EQ(manager.goableOutputParams->filePath, VideoParams::defaultConvertPath());
        // These values are neither the saved ones nor the defaults, so the second manager can have
        // them only from saveData().
        manager.goableOutputParams->filePath = QStringLiteral("/chosen");
        manager.goableOutputParams->formatType = QStringLiteral("MOV");
        EXPECT_TRUE(manager.saveData());
    }
    // The settings file holds nothing (lost or damaged): the data file's own mark keeps the user's choice.
    UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(kConvertDataVersionKey));
    ConvertDataManager manager;
    EXPECT_EQ(manager.goableOutputParams->filePath, QStringLiteral("/chosen"));
    EXPECT_EQ(manager.goableOutputParams->formatType, QStringLiteral("MOV"));
}

TEST_F(ConvertDataManagerTest, AnUnmarkedFileIsKeptWhenTheSettingsSayItIsThisVersionsAndThenGetsItsMark)
{
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("YES"), QLatin1String(kConvertDataVersionKey));
    writeSaved(QStringLiteral("MKV"), true);
    {
        ConvertDataManager manager;
        EXPECT_EQ(manager.goableOutputParams->formatType, QStringLiteral("MKV"));
        EXPECT_EQ(manager.goableOutputParams->filePath, QStringLiteral("/some/folder"));
    }
    // With the key gone, only the mark can protect the file. This test never calls saveData(), so
    // the first manager must have added the mark by itself.
    UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(kConvertDataVersionKey));
    ConvertDataManager manager;
    EXPECT_EQ(manager.goableOutputParams->filePath, QStringLiteral("/some/folder"));
}

TEST_F(ConvertDataManagerTest, LaterRunsReadTheFile)
{
    {
        ConvertDataManager manager; // no file: defaults
        EXPECT_EQ(manager.goableOutputParams->formatType, QStringLiteral("MP4"));
        EXPECT_EQ(manager.goableOutputParams->filePath, VideoParams::defaultConvertPath());
    }
    // Marked but without a folder: the formats come from the file while the missing folder falls
    // back to the default path.
    writeSaved(QStringLiteral("MKV"), false, true);
    {
        ConvertDataManager manager;
        EXPECT_EQ(manager.goableOutputParams->formatType, QStringLiteral("MKV"));
        EXPECT_EQ(manager.goableOutputParams->filePath, VideoParams::defaultConvertPath());
        EXPECT_EQ(manager.goableAudioOutputParams->formatType, QStringLiteral("FLAC"));
        manager.goableOutputParams->filePath = QStringLiteral("/elsewhere");
        EXPECT_TRUE(manager.saveData());
    }
    ConvertDataManager manager;
    EXPECT_EQ(manager.goableOutputParams->filePath, QStringLiteral("/elsewhere"));

    QFile file(ConvertDataManager::convertDataPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text stops inside a key, so it cannot be parsed. Construction must still succeed, with
    // the defaults, and leave a ".bad" file beside the data path.
    file.write("<?xml version=\"1.0\"?><plist><dict><key>k");
    file.close();
    ConvertDataManager damaged;
    EXPECT_EQ(damaged.goableOutputParams->formatType, QStringLiteral("MP4"));
    EXPECT_TRUE(QFileInfo::exists(ConvertDataManager::convertDataPath() + QStringLiteral(".bad")));
}

TEST_F(ConvertDataManagerTest, StartUpEmptiesTheProjectStore)
{
    auto projects = QVProjectManager::defaultManager();
    ASSERT_TRUE(projects);
    const QString folder = projects->projectDirectory();
    QDir().mkpath(folder + QStringLiteral("/old-project"));
    touch(folder + QStringLiteral("/stray"));
    const QString outside = QVTest::makeTempDir();
    touch(outside + QStringLiteral("/keep"));
    // The link leads to a folder outside the store. Emptying must remove the link itself and not
    // follow it, or "keep" would be lost.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link")));
    // Reads the folder afresh at each call. Hidden and system entries count too, so a dangling
    // link left behind would be noticed.
    const auto entries = [&] {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    {
        // Another instance owns the data (this process does not hold the lock): its projects stay.
        InstanceLock::release();
        ConvertDataManager notOwner;
        EXPECT_EQ(entries().size(), 3);
    }
    // The lock must be held before the constructor runs, because construction does the emptying;
    // afterwards it can go at once.
    ASSERT_TRUE(InstanceLock::acquire());
    ConvertDataManager manager;
    InstanceLock::release();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep")));
}

TEST_F(ConvertDataManagerTest, TaskNamesFollowTheNumbering)
{
    ConvertDataManager manager;
    const QString out = QVTest::makeTempDir();
    manager.goableOutputParams->filePath = out;
    EXPECT_EQ(manager.validTaskFileNameFromOriginalName(QStringLiteral("clip"), {}), QStringLiteral("clip-custom-1"));
    touch(out + QStringLiteral("/clip-custom-2.mp4"));
    // Number 1 is taken by the given list and 2 by the file on disk, which leaves 3.
    EXPECT_EQ(manager.validTaskFileNameFromOriginalName(QStringLiteral("clip"), {QStringLiteral("clip-custom-1")}),
              QStringLiteral("clip-custom-3"));
    // Given names are compared with case, so "Clip-custom-1" does not take number 1.
    EXPECT_EQ(manager.validTaskFileNameFromOriginalName(QStringLiteral("clip"), {QStringLiteral("Clip-custom-1")}),
              QStringLiteral("clip-custom-1"));
    // The extension does not matter: the .mov takes 1, the .mp4 still takes 2, and the answer is
    // 3.
    touch(out + QStringLiteral("/clip-custom-1.mov"));
    EXPECT_EQ(manager.validTaskFileNameFromOriginalName(QStringLiteral("clip"), {}), QStringLiteral("clip-custom-3"));
    // A folder that does not exist holds no names, so numbering starts at 1.
    manager.goableOutputParams->filePath = out + QStringLiteral("/missing");
    EXPECT_EQ(manager.validTaskFileNameFromOriginalName(QStringLiteral("clip"), {}), QStringLiteral("clip-custom-1"));
}

TEST_F(ConvertDataManagerTest, HostileNamesStayInsideTheOutputFolder)
{
    ConvertDataManager manager;
    const QString out = QVTest::makeTempDir();
    manager.goableOutputParams->filePath = out;
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QString longName(300, QChar(0x00E9)); // 600 bytes of UTF-8
    // Separators and NUL become underscores, leading dots and dashes go, and an empty rest becomes
    // "Untitled". So "../../etc/passwd" turns into ".._.._etc_passwd" and then "_.._etc_passwd".
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("/"), QStringLiteral("_-custom-1")},
        {QStringLiteral(".."), QStringLiteral("Untitled-custom-1")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd-custom-1")},
        {QStringLiteral("-rf"), QStringLiteral("rf-custom-1")},
        {nul, QStringLiteral("a_b-custom-1")},
        {QStringLiteral(""), QStringLiteral("Untitled-custom-1")},
        {QString::fromUtf8("Ünïcødé 映画"), QString::fromUtf8("Ünïcødé 映画-custom-1")},
    };
    for (const auto& c : cases) {
        const QString result = manager.validTaskFileNameFromOriginalName(c.name, {});
        EXPECT_EQ(result, c.expected) << qPrintable(c.name);
        // A separator left in the name would make the parent differ from the output folder.
        EXPECT_EQ(QFileInfo(out + QLatin1Char('/') + result + QStringLiteral(".mp4")).dir().path(), out);
    }
    const QString trimmed = manager.validTaskFileNameFromOriginalName(longName, {});
    // The limit is in bytes and includes the extension: ".mp4" takes 4 of the 255, leaving 251 for
    // the name with its number.
    EXPECT_LE((trimmed + QStringLiteral(".mp4")).toUtf8().size(), 255);
    EXPECT_TRUE(trimmed.startsWith(QChar(0x00E9)));
    // A file that already exists is never the answer.
    touch(out + QLatin1Char('/') + trimmed + QStringLiteral(".mp4"));
    // Trimming must spare the number at the end, or a long name could not move on to the next one.
    EXPECT_NE(manager.validTaskFileNameFromOriginalName(longName, {}), trimmed);
}

TEST_F(ConvertDataManagerTest, CreatedTasksGoFirstAndShareTheGivenSetting)
{
    ConvertDataManager manager;
    const QString data = ConvertDataManager::convertDataPath();
    // With the file gone, finding it later proves that creating the task wrote it.
    ASSERT_TRUE(!QFileInfo::exists(data) || QFile::remove(data));

    // No setting: the global video setting object itself, not a copy.
    const auto first = manager.createTaskWithFilePath(QStringLiteral("/media/first clip.mp4"));
    ASSERT_EQ(manager.convertTasks.size(), 1);
    EXPECT_EQ(manager.convertTasks[0], first);
    EXPECT_EQ(first->outputParams, manager.goableOutputParams);
    EXPECT_EQ(first->fileName, QStringLiteral("first clip.mp4"));
    EXPECT_EQ(first->filePath, QStringLiteral("/media/first clip.mp4"));
    EXPECT_EQ(first->status, ConvertTask::kReady);
    EXPECT_FALSE(first->project);
    // The data file is written again with the global settings (off the main thread).
    LatestFileWriter::shared().flush();
    const QVResult<QVariant> saved = PropertyList::readFile(data);
    ASSERT_TRUE(saved.ok());
    EXPECT_TRUE(saved.value().toMap().contains(QLatin1String(kConvertDataGoableOutputParamsKey)));

    // A given setting is held as it is; the newer task goes first.
    auto settings = VideoParams::defaultParams();
    const auto second = manager.createTaskWithFilePath(QStringLiteral("/media/second.mkv"), settings);
    ASSERT_EQ(manager.convertTasks.size(), 2);
    EXPECT_EQ(manager.convertTasks[0], second);
    EXPECT_EQ(manager.convertTasks[1], first);
    EXPECT_EQ(second->outputParams, settings);

    // A task already in the list is not inserted twice, but the file is still saved.
    ASSERT_TRUE(QFile::remove(data));
    // The task also keeps its place: it stays second and does not move to the front.
    manager.addTask(first);
    EXPECT_EQ(manager.convertTasks.size(), 2);
    EXPECT_EQ(manager.convertTasks[1], first);
    LatestFileWriter::shared().flush();
    EXPECT_TRUE(QFileInfo::exists(data));
}
