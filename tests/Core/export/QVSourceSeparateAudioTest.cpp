/*
 * Checks how the sound of a video clip is split off into its own m4a file, from the choice of the
 * path to the finished file. Clips are built with a fixed ID and project folder name, then passed
 * either to the path function alone or through a real separation that is waited for. Three
 * outcomes are told apart: a path, an empty text for a video without sound, and no completion at
 * all. The separated flag on the clip is shared between calls and decides whether a later one does
 * anything.
 */
#include "export/QVSourceSeparateAudio.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "../FFmpegCodec/Command/CommandTestSupport.h"
#include "QVTestSupport.h"
#include "foundation/Paths.h"
#include "model/QVSource.h"
#include "model/QVSourceInfo.h"
#include "model/QVVideoSource.h"

namespace {

class QVSourceSeparateAudioTest : public ::testing::Test {
protected:
    // The command manager is one shared instance, so its driver is cleared before each test to
    // keep one set elsewhere from carrying over.
    void SetUp() override { FFMpegCommandManager::defaultManager().setDriver(nullptr); }

    // Separates and waits; none when the completion was not called.
    static std::optional<QString> separate(const std::shared_ptr<QVSource>& source, int waitMs = 60000)
    {
        std::optional<QString> result;
        QVSourceSeparateAudio::separateAudio(source, [&](const QString& path) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            result = path;
        });
        // The wait's result is not checked, since running out of time is the expected outcome
        // where no completion should come; those tests pass 300 ms.
        QVTest::waitUntil([&] { return result.has_value(); }, waitMs);
        return result;
    }
};

QString projectFolder() { return QDir(Paths::libraryFolder()).filePath(QStringLiteral("SeparateAudio/my project")); }

std::shared_ptr<QVSource> clip(const QString& path)
{
    std::shared_ptr<QVSource> source = QVSource::sourceWithFilePath(path);
    if (!source) return nullptr;
    source->setSourceID(QStringLiteral("42"));
    // The parent is a fresh temporary folder, yet the expected path uses only the last part, "my
    // project".
    source->setProjectPath(QVTest::makeTempDir() + QStringLiteral("/my project"));
    return source;
}

TEST_F(QVSourceSeparateAudioTest, HostileNamesStayInsideTheFolder)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    struct Row {
        const char* sourceID;
        const char* tempTagName;
        const char* assetName;
        const char* file;
    };
    // A tag name that is not empty wins over the asset name, as b.mov does over clip.mp4. Folder
    // parts of either name are dropped and the extension becomes m4a. In the source ID the slashes
    // turn into underscores, so "../../up" gives ".._.._up".
    const Row rows[] = {
        {"42", "", "clip.mp4", "42_clip.m4a"},
        {"42", "", "../../../etc/evil.mp4", "42_evil.m4a"},
        {"42", "a/../../b.mov", "clip.mp4", "42_b.m4a"},
        {"../../up", "", "clip.mp4", ".._.._up_clip.m4a"},
        {"42", "..", "", "42_..m4a"},
    };
    for (const Row& row : rows) {
        auto source = clip(mp4);
        ASSERT_TRUE(source);
        source->setSourceID(QString::fromLatin1(row.sourceID));
        source->info()->setTempTagName(QString::fromLatin1(row.tempTagName));
        source->info()->setAssetName(QString::fromLatin1(row.assetName));
        const QString path = QVSourceSeparateAudio::separateAudioPath(*source);
        EXPECT_EQ(QFileInfo(path).absolutePath(), projectFolder()) << row.tempTagName << row.assetName;
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromLatin1(row.file));
    }
    // A project folder named ".." does not lead out of "SeparateAudio" either.
    auto up = clip(mp4);
    ASSERT_TRUE(up);
    up->setProjectPath(QVTest::makeTempDir() + QStringLiteral("/.."));
    EXPECT_EQ(QFileInfo(QVSourceSeparateAudio::separateAudioPath(*up)).absolutePath(),
              QDir(Paths::libraryFolder()).filePath(QStringLiteral("SeparateAudio/__")));
}

TEST_F(QVSourceSeparateAudioTest, Mp4SoundIsWrittenAndTheClipMarked)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    auto source = clip(mp4);
    ASSERT_TRUE(source);
    source->info()->setAssetName(QStringLiteral("../escape/holiday.mp4"));
    const std::optional<QString> path = separate(source);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, projectFolder() + QStringLiteral("/42_holiday.m4a"));
    EXPECT_EQ(commandtest::probedStreams(commandtest::probe(*path)), QStringList{"audio:aac"});
    // The flag is set by the time the path arrives.
    EXPECT_TRUE(std::static_pointer_cast<QVVideoSource>(source)->isSeparateAudio());
    // Once separated, a further call does nothing.
    EXPECT_FALSE(separate(source, 300).has_value());
}

TEST_F(QVSourceSeparateAudioTest, OtherContainersHaveTheirSoundCopied)
{
    QV_REQUIRE_FIXTURE(mkv, "pattern.mkv");
    auto source = clip(mkv);
    ASSERT_TRUE(source);
    const std::optional<QString> path = separate(source);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("42_pattern.m4a"));
    EXPECT_EQ(commandtest::probedStreams(commandtest::probe(*path)), QStringList{"audio:aac"});
}

TEST_F(QVSourceSeparateAudioTest, NoSoundGivesAnEmptyTextAndOtherSourcesNothing)
{
    QV_REQUIRE_FIXTURE(silent, "numberedB.mp4");
    auto source = clip(silent);
    ASSERT_TRUE(source);
    const std::optional<QString> path = separate(source);
    ASSERT_TRUE(path.has_value());
    // The completion does run here, with an empty text, and the clip stays unmarked. For the audio
    // source below it is not called at all.
    EXPECT_TRUE(path->isEmpty());
    EXPECT_FALSE(std::static_pointer_cast<QVVideoSource>(source)->isSeparateAudio());

    QV_REQUIRE_FIXTURE(tone, "tone.m4a");
    auto audio = clip(tone);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sourceType(), QVSource::kSourceTypeAudio);
    EXPECT_FALSE(separate(audio, 300).has_value());
}

} // namespace
