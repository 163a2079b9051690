/*
 * Exercises the bookkeeping between a project's track list and its clips. A track carries a stored
 * index besides its place in the list, and clips refer to their track by that number, so
 * inserting, removing or moving a track has to renumber both together. The editing tests start
 * from ThreeTracks and compare object identity and indexes afterwards. The others cover a track's
 * stored dictionary, how it gathers sources, and the library's separate copies.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ModelTestPrinters.h"
#include "QVTestSupport.h"
#include "model/QVContainer.h"
#include "model/QVFilterSource.h"
#include "model/QVProject.h"
#include "model/QVTrackItem.h"

namespace {

// The clip lasts one second, so clips that start at 0 give the project a duration of 1 after
// resetDuration.
std::shared_ptr<QVSource> clipAt(double start, qint64 track)
{
    auto s = QVSource::create();
    s->setStartTime(start);
    s->setDuration(1);
    s->setTrackIndex(track);
    return s;
}

// Lists the stored index of each track in list order; a result of 0, 1, 2 shows that the stored
// numbers agree with the list positions.
QList<qint64> indices(const QVTrackList& tracks)
{
    QList<qint64> out;
    for (const auto& t : tracks) out.append(t->trackIndex());
    return out;
}

// A project with three video tracks and one clip on each, plus one library clip on track 0.
struct ThreeTracks {
    std::shared_ptr<QVProject> project = QVProject::create();
    std::shared_ptr<QVSource> c0 = clipAt(0, 0), c1 = clipAt(0, 1), c2 = clipAt(0, 2), library = clipAt(0, 0);
    QVTrackList original;

    ThreeTracks()
    {
        // A new project already has one track, so two additions make three.
        project->addTrack();
        project->addTrack();
        project->setAssetClips({c0, c1, c2});
        project->setSourceLibrary({library});
        // The clips must be set first, because a track collects its sources from the project's
        // lists at this call.
        for (const auto& t : project->tracks()) t->resetSources();
        original = project->tracks();
    }
};

} // namespace

TEST(QVTrackItem, DictionaryReading)
{
    struct Case {
        const char* name;
        QVariant dictionary;
        bool visible;
        qint64 type;
    };
    // An empty map gives a visible track, while no value or a value that is not a map gives a
    // hidden one of type 0.
    const Case cases[] = {
        {"none", QVariant(), false, 0},
        {"empty", QVariantMap(), true, 0},
        {"hidden", QVariantMap{{QStringLiteral("visible"), false}, {QStringLiteral("trackType"), 2}}, false, 2},
        {"wrong kind", QVariant(QStringLiteral("track")), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = QVTrackItem::initWithParameterDictionary(c.dictionary);
        EXPECT_EQ(t->isVisible(), c.visible);
        EXPECT_EQ(t->trackType(), c.type);
        EXPECT_FALSE(t->isLock());
    }
    auto t = QVTrackItem::create();
    EXPECT_TRUE(t->isVisible());
    t->setTrackIndex(3);
    t->setMute(true);
    t->setSelected(true);
    const QVariantMap d = t->dictionaryOfParameter();
    EXPECT_EQ(d.keys(), (QStringList{"highlight", "lock", "mute", "trackIndex", "trackType", "visible"}));
    const auto back = QVTrackItem::initWithParameterDictionary(d);
    EXPECT_EQ(back->trackIndex(), 3);
    EXPECT_TRUE(back->isMute());
    EXPECT_FALSE(back->isSelected()); // not stored
}

TEST(QVTrackItem, CopySharesTheSourceObjects)
{
    ThreeTracks f;
    auto track = f.project->tracks()[1];
    auto copy = track->copy();
    EXPECT_NE(copy, track);
    EXPECT_EQ(copy->project(), f.project);
    ASSERT_EQ(copy->sources().size(), 1);
    EXPECT_EQ(copy->sources()[0], f.c1);
}

TEST(QVTrackItem, SourcesAreTheProjectsClipsOnTheTrackInStartOrder)
{
    auto p = QVProject::create();
    auto late = clipAt(5, 0), early = clipAt(1, 0), overlay = clipAt(3, 0), elsewhere = clipAt(0, 1);
    auto effect = QVFilterSource::create();
    effect->setStartTime(2);
    p->setAssetClips({late, early, elsewhere});
    p->setAnnotations({overlay});
    p->setFilterSources({effect});
    auto track = p->tracks()[0];
    track->resetSources();
    // By start time the sources on track 0 run 1, 2, 3, 5, across clips, filters and annotations
    // alike; the clip on track 1 starts before them all and still stays out.
    EXPECT_EQ(track->sources(), (QVSourceList{early, effect, overlay, late}));
    EXPECT_EQ(late->container()->index(), 3);
}

TEST(QVTrackItem, InsertingAtZeroRaisesTracksAndPlacedClipsButNotTheLibrary)
{
    ThreeTracks f;
    auto added = f.project->addTrackAtIndex(0);
    EXPECT_EQ(f.project->tracks().first(), added);
    EXPECT_EQ(indices(f.project->tracks()), (QList<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(f.c0->trackIndex(), 1);
    EXPECT_EQ(f.c2->trackIndex(), 3);
    EXPECT_EQ(f.library->trackIndex(), 0);

    // Appending changes no clip.
    f.project->addTrack();
    EXPECT_EQ(f.c2->trackIndex(), 3);
    EXPECT_EQ(f.project->tracks().size(), 5);
}

TEST(QVTrackItem, RemovingATrackRemovesItsClipsAndRenumbersTheRest)
{
    ThreeTracks f;
    f.project->setCurrentSource(f.c1);
    f.project->resetDuration();
    // c1 goes with its track, and since it was current the project is left with no current clip.
    // Track 2 becomes track 1 and takes c2 along.
    f.project->removeTrackAtIndex(1);
    EXPECT_EQ(f.project->assetClips(), (QVSourceList{f.c0, f.c2}));
    EXPECT_EQ(f.project->tracks(), (QVTrackList{f.original[0], f.original[2]}));
    EXPECT_EQ(f.original[2]->trackIndex(), 1);
    EXPECT_EQ(f.c2->trackIndex(), 1);
    EXPECT_FALSE(f.project->currentSource());
    EXPECT_FALSE(f.c1->selected());
    EXPECT_EQ(f.project->duration(), 1);

    // removeTracks leaves the current clip alone.
    ThreeTracks g;
    g.project->setCurrentSource(g.c0);
    // The middle track is left alone; it drops from 1 to 0 with its clip, and c0 remains current
    // although it is no longer among the clips.
    g.project->removeTracks({g.original[0], g.original[2]});
    EXPECT_EQ(g.project->currentSource(), g.c0);
    EXPECT_EQ(g.project->assetClips(), (QVSourceList{g.c1}));
    EXPECT_EQ(g.c1->trackIndex(), 0);
    EXPECT_EQ(indices(g.project->tracks()), (QList<qint64>{0}));

    // Positions that name no track change nothing.
    g.project->removeTrackAtIndex(7);
    g.project->moveTrackIndex(-1, 0);
    EXPECT_EQ(g.project->tracks().size(), 1);
}

TEST(QVTrackItem, MovingTrackZeroToTwo)
{
    ThreeTracks f;
    // Track 0 goes to the end, and the two it passes each drop by one, 1 to 0 and 2 to 1. The
    // clips follow their tracks.
    f.project->moveTrackIndex(0, 2);
    EXPECT_EQ(f.project->tracks(), (QVTrackList{f.original[1], f.original[2], f.original[0]}));
    EXPECT_EQ(indices(f.project->tracks()), (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(f.c0->trackIndex(), 2);
    EXPECT_EQ(f.c1->trackIndex(), 0);
    EXPECT_EQ(f.c2->trackIndex(), 1);
}

TEST(QVTrackItem, AddingAtATracksOwnIndexMakesRoom)
{
    ThreeTracks f;
    auto audio = QVTrackItem::create();
    audio->setTrackIndex(1);
    audio->setTrackType(2);
    // The item's own index, 1, decides the place; the tracks from 1 on move up, so c1 goes to 2
    // while c0 stays at 0.
    f.project->addTrackWithItem(audio);
    EXPECT_EQ(f.project->tracks()[1], audio);
    EXPECT_EQ(indices(f.project->tracks()), (QList<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(f.c1->trackIndex(), 2);
    EXPECT_EQ(f.c0->trackIndex(), 0);
}

TEST(QVTrackItem, LibraryKeepsIndependentCopies)
{
    const QString folder = QVTest::makeTempDir();
    auto p = QVProject::create();
    p->setProjectPath(folder);
    auto clip = clipAt(0, 0);
    p->addSourceToLibrary(clip);
    ASSERT_EQ(p->sourceLibrary().size(), 1);
    auto kept = p->sourceLibrary()[0];
    EXPECT_NE(kept->sourceID(), clip->sourceID());
    clip->setStartTime(9);
    EXPECT_EQ(kept->startTime(), 0);

    // Removing it also removes its legacy parameter file; a stored name leading elsewhere is never used.
    const QString legacy = folder + QLatin1Char('/') + kept->parameterFileName() + QStringLiteral(".plist");
    QFile(legacy).open(QIODevice::WriteOnly);
    p->removeSourceAtLibrary(kept);
    EXPECT_TRUE(p->sourceLibrary().isEmpty());
    EXPECT_FALSE(QFile::exists(legacy));

    const QString outside = QVTest::makeTempDir() + QStringLiteral("/victim.plist");
    QFile(outside).open(QIODevice::WriteOnly);
    // The stored name climbs out of the project folder and into the second temporary folder, so it
    // reaches victim.plist when both folders have the same parent. The file has to survive the
    // call.
    auto hostile = clipAt(0, 0);
    hostile->setParameterFileName(QStringLiteral("../") + QFileInfo(QFileInfo(outside).path()).fileName() +
                                  QStringLiteral("/victim"));
    p->removeFileWithSource(hostile);
    EXPECT_TRUE(QFile::exists(outside));
}
