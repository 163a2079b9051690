/*
 * Checks the snapshots through which a render thread reads a project that the main thread keeps
 * editing. Edits ask for a snapshot, the main queue publishes one, and a notification carries its
 * revision. The fixture listens for that notification and stores a digest of the live project
 * under the revision, so that a snapshot read later on any thread can be compared with the state
 * it was taken from. Other tests cover merging several requests into one snapshot, keeping old
 * values when live records change, and the identity of filters across snapshots.
 */
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "QVTestSupport.h"
#include "TimelineTestSupport.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "model/QVFilterSource.h"
#include "model/QVImageSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVKeyFramesPoint.h"
#include "model/QVProject.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRenderParameter.h"
#include "model/QVSourceClasses.h"
#include "model/QVTextSource.h"
#include "model/QVTrackItem.h"
#include "model/QVVideoSource.h"

using QVTest::keyPoint;

namespace {

// The fields a render reads, in one text: of a snapshot and of the live project, so a snapshot can be
// compared with the state the main thread had when it published it.
struct Fields {
    QString id;
    double start, duration, trim, speed;
    qint64 track;
    // Only the values of the points are compared, not their positions.
    QList<double> opacity, speeds;
};

// Seventeen significant digits tell any two different doubles apart, so even a change in the last
// bit alters the digest. The marks before clips, opacity values and speed values keep neighbouring
// lists from running into each other.
QByteArray digest(const QList<Fields>& clips, double fps, const QSizeF& canvas)
{
    QByteArray text = QByteArray::number(fps, 'g', 17) + ' ' + QByteArray::number(canvas.width(), 'g', 17) + ' ' +
                      QByteArray::number(canvas.height(), 'g', 17);
    for (const Fields& f : clips) {
        text += '|' + f.id.toUtf8();
        for (double v : {f.start, f.duration, f.trim, f.speed, double(f.track)}) text += ' ' + QByteArray::number(v, 'g', 17);
        for (double v : f.opacity) text += " o" + QByteArray::number(v, 'g', 17);
        for (double v : f.speeds) text += " s" + QByteArray::number(v, 'g', 17);
    }
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1);
}

// Fills the same fields in the same order as the overload for the live project. A field added to
// one has to be added to the other, or every comparison fails.
QByteArray digestOf(const QVProjectSnapshot& s)
{
    QList<Fields> clips;
    for (const auto& c : s.clips) {
        Fields f{c->sourceID, c->startTime, c->duration, c->trimLocation, c->speed, c->trackIndex, {}, {}};
        for (const auto& p : c->keyFrames->opacityArray()) f.opacity.append(p->value());
        // A snapshot holds speed points as plain pairs with the value in y, where the live project
        // has key frame objects.
        for (const QPointF& p : c->speedPoints) f.speeds.append(p.y());
        clips.append(f);
    }
    return digest(clips, s.fps, s.videoSize);
}

// Reads the live records, so it belongs on the main thread while nothing else edits. The clip
// order of allSources has to match that of the snapshot, because the digest depends on it.
QByteArray digestOf(QVProject& project)
{
    QList<Fields> clips;
    for (const auto& source : project.allSources()) {
        // Speed exists only on video clips. Others count as speed 1 without speed points, which is
        // what their snapshot must hold for the digests to agree.
        const auto* video = dynamic_cast<QVVideoSource*>(source.get());
        Fields f{source->sourceID(), source->startTime(), source->duration(), source->trimLocation(),
                 video ? video->speed() : 1.0, source->trackIndex(), {}, {}};
        for (const auto& p : source->keyFramesParameter()->opacityArray()) f.opacity.append(p->value());
        if (video)
            for (const auto& p : source->keyFramesParameter()->speedArray()) f.speeds.append(p->value());
        clips.append(f);
    }
    return digest(clips, project.fps(), project.videoSize());
}

// Owns a project and an observer that records each publication for it, and offers short ways to
// add a clip and to read the current revision.
class QVProjectSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerBuiltInSourceClasses();
        project = QVProject::create();
        // Passing the project as the sender limits the count to its own snapshots.
        token = NotificationCenter::defaultCenter().addObserver(
            QVProject::kSnapshotDidPublishNotification, project.get(), nullptr, [this](const Notification& n) {
                ++published;
                // Synchronous on the main thread, right after the snapshot was taken: the live state now is
                // the state it was taken from.
                std::scoped_lock lock(m);
                liveDigests[n.userInfo.value(QStringLiteral("revision")).toULongLong()] = digestOf(*project);
            });
    }
    // The callback captures this, so it must be gone before the fixture is destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }

    std::shared_ptr<QVVideoSource> clip(double start, double duration, qint64 track = 0)
    {
        auto s = QVSource::create<QVVideoSource>();
        s->setDuration(duration);
        project->addSource(s, start, track, SourceHandleTypeNone, {});
        return s;
    }

    // Gives 0 while nothing has been published, so a caller can wait for a higher revision without
    // testing for null.
    quint64 revision() const
    {
        const auto s = project->snapshot();
        return s ? s->revision : 0;
    }

    std::shared_ptr<QVProject> project;
    NotificationToken token;
    std::atomic<int> published{0};
    std::mutex m;
    // Digest of the live state by revision, guarded by m.
    std::map<quint64, QByteArray> liveDigests;
};

} // namespace

TEST_F(QVProjectSnapshotTest, ChangesBeforeTheMainQueueRunsGiveOneSnapshotOfTheLatestState)
{
    auto a = clip(0, 4);
    // Adding the clip already asks for a snapshot. It has to arrive, and any further ones have to
    // drain, before the counters are read, or they would be counted with the edits below.
    ASSERT_TRUE(QVTest::waitUntil([&] { return project->snapshot() != nullptr; }));
    QVTest::pumpFor(20);
    const int before = published;
    const quint64 r = revision();

    // Two edits and three requests follow without the main queue getting a turn, so nothing may be
    // published until the wait below.
    a->setStartTime(1);
    project->setNeedsSnapshot();
    a->setDuration(3);
    project->save(true);
    project->setNeedsSnapshot();
    EXPECT_EQ(revision(), r) << "published before the main queue ran";
    ASSERT_TRUE(QVTest::waitUntil([&] { return revision() > r; }));
    QVTest::pumpFor(20);
    EXPECT_EQ(published - before, 1);
    // The revision grows by one for the three requests, and the snapshot holds both edits,
    // including the duration set after the first request.
    EXPECT_EQ(revision(), r + 1);

    const auto s = project->snapshot();
    ASSERT_EQ(s->clips.size(), 1);
    EXPECT_EQ(s->clips[0]->startTime, 1);
    EXPECT_EQ(s->clips[0]->duration, 3);
    EXPECT_EQ(s->clips[0]->filePath, a->filePath());
    ASSERT_EQ(s->tracks.size(), 1);
    ASSERT_EQ(s->tracks[0].clips.size(), 1);
    // The track lists the same clip object as the flat list, not a second copy.
    EXPECT_EQ(s->tracks[0].clips[0], s->clips[0]);
}

TEST_F(QVProjectSnapshotTest, ASnapshotKeepsItsValuesWhenTheLiveRecordsChange)
{
    auto a = clip(0, 4);
    // The point stays in a variable so that it can be changed in place after the snapshot. A
    // snapshot that copied just the list of points would then show 0.9.
    auto opacity = keyPoint(1, 0.25);
    a->keyFramesParameter()->setOpacityArray({opacity});
    a->setSpeed(2);
    a->keyFramesParameter()->setSpeedArray({keyPoint(0, 2), keyPoint(1, 3)});
    auto text = QVSource::create<QVTextSource>();
    text->setText(QStringLiteral("Hello"));
    text->setDuration(2);
    project->addSource(text, 0, 0, SourceHandleTypeNone, {});
    project->setVideoSize(QSizeF(1280, 720));
    // Publishes directly, without waiting for the main queue.
    const auto s = project->publishSnapshot();

    opacity->setValue(0.9);
    a->keyFramesParameter()->setSpeedArray({});
    text->setText(QStringLiteral("Changed"));
    project->setVideoSize(QSizeF(640, 360));

    // The edits above have not published anything by themselves, as the main queue had no turn
    // since.
    ASSERT_EQ(s, project->snapshot());
    EXPECT_EQ(s->videoSize, QSizeF(1280, 720));
    const auto& c = s->clips[0];
    ASSERT_EQ(c->keyFrames->opacityArray().size(), 1);
    EXPECT_DOUBLE_EQ(c->keyFrames->opacityArray()[0]->value(), 0.25);
    EXPECT_NE(c->keyFrames->opacityArray()[0], opacity);
    EXPECT_EQ(c->speed, 2);
    // Each pair is the position and the value of a speed point, still there after the live array
    // was emptied.
    EXPECT_EQ(c->speedPoints, (QList<QPointF>{{0, 2}, {1, 3}}));
    EXPECT_TRUE(c->soundSettings);
    // The text clip is looked up by type, so the test doesn't depend on its place in the list.
    const auto textClip = std::find_if(s->clips.begin(), s->clips.end(),
                                       [](const auto& clip) { return clip->sourceType == QVSource::kSourceTypeText; });
    ASSERT_NE(textClip, s->clips.end());
    EXPECT_EQ((*textClip)->text, QStringLiteral("Hello"));
}

// The main thread edits clips the way the editor does (start, trim and duration as separate stores, key frames
// and speed points) while a render thread reads snapshots. Every snapshot read must be whole (each clip's end
// and media origin stay fixed through every edit) and be one the main thread published.
TEST_F(QVProjectSnapshotTest, RenderReadsOnlyPublishedWholeSnapshotsWhileTheMainThreadEdits)
{
    constexpr int kClips = 4;
    constexpr int kEdits = 400;
    constexpr double kEnd = 10.0;
    QList<std::shared_ptr<QVVideoSource>> clips;
    // Each clip gets a track of its own, since all of them start at 0 and last 10.
    for (int i = 0; i < kClips; ++i) clips.append(clip(0, kEnd, i == 0 ? 0 : project->addTrack()->trackIndex()));
    // There must be a snapshot before the reader starts, because its loop uses the pointer without
    // testing it.
    project->publishSnapshot();

    // One revision as the render thread saw it, kept for comparison after the loop.
    struct Seen {
        quint64 revision;
        QByteArray digest;
    };
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, backwards{0};
    std::vector<Seen> seen;
    DispatchSemaphore done;
    // The project is captured as a shared pointer copy, so the reader holds its own reference to
    // it.
    DispatchQueue::global()->async([&, project = project] {
        quint64 last = 0;
        while (!stop.load()) {
            const auto s = project->snapshot();
            // A reader may see the same revision again but never an older one.
            if (s->revision < last) ++backwards;
            // With a start of 1.5, for example, the trim is 1.5 and the duration 8.5: the end is
            // 10, start minus trim is 0, each opacity value is 1.5 and each speed value 2.5. A
            // clip caught between two setters breaks at least one of these.
            for (const auto& c : s->clips) {
                // Head trims keep end and media origin; key frames and speed points carry the start.
                if (c->endTime() != kEnd || c->startTime - c->trimLocation != 0) ++torn;
                for (const auto& p : c->keyFrames->opacityArray())
                    if (p->value() != c->startTime) ++torn;
                for (const QPointF& p : c->speedPoints)
                    if (p.y() != 1 + c->startTime) ++torn;
            }
            // The digest is worked out once per revision, so repeated reads of one snapshot add
            // nothing to the list.
            if (s->revision != last) seen.push_back({s->revision, digestOf(*s)});
            last = s->revision;
        }
        done.signal();
    });

    for (int i = 0; i < kEdits; ++i) {
        auto& c = clips[i % kClips];
        // Starts run from 0 to 3 in halves. These are exact in binary, so the reader can compare
        // without a tolerance. Seven starts over four clips means that a clip gets a different
        // start each time it is edited.
        const double start = (i % 7) * 0.5;
        // After this line and until the duration is set, the live clip is inconsistent. The reader
        // must never see that state, because publishing happens when the main queue runs and not
        // inside a setter.
        c->setStartTime(start);
        c->setTrimLocation(start);
        c->setDuration(kEnd - start);
        c->keyFramesParameter()->setOpacityArray({keyPoint(0, start), keyPoint(1, start)});
        c->keyFramesParameter()->setSpeedArray({keyPoint(0, 1 + start), keyPoint(2, 1 + start)});
        project->save(true);
        // Two of three edits only queue a request. The third lets the main queue run, so one
        // snapshot takes in several edits.
        if (i % 3 == 2) {
            const quint64 r = revision();
            ASSERT_TRUE(QVTest::waitUntil([&] { return revision() > r; }, 10000));
        }
    }
    stop = true;
    // After the signal the reader no longer touches seen, which is why the list needs no lock
    // below.
    ASSERT_TRUE(done.wait(30));

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    // Having seen just one revision would mean that the reader never overlapped with the edits.
    EXPECT_GT(seen.size(), 1u);
    std::scoped_lock lock(m);
    // The checks in the loop look at single clips. This one compares the whole state, fps and
    // canvas included, with what the main thread had at that revision.
    for (const Seen& s : seen) {
        const auto it = liveDigests.find(s.revision);
        ASSERT_NE(it, liveDigests.end()) << "revision " << s.revision << " was never published";
        EXPECT_EQ(it->second, s.digest) << "revision " << s.revision << " differs from what was published";
    }
}

TEST_F(QVProjectSnapshotTest, FiltersKeepTheirIdentityAcrossSnapshotsInCopiesOfTheirOwn)
{
    auto video = clip(0, 4);
    const auto flip = QVFilterSource::filterWithType(26);
    const auto preset = QVFilterSource::filterWithType(5);
    video->renderParameter()->setFilters({flip, preset});
    auto image = QVSource::create<QVImageSource>();
    image->setIsFillMode(true);
    image->setDuration(2);
    project->addSource(image, 0, 1, SourceHandleTypeNone, {});
    project->setVideoSize(QSizeF(640, 360));

    // Taken directly with revisions chosen by the test, so nothing is published and both describe
    // the same unchanged project.
    const auto first = QVProjectSnapshot::take(*project, 1);
    const auto second = QVProjectSnapshot::take(*project, 2);
    // Finds a clip by its id and gives null when the snapshot lacks it.
    auto clipIn = [](const QVProjectSnapshot& s, const QString& id) {
        for (const auto& c : s.clips)
            if (c->sourceID == id) return c;
        return std::shared_ptr<const QVClipSnapshot>();
    };
    for (const auto& s : {first, second}) {
        const auto v = clipIn(*s, video->sourceID());
        ASSERT_TRUE(v);
        const auto filters = v->renderParameter->filters();
        ASSERT_EQ(filters.size(), 2);
        // The identity equals that of the live filter although the object is another one, as the
        // pointer check below shows.
        EXPECT_EQ(filters[0]->filterIdentity(), flip->filterIdentity());
        EXPECT_EQ(filters[1]->filterIdentity(), preset->filterIdentity());
        EXPECT_NE(filters[0], flip);
        EXPECT_EQ(filters[1]->filterType(), 5);
        // Every clip snapshot carries the canvas size, so it can be read without the project.
        EXPECT_EQ(v->projectVideoSize, QSizeF(640, 360));
        const auto i = clipIn(*s, image->sourceID());
        ASSERT_TRUE(i);
        EXPECT_TRUE(i->isFillMode);
        EXPECT_FALSE(v->isFillMode);
    }
    // The two snapshots don't share filter objects with each other either, only the identity.
    EXPECT_NE(clipIn(*first, video->sourceID())->renderParameter->filters()[0],
              clipIn(*second, video->sourceID())->renderParameter->filters()[0]);
    // An ordinary copy is another filter.
    EXPECT_NE(flip->copyFilter()->filterIdentity(), flip->filterIdentity());
}
