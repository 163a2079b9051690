/*
 * Puts a source into one of the project's three lists and then settles how it shares its track
 * with the clips already there. Both add methods give the source its start, project and position
 * first, because the overlap step finds the track from the source and looks the source up in that
 * track's list. That step then moves, splits, trims or removes other clips as handleType asks.
 * Order, library, links and duration are brought up to date after it, and save(true) comes last.
 * The two query methods only read.
 */
#include <algorithm>
#include <cmath>

#include "model/QVAudioSource.h"
#include "model/QVContainer.h"
#include "model/QVFilterSource.h"
#include "model/QVPreviewLayerConfig.h"
#include "model/QVProject.h"
#include "model/QVSourceGroup.h"
#include "model/QVSourceLink.h"
#include "model/QVTrackItem.h"
#include "model/detail/QVClipEdits.h"
#include "model/detail/QVModelLog.h"

// Placement of clips on the project's tracks: queries, adding at a time or index, and the overlap step with
// its five modes. Main thread; the callback runs synchronously.

using qvedit::cutHead;
using qvedit::recordAfter;
using qvedit::recordBefore;
using qvedit::trimAfterHeadCut;

namespace {
constexpr double kDefaultDuration = 4.0;

// A still (picture, text, sticker) without a length gets the default one; a video or sound keeps what its
// data holds, and none is never made up for it.
void giveStillItsLength(QVSource& source)
{
    const qint32 type = source.sourceType();
    if (source.duration() == 0 && type != QVSource::kSourceTypeVideo && type != QVSource::kSourceTypeAudio)
        source.setDuration(kDefaultDuration);
}
constexpr qint64 kAudioTrackType = 2;

// Goes by the object's class, not by sourceType(); a null source counts as not audio.
bool isAudioSource(const std::shared_ptr<QVSource>& s) { return dynamic_cast<const QVAudioSource*>(s.get()); }

void moveRight(const std::shared_ptr<QVSource>& s, double by) { s->setStartTime(s->startTime() + by); }
} // namespace

// The list is chosen by the kind of source: timeline clips, effects, or everything else as an
// annotation. A source typed as a filter whose class is not QVFilterSource is added nowhere.
void QVProject::appendToTimeline(const std::shared_ptr<QVSource>& source)
{
    if (source->isClipSource()) {
        assetClips_.with([&](QVSourceList& l) { l.append(source); });
    } else if (source->sourceType() == QVSource::kSourceTypeFilter) {
        auto filter = std::dynamic_pointer_cast<QVFilterSource>(source);
        if (!filter) return;
        filterSources_.with([&](QVFilterSourceList& l) { l.append(filter); });
    } else {
        annotations_.with([&](QVSourceList& l) { l.append(source); });
    }
}

// Returns the list's size, not -1, when the source is null or not on the track, so check the
// result before using it as an index.
qint64 QVProject::fetchSourceIndex(const std::shared_ptr<QVSource>& source, qint64 trackIndex) const
{
    const auto list = fetchSourcesAtTrackIndex(trackIndex);
    for (qsizetype i = 0; i < list.size(); ++i)
        if (source && list[i] == source) return i;
    return list.size();
}

// Both ends count as inside: at time 4, a clip from 0 to 4 and one from 4 to 8 are both returned.
// Without a preview configuration nothing is hidden.
QVSourceList QVProject::fetchAnnotationsAtTime(double time)
{
    const auto config = previewLayerConfig();
    QVSourceList result;
    for (const auto& s : annotations()) {
        if (!(s->startTime() <= time && time <= s->endTime())) continue;
        const qint32 type = s->sourceType();
        const qint32 sub = s->subType();
        if (config) {
            if (type == QVSource::kSourceTypeText && config->isTextInvisible()) continue;
            if (type == QVSource::kSourceTypeImage && sub == 2 && config->isStickerInvisible()) continue;
            if (type == QVSource::kSourceTypeAudio && sub == 5 && config->isMusicInvisible()) continue;
            if (type == QVSource::kSourceTypeAudio && sub == 6 && config->isRecordInvisible()) continue;
        }
        result.append(s);
    }
    // Highest layer index first; the stable sort keeps annotations of equal index in their list
    // order.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        return a->annotaionLayerIndex() > b->annotaionLayerIndex();
    });
    return result;
}

void QVProject::addSource(const std::shared_ptr<QVSource>& source, double startTime, qint64 trackIndex,
                          qint32 handleType, const SourceChangeCallback& callBack)
{
    if (!source) return;
    const qint64 trackCount = tracks().size();
    // The index is held to the existing tracks: with two tracks, 5 becomes 1. With no tracks only
    // a negative index is changed, to 0.
    if (trackCount > 0 && trackIndex >= trackCount) trackIndex = trackCount - 1;
    if (trackIndex < 0) trackIndex = 0;
    giveStillItsLength(*source);
    source->setStartTime(startTime);
    source->setProject(shared_from_this());
    source->setTrackIndex(trackIndex);
    appendToTimeline(source);
    updateSourceWithStartTime(startTime, source, {}, handleType, false, callBack);
    updateSourceOrder(source);
    addSourceToLibrary(source);
    if (const auto link = sourceLink()) link->updateSourceLink();
    resetDuration();
    save(true);
}

void QVProject::addSourceAtIndex(const std::shared_ptr<QVSource>& source, double startTime, qint64 index,
                                 qint32 handleType)
{
    if (!source) return;
    if (index < 0) index = 0;
    giveStillItsLength(*source);
    source->setStartTime(startTime);
    source->setProject(shared_from_this());
    // `index` has two meanings: the track number for a timeline clip, the place in the annotation
    // list for anything else. That place is capped at the list's end, so index 9 in a list of
    // three inserts at 3, while the container is given 9.
    if (qvedit::isTimelineClip(*source)) {
        source->setTrackIndex(index);
        appendToTimeline(source);
    } else {
        auto list = annotations();
        list.insert(std::min<qint64>(index, list.size()), source);
        setAnnotations(list);
        source->container()->setIndex(index);
    }
    updateSourceWithStartTime(startTime, source, {}, handleType, false, {});
    updateSourceOrder(source);
    if (const auto link = sourceLink()) link->updateSourceLink();
    addSourceToLibrary(source);
    resetDuration();
    save(true);
}

// The place comes from source->startTime(), not from the first parameter, so the caller must set
// it beforehand. `multiSources` names clips that Overwrite must leave alone.
void QVProject::updateSourceWithStartTime(double /*startTime*/, const std::shared_ptr<QVSource>& source,
                                          const QVSourceList& multiSources, qint32 handleType,
                                          bool /*isMoveAfterSource*/, const SourceChangeCallback& callBack)
{
    if (!source) return;
    const auto track = trackAtPosition(source->trackIndex());
    if (isAudioSource(source) && (!track || track->trackType() != kAudioTrackType)) {
        const auto all = tracks();
        const auto held = all.size() == 1 && all.first() ? all.first()->sources() : QVSourceList();
        // The one exception to the type rule: when the project's only track holds a single clip
        // and that clip is audio, the track itself becomes an audio track.
        if (track && all.size() == 1 && held.size() == 1 && isAudioSource(held.last())) {
            track->setTrackType(kAudioTrackType);
        } else {
            qCWarning(lcModel).noquote() << QStringLiteral("添加资源失败:资源类型与轨道类型不匹配!");
            return;
        }
    }

    SourceChangeList added, removed, changed;
    QVSourceList visiting;
    if (track) {
        // The list is reset before it is read so that it reflects the source just placed.
        // `visiting` is a separate list, so the modes can insert into it without changing the
        // track's own, and they rely on its being in start order.
        track->resetSources();
        visiting = track->sources();
    }
    const qsizetype i = visiting.indexOf(source);
    if (visiting.size() >= 2 && i >= 0) {
        const double srcStart = source->startTime();
        switch (handleType) {
        // The source gives way to the clip before it, then the later clips give way to the source.
        // With a previous clip ending at 4, a source of length 2 put at 3 moves to 4 and ends at
        // 6; a next clip at 5 overlaps by 1, so it and all after it move right by 1, keeping their
        // gaps.
        case SourceHandleTypeAfterPrevious: {
            if (i > 0) {
                const auto& previous = visiting[i - 1];
                if (source->startTime() < previous->endTime()) source->setStartTime(previous->endTime());
            }
            double overlap = 0;
            if (i + 1 < visiting.size() && visiting[i + 1]->startTime() < source->endTime())
                overlap = source->endTime() - visiting[i + 1]->startTime();
            for (qsizetype k = i + 1; k < visiting.size(); ++k) moveRight(visiting[k], overlap);
            break;
        }
        case SourceHandleTypeInsert: {
            const double srcEnd = source->endTime();
            if (i == 0) {
                const double next = visiting[1]->startTime();
                if (next < srcEnd)
                    for (qsizetype k = 1; k < visiting.size(); ++k)
                        if (visiting[k] != source) moveRight(visiting[k], srcEnd - next);
            } else {
                // Starts one clip before the source, as that is the one the source may fall
                // inside.
                for (qsizetype j = i - 1; j < visiting.size(); ++j) {
                    // Held by value, because the insert into `visiting` below would invalidate a
                    // reference.
                    const auto o = visiting[j];
                    if (o == source) continue;
                    const double oStart = o->startTime();
                    if (srcStart < oStart && oStart < srcEnd) {
                        for (qsizetype k = j; k < visiting.size(); ++k)
                            if (visiting[k] != source) moveRight(visiting[k], srcEnd - oStart);
                    } else if (oStart < srcStart && srcStart < o->endTime()) {
                        // The second piece continues the media where the first piece stops.
                        const double head = srcStart - oStart;
                        // For a clip from 0 to 10 and a source from 4 to 6, head is 4: the clip
                        // keeps 0 to 4 and the piece runs from 6 to 12. The piece's length must be
                        // taken before the clip is shortened.
                        auto piece = o->copy();
                        piece->setProject(o->project());
                        piece->setStartTime(srcEnd);
                        piece->setDuration(o->duration() - head);
                        piece->setTrimLocation(trimAfterHeadCut(*o, head));
                        o->setDuration(head);
                        appendToTimeline(piece);
                        visiting.insert(j, piece);
                        // After the insert the piece is at j and the shortened clip at j + 1, so
                        // the shift starts at j + 2 and does not move the piece twice.
                        for (qsizetype k = j + 2; k < visiting.size(); ++k)
                            if (visiting[k] != source) moveRight(visiting[k], source->duration());
                    } else if (oStart == srcStart) {
                        for (qsizetype k = j; k < visiting.size(); ++k)
                            if (visiting[k] != source) moveRight(visiting[k], source->duration());
                    }
                }
            }
            track->resetSources();
            break;
        }
        case SourceHandleTypeOverwrite: {
            const double srcEnd = source->endTime();
            for (const auto& o : visiting) {
                if (o == source || multiSources.contains(o)) continue;
                // Start order means no later clip can reach the source either.
                if (o->startTime() >= srcEnd) break;
                if (o->startTime() >= srcStart) {
                    // The record is taken before the clip is changed or removed, so that it holds
                    // the earlier state.
                    auto record = recordBefore(o);
                    if (o->endTime() <= srcEnd) {
                        removed.append(record);
                        removeSource(o, SourceHandleTypeOverwrite);
                    } else {
                        cutHead(o, srcEnd);
                        recordAfter(record);
                        changed.append(record);
                    }
                    continue;
                }
                if (o->endTime() <= srcStart) continue;
                if (o->endTime() <= srcEnd) {
                    auto record = recordBefore(o);
                    o->setDuration(std::abs(srcStart - o->startTime()));
                    recordAfter(record);
                    changed.append(record);
                    continue;
                }
                // The clip sticks out on both sides. Here the copy becomes the front and the
                // original keeps the back, the reverse of Insert: with a clip from 0 to 10 and a
                // source from 4 to 6, the copy lasts 4 and the original loses everything before 6.
                auto piece = o->copy();
                piece->setDuration(std::abs(srcStart - o->startTime()));
                piece->setProject(o->project());
                appendToTimeline(piece);
                added.append(recordBefore(piece));
                auto record = recordBefore(o);
                cutHead(o, srcEnd);
                recordAfter(record);
                changed.append(record);
                if (o->isLink())
                    if (const auto link = sourceLink()) {
                        // The new piece joins the original's link group, but only when exactly one
                        // group is found.
                        const auto groups = link->fetchSourceGroupWithSources({o});
                        if (groups.size() == 1) groups.first()->addSources({piece});
                    }
            }
            track->resetSources();
            break;
        }
        case SourceHandleTypePack:
            // Closes gaps and overlaps after the source; the source and the clips before it stay.
            // Going forward matters, as each start builds on the one just set.
            for (qsizetype k = i; k + 1 < visiting.size(); ++k)
                visiting[k + 1]->setStartTime(visiting[k]->startTime() + visiting[k]->duration());
            break;
        default:
            break;
        }
    }
    // Only Overwrite fills these lists; the other modes pass them empty even when clips have
    // moved.
    if (callBack) callBack(added, removed, changed);
}
