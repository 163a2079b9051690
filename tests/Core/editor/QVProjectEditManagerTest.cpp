/*
 * Drives the edit manager through placing, moving, trimming, deleting and animating clips, and
 * checks its time text. An edit reports through a completion, which most tests store in a result
 * struct and then compare with the project's own state. Tracks are laid out anew where a case
 * needs a clean start, because the manager works on the one current project. Several cases pin
 * down the limits (ten audio tracks, five video tracks) and what a refused edit must leave
 * untouched.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "EditManagerTestSupport.h"
#include "QVTestSupport.h"
#include "model/QVAnimation.h"
#include "model/QVAudioSource.h"
#include "model/QVFilterSource.h"
#include "model/QVImageSource.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSourceInfo.h"
#include "model/QVTransformParameter.h"

using QVTest::EditManagerTest;
using QVTest::EditResult;
using QVTest::recordEdit;

namespace {

class QVProjectEditManagerTest : public EditManagerTest {};

// Looks the clip up in the published snapshot rather than in the live project. It returns -1 both
// when there is no snapshot and when the clip is not in it, so callers can read a negative value
// as absent.
double snapshotStart(const QVProject& project, const QString& sourceID)
{
    const auto snap = project.snapshot();
    if (!snap) return -1;
    for (const auto& c : snap->clips)
        if (c->sourceID == sourceID) return c->startTime;
    return -1;
}

// Writes a small picture of one colour and creates the folder if needed. PNG is lossless, so a
// test can identify the file later by reading back a single pixel.
QString writePicture(const QString& folder, const QString& name, QColor colour)
{
    QDir().mkpath(folder);
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

} // namespace

TEST_F(QVProjectEditManagerTest, PlacementOnATrackDefaultsAndShortensBeforeTheNextClip)
{
    // A duration of 0 means the default of 4 s. The result is then cut to the gap before the next
    // clip: starting at 1 with a neighbour at 3 leaves 2 s, and a 6 s clip at 2 with a neighbour
    // at 5 leaves 3 s.
    struct Case {
        const char* name;
        double duration;
        double startTime;
        double nextStart; // < 0: no other clip
        double expected;
    } cases[] = {
        {"zero duration alone", 0, 1, -1, 4},
        {"zero duration before a clip", 0, 1, 3, 2},
        {"long clip before a clip", 6, 2, 5, 3},
        {"next clip further away", 2, 1, 10, 2},
        {"clip starting exactly there does not shorten", 0, 3, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Laying out the track again removes the previous row's clips, which would otherwise
        // shorten this one.
        layout({1});
        if (c.nextStart >= 0) clip(c.nextStart, 1, 0);
        auto placed = QVSource::create<QVVideoSource>();
        placed->setDuration(c.duration);
        EditResult result;
        manager->addSourceWithSource(placed, track(0), 0, c.startTime, QStringLiteral("clip"), false,
                                     recordEdit(result));
        ASSERT_EQ(result.calls, 1);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.track, nullptr); // a given track is not reported
        EXPECT_DOUBLE_EQ(placed->startTime(), c.startTime);
        EXPECT_DOUBLE_EQ(placed->duration(), c.expected);
        EXPECT_EQ(placed->info()->assetName(), QStringLiteral("clip"));
        EXPECT_EQ(placed->transformParameter()->anchorPoint(), QPointF(0.5, 0.5));
        EXPECT_TRUE(project->assetClips().contains(placed));
    }
}

TEST_F(QVProjectEditManagerTest, PlacementWithoutATrackFindsOrMakesOneWithinTheLimits)
{
    // Audio: no free audio track makes a new one at index 0 while fewer than 10 exist.
    layout({2, 1});
    // This clip fills the audio track from 0 to 10 s, so nothing fits there at 1 s.
    clip<QVAudioSource>(0, 10, 0);
    auto audio = QVSource::create<QVAudioSource>();
    audio->setDuration(2);
    EditResult result;
    manager->addSourceWithSource(audio, nullptr, 0, 1, QString(), false, recordEdit(result));
    ASSERT_EQ(result.calls, 1);
    EXPECT_TRUE(result.success);
    ASSERT_TRUE(result.track);
    EXPECT_EQ(result.track->trackIndex(), 0);
    EXPECT_EQ(result.track->trackType(), QVTrackItem::kTrackTypeAudio);
    EXPECT_EQ(project->tracks().size(), 3);
    EXPECT_EQ(audio->trackIndex(), 0);
    EXPECT_EQ(track(1)->trackType(), QVTrackItem::kTrackTypeAudio); // the old audio track moved up

    // A free video track is reused and not reported.
    auto video = QVSource::create<QVVideoSource>();
    video->setDuration(1);
    // The result struct is reused: its call counter goes on, while the other fields are
    // overwritten, so the track reported before is replaced by null.
    manager->addSourceWithSource(video, nullptr, 0, 1, QString(), false, recordEdit(result));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.track, nullptr);
    // The video track started at index 1 and moved to 2 when the new audio track was put in at 0.
    EXPECT_EQ(video->trackIndex(), 2);

    // Ten busy audio tracks: NO and nothing changes.
    project->setTracks({});
    for (int i = 0; i < 10; ++i) project->addTrackWithType(2);
    project->addTrackWithType(1);
    for (int i = 0; i < 10; ++i) clip<QVAudioSource>(0, 10, i);
    // Counted just before the refused call, so the comparison does not depend on what the earlier
    // steps left in the project.
    const int clips = project->assetClips().size();
    auto refused = QVSource::create<QVAudioSource>();
    result = {};
    manager->addSourceWithSource(refused, nullptr, 0, 5, QString(), false, recordEdit(result));
    ASSERT_EQ(result.calls, 1);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.sources.isEmpty());
    // Ten audio tracks and one video track, so no eleventh audio track was made.
    EXPECT_EQ(project->tracks().size(), 11);
    EXPECT_EQ(project->assetClips().size(), clips);
}

TEST_F(QVProjectEditManagerTest, VideoPlacementMakesATopTrackBelowFiveAndRefusesAtFive)
{
    layout({2, 1, 1, 1, 1});
    // All four video tracks are busy from 0 to 10 s, which forces a new one for a clip at 2 s.
    for (int i = 1; i <= 4; ++i) clip(0, 10, i);
    auto first = QVSource::create<QVVideoSource>();
    EditResult result;
    manager->addSourceWithSource(first, nullptr, 0, 2, QString(), false, recordEdit(result));
    ASSERT_TRUE(result.success);
    ASSERT_TRUE(result.track);
    // A new video track goes on top, after index 4, unlike a new audio track, which goes in at
    // index 0.
    EXPECT_EQ(result.track->trackIndex(), 5);
    EXPECT_EQ(first->trackIndex(), 5);
    EXPECT_DOUBLE_EQ(first->duration(), 4);

    auto second = QVSource::create<QVVideoSource>();
    // At 3 s the four old tracks are still busy, and the fifth holds the first clip from 2 to 6 s.
    // With five video tracks there is no room for another, so the edit is refused.
    manager->addSourceWithSource(second, nullptr, 0, 3, QString(), false, recordEdit(result));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(project->tracks().size(), 6);
    EXPECT_FALSE(project->assetClips().contains(second));
}

TEST_F(QVProjectEditManagerTest, ChangeSetsOfMovesAndTrims)
{
    layout({1, 1});
    // A move into the middle of another clip splits it: one piece is reported added, the other changed,
    // and between them they keep 0-4 s and 6-10 s.
    auto covered = clip(0, 10, 0);
    auto moving = clip(0, 2, 1);
    EditResult result;
    // The numbers are the new start, the track the clip leaves and the track it goes to.
    manager->moveSource(moving, {}, 4, 1, 0, false, recordEdit(result));
    ASSERT_EQ(result.calls, 1);
    ASSERT_TRUE(result.success);
    ASSERT_TRUE(result.changeSet);
    ASSERT_EQ(result.changeSet->addSources.size(), 1);
    ASSERT_EQ(result.changeSet->changeSources.size(), 1);
    EXPECT_TRUE(result.changeSet->removeSources.isEmpty());
    EXPECT_EQ(result.changeSet->changeSources[0].source, covered);
    // Which half keeps the original object and which one is new is left open. Both are therefore
    // collected and sorted by start before the comparison.
    QList<QPair<double, double>> pieces;
    for (const auto& s : QVSourceList{result.changeSet->addSources[0].source, covered})
        pieces.append(qMakePair(s->startTime(), s->duration()));
    std::sort(pieces.begin(), pieces.end());
    // The moved clip covers 4 to 6 s, which leaves 0 to 4 and 6 to 10, each 4 s long.
    EXPECT_EQ(pieces, (QList<QPair<double, double>>{{0, 4}, {6, 4}}));
    EXPECT_EQ(moving->trackIndex(), 0);
    EXPECT_DOUBLE_EQ(moving->startTime(), 4);

    // A move over a whole clip removes it.
    layout({1, 1});
    auto small = clip(3, 1, 0);
    auto big = clip(0, 6, 1);
    // At its new place the big clip covers 2 to 8 s, so the small one at 3 to 4 s lies wholly
    // beneath it.
    manager->moveSource(big, {}, 2, 1, 0, false, recordEdit(result));
    ASSERT_TRUE(result.changeSet);
    ASSERT_EQ(result.changeSet->removeSources.size(), 1);
    EXPECT_EQ(result.changeSet->removeSources[0].source, small);
    EXPECT_TRUE(result.changeSet->addSources.isEmpty());
    EXPECT_FALSE(project->assetClips().contains(small));

    // A move that covers nothing: three empty lists.
    manager->moveSource(big, {}, 20, 0, 0, false, recordEdit(result));
    ASSERT_TRUE(result.changeSet);
    EXPECT_TRUE(result.changeSet->addSources.isEmpty() && result.changeSet->changeSources.isEmpty() &&
                result.changeSet->removeSources.isEmpty());

    // A trim keeps the clip on its own track and sets start, in-point and duration.
    layout({1, 1});
    auto trimmed = clip(2, 4, 1);
    // The numbers are the new start, the in-point and the duration. The clip ran from 2 to 6 s;
    // moving its start to 3, its in-point by 1 and its length to 3 keeps the end at 6.
    manager->trimSource(trimmed, 3, 1, 3, false, recordEdit(result));
    ASSERT_TRUE(result.success);
    ASSERT_EQ(result.sources, QVSourceList{trimmed});
    EXPECT_EQ(trimmed->trackIndex(), 1);
    EXPECT_DOUBLE_EQ(trimmed->startTime(), 3);
    EXPECT_DOUBLE_EQ(trimmed->trimLocation(), 1);
    EXPECT_DOUBLE_EQ(trimmed->duration(), 3);
}

TEST_F(QVProjectEditManagerTest, AGroupMoveShiftsEveryClipAndReportsTheGroup)
{
    layout({1, 1, 1});
    auto main = clip(1, 1, 0);
    auto other = clip(5, 1, 1);
    EditResult result;
    // The main clip goes from 1 to 3 s and from track 0 to 1, a shift of 2 s and one track. The
    // other clip gets the same shift: 5 becomes 7 and track 1 becomes 2.
    manager->moveSource(main, {other}, 3, 0, 1, false, recordEdit(result));
    ASSERT_TRUE(result.success);
    // The reported list holds the accompanying clips and not the main one, which the caller
    // already has.
    EXPECT_EQ(result.sources, QVSourceList{other});
    EXPECT_DOUBLE_EQ(main->startTime(), 3);
    EXPECT_EQ(main->trackIndex(), 1);
    EXPECT_DOUBLE_EQ(other->startTime(), 7);
    EXPECT_EQ(other->trackIndex(), 2);
}

TEST_F(QVProjectEditManagerTest, EveryEditCompletesAfterTheSnapshotHoldsIt)
{
    layout({1});
    auto moved = clip(1, 2, 0);
    // Publishing first puts the old start of 1 into the snapshot, so reading 6.5 later proves that
    // the move published its own state.
    project->publishSnapshot();
    double seenInMove = -1;
    manager->moveSource(moved, {}, 6.5, 0, 0, false,
                        [&](bool, const QVSourceList&, const std::shared_ptr<QVTrackItem>&, const auto&) {
                            // The snapshot is read inside the completion on purpose: a read after
                            // the call returned could not tell whether it was published before or
                            // after the completion ran.
                            seenInMove = snapshotStart(*project, moved->sourceID());
                        });
    EXPECT_DOUBLE_EQ(seenInMove, 6.5);

    double seenInTrim = -1;
    manager->trimSource(moved, 8, 0, 1, false,
                        [&](bool, const QVSourceList&, const std::shared_ptr<QVTrackItem>&, const auto&) {
                            seenInTrim = snapshotStart(*project, moved->sourceID());
                        });
    EXPECT_DOUBLE_EQ(seenInTrim, 8);

    bool goneInDelete = false;
    manager->deleteSources({moved}, false,
                           [&](bool ok, const QVSourceList& s, const std::shared_ptr<QVTrackItem>& t, const auto& set) {
                               // A negative start means that the clip is gone from the snapshot. A
                               // deletion reports the deleted clips, but neither a track nor a
                               // change set.
                               goneInDelete = ok && s == QVSourceList{moved} && !t && !set &&
                                              snapshotStart(*project, moved->sourceID()) < 0;
                           });
    EXPECT_TRUE(goneInDelete);
}

TEST_F(QVProjectEditManagerTest, TimeTextAtTheProjectFrameRate)
{
    // The last field counts frames: 59.5 s at 30 fps ends in 0.5 x 30 = 15. Rounding up carries
    // through all fields, so 3599.99 s at 25 fps gives 24.75, then 25 frames, and shows as one
    // full hour. Negative times show as zero.
    struct Case {
        double fps;
        double seconds;
        const char* expected;
    } cases[] = {
        {25, 3725.5, "01:02:05:12"}, // 12.5 frames: ties to even
        {25, 0, "00:00:00:00"},
        {30, 59.5, "00:00:59:15"},
        {25, 0.99, "00:00:01:00"}, // 24.75 frames round to a whole second, which carries
        {25, 3599.99, "01:00:00:00"},
        {25, 360000, "100:00:00:00"}, // hours are not wrapped
        {0, 1.5, "00:00:01:00"},      // no frame rate: no frame count
        {25, -3, "00:00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        project->setFps(c.fps);
        EXPECT_EQ(manager->timeStringWithSeconds(c.seconds), QString::fromLatin1(c.expected));
        // The second argument has no influence on the text; both methods must agree.
        EXPECT_EQ(manager->timeIntervalToString(c.seconds, QStringLiteral("ignored")), QString::fromLatin1(c.expected));
    }
}

TEST_F(QVProjectEditManagerTest, AnimationCopiesTakeTheirLengthFromTheClip)
{
    // Kind 2 is a cycle, kind 1 an entrance or exit. The length depends on the clip and not on the
    // template: clips of 0.5 and 0.99 s get 0.1 s, while those of 1 and 4 s get 1 s, so one second
    // already counts as long.
    struct Case {
        const char* name;
        qint64 kind, in, out, cycle;
        double clipDuration;
        double expectedLength;
    } cases[] = {
        {"cycle on a short clip", 2, 0, 0, 16, 0.5, 0.1},
        {"cycle on a one-second clip", 2, 0, 0, 16, 1.0, 1.0},
        {"entrance", 1, 3, 0, 0, 0.99, 0.1},
        {"exit", 1, 0, 5, 0, 4.0, 1.0},
    };
    layout({1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = clip(0, c.clipDuration, 0);
        // The target starts with both halves set to values no template uses, so the checks below
        // can tell a half that was cleared or replaced from one left alone.
        target->animation()->setInAnimationTypeBaseType(7);
        target->animation()->setOutAnimationTypeBaseType(8);
        QVAnimation templ;
        templ.setAnimationType(c.kind);
        templ.setInAnimationTypeBaseType(c.in);
        templ.setOutAnimationTypeBaseType(c.out);
        templ.setAnimationTypeCycleType(c.cycle);
        EditResult result;
        manager->addAnimationWithSource(target, templ, false, recordEdit(result));
        ASSERT_EQ(result.calls, 1);
        EXPECT_EQ(result.sources, QVSourceList{target});
        const auto a = target->animation();
        EXPECT_EQ(a->animationType(), c.kind);
        // A cycle excludes the other two, so the 7 and 8 set above must both be back to 0.
        if (c.kind == 2) {
            EXPECT_EQ(a->animationTypeCycleType(), c.cycle);
            EXPECT_EQ(a->inAnimationTypeBaseType(), 0);
            EXPECT_EQ(a->outAnimationTypeBaseType(), 0);
            EXPECT_DOUBLE_EQ(a->cycleAnimationDuration(), c.expectedLength);
        } else if (c.in != 0) {
            EXPECT_EQ(a->inAnimationTypeBaseType(), c.in);
            EXPECT_EQ(a->outAnimationTypeBaseType(), 8); // the other half is left alone
            EXPECT_DOUBLE_EQ(a->inAnimationDuration(), c.expectedLength);
        } else {
            EXPECT_EQ(a->outAnimationTypeBaseType(), c.out);
            EXPECT_EQ(a->inAnimationTypeBaseType(), 7);
            EXPECT_DOUBLE_EQ(a->outAnimationDuration(), c.expectedLength);
        }
    }
    // A template without a half to copy changes nothing but still completes.
    auto untouched = clip(0, 2, 0);
    // Remembered before the call, so the check does not rely on a particular default length.
    const double before = untouched->animation()->inAnimationDuration();
    QVAnimation none;
    EditResult result;
    manager->addAnimationWithSource(untouched, none, false, recordEdit(result));
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(untouched->animation()->animationType(), 0);
    EXPECT_DOUBLE_EQ(untouched->animation()->inAnimationDuration(), before);
}

TEST_F(QVProjectEditManagerTest, PicturesOfOneNameEachShowThemselves)
{
    layout({2, 1});
    // Two folders hold a picture of the same name, so a copy made by file name alone would let
    // blue overwrite red.
    const QString red = writePicture(QVTest::makeTempDir() + "/a", QStringLiteral("logo.png"), Qt::red);
    const QString blue = writePicture(QVTest::makeTempDir() + "/b", QStringLiteral("logo.png"), Qt::blue);
    EditResult first, second, again;
    manager->addTextureSourceWithFillePath(red, track(1), 0, QString(), false, recordEdit(first));
    manager->addTextureSourceWithFillePath(blue, track(1), 10, QString(), false, recordEdit(second));
    manager->addTextureSourceWithFillePath(red, track(1), 20, QStringLiteral("named"), false, recordEdit(again));
    // The lists are read with at(0) below, so the test stops here if a placement failed.
    ASSERT_TRUE(first.success && second.success && again.success);
    const auto redClip = first.sources.at(0);
    const auto blueClip = second.sources.at(0);
    // Placed pictures are copied into this folder of the project, and the clips point to the
    // copies rather than to the files given.
    const QString textures = QDir(project->projectPath()).filePath(QStringLiteral("texture"));
    EXPECT_EQ(QFileInfo(redClip->filePath()).absolutePath(), textures);
    EXPECT_NE(redClip->filePath(), blueClip->filePath());
    EXPECT_EQ(QImage(redClip->filePath()).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(QImage(blueClip->filePath()).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(again.sources.at(0)->filePath(), redClip->filePath()); // the same file reuses its copy
    EXPECT_EQ(redClip->subType(), 2);
    EXPECT_EQ(redClip->info()->assetName(), QStringLiteral("logo.png"));
    // Both copies lie in one folder, so blue had to take another file name, and its clip is named
    // after that copy. Red came first and keeps "logo.png"; a name passed in takes precedence, as
    // the next check shows.
    EXPECT_EQ(blueClip->info()->assetName(), QFileInfo(blueClip->filePath()).fileName());
    EXPECT_EQ(again.sources.at(0)->info()->assetName(), QStringLiteral("named"));
    // The frame is 200 by 200 although the picture is 8 by 6, so its size does not follow the
    // pixels.
    EXPECT_EQ(redClip->baseFrame().size(), QSizeF(200, 200));
    // Three placements leave two files, because the second use of red added none.
    EXPECT_EQ(QDir(textures).entryList(QDir::Files).size(), 2);
}

TEST_F(QVProjectEditManagerTest, UnsupportedOrFailedPlacementsCompleteNoWithNothingPlaced)
{
    layout({2, 1});
    const int clips = project->allSources().size();
    EditResult missing, unreadable, withClip, mosaic;
    manager->addTextureSourceWithFillePath(QVTest::makeTempDir() + "/none.png", track(1), 0, QString(), false,
                                           recordEdit(missing));
    const QString junk = QVTest::makeTempDir() + "/junk.png";
    {
        // The inner block closes the file, which flushes the text to disk before the manager tries
        // to read it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    manager->addSourceWithFilePath(junk, track(1), 0, 0, QString(), false, recordEdit(unreadable));
    auto filter = QVSource::create<QVFilterSource>();
    // The clip is created in the argument list and stays in the project, which accounts for the
    // extra one in the final count. A filter aimed at a clip is refused; the next test places one
    // by track instead.
    manager->addFilterWithSource(clip(0, 1, 1), filter, nullptr, false, recordEdit(withClip));
    manager->addMosaicFilterWithStartTime(0, false, recordEdit(mosaic));
    // A refused edit must still call its completion exactly once, so a caller waiting for it is
    // not left hanging.
    for (const EditResult* r : {&missing, &unreadable, &withClip, &mosaic}) {
        EXPECT_EQ(r->calls, 1);
        EXPECT_FALSE(r->success);
    }
    EXPECT_EQ(project->allSources().size(), clips + 1); // only the clip this test placed itself
}

TEST_F(QVProjectEditManagerTest, AudioAndFilterPlacements)
{
    layout({2, 1});
    EditResult result;
    auto audio = QVSource::create<QVAudioSource>();
    // This call takes no start time; the position comes from the clip itself, so it has to be set
    // beforehand.
    audio->setStartTime(3);
    audio->setDuration(2);
    audio->info()->setAssetName(QStringLiteral("song"));
    // No track is given, and the free audio track at index 0 is found. The name set above must
    // survive the placement.
    manager->addAudioWithSource(audio, nullptr, false, recordEdit(result));
    ASSERT_TRUE(result.success);
    EXPECT_DOUBLE_EQ(audio->startTime(), 3);
    EXPECT_EQ(audio->trackIndex(), 0);
    EXPECT_EQ(audio->info()->assetName(), QStringLiteral("song"));

    auto filter = QVSource::create<QVFilterSource>();
    filter->setStartTime(1);
    // With no clip and a track given, the filter is accepted. It is then listed among the
    // project's filter sources, and its start of 1 is kept.
    manager->addFilterWithSource(nullptr, filter, track(1), false, recordEdit(result));
    ASSERT_TRUE(result.success);
    EXPECT_DOUBLE_EQ(filter->startTime(), 1);
    EXPECT_TRUE(project->filterSources().contains(filter));
}
