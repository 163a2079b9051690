/*
 * Carries out the timeline edits on the current project: adding, moving, trimming, deleting and
 * animating clips. The add methods for files, pictures, text, sound and filters prepare a clip and
 * pass it to addSourceWithSource, which sets its place, length, frame and track; addSources then
 * hands it to the project. Edits that move or add clips gather the project's reported changes into
 * one change set. A successful edit publishes or requests a snapshot first and calls the
 * completion last, while a refused one calls the completion with false. The project is looked up
 * anew on each call.
 */
#include "Core/editor/QVProjectEditManager.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "model/QVAnimation.h"
#include "model/QVFilterSource.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVSourceInfo.h"
#include "model/QVTextSource.h"
#include "model/QVTransformParameter.h"

Q_LOGGING_CATEGORY(lcEditManager, "quellix.editor")

namespace {

const QString kTextureFolder = QStringLiteral("texture");
// How many free names a picture copy tries before it gives up.
constexpr int kMaxCopyNames = 10000;

bool sameContents(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    // Different sizes settle the answer without opening either file.
    if (fa.size() != fb.size()) return false;
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    // Reading in pieces of 64 KiB keeps large pictures from being loaded whole.
    constexpr qint64 kChunk = 1 << 16;
    while (!fa.atEnd()) {
        if (fa.read(kChunk) != fb.read(kChunk)) return false;
    }
    return fb.atEnd();
}

// The picture's copy inside `folder`: its own name when free or already holding the same bytes, else the
// first free (or identical) "stem_N.ext". None when the file cannot be read or copied.
std::optional<QString> copyIntoFolder(const QString& path, const QString& folder)
{
    const QFileInfo from(path);
    if (!from.isFile()) return std::nullopt;
    // The stem runs up to the last dot, so a second "a.b.png" becomes "a.b_2.png". A name without
    // a suffix gets no trailing dot.
    const QString stem = from.completeBaseName();
    const QString suffix = from.suffix().isEmpty() ? QString() : QStringLiteral(".") + from.suffix();
    for (int n = 1; n <= kMaxCopyNames; ++n) {
        const QString name = n == 1 ? from.fileName() : QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix);
        const QString candidate = QDir(folder).filePath(name);
        const QFileInfo to(candidate);
        // exists() follows links and reports a dangling one as absent; the isSymLink test keeps
        // such a name from being taken as free.
        if (!to.exists() && !to.isSymLink()) {
            // A failed copy ends the search, as only a taken name is a reason to try the next
            // number.
            if (QFile::copy(path, candidate)) return candidate;
            return std::nullopt;
        }
        // The path comparison covers a picture that already lies in the folder, and the byte
        // comparison one copied earlier, so adding the same picture again makes no further file.
        if (to.canonicalFilePath() == from.canonicalFilePath() || (to.isFile() && sameContents(path, candidate)))
            return candidate;
    }
    return std::nullopt;
}

// Appends instead of assigning because one edit can report changes several times, once or more for
// each clip added.
void appendChanges(QVEditChangeSet& set, const SourceChangeList& added, const SourceChangeList& removed,
                   const SourceChangeList& changed)
{
    set.addSources += added;
    set.removeSources += removed;
    set.changeSources += changed;
}

} // namespace

std::shared_ptr<QVProjectEditManager> QVProjectEditManager::projectEditManager()
{
    static const auto shared = std::make_shared<QVProjectEditManager>();
    return shared;
}

// Null when no project is current. Callers keep the returned pointer for the whole edit, so the
// project stays alive even if another one becomes current meanwhile.
std::shared_ptr<QVProject> QVProjectEditManager::project() const
{
    return QVProjectManager::defaultManager()->currentProject();
}

double QVProjectEditManager::fps() const
{
    // A rate of 0 stands for no project; timeStringWithSeconds then shows frame 00.
    const auto current = project();
    return current ? current->fps() : 0;
}

void QVProjectEditManager::complete(const EditCompletion& completed, bool success, const QVSourceList& sources,
                                    const std::shared_ptr<QVTrackItem>& track,
                                    const std::optional<QVEditChangeSet>& changeSet) const
{
    // An empty completion is allowed and simply skipped.
    if (completed) completed(success, sources, track, changeSet);
}

// Shortens the clip so that it ends where the next one on the track starts: start 4, duration 5
// and a next clip at 6 give duration 2. It never lengthens a clip. Stopping at the first later
// clip relies on the project listing a track's clips by start time.
void QVProjectEditManager::clipDurationAgainstTrack(QVSource& source, const QVProject& project,
                                                    qint64 trackIndex) const
{
    const double t = source.startTime();
    for (const auto& other : project.fetchSourcesAtTrackIndex(trackIndex)) {
        if (other.get() == &source) continue;
        if (other->startTime() > t) {
            source.setDuration(std::min(source.duration(), other->startTime() - t));
            break;
        }
    }
}

// The steps depend on their order: the start time and duration must be set before the clip is cut
// against its neighbours, and the track index must be final before addSources reads it from the
// clip. The clip is changed in place, so it keeps its new start time, sub-type and frame even when
// no track can be found for it.
void QVProjectEditManager::addSourceWithSource(const std::shared_ptr<QVSource>& source,
                                               const std::shared_ptr<QVTrackItem>& trackItem, qint32 subType,
                                               double startTime, const QString& assetName, bool isUndoRedo,
                                               const EditCompletion& completed)
{
    const auto current = project();
    if (!source || !current) {
        complete(completed, false);
        return;
    }
    // Without a track item, 0 is only provisional; the index of the track chosen below replaces
    // it.
    source->setTrackIndex(trackItem ? trackItem->trackIndex() : 0);
    source->setStartTime(startTime);
    source->setSubType(subType);
    source->info()->setAssetName(assetName);
    // Must come before the cut against the track, which takes the smaller length and would leave 0
    // at 0.
    if (source->duration() == 0) source->setDuration(kDefaultSourceDuration);

    if (source->sourceType() == QVSource::kSourceTypeText) {
        if (auto* text = dynamic_cast<QVTextSource*>(source.get())) {
            double s = static_cast<double>(current->scale());
            // Written as a negated test so that NaN also falls back to 1, as do zero and negative
            // scales.
            if (!(s > 0)) s = 1; // a scale of 0 would make an infinite frame
            // Text is measured at the project's scale and divided back to canvas units, then
            // centred. At scale 2, a measured 300 x 80 becomes 150 x 40, and on a 1920 x 1080
            // canvas its origin is (885, 520).
            const QSizeF scaled = text->textSizeWithScale(s);
            const QSizeF size(scaled.width() / s, scaled.height() / s);
            const QSizeF canvas = current->videoSize();
            const QPointF origin((canvas.width() - size.width()) * 0.5, (canvas.height() - size.height()) * 0.5);
            source->setBaseFrame(QRectF(origin, size));
            source->setOriginalSize(size);
        }
    } else if (subType == 8 || subType == 2) {
        // These sub-types start from a fixed 200 x 200 size instead of the clip's own base frame.
        // Sub-type 2 is the one addTextureSourceWithFillePath passes.
        source->setBaseFrame(source->frameWithDataSize(QSizeF(200, 200)));
    } else {
        source->setBaseFrame(source->fetchBaseFrame());
    }

    // With a track given, the clip stays on it and no track search takes place.
    if (trackItem) {
        clipDurationAgainstTrack(*source, *current, trackItem->trackIndex());
        addSource(source, isUndoRedo, completed);
        return;
    }
    // Everything that is not sound, text and filters included, goes to a video track.
    const qint64 type = source->sourceType() == QVSource::kSourceTypeAudio ? QVTrackItem::kTrackTypeAudio
                                                                           : QVTrackItem::kTrackTypeVideo;
    const auto found = needAddTrack(type, startTime);
    // Fails only when both ways are closed: no result from needAddTrack and no room for another
    // track of this type.
    if (!found && !isCanAddTrack(type)) {
        complete(completed, false);
        return;
    }
    // Sound asks for index 0, other clips for the place after the last track: with 3 tracks, index
    // 3.
    const qint64 index = type == QVTrackItem::kTrackTypeAudio ? 0 : current->tracks().size();
    const auto track = addAutoTrack(type, index, startTime, {});
    // The index is read back from the track itself, since addSources places the clip by the index
    // stored in it.
    source->setTrackIndex(track->trackIndex());
    clipDurationAgainstTrack(*source, *current, track->trackIndex());
    // The completion receives the track only in the second case; in the first it gets a null one.
    if (found)
        addSource(source, isUndoRedo, completed);
    else
        addSource(source, track, isUndoRedo, completed);
}

void QVProjectEditManager::addSourceWithFilePath(const QString& filePath,
                                                 const std::shared_ptr<QVTrackItem>& trackItem, qint32 subType,
                                                 double startTime, const QString& assetName, bool isUndoRedo,
                                                 const EditCompletion& completed)
{
    // A null result means that no clip could be made from the file; it is logged with the path and
    // reported as a failure.
    const auto source = QVSource::initWithFilePath(filePath);
    if (!source) {
        qCWarning(lcEditManager) << "no clip made from" << filePath;
        complete(completed, false);
        return;
    }
    addSourceWithSource(source, trackItem, subType, startTime, assetName, isUndoRedo, completed);
}

// The clip is made from a copy in the project's "texture" folder, so it no longer depends on the
// file the user picked. This needs a project with a path; without one nothing is copied.
void QVProjectEditManager::addTextureSourceWithFillePath(const QString& filePath,
                                                         const std::shared_ptr<QVTrackItem>& trackItem,
                                                         double startTime, const QString& assetName,
                                                         bool isUndoRedo, const EditCompletion& completed)
{
    const auto current = project();
    const QString projectPath = current ? current->projectPath() : QString();
    if (projectPath.isEmpty()) {
        complete(completed, false);
        return;
    }
    const QString folder = QDir(projectPath).filePath(kTextureFolder);
    std::optional<QString> copy;
    // mkpath also succeeds when the folder already exists, so repeated adds pass through here.
    if (QDir().mkpath(folder)) copy = copyIntoFolder(filePath, folder);
    if (!copy) {
        qCWarning(lcEditManager) << "picture not copied into" << folder << "from" << filePath;
        complete(completed, false);
        return;
    }
    // The fallback is the name of the copy, which may carry a number, such as "cat_2.png", where
    // the picked file was "cat.png".
    const QString name = assetName.isEmpty() ? QFileInfo(*copy).fileName() : assetName;
    addSourceWithFilePath(*copy, trackItem, 2, startTime, name, isUndoRedo, completed);
}

void QVProjectEditManager::addTextSourceWithSource(const std::shared_ptr<QVTextSource>& source,
                                                   const std::shared_ptr<QVTrackItem>& trackItem,
                                                   std::shared_ptr<QVAnimation> animation, double startTime,
                                                   const QString& assetName, bool isUndoRedo,
                                                   const EditCompletion& completed)
{
    if (!source) {
        complete(completed, false);
        return;
    }
    source->setAnimation(std::move(animation));
    // Set before the hand-over because addSourceWithSource measures the text to size and centre
    // its frame. It replaces whatever text the clip came with.
    source->setText(QStringLiteral("TEXT"));
    addSourceWithSource(source, trackItem, source->subType(), startTime, assetName, isUndoRedo, completed);
}

void QVProjectEditManager::addAudioWithSource(const std::shared_ptr<QVSource>& source,
                                              const std::shared_ptr<QVTrackItem>& trackItem, bool isUndoRedo,
                                              const EditCompletion& completed)
{
    if (!source) {
        complete(completed, false);
        return;
    }
    // The clip's own start time and asset name are passed back in, because addSourceWithSource
    // overwrites both with its arguments.
    addSourceWithSource(source, trackItem, 0, source->startTime(), source->info()->assetName(), isUndoRedo,
                        completed);
}

void QVProjectEditManager::addFilterWithSource(const std::shared_ptr<QVSource>& source,
                                               const std::shared_ptr<QVFilterSource>& filterSource,
                                               const std::shared_ptr<QVTrackItem>& trackItem, bool isUndoRedo,
                                               const EditCompletion& completed)
{
    // A filter is added here only as a clip of its own: a non-null `source` is refused, as is a
    // missing filter.
    if (source || !filterSource) {
        complete(completed, false);
        return;
    }
    addSourceWithSource(filterSource, trackItem, 0, filterSource->startTime(), QString(), isUndoRedo, completed);
}

void QVProjectEditManager::addMosaicFilterWithStartTime(double, bool, const EditCompletion& completed)
{
    complete(completed, false);
}

void QVProjectEditManager::addSource(const std::shared_ptr<QVSource>& source, bool isUndoRedo,
                                     const EditCompletion& completed)
{
    addSources({source}, nullptr, isUndoRedo, completed);
}

void QVProjectEditManager::addSource(const std::shared_ptr<QVSource>& source,
                                     const std::shared_ptr<QVTrackItem>& trackItem, bool isUndoRedo,
                                     const EditCompletion& completed)
{
    addSources({source}, trackItem, isUndoRedo, completed);
}

// Adds the clips one by one at the start time and track index each already carries, so both must
// be set beforehand. Null entries are skipped, yet the completion gets the list as it was passed
// in. Without a current project nothing is added.
void QVProjectEditManager::addSources(const QVSourceList& sources, const std::shared_ptr<QVTrackItem>& trackItem,
                                      bool, const EditCompletion& completed)
{
    const auto current = project();
    if (!current) {
        complete(completed, false);
        return;
    }
    QVEditChangeSet set;
    for (const auto& source : sources) {
        if (!source) continue;
        // Puts the anchor at the middle of the clip, replacing any anchor it had.
        source->transformParameter()->setAnchorPoint(QPointF(0.5, 0.5));
        current->addSource(source, source->startTime(), source->trackIndex(), kEditHandleType,
                           [&set](const SourceChangeList& a, const SourceChangeList& r, const SourceChangeList& c) {
                               appendChanges(set, a, r, c);
                           });
    }
    // When snapshots are deferred the project is only marked as needing one, so a run of adds need
    // not publish each time. Either way this happens before the completion runs.
    if (defersSnapshots_) current->setNeedsSnapshot();
    else current->publishSnapshot();
    complete(completed, true, sources, trackItem, set);
}

// A clip whose index matches no track, or without a current project, counts as unlocked, so
// callers check for the project themselves.
bool QVProjectEditManager::isSourceLocked(const QVSource& source) const
{
    const auto current = project();
    if (!current) return false;
    const QVTrackList tracks = current->tracks();
    const qint64 index = source.trackIndex();
    return index >= 0 && index < tracks.size() && tracks.at(index) && tracks.at(index)->isLock();
}

void QVProjectEditManager::moveSource(const std::shared_ptr<QVSource>& source, const QVSourceList& multiSources,
                                      double startTime, qint64 trackIndex, qint64 toTrackIndex, bool,
                                      const EditCompletion& completed)
{
    const auto current = project();
    // One locked clip among those moved along refuses the whole move, unlike deleteSources, which
    // leaves locked clips out and goes on. Null entries do not count as locked.
    const bool locked = std::any_of(multiSources.begin(), multiSources.end(),
                                    [this](const auto& s) { return s && isSourceLocked(*s); });
    if (!source || !current || isSourceLocked(*source) || locked) {
        complete(completed, false);
        return;
    }
    QVEditChangeSet set;
    current->moveSource(source, multiSources, startTime, trackIndex, toTrackIndex, kEditHandleType, true,
                        [&set](const SourceChangeList& a, const SourceChangeList& r, const SourceChangeList& c) {
                            appendChanges(set, a, r, c);
                        });
    // Publishes at once, whatever defersSnapshots_ says; only addSources looks at that flag.
    current->publishSnapshot();
    complete(completed, true, multiSources, nullptr, set);
}

void QVProjectEditManager::trimSource(const std::shared_ptr<QVSource>& source, double startTime, double trimTime,
                                      double duration, bool, const EditCompletion& completed)
{
    const auto current = project();
    if (!source || !current || isSourceLocked(*source)) {
        complete(completed, false);
        return;
    }
    // The new values go onto the clip first, because the project call below is given only the
    // start time and would otherwise work with the old duration.
    source->setStartTime(startTime);
    source->setDuration(duration);
    source->setTrimLocation(trimTime);
    QVEditChangeSet set;
    const qint64 track = source->trackIndex();
    // The track serves as both origin and target: a trim runs through the project's move so that
    // its effects land in the change set like those of a real move.
    current->moveSource(source, startTime, track, track, kEditHandleType, true,
                        [&set](const SourceChangeList& a, const SourceChangeList& r, const SourceChangeList& c) {
                            appendChanges(set, a, r, c);
                        });
    current->publishSnapshot();
    complete(completed, true, {source}, nullptr, set);
}

void QVProjectEditManager::deleteSources(const QVSourceList& sources, bool, const EditCompletion& completed)
{
    const auto current = project();
    // Null and locked clips are filtered out first. Of three clips with one locked, two are
    // removed, the edit succeeds, and the completion lists just those two; it fails only when none
    // is left.
    QVSourceList removable;
    for (const auto& source : sources)
        if (source && !isSourceLocked(*source)) removable.append(source);
    if (!current || removable.isEmpty()) {
        complete(completed, false);
        return;
    }
    current->removeSources(removable, kEditHandleType);
    current->publishSnapshot();
    complete(completed, true, removable);
}

// Copies the kind and type of `animation` into the clip's own animation object; the durations are
// chosen here and those of `animation` are ignored. When no branch matches, the clip's animation
// stays as it is and the call still reports success.
void QVProjectEditManager::addAnimationWithSource(const std::shared_ptr<QVSource>& source,
                                                  const QVAnimation& animation, bool,
                                                  const EditCompletion& completed)
{
    if (!source) {
        complete(completed, false);
        return;
    }
    // A clip of 0.8 s gets an animation of 0.1 s; one of exactly 1 s or longer gets a full second.
    const double length = source->duration() < 1.0 ? 0.1 : 1.0;
    const auto target = source->animation();
    if (animation.animationType() == QVAnimation::kKindCycle) {
        target->setAnimationType(QVAnimation::kKindCycle);
        // A cycle replaces the entry and exit animations, so both types are cleared.
        target->setInAnimationTypeBaseType(0);
        target->setOutAnimationTypeBaseType(0);
        target->setAnimationTypeCycleType(animation.animationTypeCycleType());
        target->setCycleAnimationDuration(length);
    } else if (animation.animationType() == QVAnimation::kKindInOut && animation.inAnimationTypeBaseType() != 0) {
        // The exit type is left alone, so an entry and an exit can be set by two calls. If
        // `animation` carries both, only the entry is taken.
        target->setAnimationType(QVAnimation::kKindInOut);
        target->setInAnimationTypeBaseType(animation.inAnimationTypeBaseType());
        target->setInAnimationDuration(length);
    } else if (animation.animationType() == QVAnimation::kKindInOut && animation.outAnimationTypeBaseType() != 0) {
        target->setAnimationType(QVAnimation::kKindInOut);
        target->setOutAnimationTypeBaseType(animation.outAnimationTypeBaseType());
        target->setOutAnimationDuration(length);
    }
    // Nothing is saved; the preview still needs a snapshot holding the new animation.
    if (const auto current = project()) current->publishSnapshot();
    complete(completed, true, {source});
}

// Gives hours, minutes, seconds and frames: 3661.5 s at 30 fps becomes "01:01:01:15".
QString QVProjectEditManager::timeStringWithSeconds(double seconds) const
{
    const double f = fps();
    // NaN, infinite and negative times become 0 before the cast below, since converting them to an
    // unsigned integer is undefined.
    const double x = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    auto whole = static_cast<quint64>(std::trunc(x));
    const double frameLength = f > 0 ? 1.0 / f : 0.0;
    quint64 frames = frameLength > 0 ? static_cast<quint64>(std::nearbyint((x - std::floor(x)) / frameLength)) : 0;
    // A fraction that rounds up to a whole second is the next second's first frame.
    if (f > 0 && static_cast<double>(frames) >= std::ceil(f)) {
        // At 30 fps, 1.99 s gives 29.7 frames, rounded to 30, and is shown as "00:00:02:00". The
        // limit is rounded up, so a rate of 29.97 still allows frame 29.
        frames = 0;
        ++whole;
    }
    // Two digits is a minimum: 100 hours are written as "100", not cut.
    const auto two = [](quint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1:%2:%3:%4").arg(two(whole / 3600), two((whole / 60) % 60), two(whole % 60), two(frames));
}

QString QVProjectEditManager::timeIntervalToString(double seconds, const QString&) const
{
    // The result is the same whatever the second argument holds.
    return timeStringWithSeconds(seconds);
}
