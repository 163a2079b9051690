#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QThread>

#include "ModelTestPrinters.h"
#include "QVTestSupport.h"
#include "foundation/Dispatch.h"
#include "model/QVAspectRatio.h"
#include "model/QVBackgroundFilter.h"
#include "model/QVBrush.h"
#include "model/QVBrushItem.h"
#include "model/QVFilterSource.h"
#include "model/QVFrameReader.h"
#include "model/QVImageSource.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVProjectManager.h"
#include "model/QVRenderParameter.h"
#include "model/QVSourceClasses.h"
#include "model/QVSourceGroup.h"
#include "model/QVSourceInfo.h"
#include "model/QVSourceLink.h"
#include "model/QVVideoSource.h"
#include "subtitle/IVSubtitle.h"

namespace {

// Every file below a folder with its bytes (relative path -> contents; folders map to "<dir>").
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // The map is sorted by path, so two snapshots compare equal whatever order the folder was
    // walked in, and an added, missing or changed file makes them differ.
    QMap<QString, QByteArray> files;
    // Hidden and system entries count too, so that a leftover temporary file would show up in a
    // comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A file that cannot be opened is recorded as "?", so it still has an entry. Paths are
        // relative to the folder, which keeps its location out of the result.
        files.insert(QDir(folder).relativeFilePath(path),
                     QFileInfo(path).isDir() ? QByteArray("<dir>") : (f.open(QIODevice::ReadOnly) ? f.readAll() : "?"));
    }
    return files;
}

// Replaces what the file held and returns the path, so that a call can stand where a path is
// expected. The folder must exist. The check is an EXPECT because the fatal ASSERT macros need a
// function that returns void.
QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

// One colour in every pixel, so a test can sample any point to tell which picture was stored.
QImage filled(QSize size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Each clip gets a length of 2 s, so starts of 0, 2 and 4 on one track follow each other without a
// gap. It touches the clip alone: the caller still sets the project and puts the clip in a list.
// An empty path leaves the clip's own path as it is.
std::shared_ptr<QVSource> placed(std::shared_ptr<QVSource> s, double start, qint64 track, const QString& path = {})
{
    s->setStartTime(start);
    s->setDuration(2);
    s->setTrackIndex(track);
    if (!path.isEmpty()) s->setFilePath(path);
    return s;
}

// Keeps the list's order, so comparing two results checks the order of the clips as well as which
// clips they are.
QStringList ids(const QVSourceList& list)
{
    QStringList out;
    for (const auto& s : list) out.append(s->sourceID());
    return out;
}

// Delivers a picture of its render size on another thread, once `release` is set.
struct HeldFrameReader : QVFrameReader {
    // The flag is shared with the test, which may set it before the request or long after the
    // reader is gone.
    explicit HeldFrameReader(QSize size, std::shared_ptr<std::atomic<bool>> release) : size(size), release(release) {}
    void generatePicture(double, int, PictureCompletion complete) override
    {
        // The thread is detached and may outlive the reader, so it captures copies of the size and
        // the flag instead of `this`. It polls until the flag is set, so a test that holds the
        // picture back has to set the flag in the end.
        std::thread([size = size, release = release, complete] {
            while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Runs on the worker thread. A result that reaches the test on the main thread was
            // therefore passed on by the code that asked for the picture.
            complete(filled(size, Qt::green));
        }).detach();
    }
    QSize size;
    std::shared_ptr<std::atomic<bool>> release;
};

class QVProjectCopyTest : public ::testing::Test {
protected:
    // Runs before every test, so the registration is repeated within one process.
    void SetUp() override { registerBuiltInSourceClasses(); }
    // No reader: image clips need none.
    const QVFrameReaderProvider noReaders{{}};

    // Lets the deferred saves queued so far run.
    static void drainMainQueue() { QVTest::pumpFor(50); }
    // Builds the path and creates nothing, so it also serves to check that an entry does not
    // exist.
    static QString storeEntry(const QString& name)
    {
        return QVProjectManager::defaultManager()->projectDirectory() + QLatin1Char('/') + name;
    }

    // GoogleTest builds a new fixture for each test, so each test has a media folder of its own
    // and may reuse file names such as "a.mp4".
    QString media = QVTest::makeTempDir(QStringLiteral("media"));
};

} // namespace

// Gives the project values that differ from those expected of a fresh copy, saves it, copies it
// and sorts the settings into those taken over and those left behind. The folder snapshot taken
// before the copy is compared at the very end, so it covers both the copying and the later save of
// the copy.
TEST_F(QVProjectCopyTest, CopyOfAStoredProjectGoesToTheNextFreeFolderAndLeavesTheOriginalAlone)
{
    auto p = QVProjectManager::defaultManager()->createProjectWithName(QStringLiteral("copyOrigin"));
    ASSERT_TRUE(p);
    // The name has to be free in the store. The "_2" expected of the copy below rests on this
    // project having the plain name.
    ASSERT_EQ(p->projectPath(), storeEntry(QStringLiteral("copyOrigin")));
    p->addTrackWithType(QVTrackItem::kTrackTypeAudio);
    p->setFps(30);
    p->setScale(0.5f);
    p->setSampleRate(48000);
    p->setChannels(1);
    p->setVolume(0.25f);
    p->setBlurRadius(6);
    p->setBackgroundColor(QColor(255, 0, 0));
    // Has to come after the colour: setting a background colour turns the type to 1, which would
    // leave the copy's type 1 below proving nothing.
    p->projectBackground()->setBackgroundType(2);
    p->projectBackground()->setBlur(3);
    p->setVideoSize(QSizeF(640, 360));
    p->brush()->pen()->setOpacity(0.75);
    p->setSubtitle(std::make_shared<QVProjectSubtitle>());
    p->setCoverImageName(QStringLiteral("mine.png"));

    auto video = placed(QVSource::create<QVVideoSource>(), 0, 0, writeBytes(media + "/a.mp4", "video"));
    auto picture = placed(QVSource::create<QVImageSource>(), 2, 0);
    auto overlay = placed(QVSource::create(), 1, 1);
    auto effect = QVFilterSource::filterWithType(28);
    placed(effect, 0.5, 0);
    // The clips went through no add method, so their owner is set by hand.
    for (const auto& s : QVSourceList{video, picture, overlay, effect}) s->setProject(p);
    p->setAssetClips({video, picture});
    p->setAnnotations({overlay});
    p->setFilterSources({effect});
    p->addSourceToLibrary(video);
    // The link group gives the project something that the copy must not take over; its own link
    // list is expected to be empty.
    auto group = QVSourceGroup::create();
    group->setAllSources({video, picture});
    p->sourceLink()->setLinkArray({group});
    // The lists were filled directly, so the duration and the tracks' own clip lists are brought
    // in line with them before the save.
    p->resetDuration();
    for (const auto& t : p->tracks()) t->resetSources();
    p->save();
    // The save has to be on disk before the snapshot. Written later, it would look like a change
    // made by the copy.
    drainMainQueue();
    const auto before = snapshot(p->projectPath());
    // Guards the comparison at the end: two snapshots of a folder without the document would be
    // equal without proving that it was kept.
    ASSERT_TRUE(before.contains(QStringLiteral("data.plist")));
    const QString originalId = p->projectID();

    const auto copy = p->copyProjectWithIsCopySourcePath(false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->projectPath(), storeEntry(QStringLiteral("copyOrigin_2")));
    EXPECT_EQ(copy->projectName(), QStringLiteral("copyOrigin_2"));
    EXPECT_TRUE(QFileInfo::exists(copy->projectPath() + QStringLiteral("/data.plist")));
    // Whole on disk before the main loop runs again: reopened, it has the copy's clips, tracks and settings.
    const auto reopened = QVProject::initWithFilePath(copy->projectPath());
    ASSERT_TRUE(reopened);
    // The ids are compared in order, so the document on disk has to hold the copy's new ids and
    // not those of the clips it was made from.
    EXPECT_EQ(ids(reopened->assetClips() + reopened->annotations()), ids(copy->assetClips() + copy->annotations()));
    EXPECT_EQ(reopened->filterSources().size(), 1);
    EXPECT_EQ(reopened->tracks().size(), 2);
    EXPECT_EQ(reopened->fps(), 30);
    EXPECT_EQ(reopened->sampleRate(), 48000);
    EXPECT_EQ(reopened->videoSize(), QSizeF(640, 360));

    // Copies of every clip under new ids, of the same classes, belonging to the copy; the media stays put.
    ASSERT_EQ(copy->assetClips().size(), 2);
    ASSERT_EQ(copy->annotations().size(), 1);
    ASSERT_EQ(copy->filterSources().size(), 1);
    ASSERT_EQ(copy->sourceLibrary().size(), 1);
    // Both sides are joined in the same order, so index i pairs a clip with its copy. The size
    // checks above make that five on each side: two asset clips, an overlay, an effect and a
    // library clip.
    const QVSourceList originals = p->allSources() + p->sourceLibrary();
    const QVSourceList copies = copy->allSources() + copy->sourceLibrary();
    for (qsizetype i = 0; i < copies.size(); ++i) {
        EXPECT_FALSE(ids(originals).contains(copies[i]->sourceID())) << i;
        EXPECT_NE(copies[i], originals[i]);
        EXPECT_EQ(copies[i]->filePath(), originals[i]->filePath()) << i;
        EXPECT_EQ(copies[i]->startTime(), originals[i]->startTime()) << i;
        // typeid of the dereferenced pointer gives the class of the object itself, so a video clip
        // copied as a plain QVSource would fail here.
        EXPECT_EQ(typeid(*copies[i]), typeid(*originals[i])) << i;
    }
    for (const auto& s : copy->allSources()) EXPECT_EQ(s->project(), copy);
    // Unlike the clips on the timeline, the library's copy belongs to no project.
    EXPECT_FALSE(copy->sourceLibrary()[0]->project());
    const QStringList copyIds = ids(copies);
    // The video is both a clip and a library entry, so the five entries of the original hold four
    // different ids. The copy has five: the library gets an object of its own.
    EXPECT_EQ(QSet<QString>(copyIds.begin(), copyIds.end()).size(), copies.size());

    // Tracks: same kinds, owned by the copy, their lists holding the copies.
    ASSERT_EQ(copy->tracks().size(), 2);
    EXPECT_EQ(copy->tracks()[1]->trackType(), QVTrackItem::kTrackTypeAudio);
    const QVSourceList copyAll = copy->allSources();
    // The copies must be wired among themselves. A track that still listed a clip of the original
    // would let an edit of the copy reach into the original.
    for (const auto& track : copy->tracks()) {
        EXPECT_EQ(track->project(), copy);
        EXPECT_FALSE(p->tracks().contains(track));
        for (const auto& s : track->sources()) EXPECT_TRUE(copyAll.contains(s)) << s->sourceID().toStdString();
    }
    // Track lists run by start time across clips and effects: the video at 0, the effect at 0.5,
    // the picture at 2.
    EXPECT_EQ(ids(copy->tracks()[0]->sources()),
              (QStringList{copy->assetClips()[0]->sourceID(), copy->filterSources()[0]->sourceID(),
                           copy->assetClips()[1]->sourceID()}));
    EXPECT_EQ(ids(copy->tracks()[1]->sources()), QStringList{copy->annotations()[0]->sourceID()});

    // Taken over.
    EXPECT_EQ(copy->fps(), 30);
    EXPECT_EQ(copy->scale(), 0.5f);
    EXPECT_EQ(copy->sampleRate(), 48000);
    EXPECT_EQ(copy->channels(), 1);
    EXPECT_EQ(copy->duration(), p->duration());
    EXPECT_EQ(copy->backgroundColor(), QColor(255, 0, 0));
    EXPECT_EQ(copy->projectBackground()->backgroundType(), 1); // a colour background, not the original's image
    EXPECT_EQ(copy->projectBackground()->color(), QColor(255, 0, 0));
    EXPECT_EQ(copy->videoSize(), QSizeF(640, 360));
    EXPECT_NE(copy->aspectRatio(), p->aspectRatio());
    EXPECT_EQ(copy->brush()->pen()->opacity(), 0.75);
    // Equal opacity with a different brush object: the values are copied and the object is not
    // shared, so later changes to one project's brush stay out of the other.
    EXPECT_NE(copy->brush(), p->brush());
    EXPECT_NE(copy->sourceLink(), p->sourceLink());
    EXPECT_TRUE(copy->sourceLink()->linkArray().isEmpty());
    // Not taken over.
    EXPECT_EQ(copy->volume(), 1.0f);
    // The original has a radius of 6 and a background blur of 3; the copy starts from 0 for both.
    EXPECT_EQ(copy->blurRadius(), 0);
    EXPECT_EQ(copy->projectBackground()->blur(), 0);
    EXPECT_FALSE(copy->subtitle());
    EXPECT_NE(copy->projectID(), originalId);
    EXPECT_NE(copy->coverImageName(), QStringLiteral("mine.png"));

    // Whatever the copy saves later, the original's folder stays byte for byte as it was.
    copy->save(true);
    drainMainQueue();
    EXPECT_EQ(snapshot(p->projectPath()), before);
    EXPECT_EQ(p->projectID(), originalId);
    // The original's track still holds the same object, not an equal clip put in its place.
    EXPECT_EQ(p->tracks()[0]->sources().first(), video);
}

// The same clip is put on the timeline and in the library, so one copy shows both rules: the
// timeline copy points into the new folder, the library copy keeps the old path.
TEST_F(QVProjectCopyTest, CopyWithMediaPutsTheFilesInTheNewFolder)
{
    auto p = QVProjectManager::defaultManager()->createProjectWithName(QStringLiteral("copyMedia"));
    ASSERT_TRUE(p);
    const QString file = writeBytes(media + "/clip.mp4", "the media bytes");
    auto clip = placed(QVSource::create<QVVideoSource>(), 0, 0, file);
    clip->setProject(p);
    p->setAssetClips({clip});
    p->addSourceToLibrary(clip);
    p->save();
    drainMainQueue();
    const auto before = snapshot(p->projectPath());

    const auto copy = p->copyProjectWithIsCopySourcePath(true);
    ASSERT_TRUE(copy);
    const QString inCopy = copy->projectPath() + QStringLiteral("/clip.mp4");
    EXPECT_EQ(copy->assetClips()[0]->filePath(), inCopy);
    QFile copied(inCopy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    // Reading the bytes shows that the file itself was copied and not just the path rewritten.
    EXPECT_EQ(copied.readAll(), QByteArray("the media bytes"));
    // Library clips never copy their media; the original is untouched.
    EXPECT_EQ(copy->sourceLibrary()[0]->filePath(), file);
    EXPECT_EQ(clip->filePath(), file);
    // Saves that the copying queued have to run before the folder is compared, or a late write
    // into it would be missed.
    drainMainQueue();
    EXPECT_EQ(snapshot(p->projectPath()), before);
}

TEST_F(QVProjectCopyTest, CopiesOutsideTheStoreHaveNoFolderAndNeverWriteIntoTheOriginal)
{
    // A project without a folder: a copy without one, under the same name, nothing made in the store.
    auto loose = QVProject::create();
    loose->setProjectName(QStringLiteral("looseOne"));
    auto clip = placed(QVSource::create(), 0, 0, QStringLiteral("/m/a.mp4"));
    clip->setProject(loose);
    loose->setAssetClips({clip});
    // Asks for the media to be copied, but a copy without a folder has nowhere to put it, so the
    // clip keeps its path.
    const auto copy = loose->copyProjectWithIsCopySourcePath(true);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->projectPath().isEmpty());
    EXPECT_EQ(copy->projectName(), QStringLiteral("looseOne"));
    ASSERT_EQ(copy->assetClips().size(), 1);
    EXPECT_EQ(copy->assetClips()[0]->filePath(), QStringLiteral("/m/a.mp4"));
    EXPECT_NE(copy->assetClips()[0]->sourceID(), clip->sourceID());
    EXPECT_FALSE(QFileInfo::exists(storeEntry(QStringLiteral("looseOne"))));

    // A folder that the store did not make (no name): the copy has no folder; a name too long for a folder: the
    // copy's folder is the store's, under the cut name. Either way its saves and media copies never land in the
    // original's folder.
    const QString tooLong(300, QLatin1Char('n'));
    // The long name has 300 bytes, well over the 255 checked below. Both names go through the same
    // steps; only the place where the copy ends up differs.
    for (const QString& name : {QString(), tooLong}) {
        const QString folder = QVTest::makeTempDir();
        auto p = QVProject::create();
        p->setProjectName(name);
        // The folder is a temporary one outside the store, so its last part says nothing about the
        // project's name.
        p->setProjectPath(folder);
        auto c = placed(QVSource::create(), 0, 0, writeBytes(media + "/b.mp4", "b"));
        c->setProject(p);
        p->setAssetClips({c});
        p->save();
        drainMainQueue();
        const auto before = snapshot(folder);

        const auto c2 = p->copyProjectWithIsCopySourcePath(true);
        ASSERT_TRUE(c2);
        if (name.isEmpty()) {
            EXPECT_TRUE(c2->projectPath().isEmpty());
            EXPECT_EQ(c2->projectName(), name);
            EXPECT_EQ(c2->assetClips()[0]->filePath(), media + "/b.mp4");
        } else {
            // A title too long for a file name is cut: the copy gets a store folder of the cut name.
            EXPECT_EQ(QFileInfo(c2->projectPath()).path(), QVProjectManager::defaultManager()->projectDirectory());
            EXPECT_TRUE(name.startsWith(c2->projectName()));
            // The limit is in bytes of the encoded name, not in characters. For the letter "n"
            // they are the same, for others one character may take several bytes.
            EXPECT_LE(QFile::encodeName(c2->projectName()).size(), 255);
            EXPECT_TRUE(c2->assetClips()[0]->filePath().startsWith(c2->projectPath()));
        }
        c2->save(true);
        drainMainQueue();
        // The snapshot dates from before the copy, so it would reveal a media file, a document or
        // a cover written by the copy or by its save.
        EXPECT_EQ(snapshot(folder), before) << name.size();
    }
}

// Five clips with different blur radii are followed through three changes. After each change the
// whole list is compared, so a radius written to the wrong clip shows as well as one that was
// missed.
TEST_F(QVProjectCopyTest, BlurRadiusAndBackgroundColourReachTheRightClips)
{
    // Tracks 0 and 1 video, 2 audio: one audio track, so only clips on track 1 can use the background blur.
    auto p = QVProject::create();
    p->addTrackWithType(QVTrackItem::kTrackTypeVideo);
    p->addTrackWithType(QVTrackItem::kTrackTypeAudio);
    auto first = placed(QVSource::create<QVVideoSource>(), 0, 0);
    auto firstOverlay = placed(QVSource::create<QVImageSource>(), 0, 0);
    firstOverlay->setSubType(0); // an image overlay, not a clip source
    auto second = placed(QVSource::create<QVVideoSource>(), 0, 1);
    auto secondUnblurred = placed(QVSource::create<QVVideoSource>(), 3, 1);
    auto audioTrackClip = placed(QVSource::create(), 0, 2);
    for (const auto& s : {first, firstOverlay, second, secondUnblurred, audioTrackClip}) s->setProject(p);
    p->setAssetClips({first, second, secondUnblurred, audioTrackClip});
    p->setAnnotations({firstOverlay});
    // Which clips can use the background blur is asked of the project next, so the track lists are
    // brought up to date with the clips set above.
    for (const auto& t : p->tracks()) t->resetSources();
    ASSERT_TRUE(second->canUseBackBlur());
    ASSERT_FALSE(first->canUseBackBlur());
    // This order is shared by the initial radii and by the expected lists below; a clip moved here
    // has to move there too.
    const QVSourceList all{first, firstOverlay, second, secondUnblurred, audioTrackClip};
    const auto blurs = [&] {
        QList<double> radii;
        for (const auto& s : all) radii.append(s->renderParameter()->backgroundFilter()->blurRadius());
        return radii;
    };
    // The radii differ, so a mixed-up clip shows. The 0 belongs to the second clip on track 1,
    // which stands for a clip there with no blur in use.
    const double initial[] = {3, 2, 4, 0, 5};
    for (qsizetype i = 0; i < all.size(); ++i) all[i]->renderParameter()->backgroundFilter()->setBlurRadius(initial[i]);

    // Setting 0 is stored in the project but leaves the clips alone: the first clip keeps its 3.
    p->setBlurRadius(0);
    EXPECT_EQ(p->blurRadius(), 0);
    EXPECT_EQ(blurs(), (QList<double>{3, 2, 4, 0, 5}));

    p->setBlurRadius(7); // only the clip sources of the first video track
    EXPECT_EQ(p->blurRadius(), 7);
    EXPECT_EQ(blurs(), (QList<double>{7, 2, 4, 0, 5}));

    // A colour keeps the blur in use (track 1, radius above 0) and zeroes the other clip sources of video tracks.
    p->projectBackground()->setBackgroundType(2);
    p->setBackgroundColor(QColor(0, 0, 255));
    EXPECT_EQ(p->backgroundColor(), QColor(0, 0, 255));
    EXPECT_EQ(p->projectBackground()->backgroundType(), 1);
    EXPECT_EQ(p->projectBackground()->color(), QColor(0, 0, 255));
    // The first clip goes from 7 to 0. The 4 on track 1 is in use and stays, the overlay's 2 stays
    // because it is no clip source, and the 5 stays because its track is an audio track.
    EXPECT_EQ(blurs(), (QList<double>{0, 2, 4, 0, 5}));

    // A project without a background record gets one.
    auto bare = std::make_shared<QVProject>();
    // The setter has to create the record before it can fill in the type and the colour.
    bare->setBackgroundColor(QColor(1, 2, 3));
    ASSERT_TRUE(bare->projectBackground());
    EXPECT_EQ(bare->projectBackground()->backgroundType(), 1);
    EXPECT_EQ(bare->projectBackground()->color(), QColor(1, 2, 3));
}

// The project's folder lies one level below a temporary folder, so that a name such as "../x.png"
// points at a file the test owns and can check afterwards.
TEST_F(QVProjectCopyTest, CoverIsSavedReadAndRemovedInsideTheFolderOnly)
{
    const QString parent = QVTest::makeTempDir();
    const QString folder = parent + QStringLiteral("/project");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto p = QVProject::create();
    p->setProjectPath(folder);
    // The clip has a path so that reading keeps the cover; further down, a clip without one makes
    // the reading remove it.
    p->setAssetClips({placed(QVSource::create(), 0, 0, QStringLiteral("/m/a.mp4"))});
    const QString cover = folder + QLatin1Char('/') + p->coverImageName();
    EXPECT_TRUE(p->coverImage().isNull());

    // A thumbnail under this older name is removed when a cover is saved.
    writeBytes(folder + QStringLiteral("/coverThumbnail.png"), "old");
    p->saveCoverImage(filled({8, 6}, Qt::red));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/coverThumbnail.png")));
    QFile written(cover);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // PNG files start with the byte 0x89 and the letters PNG. "P" is no hex digit, so the escape
    // ends after "89".
    EXPECT_TRUE(written.readAll().startsWith("\x89PNG")); // PNG data under the ".png" name
    const QImage read = p->coverImage();
    ASSERT_EQ(read.size(), QSize(8, 6));
    EXPECT_EQ(read.pixelColor(3, 3), QColor(Qt::red));

    // Saving a null image is the way to delete the cover.
    p->saveCoverImage({});
    EXPECT_FALSE(QFileInfo::exists(cover));
    EXPECT_TRUE(p->coverImage().isNull());

    // Without a first clip that has media, reading removes the stale cover.
    p->saveCoverImage(filled({4, 4}, Qt::blue));
    ASSERT_TRUE(QFileInfo::exists(cover));
    p->setAssetClips({placed(QVSource::create(), 0, 0)});
    EXPECT_TRUE(p->coverImage().isNull());
    EXPECT_FALSE(QFileInfo::exists(cover));

    // Names from the document that leave the folder are never read, written or removed.
    const QString outside = writeBytes(parent + QStringLiteral("/x.png"), "not ours");
    // The names climb out directly, by an absolute path and by way of a subfolder; the last two
    // name folders instead of files.
    for (const QString& name : {QStringLiteral("../x.png"), outside, QStringLiteral("sub/../../x.png"),
                                QStringLiteral(".."), QStringLiteral(".")}) {
        p->setCoverImageName(name);
        // With a clip that has media, reading has no other reason to return nothing, so the null
        // image below comes from the name.
        p->setAssetClips({placed(QVSource::create(), 0, 0, QStringLiteral("/m/a.mp4"))});
        p->saveCoverImage(filled({4, 4}, Qt::blue));
        EXPECT_TRUE(p->coverImage().isNull()) << name.toStdString();
        // Without clips, reading takes the path that removes a stale cover. Together with the null
        // save below, both ways of deleting are tried on the outside file.
        p->setAssetClips({});
        EXPECT_TRUE(p->coverImage().isNull());
        p->saveCoverImage({});
        QFile kept(outside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(kept.readAll(), QByteArray("not ours"));
        // For the name "." the target is the project's folder itself, so it has to survive the
        // removals too.
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    // The test does not run the main queue, so no deferred save has put a document here, and an
    // empty folder shows that none of the names left a file.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Goes through the three sources of a cover in turn: no clip, an image clip and a video clip. The
// first two must call the completion before the call returns; the third answers later.
TEST_F(QVProjectCopyTest, RefreshedCoverComesFromTheFirstClip)
{
    const QString folder = QVTest::makeTempDir();
    auto p = QVProject::create();
    p->setProjectPath(folder);
    p->setCoverImageName(QString());

    // No clip: the cover goes, the completion gets nothing at once.
    p->saveCoverImage(filled({4, 4}, Qt::blue));
    // Checked right after the call without waiting, which proves that the completion ran inside
    // it.
    bool called = false;
    p->refreshCoverImage(noReaders, [&](const QImage& image) {
        called = true;
        EXPECT_TRUE(image.isNull());
    });
    EXPECT_TRUE(called);
    EXPECT_TRUE(p->coverImageName().endsWith(QStringLiteral(".png")));
    // The project started with an empty cover name, so the path can be built only now that a name
    // exists.
    const QString cover = folder + QLatin1Char('/') + p->coverImageName();
    EXPECT_FALSE(QFileInfo::exists(cover));

    // An image clip: its thumbnail, at once.
    QImage wide(480, 240, QImage::Format_RGB32);
    wide.fill(Qt::yellow);
    ASSERT_TRUE(wide.save(media + QStringLiteral("/wide.png")));
    // The class is chosen from the file. The next check makes sure it is an image clip, since a
    // video clip would need a reader and noReaders offers none.
    auto image = QVSource::sourceWithFilePath(media + QStringLiteral("/wide.png"));
    ASSERT_TRUE(std::dynamic_pointer_cast<QVImageSource>(image));
    p->setAssetClips({image});
    QImage got;
    p->refreshCoverImage(noReaders, [&](const QImage& i) { got = i; });
    // The picture of 480 x 240 is scaled to 240 wide with its shape kept, which gives 240 x 120.
    EXPECT_EQ(got.size(), QSize(240, 120));
    EXPECT_EQ(p->coverImage().size(), QSize(240, 120));

    // A video clip: the thumbnail from its frame reader, delivered on the main queue.
    auto release = std::make_shared<std::atomic<bool>>(true);
    // The reader fills whatever size it is asked for, so the size of the stored cover shows the
    // size that was requested. The flag is set from the start, so nothing is held back.
    const QVFrameReaderProvider readers([release](const std::shared_ptr<QVSource>&, const QSize& size) {
        return std::make_shared<HeldFrameReader>(size, release);
    });
    auto video = placed(QVSource::create<QVVideoSource>(), 0, 0, QStringLiteral("/m/v.mp4"));
    // The file does not have to exist, so the shape comes from this size: 320 x 240 scaled to 240
    // wide gives a height of 240 * 240 / 320 = 180.
    video->setOriginalSize(QSizeF(320, 240));
    p->setAssetClips({video});
    // Set last in the completion, so once the wait sees it the other two variables are final.
    std::atomic<bool> done{false};
    bool onMain = false;
    p->refreshCoverImage(readers, [&](const QImage& i) {
        got = i;
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        done = true;
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(got.size(), QSize(240, 180));
    const QImage stored = p->coverImage();
    ASSERT_EQ(stored.size(), QSize(240, 180));
    EXPECT_EQ(stored.pixelColor(10, 10), QColor(Qt::green));
}

// Holds the picture back with the flag, drops the last owner of the project and then lets the
// picture go. The completion must still run, but nothing may be written to the folder of a project
// that is gone.
TEST_F(QVProjectCopyTest, AVideoCoverArrivingAfterTheProjectIsReleasedIsNotSaved)
{
    const QString folder = QVTest::makeTempDir();
    auto release = std::make_shared<std::atomic<bool>>(false);
    const QVFrameReaderProvider readers([release](const std::shared_ptr<QVSource>&, const QSize& size) {
        return std::make_shared<HeldFrameReader>(size, release);
    });
    auto p = QVProject::create();
    p->setProjectPath(folder);
    auto video = placed(QVSource::create<QVVideoSource>(), 0, 0, QStringLiteral("/m/v.mp4"));
    video->setOriginalSize(QSizeF(320, 240));
    p->setAssetClips({video});
    drainMainQueue(); // the deferred saves hold the project
    std::atomic<bool> done{false};
    QImage got;
    p->refreshCoverImage(readers, [&](const QImage& i) {
        got = i;
        done = true;
    });
    std::weak_ptr<QVProject> weak = p;
    p.reset();
    // Shows that the pending request does not keep the project alive. If it did, the picture would
    // arrive while the project still existed and the test would check the wrong case.
    ASSERT_TRUE(weak.expired());
    *release = true;
    ASSERT_TRUE(QVTest::waitUntil([&] { return done.load(); }));
    // The caller gets its thumbnail all the same, at 320 x 240 scaled to 240 x 180.
    EXPECT_EQ(got.size(), QSize(240, 180));
    // Only the document that the drained saves wrote; no cover.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"data.plist"});
}

TEST_F(QVProjectCopyTest, SubtitleSettingFromAFile)
{
    const QString srt = writeBytes(media + QStringLiteral("/lines.srt"),
                                   "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n\r\n"
                                   "2\r\n00:00:03,000 --> 00:00:04,000\r\nWorld\r\n\r\n");
    const IVFont font(QStringLiteral("ArialMT"), QStringLiteral("Arial"), QStringLiteral("Regular"), 24);
    const IVFont other(QStringLiteral("Courier"), QStringLiteral("Courier"), QStringLiteral("Regular"), 10);
    auto p = QVProject::create();
    // The sixth argument is the alpha, as the 0.4f of the second call shows: a 3 comes back as
    // 1.0. The seventh is left out here, which gives an alignment of 2.
    p->addSubtitlesFormFilePath(srt, 5.0, font, other, QColor(0, 255, 0), 3);
    auto first = p->subtitle();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->filePath(), srt);
    ASSERT_TRUE(first->model());
    ASSERT_TRUE(first->model()->items());
    EXPECT_EQ(first->model()->items()->size(), 2);
    EXPECT_EQ(first->font(), font);
    EXPECT_EQ(first->color(), QColor(0, 255, 0));
    EXPECT_EQ(first->alpha(), 1.0f);
    EXPECT_EQ(first->alignmentType(), 2);

    p->addSubtitlesFormFilePath(srt, 0, other, font, QColor(1, 2, 3), 0.4f, 0);
    ASSERT_TRUE(p->subtitle());
    EXPECT_NE(p->subtitle(), first); // a new setting, not the old one changed
    EXPECT_EQ(p->subtitle()->font(), other);
    EXPECT_EQ(p->subtitle()->alpha(), 0.4f);
    // The earlier setting is still held by the test and keeps its values, so replacing does not
    // write through to it.
    EXPECT_EQ(first->alpha(), 1.0f);
}

// Clips share paths, share bare file names or stand alone, and one overlay has the path of a clip,
// so each query can be wrong in its own way.
TEST_F(QVProjectCopyTest, SameFilePathAndAssetNameQueries)
{
    auto p = QVProject::create();
    auto a = placed(QVSource::create(), 0, 0, QStringLiteral("/m/x.mp4"));
    auto b = placed(QVSource::create(), 2, 0, QStringLiteral("/n/x.mp4"));
    auto c = placed(QVSource::create(), 4, 0, QStringLiteral("/m/x.mp4"));
    auto lone = placed(QVSource::create(), 6, 0, QStringLiteral("/m/y.mp4"));
    auto overlay = placed(QVSource::create<QVImageSource>(), 0, 1, QStringLiteral("/m/x.mp4"));
    overlay->setSubType(0);
    auto overlay2 = placed(QVSource::create<QVImageSource>(), 0, 1, QStringLiteral("/m/o.png"));
    overlay2->setSubType(0);
    auto overlay3 = placed(QVSource::create<QVImageSource>(), 0, 1, QStringLiteral("/m/o.png"));
    overlay3->setSubType(0);
    p->setAssetClips({a, b, c, lone});
    p->setAnnotations({overlay, overlay2, overlay3});

    EXPECT_TRUE(p->isSameFilePathWithSource(a));
    EXPECT_TRUE(p->isSameFilePathWithSource(c));
    EXPECT_FALSE(p->isSameFilePathWithSource(b)); // same name, another folder
    EXPECT_FALSE(p->isSameFilePathWithSource(lone)); // only itself
    EXPECT_FALSE(p->isSameFilePathWithSource(overlay)); // overlays are compared with overlays only
    EXPECT_TRUE(p->isSameFilePathWithSource(overlay2));
    // This clip is not in the project, so the one clip with its path is enough. For that clip
    // itself the same path is no match, as it would be compared with itself.
    EXPECT_TRUE(p->isSameFilePathWithSource(placed(QVSource::create(), 0, 0, QStringLiteral("/m/y.mp4"))));
    EXPECT_FALSE(p->isSameFilePathWithSource(nullptr));

    // Despite its name the query returns the clip it found, or null when there is none.
    EXPECT_EQ(p->isSameAssetFileNameWithName(QStringLiteral("x.mp4")), a); // the first of a, b and c
    EXPECT_EQ(p->isSameAssetFileNameWithName(QStringLiteral("y.mp4")), lone);
    EXPECT_FALSE(p->isSameAssetFileNameWithName(QStringLiteral("o.png"))); // overlays are not asked
    EXPECT_FALSE(p->isSameAssetFileNameWithName(QStringLiteral("z.mp4")));
    // The path of b still ends in "x.mp4". It is found by the asset name, which is compared as
    // well as names taken from paths.
    b->info()->setAssetName(QStringLiteral("renamed"));
    EXPECT_EQ(p->isSameAssetFileNameWithName(QStringLiteral("renamed")), b);
}
