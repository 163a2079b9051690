/*
 * Checks how a clip is made from a file path or a stored dictionary, filled with media facts,
 * copied and written back. The fixture replaces the process-wide probe function, so the facts come
 * from a map in memory that a test may edit between calls. Several tests write files into
 * temporary folders, because finding moved media, reading old parameter files and copying media
 * all depend on what is on disk. The order of steps matters there: reading a clip leaves its old
 * parameter file alone, and writing the clip removes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ModelTestPrinters.h"
#include "ModelTestSources.h"
#include "QVTestSupport.h"
#include "foundation/PropertyList.h"
#include "model/QVAnimation.h"
#include "model/QVCommentPoint.h"
#include "model/QVContainer.h"
#include "model/QVDictionaryValues.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProject.h"
#include "model/QVRenderParameter.h"
#include "model/QVSourceInfo.h"
#include "model/QVSourceProbe.h"
#include "model/QVTrackItem.h"
#include "model/QVTransformParameter.h"
#include "model/QVTransitionParameter.h"

namespace {

// QFile does not create folders, so the parent path is made first. A failed ASSERT_TRUE returns
// from this helper only; the calling test is marked as failed but runs on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Registers the stand-in clip classes and a probe double that answers a fixed dictionary and counts its calls.
class QVSourceTest : public ::testing::Test {
protected:
    // The lambda captures the fixture and returns a copy of the facts as they stand at that call,
    // so a change to the map shows from the next probe on. The function it replaces is kept for
    // TearDown.
    void SetUp() override
    {
        previousProbe = QVSourceProbe::setProbeFunction([this](const QString& path) {
            ++probes;
            probedPath = path;
            return facts;
        });
    }
    // The installed lambda holds a pointer to this fixture, so it has to be gone before the
    // fixture is destroyed; otherwise a later probe would use a dead object.
    void TearDown() override { QVSourceProbe::setProbeFunction(std::move(previousProbe)); }

    QVSourceProbe::ProbeFunction previousProbe;
    RegisteredTestClasses classes;
    // The 4 second duration, the 1920 by 1080 size and the angle of 0 are the values the tests
    // below calculate with, so changing one here changes their expected results.
    QVariantMap facts{{"BaseInfoVideoSize", QStringLiteral("{1920.000,1080.000}")},
                      {"BaseInfoDuration", 4.0},
                      {"BaseInfoFrameRate", 25.0},
                      {"BaseInfoVideoCodec", QStringLiteral("H264")},
                      {"BaseInfoAudioCodec", QStringLiteral("AAC")},
                      {"BaseInfoSample", 48000},
                      {"BaseInfoNumberChannels", 2},
                      {"BaseInfoContainAudio", true},
                      {"BaseInfoVideoBitRate", 900},
                      {"BaseInfoAudioBitRate", 128},
                      {"BaseInfoVideoAngle", 0}};
    // Counts calls over the whole test, including those made by setup steps, so a test compares it
    // with an earlier reading and not with a fixed number.
    int probes = 0;
    QString probedPath;
};

} // namespace

// Upper and lower case extensions count alike, and an empty path, a missing extension or an
// unknown one gives no clip. All of this is decided from the name, as these paths need not exist.
TEST_F(QVSourceTest, FileFactoryPicksTheClassByExtension)
{
    const struct {
        const char* path;
        int type; // -1: no clip
    } cases[] = {
        {"", -1},          {"/m/Movie.MP4", 1}, {"/m/a.mp", 1},     {"/m/a.mkv", 1},    {"/m/a.M4A", 3},
        {"/m/a.flac", 3},  {"/m/a.png", 2},     {"/m/a.JPG", 2},    {"/m/a.gif", 2},    {"/m/a.txt", -1},
        {"/m/README", -1}, {"/m/a.unknownext", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto source = QVSource::sourceWithFilePath(QString::fromLatin1(c.path));
        // Rows without a clip end here: there is nothing to dereference, and probedPath would
        // still hold the path of an earlier row.
        if (c.type < 0) {
            EXPECT_FALSE(source);
            continue;
        }
        ASSERT_TRUE(source);
        EXPECT_EQ(source->sourceType(), c.type);
        EXPECT_EQ(source->filePath(), QString::fromLatin1(c.path));
        EXPECT_EQ(probedPath, QString::fromLatin1(c.path));
    }
    // A GIF takes its total frame delay as its duration before the probe (which keeps a positive duration).
    EXPECT_EQ(QVSource::sourceWithFilePath(QStringLiteral("/m/a.gif"))->duration(), 0.6);
    // Without a registered class a kind still gets a clip, a plain one.
    QVSource::unregisterSourceClass(1);
    // Kind 1 has just lost its class, so the mp4 path falls back to the base class, which reports
    // type 0 yet still counts as a clip source.
    const auto plain = QVSource::sourceWithFilePath(QStringLiteral("/m/a.mp4"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->sourceType(), 0);
    EXPECT_TRUE(plain->isClipSource());
}

// The probe double gives the same dictionary for all five files, so the differing kinds cannot
// come from the media facts.
TEST_F(QVSourceTest, FixtureFilesGetTheirKinds)
{
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    QV_REQUIRE_FIXTURE(m4a, "tone.m4a");
    QV_REQUIRE_FIXTURE(png, "picture.png");
    QV_REQUIRE_FIXTURE(gif, "three.gif");
    QV_REQUIRE_FIXTURE(wav, "mono.wav");
    EXPECT_EQ(QVSource::sourceWithFilePath(mp4)->sourceType(), 1);
    EXPECT_EQ(QVSource::sourceWithFilePath(m4a)->sourceType(), 3);
    EXPECT_EQ(QVSource::sourceWithFilePath(wav)->sourceType(), 3);
    EXPECT_EQ(QVSource::sourceWithFilePath(png)->sourceType(), 2);
    EXPECT_EQ(QVSource::sourceWithFilePath(gif)->sourceType(), 2);
    EXPECT_EQ(QVSource::sourceWithFilePath(mp4)->info()->assetName(), QStringLiteral("pattern.mp4"));
}

// Follows the facts from the probe into the clip and its info record, then covers rotation, a
// duration set beforehand and a probe without results.
TEST_F(QVSourceTest, ProbeFillsTheMediaFacts)
{
    auto video = QVSource::sourceWithFilePath(QStringLiteral("/m/v.mp4"));
    EXPECT_EQ(video->duration(), 4.0);
    EXPECT_EQ(video->originalSize(), QSizeF(1920, 1080));
    EXPECT_EQ(video->info()->audioSampleRate(), 48000);
    EXPECT_EQ(video->info()->videoBitRate(), 900);
    EXPECT_EQ(video->originalDuration(), 4.0);

    // A quarter turn swaps the sides, so 1920 by 1080 becomes 1080 by 1920 at 90 and 270 degrees,
    // while 180 degrees leaves the size as it was.
    const struct {
        int angle;
        QSizeF size;
    } angles[] = {{90, QSizeF(1080, 1920)}, {270, QSizeF(1080, 1920)}, {180, QSizeF(1920, 1080)}};
    for (const auto& a : angles) {
        facts["BaseInfoVideoAngle"] = a.angle;
        EXPECT_EQ(QVSource::sourceWithFilePath(QStringLiteral("/m/v.mp4"))->info()->originalSize(), a.size)
            << a.angle;
    }
    // A positive duration stays; the clip's own size follows the facts only for video clips.
    auto audio = QVSource::create<TestAudioSource>();
    // Set before the probe so that the 4 seconds in the facts have something to collide with: the
    // result must stay at 2.
    audio->setDuration(2);
    audio->fetchSourceBaseInfoWithFilePath(QStringLiteral("/m/a.wav"));
    EXPECT_EQ(audio->duration(), 2);
    EXPECT_EQ(audio->originalSize(), QSizeF(0, 0));
    // A probe that finds nothing leaves zeros, and the file factory makes no clip of such a file.
    facts.clear();
    EXPECT_FALSE(QVSource::sourceWithFilePath(QStringLiteral("/m/v.mp4")));
    // The factory refuses such a file, so the clip is created directly to see what the fetch
    // itself leaves behind.
    auto empty = QVSource::create<TestVideoSource>();
    empty->fetchSourceBaseInfoWithFilePath(QStringLiteral("/m/v.mp4"));
    EXPECT_EQ(empty->duration(), 0);
    EXPECT_EQ(empty->info()->fps(), 0);
    EXPECT_TRUE(empty->info()->videoCodec().isEmpty());
}

// Each variant below is a copy of one stored dictionary with a single key changed, so a different
// result can be traced to that key.
TEST_F(QVSourceTest, DictionaryFactoryReadsTheStoredClass)
{
    auto video = QVSource::create<TestVideoSource>();
    video->setFilePath(QStringLiteral("/m/v.mp4"));
    const QVariantMap stored = video->dictionaryOfParameter();
    // Read after the dictionary is built, so that only probes made by the dictionary factory count
    // towards the comparison.
    const int before = probes;
    const auto read = QVSource::sourceWithParameterDictionary(stored, QString());
    EXPECT_TRUE(dynamic_cast<TestVideoSource*>(read.get()));
    EXPECT_EQ(read->sourceID(), video->sourceID());
    EXPECT_EQ(probes, before); // "info" present: not probed

    QVariantMap withoutInfo = stored;
    // Without the info record the media facts are missing, and the factory makes them good with
    // exactly one probe.
    withoutInfo.remove("info");
    QVSource::sourceWithParameterDictionary(withoutInfo, QString());
    EXPECT_EQ(probes, before + 1);

    QVariantMap five = stored;
    // A type of 5 is not refused: the clip is still made and reports type 0. Only a value that is
    // no dictionary at all gives no clip.
    five["type"] = 5;
    EXPECT_EQ(QVSource::sourceWithParameterDictionary(five, QString())->sourceType(), 0);
    EXPECT_FALSE(QVSource::sourceWithParameterDictionary(QStringLiteral("not a dictionary"), QString()));

    // "startTime" reads at single precision; missing media marks video and audio clips only.
    five["startTime"] = 1234.56789;
    EXPECT_EQ(QVSource::sourceWithParameterDictionary(five, QString())->startTime(), 1234.56787109375);
    EXPECT_FALSE(read->isFileExist());
    // The path is the same missing /m/v.mp4 as in the video clip above; only the type differs, and
    // that alone turns the answer to true.
    QVariantMap image = stored;
    image["type"] = 2;
    EXPECT_TRUE(QVSource::sourceWithParameterDictionary(image, QString())->isFileExist());
}

// A bad value must never cost the whole clip: each key falls back or is limited on its own, while
// the usable keys beside it still count.
TEST_F(QVSourceTest, MalformedDictionaryGivesDefaultsAndBoundedValues)
{
    // The values fail in different ways: a wrong type, text with a usable start such as 2.5s,
    // numbers that are not finite, and numbers far beyond any sensible range. The width 99999999
    // is cut to 32768 while the height 3 passes unchanged.
    const QVariantMap junk{{"type", QStringLiteral("1")},
                           {"path", 42},
                           {"startTime", QVariantMap()},
                           {"duration", QStringLiteral("2.5s")},
                           {"baseFrame", QStringLiteral("{nan,1e30,-5,1e9}")},
                           {"originalSize", QStringLiteral("{99999999,3}")},
                           {"trackIndex", 1e300},
                           {"container", QStringLiteral("x")},
                           {"info", QVariantList{}},
                           {"comments", QVariantMap()},
                           {"renderParameter", 3},
                           {"keyFramesParameter", QVariantMap{{"opacityKeyFrame", QStringLiteral("x")}}},
                           {"transitionParameter", QVariantList{}}};
    const auto s = QVSource::sourceWithParameterDictionary(junk, QString());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sourceType(), 1); // the leading digits of a text
    EXPECT_TRUE(s->filePath().isEmpty());
    EXPECT_EQ(s->startTime(), 0);
    EXPECT_EQ(s->duration(), 2.5);
    EXPECT_EQ(s->originalSize(), QSizeF(32768, 3));
    EXPECT_EQ(s->trackIndex(), qvdict::kMaxTrackIndex); // never near the integer limit
    EXPECT_TRUE(s->comments().isEmpty());
    EXPECT_EQ(s->renderParameter()->highlight(), 1.0);
    EXPECT_TRUE(s->keyFramesParameter()->opacityArray().isEmpty());
    EXPECT_FALSE(s->transitionParameter()->isSupportTransition());
    // Only finiteness is required here, not a particular rectangle, since the stored text mixes
    // nan with huge and negative numbers.
    const QRectF frame = s->baseFrame();
    EXPECT_TRUE(std::isfinite(frame.x()) && std::isfinite(frame.width()));
}

// The stored path belongs to user folder a, the project lies under b. The end of the stored path
// is tried near the project, and the longer match wins: Movies/x.mp4 below Users/b is chosen over
// the bare x.mp4 in Library/video.
TEST_F(QVSourceTest, MovedMediaIsFoundNearTheProjectFolder)
{
    const QString root = QVTest::makeTempDir();
    const QString project = root + QStringLiteral("/Users/b/Library/video/p");
    QDir().mkpath(project);
    touch(root + QStringLiteral("/Users/b/Movies/x.mp4"));
    touch(root + QStringLiteral("/Users/b/Library/video/x.mp4")); // found for one component, replaced by two
    const QVariantMap stored{{"type", 1}, {"path", root + QStringLiteral("/Users/a/Movies/x.mp4")}};
    const auto s = QVSource::sourceWithParameterDictionary(stored, project);
    EXPECT_EQ(s->filePath(), root + QStringLiteral("/Users/b/Movies/x.mp4"));
    EXPECT_TRUE(s->isFileExist());

    // No end of this path exists near the project, so the stored path is kept as it was and the
    // clip reports its file as missing.
    const QVariantMap lost{{"type", 1}, {"path", root + QStringLiteral("/Users/a/Other/none.mp4")}};
    const auto missing = QVSource::sourceWithParameterDictionary(lost, project);
    EXPECT_EQ(missing->filePath(), root + QStringLiteral("/Users/a/Other/none.mp4"));
    EXPECT_FALSE(missing->isFileExist());
}

// An old project keeps clip settings in a separate property list named by parameterFileName,
// without its extension. Where both sources hold a value the file wins: highlight becomes 0.25 and
// not 0.75, opacity 0.5 and not 0.9.
TEST_F(QVSourceTest, LegacyParameterFileWinsAndGoesAtTheNextWrite)
{
    const QString folder = QVTest::makeTempDir();
    const QString legacy = folder + QStringLiteral("/1600000000_7.plist");
    ASSERT_TRUE(PropertyList::writeFile(legacy, QVariantMap{{"highlight", 0.25},
                                                            {"isSupportFilter", true},
                                                            {"anchorPoint", QStringLiteral("{0.5,0.5}")},
                                                            {"opacity", 0.5},
                                                            {"customParameter", QVariantMap{{"k", 1}}}})
                    .ok());
    const QVariantMap stored{{"type", 0},
                             {"parameterFileName", QStringLiteral("1600000000_7")},
                             {"renderParameter", QVariantMap{{"highlight", 0.75}}},
                             {"transformParameter", QVariantMap{{"opacity", 0.9}}}};
    const auto s = QVSource::sourceWithParameterDictionary(stored, folder);
    EXPECT_EQ(s->renderParameter()->highlight(), 0.25);
    EXPECT_EQ(s->transformParameter()->anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(s->transformParameter()->opacity(), 0.5f);
    EXPECT_EQ(s->transformParameter()->scalePoint(), QPointF(1, 1)); // a default record filled from the file
    EXPECT_EQ(s->customParameter().toMap().value("k").toInt(), 1);
    EXPECT_TRUE(QFile::exists(legacy));
    // Called for its effect on disk: building the dictionary deletes the old file, which reading
    // had left in place as the line above shows.
    s->dictionaryOfParameter();
    EXPECT_FALSE(QFile::exists(legacy));

    // A stored name that leads out of the project folder is neither read nor deleted.
    const QString outside = QVTest::makeTempDir();
    ASSERT_TRUE(
        PropertyList::writeFile(outside + QStringLiteral("/victim.plist"), QVariantMap{{"highlight", 0.1}}).ok());
    QVariantMap hostile = stored;
    // The name climbs out of the folder and down into the second one, so it points at the victim
    // file only while both temporary folders share a parent. The highlight of 0.75 below shows
    // that the dictionary was used and not the 0.1 in that file.
    hostile["parameterFileName"] = QStringLiteral("../") + QFileInfo(outside).fileName() + QStringLiteral("/victim");
    const auto h = QVSource::sourceWithParameterDictionary(hostile, folder);
    EXPECT_EQ(h->renderParameter()->highlight(), 0.75);
    h->dictionaryOfParameter();
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/victim.plist")));
}

// Fitting keeps the proportions and centres the picture. For 1920 by 1080 in 1080 by 1920 the
// scale is 1080 / 1920 = 0.5625, the height 607.5 and the top (1920 - 607.5) / 2 = 656.25. With no
// original size the result is the unit rectangle.
TEST_F(QVSourceTest, BaseFrameFitting)
{
    auto project = QVProject::create();
    project->setVideoSize(QSizeF(1080, 1920));
    auto s = QVSource::create();
    EXPECT_EQ(s->frameWithContainerSize(QSizeF(1080, 1920)), QRectF(0, 0, 1, 1));
    s->setOriginalSize(QSizeF(1920, 1080));
    EXPECT_EQ(s->frameWithContainerSize(QSizeF(1080, 1920)), QRectF(0, 656.25, 1080, 607.5));
    EXPECT_EQ(s->frameWithContainerSize(QSizeF(1920, 1920)), QRectF(0, 420, 1920, 1080));
    s->setOriginalSize(QSizeF(1080, 1920));
    EXPECT_EQ(s->frameWithContainerSize(QSizeF(1920, 1080)), QRectF(656.25, 0, 607.5, 1080));

    // A stored frame of width 1 or less is replaced by the fitted one on the next read.
    s->setProject(project);
    s->setOriginalSize(QSizeF(1920, 1080));
    // The width of 1 sits right on the limit, so the whole rectangle is dropped, including its
    // usable height of 300. The width of 200 further down is kept untouched.
    s->setBaseFrame(QRectF(5, 5, 1, 300));
    EXPECT_EQ(s->baseFrame(), QRectF(0, 656.25, 1080, 607.5));
    s->setBaseFrame(QRectF(5, 5, 200, 300));
    EXPECT_EQ(s->baseFrame(), QRectF(5, 5, 200, 300));
    // This size is centred without scaling: (1080 - 100) / 2 = 490 and (1920 - 200) / 2 = 860.
    EXPECT_EQ(s->frameWithDataSize(QSizeF(100, 200)), QRectF(490, 860, 100, 200));
}

// A copy keeps the class, timing, track and settings, but gets a new ID and parameter file name
// and starts without comments or selection.
TEST_F(QVSourceTest, CopiesGetNewIdentitiesAndOwnRecords)
{
    auto s = QVSource::create<TestVideoSource>();
    s->setFilePath(QStringLiteral("/m/v.mp4"));
    s->setStartTime(3);
    s->setTrackIndex(2);
    s->setComments({QVCommentPoint::create()});
    s->setCustomParameter(QVariantMap{{"k", 2}});
    s->animation()->setAnimationType(2);
    s->animation()->setAnimationTypeCycleType(3);
    s->renderParameter()->setHue(0.5);
    s->keyFramesParameter()->setOpacityArray({QVKeyFramesPoint::create()});
    s->setSelected(true);
    const auto c = s->copy();
    EXPECT_TRUE(dynamic_cast<TestVideoSource*>(c.get()));
    EXPECT_NE(c->sourceID(), s->sourceID());
    EXPECT_NE(c->parameterFileName(), s->parameterFileName());
    EXPECT_TRUE(c->comments().isEmpty());
    EXPECT_FALSE(c->selected());
    EXPECT_EQ(c->startTime(), 3);
    EXPECT_EQ(c->trackIndex(), 2);
    // These comparisons look at object identity, not content: a shared record would let an edit to
    // the copy change the source as well. The key frame check goes down to the single points,
    // since a new array could still hold the old ones.
    EXPECT_NE(c->renderParameter(), s->renderParameter());
    EXPECT_EQ(c->renderParameter()->hue(), 0.5);
    EXPECT_NE(c->keyFramesParameter()->opacityArray()[0], s->keyFramesParameter()->opacityArray()[0]);
    EXPECT_NE(c->info(), s->info());
    EXPECT_NE(c->transitionParameter(), s->transitionParameter());
    EXPECT_EQ(c->customParameter().toMap().value("k").toInt(), 2);
    EXPECT_NE(c->animation(), s->animation());
    EXPECT_EQ(c->animation()->animationTypeCycleType(), 3);
    // Looks at the written form too, so the copied animation is shown to reach the dictionary and
    // not just the object.
    EXPECT_EQ(c->dictionaryOfParameter().value("animation").toMap().value("animationType").toInt(), 2);
}

// The flag decides whether the media file goes along. With it the copy points at a new file in the
// target project, without it at the old path.
TEST_F(QVSourceTest, CopyIntoAnotherProjectWithItsMedia)
{
    const QString from = QVTest::makeTempDir();
    const QString to = QVTest::makeTempDir();
    touch(from + QStringLiteral("/clip.mp4"));
    // Takes the plain name in the target folder, so the copied media must become clip 1.mp4
    // instead of overwriting it.
    touch(to + QStringLiteral("/clip.mp4")); // another file of that name is already there
    auto s = QVSource::create();
    s->setFilePath(from + QStringLiteral("/clip.mp4"));
    const auto c = s->copySourceWithProjectPath(to, true);
    EXPECT_EQ(c->projectPath(), to);
    EXPECT_EQ(c->filePath(), to + QStringLiteral("/clip 1.mp4"));
    EXPECT_TRUE(QFile::exists(c->filePath()));
    // A failed copy keeps the original media.
    auto missing = QVSource::create();
    missing->setFilePath(from + QStringLiteral("/gone.mp4"));
    EXPECT_EQ(missing->copySourceWithProjectPath(to, true)->filePath(), from + QStringLiteral("/gone.mp4"));
    EXPECT_EQ(s->copySourceWithProjectPath(to, false)->filePath(), from + QStringLiteral("/clip.mp4"));
}

TEST_F(QVSourceTest, ClassificationAndWrittenRecords)
{
    auto project = QVProject::create();
    project->addTrackWithType(2);
    auto s = QVSource::create();
    s->setProject(project);
    // The same clip answers differently by track alone: true on track 1, false on track 0.
    s->setTrackIndex(1);
    EXPECT_TRUE(s->canUseBackBlur());
    s->setTrackIndex(0);
    EXPECT_FALSE(s->canUseBackBlur());

    auto image = QVSource::create<TestImageSource>();
    EXPECT_FALSE(image->isClipSource());
    // An image is no clip source by default; the subtype of 1 turns it into one, without a change
    // of class.
    image->setSubType(1);
    EXPECT_TRUE(image->isClipSource());
    EXPECT_FALSE(QVSource::create<TestAudioSource>()->isClipSource());

    // Every record key is written, the custom settings as an empty dictionary.
    const QVariantMap d = QVSource::create()->dictionaryOfParameter();
    // The loop uses EXPECT, so one missing key does not hide the next, and the key is printed with
    // the failure.
    for (const char* key : {"container", "info", "comments", "renderParameter", "keyFramesParameter",
                            "transformParameter", "transitionParameter", "customParameter", "baseFrame"})
        EXPECT_TRUE(d.contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(d.value("customParameter").toMap().isEmpty());
    // A new clip has no original size, so its frame is the unit rectangle, written with three
    // decimals.
    EXPECT_EQ(d.value("baseFrame").toString(), QStringLiteral("{0.000,0.000,1.000,1.000}"));
    EXPECT_EQ(QVSource::supportedFileTypes(), (QStringList{"wav", "png", "mov", "mp4"}));
    EXPECT_EQ(QVSource::supportedFileTypesWithClips(), (QStringList{"png", "mov", "mp4"}));
    EXPECT_TRUE(QVSource::supportedFileTypesWithSourceType(4).isEmpty());
}
