/*
 * Changes clips that are already in a project and adjusts what stands around them. Moving,
 * replacing or cutting a timeline clip first gives it its new place and then leaves collisions to
 * updateSourceWithStartTime or addSource, steered by the handle type, while speed changes and
 * ripple deletes shift the later clips instead. The methods fetch the clips of a track as a list
 * of shared pointers, so setting a start time through such a list moves the project's own clip.
 */
#include <algorithm>

#include "model/QVContainer.h"
#include "model/QVFilterSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "model/QVSourceLink.h"
#include "model/QVTimedSoundSource.h"
#include "model/QVTrackItem.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"
#include "model/detail/QVClipEdits.h"
#include "model/detail/QVModelLog.h"

// Edits of clips already on the timeline: moves, replacement, cuts, speed changes and ripple deletes. Main
// thread; callbacks run synchronously.

using qvedit::cutHead;
using qvedit::recordAfter;
using qvedit::recordBefore;

namespace {
// Puts `replacement` where `old` stands in `list`; false when `old` is not there.
template <class List, class Item>
bool replaceIn(List& list, const std::shared_ptr<QVSource>& old, const std::shared_ptr<Item>& replacement)
{
    // Clips are matched by pointer, not by content, and the search ends at the first match.
    for (auto& item : list)
        if (item == old) {
            item = replacement;
            return true;
        }
    return false;
}

// Moves the clips after `source` on its track by `offset`; nothing when the clip is not on that track.
void shiftLaterClips(const QVProject& project, const std::shared_ptr<QVSource>& source, double offset)
{
    // Later means a higher position in the fetched list, not a greater start time. With clips at
    // 0, 5 and 9, the second as the source and an offset of 2, only the third moves, to 11.
    const QVSourceList sources = project.fetchSourcesAtTrackIndex(source->trackIndex());
    const qsizetype at = sources.indexOf(source);
    if (at < 0) return;
    for (qsizetype i = at + 1; i < sources.size(); ++i) sources[i]->setStartTime(sources[i]->startTime() + offset);
}

// Moves the clip in time and gives the record of the move.
SourceChangeModel movedBy(const std::shared_ptr<QVSource>& s, double offset)
{
    // The record has to be opened before the start time changes, or the old place is lost.
    auto record = recordBefore(s);
    s->setStartTime(s->startTime() + offset);
    recordAfter(record);
    return record;
}

// Type 0 with duration 0 stands for no transition; a missing transition is accepted and left
// missing.
void clearTransition(const std::shared_ptr<QVTransition>& t)
{
    if (!t) return;
    t->setTransitionType(0);
    t->setDuration(0);
}
} // namespace

// Moves a whole selection by the time and track distance that takes `source` to its target, so the
// selection keeps its shape. With the source going from time 4 on track 1 to time 10 on track 2, a
// member at time 7 on track 3 lands at 13 on track 4.
void QVProject::moveSource(const std::shared_ptr<QVSource>& source, const QVSourceList& multiSources,
                           double startTime, qint64 trackIndex, qint64 toTrackIndex, qint32 handleType,
                           bool isMoveAfterSource, const SourceChangeCallback& callBack)
{
    if (!source) return;
    QVSourceList moving = multiSources;
    // The loop below dereferences each member, so nulls have to go first.
    moving.removeAll(nullptr);
    // The source may or may not be part of the given selection; it must be in the list once, or it
    // would stay put or be shifted twice.
    if (!moving.contains(source)) moving.append(source);
    const qint64 trackDelta = toTrackIndex - trackIndex;
    // Taken before the loop, because the source's own start time changes there and the members
    // after it would get a distance of zero.
    const double timeDelta = startTime - source->startTime();

    SourceChangeList added, removed, changed;
    for (const auto& s : moving) {
        // The old place is kept for the change record and for refreshing the track the clip
        // leaves.
        const double oldStart = s->startTime();
        const qint64 oldTrack = s->trackIndex();
        s->setTrackIndex(oldTrack + trackDelta);
        s->setStartTime(oldStart + timeDelta);
        // The whole selection is left alone by the overwrite mode: a member that lands first must not trim
        // or remove a member that has not moved yet.
        updateSourceWithStartTime(startTime, s, moving, handleType, isMoveAfterSource,
                                  [&](const SourceChangeList& a, const SourceChangeList& r, const SourceChangeList& c) {
                                      // The three lists gather the results of all members, so the
                                      // caller gets one callback for the whole move.
                                      added += a;
                                      removed += r;
                                      changed += c;
                                      // Only the other members get a record here; the loop adds
                                      // none for the source itself.
                                      if (s == source) return;
                                      // Filled by hand because the clip has already moved, so
                                      // recordBefore would take the new start time for the
                                      // original one.
                                      SourceChangeModel m;
                                      m.source = s;
                                      m.originalStartTime = oldStart;
                                      m.originalDuration = s->duration();
                                      m.originalTrimTime = s->trimLocation();
                                      recordAfter(m);
                                      changed.append(m);
                                  });
        // Both the track left behind and the one landed on hold a changed set of clips. On a move
        // within one track the two are the same.
        if (const auto track = trackAtPosition(oldTrack)) track->resetSources();
        if (const auto track = trackAtPosition(s->trackIndex())) track->resetSources();
    }
    // The callback runs before the link update, the new project duration and the save, so it must
    // not count on any of them.
    if (callBack) callBack(added, removed, changed);
    if (const auto link = sourceLink()) link->updateSourceLink();
    resetDuration();
    save(true);
}

void QVProject::moveSource(const std::shared_ptr<QVSource>& source, double startTime, qint64 trackIndex,
                           qint64 toTrackIndex, qint32 handleType, bool isMoveAfterSource,
                           const SourceChangeCallback& callBack)
{
    moveSource(source, {}, startTime, trackIndex, toTrackIndex, handleType, isMoveAfterSource, callBack);
}

void QVProject::moveSource(const std::shared_ptr<QVSource>& source, double startTime, qint64 trackIndex,
                           qint64 toTrackIndex, qint32 handleType, const SourceChangeCallback& callBack)
{
    moveSource(source, {}, startTime, trackIndex, toTrackIndex, handleType, false, callBack);
}

// `toIndex` has two meanings: for a timeline clip it is the track to land on, for any other clip
// it is the position in the annotation list.
void QVProject::moveSourceAtIndex(const std::shared_ptr<QVSource>& source, double startTime, qint64 index,
                                  qint64 toIndex, qint32 handleType, const SourceChangeCallback&)
{
    if (!source) return;
    source->setStartTime(startTime);
    if (qvedit::isTimelineClip(*source)) {
        source->setTrackIndex(toIndex);
        if (const auto track = trackAtPosition(index)) track->resetSources();
        updateSourceWithStartTime(startTime, source, {}, handleType, false, {});
    } else {
        annotations_.with([&](QVSourceList& list) {
            // Removing first makes the size used by the clamp exclude the clip. In a list of four,
            // three remain, so a `toIndex` of 9 becomes 3 and the clip goes to the end, while a
            // negative one puts it at the front.
            list.removeAll(source);
            list.insert(std::clamp<qint64>(toIndex, 0, list.size()), source);
        });
        updateSourceOrder(source);
    }
    resetDuration();
    save(true);
}

// Gives the new clip the place of the old one, swaps the two in whichever list holds the old one,
// and only then removes the old clip's file and settles collisions. If no list held the old clip,
// it returns before the library and the save are touched.
void QVProject::replaceSource(const std::shared_ptr<QVSource>& oldSource, const std::shared_ptr<QVSource>& newSource,
                              qint32 handleType)
{
    if (!oldSource || !newSource || oldSource == newSource) return;
    newSource->setProject(shared_from_this());
    newSource->setTrackIndex(oldSource->trackIndex());
    newSource->container()->setIndex(oldSource->container()->index());
    newSource->setStartTime(oldSource->startTime());
    // The new clip takes over the old length unless it is a video too short to fill it. In a slot
    // of 5, a video of 3 gives 3 and a video of 8 gives 5; other source types get 5 whatever their
    // own length.
    double duration = oldSource->duration();
    if (newSource->sourceType() == QVSource::kSourceTypeVideo && newSource->duration() <= duration)
        duration = newSource->duration();
    newSource->setDuration(duration);

    bool replaced = false;
    if (qvedit::isTimelineClip(*oldSource)) {
        // Asset clips and filter clips live in separate lists. The filter list holds only
        // QVFilterSource objects, so a replacement of another type leaves `replaced` false.
        if (oldSource->isClipSource()) {
            assetClips_.with([&](QVSourceList& l) { replaced = replaceIn(l, oldSource, newSource); });
        } else if (const auto filter = std::dynamic_pointer_cast<QVFilterSource>(newSource)) {
            filterSources_.with([&](QVFilterSourceList& l) { replaced = replaceIn(l, oldSource, filter); });
        }
        if (replaced) {
            // The file goes only after a successful swap; a clip still in the project keeps its
            // file.
            removeFileWithSource(oldSource);
            updateSourceWithStartTime(newSource->startTime(), newSource, {}, handleType, false, {});
        }
    } else {
        // Annotations only need their track refreshed; no overlap handling is run for them.
        annotations_.with([&](QVSourceList& l) { replaced = replaceIn(l, oldSource, newSource); });
        if (replaced) {
            removeFileWithSource(oldSource);
            if (const auto track = trackAtPosition(newSource->trackIndex())) track->resetSources();
        }
    }
    if (!replaced) {
        qCWarning(lcModel) << "replaceSource: the clip to replace is not in the project";
        return;
    }
    resetDuration();
    addSourceToLibrary(newSource);
    save(true);
}

// Splits a clip in two at `atTime`, which counts from the clip's own start and not from the start
// of the timeline. A clip at 10 with length 8 cut at 3 keeps 10 to 13, and the returned piece runs
// from 13 to 18. Null means that nothing was cut.
std::shared_ptr<QVSource> QVProject::cutSource(const std::shared_ptr<QVSource>& source, double atTime,
                                               qint32 handleType)
{
    if (!source) return nullptr;
    // A cut outside the clip would leave a piece of zero or negative length.
    if (!(atTime > 0 && atTime < source->duration())) return nullptr;
    auto piece = source->copy();
    piece->setStartTime(source->startTime() + atTime);
    // Must be worked out before the source is shortened below, since it needs the full length.
    piece->setDuration(source->duration() - atTime);
    piece->setTrackIndex(source->trackIndex());
    // Play time is turned into media time by the speed. With a trim location of 1, speed 2 and a
    // cut at 3, the piece starts at 1 + 2 * 3 = 7 in the media.
    if (const auto timed = std::dynamic_pointer_cast<QVTimedSoundSource>(source))
        piece->setTrimLocation(source->trimLocation() + timed->speed() * atTime);
    source->setDuration(atTime);
    addSource(piece, piece->startTime(), piece->trackIndex(), handleType, {});
    // Only the two ends that meet at the cut lose their transition; the head of the first part and
    // the tail of the piece are not touched here.
    clearTransition(source->transitionParameter()->tailTransition());
    clearTransition(piece->transitionParameter()->headTransition());
    // The piece now begins `atTime` later than the clip it was copied from, so its keyframes have
    // to be adjusted by that time.
    piece->keyFramesParameter()->updateKeyframePointWithTime(atTime);
    save(true);
    return piece;
}

// The empty curve clears any speed curve the clip had, so the constant speed alone applies.
void QVProject::modifyClipSourceSpeed(double speed, const std::shared_ptr<QVSource>& source)
{
    changeSpeed(source, speed, {});
}

// With a curve the constant speed is put back to 1.0, so that the two do not combine.
void QVProject::modifyClipSourceSpeeds(const QList<std::shared_ptr<QVKeyFramesPoint>>& speeds,
                                       const std::shared_ptr<QVSource>& source)
{
    changeSpeed(source, 1.0, speeds);
}

// Sets a constant speed or a curve, lets the clip's length follow, and moves the later clips of
// its track by the change of its end. A clip from 2 to 10 that shrinks to end at 6 pulls them 4
// earlier. A clip that is not a QVTimedSoundSource only gets the speed array.
void QVProject::changeSpeed(const std::shared_ptr<QVSource>& source, double speed,
                            const QList<std::shared_ptr<QVKeyFramesPoint>>& curve)
{
    if (!source) return;
    const float oldEnd = static_cast<float>(source->endTime());
    const auto keyFrames = source->keyFramesParameter();
    const auto timed = std::dynamic_pointer_cast<QVTimedSoundSource>(source);
    // Read before setSpeedArray overwrites the points; a curve takes at least two of them.
    const bool wasCurve = keyFrames->speedArray().size() >= 2;
    // The media the clip covers now, so that a curve's play length can be found for it.
    const double mediaEnd = timed ? timed->videoTimeForPlayTime(source->duration()) : 0;
    // The new points have to be in place before the play length is computed from the covered media
    // below.
    keyFrames->setSpeedArray(curve);
    if (timed) {
        timed->setSpeed(speed);
        // setSpeed does nothing at the speed the clip already has; the emptied points still need their one point.
        timed->updateSpeedState();
        // setSpeed rescales by the ratio of constant speeds; on or off a curve that ratio does not describe
        // the play length, which follows from the covered media instead.
        if (speed > 0 && (wasCurve || curve.size() >= 2)) source->setDuration(timed->playTimeForVideoTime(mediaEnd));
    }
    // Shifted by the offset as it is: an offset of exactly -1 is a length change here, not the packing request.
    shiftLaterClips(*this, source, static_cast<float>(source->endTime() - oldEnd));
}

// Either shifts the clips after `source` by `offset`, or, when the offset is exactly -1, packs
// them end to end behind it.
void QVProject::updateSourceWithStartTime(double, const std::shared_ptr<QVSource>& source, float offset)
{
    if (!source) return;
    if (offset != -1.0f) {
        shiftLaterClips(*this, source, offset);
        return;
    }
    const QVSourceList sources = fetchSourcesAtTrackIndex(source->trackIndex());
    const qsizetype at = sources.indexOf(source);
    if (at < 0) return;
    // Goes front to back because each start depends on the end of the clip just placed. Behind a
    // source ending at 5, clips of length 3 and 4 start at 5 and 8, and earlier gaps vanish.
    for (qsizetype i = at + 1; i < sources.size(); ++i) sources[i]->setStartTime(sources[i - 1]->endTime());
}

// Lets the clips of the other tracks follow a source that has already been moved; `startTime` is
// where it stood before. For a source of length 4 moved from 2 to 10, clips starting from 2 up to
// but not including 6 shift by 8, so one at 3 goes to 11 and one at 6 stays.
void QVProject::moveAfterSourceWithStartTime(double startTime, const std::shared_ptr<QVSource>& source)
{
    if (!source) return;
    const double end = startTime + source->duration();
    const double shift = source->startTime() - startTime;
    for (const auto& track : tracks()) {
        if (!track || track->trackIndex() == source->trackIndex()) continue;
        const QVSourceList onTrack = fetchSourcesAtTrackIndex(track->trackIndex());
        QVSourceList collected;
        for (const auto& s : onTrack)
            if (s != source && startTime <= s->startTime() && s->startTime() < end) collected.append(s);
        if (collected.isEmpty()) continue;
        // All collected clips move before overlaps are looked at, so the checks below see final
        // places.
        for (const auto& s : collected) s->setStartTime(s->startTime() + shift);
        // What a moved clip now overlaps on its track gives way to it: covered clips leave their list,
        // partly covered ones are trimmed, and one that holds the moved clip is split around it.
        for (const auto& s : collected) {
            const double sStart = s->startTime(), sEnd = s->endTime();
            // Fetched anew for each moved clip, because the previous round may have removed clips
            // or added a split piece.
            for (const auto& o : fetchSourcesAtTrackIndex(track->trackIndex())) {
                if (o == s || collected.contains(o)) continue;
                const double oStart = o->startTime(), oEnd = o->endTime();
                // Clips that merely touch do not overlap.
                if (oEnd <= sStart || oStart >= sEnd) continue;
                // For a moved clip from 11 to 14: a clip from 12 to 13 is removed, one from 9 to
                // 12 is shortened to end at 11, one from 9 to 20 is split into 9 to 11 and 14 to
                // 20, and one from 12 to 20 loses its head up to 14.
                if (oStart >= sStart && oEnd <= sEnd) {
                    removeFromLists(o);
                } else if (oEnd <= sEnd) {
                    o->setDuration(sStart - oStart);
                } else if (oStart < sStart) {
                    // Copied before the original is shortened, so the piece still reaches the old
                    // end.
                    auto piece = o->copy();
                    piece->setProject(o->project());
                    cutHead(piece, sEnd);
                    o->setDuration(sStart - oStart);
                    appendToTimeline(piece);
                } else {
                    cutHead(o, sEnd);
                }
            }
        }
        track->resetSources();
    }
}

// Takes the clip out and closes the gap on all unlocked tracks by one common distance, so clips on
// different tracks stay in step. A plain source is not removed; only the clips starting after it
// move.
void QVProject::rippleDeleteWithSource(const std::shared_ptr<QVSource>& source, const SourceChangeCallback& callBack)
{
    if (!source) return;
    SourceChangeList removed, changed;
    const bool removes = source->sourceType() != QVSource::kSourceTypePlain;
    if (removes) {
        removeSource(source, SourceHandleTypeOverwrite);
        SourceChangeModel record;
        record.source = source;
        removed.append(record);
    }
    // The distance starts as the clip's length and shrinks to the least room found in front of the
    // first later clip of any unlocked track. For a clip of length 4, a track with a clip ending
    // at 6 and the next starting at 9 has room for 3, so everything moves by 3.
    double gap = source->duration();
    const double from = source->startTime();
    QList<QVSourceList> unlocked;
    for (const auto& track : tracks()) {
        if (!track || track->isLock()) continue;
        const QVSourceList onTrack = fetchSourcesAtTrackIndex(track->trackIndex());
        unlocked.append(onTrack);
        for (qsizetype i = 0; i < onTrack.size(); ++i) {
            if (onTrack[i] == source || !(onTrack[i]->startTime() > from)) continue;
            // The first clip of a track has only the start of the timeline before it, so its start
            // time is its room.
            gap = std::min(gap, i == 0 ? onTrack[i]->startTime() : onTrack[i]->startTime() - onTrack[i - 1]->endTime());
            break;
        }
    }
    // Without room on some track nothing moves at all, since shifting the other tracks alone would
    // break their alignment.
    if (gap > 0) {
        for (const auto& onTrack : unlocked)
            for (const auto& s : onTrack) {
                if (s == source || !(s->startTime() > from)) continue;
                changed.append(movedBy(s, -gap));
            }
    }
    if (!changed.isEmpty()) {
        resetDuration();
        if (!removes) save(true);
    }
    if (callBack) callBack({}, removed, changed);
}

// Only closes the gap on the clip's own track and reports the moves; it removes nothing, saves
// nothing and leaves the project duration as it is.
void QVProject::deleteRippleSource(const std::shared_ptr<QVSource>& source, const SourceChangeCallback& callBack)
{
    if (!source) return;
    const double shift = source->duration();
    SourceChangeList changed;
    if (shift > 0) {
        // Held in a local because the source may itself be on the track and be moved in the loop,
        // which would change the limit for the clips after it.
        const double from = source->startTime();
        for (const auto& s : fetchSourcesAtTrackIndex(source->trackIndex())) {
            if (s->startTime() < from) continue;
            changed.append(movedBy(s, -shift));
        }
    }
    if (callBack) callBack({}, {}, changed);
}
