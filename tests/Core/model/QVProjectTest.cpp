/*
 * Checks the life of a project and its document, the data.plist in the project folder: defaults,
 * immediate and deferred saves, reopening, renaming, and opening documents that are damaged or
 * hold extreme values. Two helpers read and write that file without going through the project, so
 * a test can compare what is really stored. Most tests set a project up, save it and open it again
 * with initWithFilePath, which gives none when the document can't be read. One test reads a
 * project from a second thread while the main thread edits it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ModelTestPrinters.h"
#include "QVTestSupport.h"
#include "foundation/PropertyList.h"
#include "model/EditorExport.h"
#include "model/QVAspectRatio.h"
#include "model/QVBrush.h"
#include "model/QVContainer.h"
#include "model/QVFilterSource.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVProjectManager.h"
#include "model/QVSourceClasses.h"
#include "model/QVSourceLink.h"
#include "model/QVTextParameter.h"
#include "model/QVTextSource.h"
#include "model/QVTrackItem.h"
#include "model/QVVideoSource.h"
#include "model/QVDictionaryValues.h"
#include "foundation/Dispatch.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// A file that can't be read gives an empty map, so the caller's comparison of a value fails
// instead of this helper.
QVariantMap readDocument(const QString& folder)
{
    const auto r = PropertyList::readFile(QDir(folder).filePath(QStringLiteral("data.plist")));
    return r.ok() ? r.value().toMap() : QVariantMap();
}

// A failed ASSERT leaves only this helper. The calling test carries on and fails at its own
// checks.
void writeDocument(const QString& folder, const QVariantMap& d)
{
    ASSERT_TRUE(PropertyList::writeFile(QDir(folder).filePath(QStringLiteral("data.plist")), d).ok());
}

// Makes a clip that belongs to no project. A path is set only when one is given.
std::shared_ptr<QVSource> clipAt(double start, double duration, qint64 track, const QString& path = {})
{
    auto s = QVSource::create();
    s->setStartTime(start);
    s->setDuration(duration);
    s->setTrackIndex(track);
    if (!path.isEmpty()) s->setFilePath(path);
    return s;
}

// The top-level keys whose values differ.
QStringList differingKeys(const QVariantMap& a, const QVariantMap& b)
{
    // Walks the keys of both maps, so a key that one of them lacks is compared with an invalid
    // value. The contains test keeps shared keys from being listed twice, and sorting lets callers
    // compare with a fixed list.
    QStringList keys;
    for (const QString& k : a.keys() + b.keys())
        if (!keys.contains(k) && a.value(k) != b.value(k)) keys.append(k);
    keys.sort();
    return keys;
}

} // namespace

TEST(QVProject, InitHasTheDefaultsAndNoFolder)
{
    auto p = QVProject::create();
    EXPECT_EQ(p->fps(), 25);
    EXPECT_FLOAT_EQ(p->scale(), 1.0f);
    EXPECT_EQ(p->sampleRate(), 44100);
    EXPECT_EQ(p->channels(), 2);
    EXPECT_FLOAT_EQ(p->volume(), 1.0f);
    ASSERT_EQ(p->tracks().size(), 1);
    EXPECT_EQ(p->tracks()[0]->trackType(), 1);
    // The first track already points back to its project.
    EXPECT_EQ(p->tracks()[0]->project(), p);
    // A new project takes one time for both stamps, so it counts as unmodified.
    EXPECT_EQ(p->modifyTime(), p->createTime());
    EXPECT_EQ(p->modifyVersion(), 0);
    // Only the length of the id is checked, since its value differs from project to project.
    EXPECT_GE(p->projectID().size(), 13);
    EXPECT_LE(p->projectID().size(), 18);
    ASSERT_TRUE(p->editorExport());
    EXPECT_EQ(p->editorExport()->selectedExportType(), QStringLiteral("Video"));
    EXPECT_TRUE(p->projectPath().isEmpty());
    EXPECT_FALSE(p->subtitle());
    // A new aspect-ratio record: 1080 x 1080 although its custom size is 1920 x 1080.
    EXPECT_EQ(p->videoSize(), QSizeF(1080, 1080));
    // Setting a size directly also switches the aspect ratio record to its custom size.
    p->setVideoSize(QSizeF(1280, 720));
    EXPECT_EQ(p->videoSize(), QSizeF(1280, 720));
    EXPECT_TRUE(p->aspectRatio()->isCustomVideoSize());
}

TEST(QVProject, SavingWithoutAFolderWritesNothingAndReportsNo)
{
    auto p = QVProject::create();
    // Starts as true so that the check fails if the callback is never called.
    bool reported = true;
    EXPECT_FALSE(p->saveProjectInfo([&](bool ok) { reported = ok; }));
    EXPECT_FALSE(reported);
}

TEST(QVProject, SaveCreatesTheFolderAgainAndStampsTheSaveTime)
{
    // Neither the folder nor its parent exists yet, so the first save has to create the whole
    // path.
    const QString folder = QVTest::makeTempDir() + QStringLiteral("/gone/p");
    auto p = QVProject::create();
    p->setProjectPath(folder);
    ASSERT_TRUE(p->saveProjectInfo());
    const QVariantMap d = readDocument(folder);
    EXPECT_EQ(d.value(QStringLiteral("modifyTime")).toLongLong(), p->modifyTime());
    EXPECT_EQ(d.value(QStringLiteral("modifyVersion")).toLongLong(), p->modifyVersion());
    // Stamped in seconds at the time of saving. The tolerance of 2 allows for the clock moving on
    // between the save and this line.
    EXPECT_NEAR(static_cast<double>(p->modifyTime()), static_cast<double>(QDateTime::currentSecsSinceEpoch()), 2);
    // A project without a subtitle leaves the key out instead of storing an empty record.
    EXPECT_FALSE(d.contains(QStringLiteral("subtitle")));
    EXPECT_TRUE(d.value(QStringLiteral("coverImageName")).toString().endsWith(QStringLiteral(".png")));

    // The project still knows its path, so a later save must bring back a folder that was removed
    // meanwhile.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(p->saveProjectInfo());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/data.plist")));
}

TEST(QVProject, DeferredSavesRunAfterTheCurrentEventInOneWrite)
{
    const QString folder = QVTest::makeTempDir();
    auto p = QVProject::create();
    p->setProjectPath(folder);
    QList<bool> results;
    p->save(true, [&](bool ok) { results.append(ok); });
    // Changed between the two requests, so the stored value tells whether the write used the state
    // of the first request or the latest one.
    p->setFps(30);
    p->save(true, [&](bool ok) { results.append(ok); });
    // No event has been processed so far, hence neither callback has run and no file exists.
    EXPECT_TRUE(results.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/data.plist")));
    ASSERT_TRUE(QVTest::waitUntil([&] { return results.size() == 2; }));
    // Each request gets its own callback, even when they share a write.
    EXPECT_EQ(results, (QList<bool>{true, true}));
    // The write takes the state at the time it runs.
    EXPECT_EQ(readDocument(folder).value(QStringLiteral("fps")).toDouble(), 30.0);
    // A save asked for after the write ran queues a write of its own.
    QFile::remove(folder + QStringLiteral("/data.plist"));
    // The file was removed just before, so the 25 read below can only come from a new write.
    p->setFps(25);
    p->save(true, [&](bool ok) { results.append(ok); });
    ASSERT_TRUE(QVTest::waitUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(readDocument(folder).value(QStringLiteral("fps")).toDouble(), 25.0);
}

TEST(QVProject, SavedProjectReopensWithEqualDictionaries)
{
    const QString folder = QVTest::makeTempDir();
    auto p = QVProject::create();
    p->setProjectPath(folder);
    p->setProjectName(QStringLiteral("round"));
    // Chosen because 29.97 has no exact binary form, which makes the loss of precision visible
    // after reading.
    p->setFps(29.97);
    p->setBackgroundColor(QColor(255, 127, 0, 127));
    // Becomes track 1, which holds the annotation and the effect clip below.
    p->addTrackWithType(2);
    auto a = clipAt(0, 10, 0, QStringLiteral("/nowhere/a.mp4"));
    auto b = clipAt(2, 3, 1);
    a->setProject(p);
    b->setProject(p);
    p->setAssetClips({a});
    p->setAnnotations({b});
    auto effect = QVFilterSource::filterWithType(28);
    effect->setTrackIndex(1);
    effect->setDuration(1.5);
    p->setFilterSources({effect});
    // The library entry is expected to come back with an id other than that of the clip it was
    // made from.
    p->addSourceToLibrary(a);
    auto group = QVSourceGroup::create();
    group->setAllSources({a, b});
    p->sourceLink()->setLinkArray({group});
    auto subtitle = std::make_shared<QVProjectSubtitle>();
    subtitle->setAlignmentType(1);
    p->setSubtitle(subtitle);
    p->brush()->pen()->setOpacity(0.75);
    p->projectBackground()->setBackgroundType(1);
    // The latest end is that of a, at 10. The annotation ends at 5 and the effect at 1.5.
    p->resetDuration();
    for (const auto& t : p->tracks()) t->resetSources(); // numbers the clips as reading does
    ASSERT_TRUE(p->saveProjectInfo());
    const QVariantMap first = readDocument(folder);

    auto reopened = QVProject::initWithFilePath(folder);
    ASSERT_TRUE(reopened);
    // Stored reals come back at single precision.
    EXPECT_EQ(reopened->fps(), static_cast<double>(29.97f));
    // The value of 29.97f widened to double, written out so that the stored precision itself is
    // pinned down.
    EXPECT_EQ(reopened->fps(), 29.969999313354492);
    ASSERT_EQ(reopened->assetClips().size(), 1);
    // Reading must set the link from a clip back to the new project, not just fill the list.
    EXPECT_EQ(reopened->assetClips()[0]->project(), reopened);
    EXPECT_EQ(reopened->assetClips()[0]->sourceID(), a->sourceID());
    ASSERT_EQ(reopened->sourceLibrary().size(), 1);
    EXPECT_NE(reopened->sourceLibrary()[0]->sourceID(), a->sourceID());
    ASSERT_EQ(reopened->filterSources().size(), 1);
    EXPECT_EQ(reopened->filterSources()[0]->filterType(), 28);
    ASSERT_EQ(reopened->tracks().size(), 2);
    EXPECT_EQ(reopened->tracks()[1]->trackType(), 2);
    EXPECT_EQ(reopened->tracks()[1]->sources().size(), 2); // the overlay and the effect clip
    ASSERT_EQ(reopened->sourceLink()->linkArray().size(), 1);
    // The group finds both members again, although one is an asset and the other an annotation.
    EXPECT_EQ(reopened->sourceLink()->linkArray()[0]->allSources().size(), 2);
    EXPECT_EQ(reopened->duration(), 10.0);
    EXPECT_FALSE(reopened->editorExport()); // the opener starts from the bare object

    // Saving the reopened project gives a second document to set against the first. A third save
    // below shows whether the values have settled.
    ASSERT_TRUE(reopened->saveProjectInfo());
    const QVariantMap second = readDocument(folder);
    // The first reopening differs only where reading is specified to change values: reals come back at single
    // precision and a transition record read from a dictionary always holds both transitions.
    QStringList differing = differingKeys(first, second);
    differing.removeAll(QStringLiteral("modifyTime"));
    differing.removeAll(QStringLiteral("modifyVersion"));
    // fps differs by its precision and the three lists by their transition records. Any other key
    // here would mean that reading or saving lost or changed something.
    EXPECT_EQ(differing, (QStringList{"annotations", "assets", "fps", "sourceLibrary"}));
    for (const char* list : {"assets", "annotations", "sourceLibrary"}) {
        // Reads the first entry of each list. If the list were missing this would give an empty
        // map, and the key comparison below would then fail.
        const QVariantMap a = first.value(QString::fromLatin1(list)).toList().value(0).toMap();
        const QVariantMap b = second.value(QString::fromLatin1(list)).toList().value(0).toMap();
        // Inside a clip only the transition record may differ, so start, duration, path and id all
        // came back equal.
        EXPECT_EQ(differingKeys(a, b), QStringList{QStringLiteral("transitionParameter")}) << list;
    }
    // From then on a project saves and reopens with equal dictionaries.
    ASSERT_TRUE(QVProject::initWithFilePath(folder)->saveProjectInfo());
    // A real that was rounded to single precision once stays the same when rounded again, so the
    // second and third documents must agree apart from the save stamps.
    QStringList steady = differingKeys(second, readDocument(folder));
    steady.removeAll(QStringLiteral("modifyTime"));
    steady.removeAll(QStringLiteral("modifyVersion"));
    EXPECT_EQ(steady, QStringList());
    EXPECT_EQ(second.value(QStringLiteral("fps")).toDouble(), 29.969999313354492);
    EXPECT_EQ(second.value(QStringLiteral("subtitle")).toMap(), subtitle->dictionaryOfParameter());
    EXPECT_EQ(QVProject::initWithFilePath(folder)->subtitle()->alignmentType(), 1);
    // Alpha comes last: 255, 127, 0 and 127 give FF, 7F, 00 and 7F.
    EXPECT_EQ(second.value(QStringLiteral("backgroundColor")).toString(), QStringLiteral("#FF7F007F"));
}

TEST(QVProject, DocumentEdgeCases)
{
    // An empty dictionary: zeros, a new id, one video track added because "tracks" is absent, volume 1.
    const QString empty = QVTest::makeTempDir();
    // Writes a document without a single key, so every value below is what the reader uses for an
    // absent one.
    writeDocument(empty, {});
    auto p = QVProject::initWithFilePath(empty);
    ASSERT_TRUE(p);
    // Absent numbers are read as 0 and don't fall back to the 25 fps, scale 1 and 44100 of a
    // project made with create.
    EXPECT_EQ(p->fps(), 0);
    EXPECT_EQ(p->scale(), 0);
    EXPECT_EQ(p->sampleRate(), 0);
    EXPECT_EQ(p->channels(), 0);
    EXPECT_EQ(p->createTime(), 0);
    EXPECT_FALSE(p->projectID().isEmpty());
    EXPECT_TRUE(p->assetClips().isEmpty());
    ASSERT_EQ(p->tracks().size(), 1);
    EXPECT_EQ(p->tracks()[0]->trackType(), 1);
    EXPECT_FLOAT_EQ(p->volume(), 1.0f);
    EXPECT_EQ(p->videoSize(), QVAspectRatio::kDefaultVideoSize); // a bare aspect-ratio record has no area

    // "tracks" present but empty: no track at all; a clip without "tracks" moves up one index.
    const QString noTracks = QVTest::makeTempDir();
    writeDocument(noTracks, {{QStringLiteral("tracks"), QVariantList()}});
    // An empty list is taken at its word, unlike an absent one, which brings a default track.
    EXPECT_TRUE(QVProject::initWithFilePath(noTracks)->tracks().isEmpty());
    const QString clips = QVTest::makeTempDir();
    writeDocument(clips, {{QStringLiteral("assets"),
                           QVariantList{QVariantMap{{QStringLiteral("type"), 0}, {QStringLiteral("trackIndex"), 0}}}}});
    EXPECT_EQ(QVProject::initWithFilePath(clips)->assetClips()[0]->trackIndex(), 1);

    // Absurd stored settings are kept within bounds.
    const QString absurd = QVTest::makeTempDir();
    // The rate is far too high, the channel count negative, and the canvas has a huge width and a
    // height that is not a number.
    writeDocument(absurd, {{QStringLiteral("fps"), 1e12},
                           {QStringLiteral("channels"), -4},
                           {QStringLiteral("aspectRatio"),
                            QVariantMap{{QStringLiteral("isCustomVideoSize"), true},
                                        {QStringLiteral("customVideoSize"), QStringLiteral("{1e30,nan}")}}}});
    auto q = QVProject::initWithFilePath(absurd);
    EXPECT_LE(q->fps(), 1000);
    // A negative count becomes 0 rather than its absolute value.
    EXPECT_EQ(q->channels(), 0);
    EXPECT_LE(q->videoSize().width(), 32768);
    // Also fails for a NaN height, because every comparison with NaN is false.
    EXPECT_GE(q->videoSize().height(), 0);
}

TEST(QVProject, DamagedOrMissingDocumentOpensAsNoneAndIsKept)
{
    const QString missing = QVTest::makeTempDir();
    // A folder without a document gives none. It is not treated as a new project.
    EXPECT_FALSE(QVProject::initWithFilePath(missing));

    const QString damaged = QVTest::makeTempDir();
    // Well formed up to the point where it breaks off inside a number, as a write that was cut
    // short would leave it.
    const QByteArray bytes = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>fps</key><real>2";
    QFile f(damaged + QStringLiteral("/data.plist"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    EXPECT_FALSE(QVProject::initWithFilePath(damaged));
    // Listing the projects of the parent folder meets the damaged document too, and must neither
    // rewrite nor delete it.
    QVProjectManager store(QFileInfo(damaged).path());
    store.projectInfos();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte by byte, so the file is still there for the user to recover.
    EXPECT_EQ(f.readAll(), bytes);

    // A document whose root is not a dictionary opens as none too.
    const QString array = QVTest::makeTempDir();
    // This is a valid property list, so it is the type of its root that makes the project refuse
    // it.
    ASSERT_TRUE(PropertyList::writeFile(array + QStringLiteral("/data.plist"), QVariantList{1, 2}).ok());
    EXPECT_FALSE(QVProject::initWithFilePath(array));
}

TEST(QVProject, RenamingMovesTheFolderAndRepointsClipsInside)
{
    const QString root = QVTest::makeTempDir();
    QVProjectManager store(root);
    // The store creates the folder under the project's name, which is what ties a rename to a
    // move.
    auto p = store.createProjectWithName(QStringLiteral("a"));
    ASSERT_TRUE(p);
    const QString inside = p->projectPath() + QStringLiteral("/clip.mp4");
    // Both clips have the same file name, and just one lies in the project folder, so the rename
    // has to go by the folder part of the path.
    auto in = clipAt(0, 1, 0, inside);
    auto out = clipAt(0, 1, 0, QStringLiteral("/elsewhere/clip.mp4"));
    p->setAssetClips({in, out});

    // The setter does it all before returning: it moves the folder, changes the clip path and
    // writes the document under the new name, as the checks below read the disk at once.
    p->setProjectName(QStringLiteral("b"));
    EXPECT_EQ(p->projectPath(), root + QStringLiteral("/b"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a")));
    EXPECT_EQ(in->filePath(), root + QStringLiteral("/b/clip.mp4"));
    EXPECT_EQ(out->filePath(), QStringLiteral("/elsewhere/clip.mp4"));
    EXPECT_EQ(readDocument(root + QStringLiteral("/b")).value(QStringLiteral("projectName")).toString(),
              QStringLiteral("b"));

    // The same name changes nothing; a taken name neither moves the folder nor renames the project.
    p->setProjectName(QStringLiteral("b"));
    EXPECT_EQ(p->projectPath(), root + QStringLiteral("/b"));
    // Occupies the folder name c, so the rename that follows has no free target.
    ASSERT_TRUE(store.createProjectWithName(QStringLiteral("c")));
    p->setProjectName(QStringLiteral("c"));
    // A refused rename leaves name and path together on b. Had only the name changed, it would no
    // longer match the folder.
    EXPECT_EQ(p->projectName(), QStringLiteral("b"));
    EXPECT_EQ(p->projectPath(), root + QStringLiteral("/b"));
    // The project already in c keeps its own document.
    EXPECT_EQ(readDocument(root + QStringLiteral("/c")).value(QStringLiteral("projectName")).toString(),
              QStringLiteral("c"));
}

TEST(QVProject, ResetDurationTakesTheLatestEndOfAllClips)
{
    auto p = QVProject::create();
    // A stale value that must be replaced: without clips the duration falls to 0 and doesn't stay
    // at 7.
    p->setDuration(7);
    p->resetDuration();
    EXPECT_EQ(p->duration(), 0);
    p->setAssetClips({clipAt(0, 4, 0)});
    // Ends at 3 + 5 = 8, later than the asset clip at 4. The effect below ends at 9 + 0.5 = 9.5,
    // so leaving out any of the three lists is noticeable.
    p->setAnnotations({clipAt(3, 5, 0)});
    auto effect = QVFilterSource::create();
    effect->setStartTime(9);
    effect->setDuration(0.5);
    p->setFilterSources({effect});
    p->resetDuration();
    EXPECT_EQ(p->duration(), 9.5);
}

TEST(QVProject, CurrentSourceMovesTheSelectedFlag)
{
    auto p = QVProject::create();
    auto a = clipAt(0, 1, 0);
    auto b = clipAt(1, 1, 0);
    p->setCurrentSource(a);
    EXPECT_TRUE(a->selected());
    // Choosing another clip must clear the flag on the previous one, so that a single clip is
    // selected.
    p->setCurrentSource(b);
    EXPECT_FALSE(a->selected());
    EXPECT_TRUE(b->selected());
}

TEST(QVProject, ReadableFromAnotherThreadWhileTheMainThreadEdits)
{
    auto p = QVProject::create();
    for (int i = 0; i < 4; ++i) p->setAssetClips(p->assetClips() + QVSourceList{clipAt(i, 1, i % 2)});
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    auto group = DispatchGroup::create();
    // The reader goes through the canvas, the tracks with their clips, and the list of all
    // sources, which the edits below keep replacing. Its sum uses every value read, and reads
    // counts the finished passes.
    group->async(DispatchQueue::global(), [&] {
        while (!stop) {
            double total = p->videoSize().width();
            for (const auto& track : p->tracks())
                for (const auto& s : track->sources()) total += s->endTime() + s->trackIndex();
            for (const auto& s : p->allSources()) total += s->duration();
            reads += total >= 0 ? 1 : 0;
        }
    });
    // Edit only once the reader runs, so that the two really overlap.
    for (int spins = 0; reads.load() == 0 && spins < 5000000; ++spins) std::this_thread::yield();
    // Each round inserts a track at the front, moves it to the end and removes the last one, so
    // indexes keep changing under the reader while the clip list grows by one.
    for (int i = 0; i < 100; ++i) {
        p->addTrackAtIndex(0);
        p->moveTrackIndex(0, p->tracks().size() - 1);
        // A different width each time, so the reader's canvas really changes.
        p->setVideoSize(QSizeF(640 + i, 360));
        p->setAssetClips(p->assetClips() + QVSourceList{clipAt(i, 1, 0)});
        p->removeTrackAtIndex(p->tracks().size() - 1);
        p->resetDuration();
    }
    stop = true;
    // The reader uses locals of this test by reference, so it has to finish before they go out of
    // scope.
    ASSERT_TRUE(group->wait(10));
    // The wait before the edits is bounded, so a reader that never ran shows up here as a failure
    // instead of a hang.
    EXPECT_GT(reads.load(), 0);
}

// A document written to hurt: NaN and infinities in every number, names of the folder's own files, indexes
// at the integer limits, canvases without area. It opens with safe values, and neither saving nor removing
// the cover or a clip's files takes the project document with it.
TEST(QVProject, HostileDocumentOpensWithSafeValuesAndKeepsItsDocument)
{
    // The casts below need type 1 to open as QVVideoSource and type 4 as QVTextSource.
    registerBuiltInSourceClasses();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const qint64 huge = std::numeric_limits<qint64>::max();
    // The parameter file name "data" shares its base name with the project document, and the cover
    // name further down is the document itself. Deleting files by these names would remove the
    // project. Negating huge is fine, since the lowest qint64 is one below it.
    const QVariantMap video{{"type", 1},           {"startTime", nan},          {"duration", inf},
                            {"trimLocation", -inf}, {"trackIndex", QVariant::fromValue<qlonglong>(huge)},
                            {"layerIndex", QVariant::fromValue<qlonglong>(-huge)},
                            {"parameterFileName", "data"}, {"speed", nan},
                            {"audioHeadTransitionDuration", inf}};
    // Two font sizes that need different handling: one is not a number, the other is a number far
    // out of range.
    const QVariantMap text{{"type", 4},
                           {"text", "hi"},
                           {"textParameter", QVariantMap{{"textFontName", "Helvetica"}, {"textFontSize", nan}}}};
    const QVariantMap bigText{{"type", 4},
                              {"textParameter", QVariantMap{{"textFontName", "Helvetica"}, {"textFontSize", 1e30}}}};
    // One canvas has no extent at all, the other only lacks its height. Both have no area and must
    // fall back to the default size.
    for (const QString& canvas : {QStringLiteral("{0, 0}"), QStringLiteral("{1080, 0}")}) {
        SCOPED_TRACE(canvas.toStdString());
        const QString folder = QVTest::makeTempDir();
        const QVariantMap d{
            {"fps", nan},
            {"scale", inf},
            {"duration", -inf},
            {"sampleRate", nan},
            {"coverImageName", "data.plist"},
            {"assets", QVariantList{video}},
            {"annotations", QVariantList{text, bigText}},
            {"tracks", QVariantList{QVariantMap{{"trackIndex", QVariant::fromValue<qlonglong>(huge)}}}},
            {"aspectRatio", QVariantMap{{"isCustomVideoSize", true}, {"customVideoSize", canvas}, {"customScale", nan}}}};
        // The binary format stores reals by their bytes, so NaN and the infinities reach the
        // reader as they are.
        ASSERT_TRUE(PropertyList::writeFile(QDir(folder).filePath("data.plist"), d, PropertyListFormat::Binary).ok());

        auto p = QVProject::initWithFilePath(folder);
        ASSERT_TRUE(p);
        // A rate that is not a number is read as 0, the same as an absent one.
        EXPECT_EQ(p->fps(), 0);
        EXPECT_TRUE(std::isfinite(p->scale()));
        EXPECT_TRUE(std::isfinite(p->duration()));
        EXPECT_EQ(p->videoSize(), QVAspectRatio::kDefaultVideoSize);
        // The stored cover name is replaced by a generated image name, so removing the cover later
        // can't hit the document.
        EXPECT_NE(p->coverImageName(), QStringLiteral("data.plist"));
        EXPECT_TRUE(p->coverImageName().endsWith(QStringLiteral(".png")));
        ASSERT_EQ(p->assetClips().size(), 1);
        const auto clip = std::dynamic_pointer_cast<QVVideoSource>(p->assetClips()[0]);
        ASSERT_TRUE(clip);
        // Covers each number of the video clip that was stored as NaN or infinity.
        for (double v : {clip->startTime(), clip->duration(), clip->trimLocation(), clip->speed(),
                         double(clip->audioHeadTransitionDuration())})
            EXPECT_TRUE(std::isfinite(v)) << v;
        // The limit works in both directions: the track index was the largest integer and the
        // layer index its negative.
        EXPECT_LE(clip->trackIndex(), qvdict::kMaxTrackIndex);
        EXPECT_GE(clip->annotaionLayerIndex(), -qvdict::kMaxTrackIndex);
        ASSERT_EQ(p->tracks().size(), 1);
        EXPECT_LE(p->tracks()[0]->trackIndex(), qvdict::kMaxTrackIndex);
        // Renumbering past the stored index does not overflow.
        p->addTrackAtIndex(0);
        // Inserting in front pushes the existing track up by one. An index left at the integer
        // limit would have wrapped to a negative value.
        EXPECT_GT(p->tracks().last()->trackIndex(), 0);
        ASSERT_EQ(p->annotations().size(), 2);
        const auto small = std::dynamic_pointer_cast<QVTextSource>(p->annotations()[0]);
        const auto big = std::dynamic_pointer_cast<QVTextSource>(p->annotations()[1]);
        ASSERT_TRUE(small && big);
        // NaN gives no hint of a size and takes the default, while 1e30 is clearly large and takes
        // the upper limit.
        EXPECT_EQ(small->textParameter()->textFontSize(), QVTextParameter::kDefaultFontSize);
        EXPECT_EQ(big->textParameter()->textFontSize(), qvdict::kMaxFontSize);

        // Saving writes the clips (which drops their legacy parameter files); the cover goes and comes back.
        ASSERT_TRUE(p->saveProjectInfo());
        // A null image asks for the cover to be removed, by the name that was replaced on reading.
        p->saveCoverImage(QImage());
        // Removes files that belong to the clip. The stored parameter file name must not lead it
        // to the document.
        p->removeFileWithSource(clip);
        ASSERT_TRUE(QFile::exists(QDir(folder).filePath("data.plist")));
        const auto reopened = QVProject::initWithFilePath(folder);
        ASSERT_TRUE(reopened);
        // The clip is still listed, since the document was saved before its files were removed.
        EXPECT_EQ(reopened->assetClips().size(), 1);
        EXPECT_EQ(reopened->videoSize(), QVAspectRatio::kDefaultVideoSize);
    }
}
