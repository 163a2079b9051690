// QVProject: tracks, the clip library, the track queries, clip removal and the per-clip files of the folder.
#include "model/QVProject.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

#include "model/QVContainer.h"
#include "model/QVFilterSource.h"
#include "model/QVProjectFiles.h"
#include "model/QVSourceLink.h"
#include "model/detail/QVModelLog.h"

namespace {

// Start-time order compares the start times at single precision, as stored documents hold them.
void sortByStart(QVSourceList& list)
{
    // Stable, so clips that tie keep their order in the list. Starts of 1.0 and 1.00000001 are the
    // same number as floats and therefore count as a tie.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return static_cast<float>(a->startTime()) < static_cast<float>(b->startTime());
    });
}

// Opens a gap at `index`, which is itself included: with index 2, a clip on track 2 goes to 3 and
// a clip on track 1 stays.
void raiseFrom(const QVSourceList& sources, qint64 index)
{
    for (const auto& s : sources)
        if (s->trackIndex() >= index) s->setTrackIndex(s->trackIndex() + 1);
}

} // namespace

// Looks up by place in the list, not by the track's stored number, so callers that pass a clip's
// track index rely on the two being equal. Out-of-range positions give nullptr.
std::shared_ptr<QVTrackItem> QVProject::trackAtPosition(qint64 position) const
{
    const QVTrackList list = tracks();
    if (position < 0 || position >= list.size()) return nullptr;
    return list.at(position);
}

// Moves a track's number and those of its sources together. The track queries match on the number
// held by each source, so changing the track alone would leave its clips behind on the old number.
void QVProject::renumberTrack(const std::shared_ptr<QVTrackItem>& track, qint64 index)
{
    track->setTrackIndex(index);
    for (const auto& s : track->sources()) s->setTrackIndex(index);
}

std::shared_ptr<QVTrackItem> QVProject::addTrack()
{
    return addTrackAtIndex(tracks().size());
}

std::shared_ptr<QVTrackItem> QVProject::addTrackWithType(qint64 trackType)
{
    return addTrackAtIndex(tracks().size(), trackType);
}

std::shared_ptr<QVTrackItem> QVProject::addTrackAtIndex(qint64 index)
{
    return addTrackAtIndex(index, QVTrackItem::kTrackTypeVideo);
}

// Inserts a new track and shifts everything at or above it by one. With tracks 0, 1 and 2, index 1
// turns the old 1 and 2 into 2 and 3, while index 9 is clamped to 3 and appends.
std::shared_ptr<QVTrackItem> QVProject::addTrackAtIndex(qint64 index, qint64 trackType)
{
    const QVTrackList list = tracks();
    index = std::clamp<qint64>(index, 0, list.size());
    // Only the track's own number changes here. The passes over the project's lists below raise
    // the clips, and renumberTrack would move them a second time.
    for (qint64 p = index; p < list.size(); ++p) list[p]->setTrackIndex(list[p]->trackIndex() + 1);
    raiseFrom(assetClips(), index);
    raiseFrom(annotations(), index);
    for (const auto& f : filterSources())
        if (f->trackIndex() >= index) f->setTrackIndex(f->trackIndex() + 1);
    auto track = QVTrackItem::create();
    track->setProject(shared_from_this());
    // Must be set before addTrack, which takes the insert position from it.
    track->setTrackIndex(index);
    track->setTrackType(trackType);
    addTrack(track);
    return track;
}

// Inserts at the position the track itself names and leaves the numbers of the other tracks alone.
// Making room, or renumbering afterwards, is up to the caller.
void QVProject::addTrack(const std::shared_ptr<QVTrackItem>& track)
{
    if (!track) return;
    track->setProject(shared_from_this());
    tracks_.with([&](QVTrackList& list) {
        const qint64 at = std::clamp<qint64>(track->trackIndex(), 0, list.size());
        list.insert(at, track);
    });
    save(true);
}

// Makes room first, then inserts. The later tracks move up through renumberTrack, which takes
// along just the sources each of them holds. A negative track index starts the shift at 0.
void QVProject::addTrackWithItem(const std::shared_ptr<QVTrackItem>& track)
{
    if (!track) return;
    const QVTrackList list = tracks();
    for (qint64 p = std::max<qint64>(track->trackIndex(), 0); p < list.size(); ++p)
        renumberTrack(list[p], list[p]->trackIndex() + 1);
    addTrack(track);
}

// Each track goes in at its own index, then all numbers are rewritten from the final positions:
// adding C with index 1 to A, B gives A, C, B numbered 0, 1, 2. The sources are reset in a
// separate pass, once every number is final.
void QVProject::addTracks(const QVTrackList& added)
{
    for (const auto& track : added) addTrack(track);
    const QVTrackList list = tracks();
    for (qint64 p = 0; p < list.size(); ++p) renumberTrack(list[p], p);
    for (const auto& track : list) track->resetSources();
}

void QVProject::removeTrackAtIndex(qint64 index)
{
    const auto track = trackAtPosition(index);
    if (!track) return;
    track->resetSources();
    // The clips go while the track is still in the list, because removeSources finds the track to
    // reset by position.
    for (const auto& s : track->sources()) removeSource(s, kSourceMoveHandleType);
    // Has to come before the renumbering below. After it, the clips of the next track carry this
    // same index, and a selected clip there would be taken for one of the removed track.
    if (const auto current = currentSource(); current && current->trackIndex() == index) {
        current->setSelected(false);
        currentSource_.set(nullptr);
    }
    const QVTrackList list = tracks();
    // The snapshot still contains the removed track, so each later position p becomes p - 1:
    // removing 1 out of 0 to 3 turns 2 and 3 into 1 and 2.
    for (qint64 p = index + 1; p < list.size(); ++p) renumberTrack(list[p], p - 1);
    tracks_.with([&](QVTrackList& l) { l.removeAll(track); });
    resetDuration();
    save(true);
}

// Clips of all the given tracks are removed before any track leaves the list, so positions and
// track numbers still agree during that work. The remaining tracks are then numbered by position:
// dropping 1 and 2 out of 0 to 3 turns 3 into 1.
void QVProject::removeTracks(const QVTrackList& removed)
{
    for (const auto& track : removed) {
        if (!track) continue;
        track->resetSources();
        for (const auto& s : track->sources()) removeSource(s, kSourceMoveHandleType);
    }
    tracks_.with([&](QVTrackList& l) {
        for (const auto& track : removed) l.removeAll(track);
    });
    const QVTrackList list = tracks();
    for (qint64 p = 0; p < list.size(); ++p) renumberTrack(list[p], p);
    resetDuration();
    save(true);
}

// Renumbers only the tracks between the two places. Moving 3 to 1 turns 1 and 2 into 2 and 3;
// moving 1 to 3 turns 2 and 3 into 1 and 2. Positions out of range change nothing.
void QVProject::moveTrackIndex(qint64 from, qint64 to)
{
    const QVTrackList list = tracks();
    if (from < 0 || from >= list.size() || to < 0 || to >= list.size()) return;
    const auto moved = list[from];
    renumberTrack(moved, to);
    if (to < from) {
        for (qint64 p = to; p < from; ++p) renumberTrack(list[p], p + 1);
    } else if (from < to) {
        for (qint64 p = from + 1; p <= to; ++p) renumberTrack(list[p], p - 1);
    }
    tracks_.with([&](QVTrackList& l) {
        // `to` counts in the list after removal. For A, B, C, D with B moved to 3, the removal
        // leaves A, C, D and the insert at 3 gives A, C, D, B.
        l.removeAll(moved);
        l.insert(std::clamp<qint64>(to, 0, l.size()), moved);
    });
    save(true);
}

void QVProject::addSourceToLibrary(const std::shared_ptr<QVSource>& source)
{
    if (!source) return;
    // The library keeps its own object, separate from the clip passed in.
    auto copy = source->copy();
    sourceLibrary_.with([&](QVSourceList& l) { l.append(copy); });
    save(true);
}

void QVProject::removeSourceAtLibrary(const std::shared_ptr<QVSource>& source)
{
    if (!source) return;
    // Matches by pointer, so the caller must pass the object held in the library, not the clip it
    // was copied from.
    sourceLibrary_.with([&](QVSourceList& l) { l.removeAll(source); });
    removeFileWithSource(source);
    save(true);
}

// Because the sort is stable, sources with equal starts come out as clips, then filters, then
// annotations, the order in which they are gathered.
QVSourceList QVProject::fetchSourcesAtTrackIndex(qint64 trackIndex) const
{
    QVSourceList found;
    for (const auto& s : assetClips())
        if (s->trackIndex() == trackIndex) found.append(s);
    for (const auto& f : filterSources())
        if (f->trackIndex() == trackIndex) found.append(f);
    for (const auto& s : annotations())
        if (s->trackIndex() == trackIndex) found.append(s);
    sortByStart(found);
    return found;
}

QVSourceList QVProject::fetchClipSourcesAtTrackIndex(qint64 trackIndex) const
{
    QVSourceList found;
    for (const auto& s : assetClips())
        if (s->trackIndex() == trackIndex) found.append(s);
    sortByStart(found);
    // Although the method is const, it writes to the clips: each container gets the clip's place
    // within this track, counted from 0.
    for (qsizetype i = 0; i < found.size(); ++i) found[i]->container()->setIndex(i);
    return found;
}

// Uses `source` only to choose which list to put in order, so it also works for one that has just
// been removed.
QVSourceList QVProject::updateSourceOrder(const std::shared_ptr<QVSource>& source)
{
    if (!source) return {};
    QVSourceList list;
    if (source->isClipSource()) {
        assetClips_.with([&](QVSourceList& l) {
            sortByStart(l);
            list = l;
            // Gives the result its own storage while the guarded list is still held. The elements
            // remain pointers to the same clips.
            list.detach();
        });
        // Returns before the numbering below, which would count clips across all tracks;
        // fetchClipSourcesAtTrackIndex numbers them per track.
        return list;
    }
    if (source->sourceType() == QVSource::kSourceTypeFilter) {
        filterSources_.with([&](QVFilterSourceList& l) {
            std::stable_sort(l.begin(), l.end(), [](const auto& a, const auto& b) {
                return static_cast<float>(a->startTime()) < static_cast<float>(b->startTime());
            });
            for (const auto& f : l) list.append(f);
        });
    } else {
        list = annotations();
    }
    for (qsizetype i = 0; i < list.size(); ++i) list[i]->container()->setIndex(i);
    return list;
}

// Tries all three lists, so the caller need not know the kind of source; a list without it is
// unchanged.
void QVProject::removeFromLists(const std::shared_ptr<QVSource>& source)
{
    assetClips_.with([&](QVSourceList& l) { l.removeAll(source); });
    annotations_.with([&](QVSourceList& l) { l.removeAll(source); });
    filterSources_.with([&](QVFilterSourceList& l) {
        l.removeIf([&](const auto& f) { return f == source; });
    });
}

void QVProject::removeSource(const std::shared_ptr<QVSource>& source, qint32 handleType)
{
    // Needed although removeSources skips null entries: a list holding one null is not empty and
    // would still reset the duration and save.
    if (!source) return;
    removeSources({source}, handleType);
}

// The per-source work comes first; the link update, duration and save then run once for the whole
// batch.
void QVProject::removeSources(const QVSourceList& sources, qint32 /*handleType*/)
{
    if (sources.isEmpty()) return;
    for (const auto& source : sources) {
        if (!source) continue;
        removeFileWithSource(source);
        removeFromLists(source);
        // The removed source keeps its track number, which still leads to its track. The reset
        // follows the removal from the lists.
        if (const auto track = trackAtPosition(source->trackIndex())) track->resetSources();
        updateSourceOrder(source);
    }
    if (const auto link = sourceLink()) link->updateSourceLink();
    resetDuration();
    save(true);
}

void QVProject::removeFileWithSource(const std::shared_ptr<QVSource>& source)
{
    if (!source) return;
    const QString path =
        QVProjectFiles::storedFilePath(projectPath(), source->parameterFileName() + QStringLiteral(".plist"));
    if (path.isEmpty()) return;
    QVProjectFiles::removeEntry(path);
}

bool QVProject::removeFileWithPath(const QString& path)
{
    if (!QVProjectFiles::entryExists(path)) return false;
    std::error_code ec;
    // Deletes a folder with all its contents. On an error remove_all returns the largest count,
    // which is also above 0, so the error code must be checked too.
    return std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ec) > 0 && !ec;
}

bool QVProject::isExistsAtPath(const QString& path) const
{
    return QVProjectFiles::entryExists(path);
}
