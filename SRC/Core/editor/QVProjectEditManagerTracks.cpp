// The track side of the edit manager: the search for a free track, the limits, and the track operations.
#include "Core/editor/QVProjectEditManager.h"

#include <algorithm>

#include "model/QVProject.h"

namespace {

constexpr qint64 kMaxVideoTracks = 5;
constexpr qint64 kMaxAudioTracks = 10;
// Each minimum is one above the matching kept count: 3 video tracks may shrink to 2, and 2 audio
// tracks to 1. Change them in pairs, because isCanDelete relies on the minimum alone while
// isCanDeleteEmptyTrack uses both.
constexpr qint64 kMinVideoTracksToDelete = 3;
constexpr qint64 kMinAudioTracksToDelete = 2;
constexpr qint64 kKeptVideoTracks = 2;
constexpr qint64 kKeptAudioTracks = 1;

qint64 countOfType(const QVTrackList& tracks, qint64 type)
{
    return std::count_if(tracks.begin(), tracks.end(), [type](const auto& t) { return t->trackType() == type; });
}

// Gives 0 for a position outside the list, so the move checks can ask for a neighbour beyond
// either end without testing first. They rely on 0 being different from both track type constants.
qint64 typeAt(const QVTrackList& tracks, qint64 position)
{
    return position >= 0 && position < tracks.size() ? tracks[position]->trackType() : 0;
}

// No clip of the track covers the time (both ends included).
bool isFreeAt(const QVProject& project, qint64 position, double t)
{
    const QVSourceList sources = project.fetchSourcesAtTrackIndex(position);
    return std::none_of(sources.begin(), sources.end(),
                        [t](const auto& s) { return s->startTime() <= t && t <= s->endTime(); });
}

} // namespace

// Finds an existing track for a clip that starts at startTime, or returns null when none suits; it
// never creates one. The list is expected to hold the audio tracks first and the video tracks
// after them. For audio, audio, video, video the scan stops at b = 1, so video is searched over
// positions 2 and 3, and audio over 1, then 0. Only the start time is tested, so a clip that
// begins later on the track does not rule it out.
std::shared_ptr<QVTrackItem> QVProjectEditManager::needAddTrack(qint64 trackType, double startTime) const
{
    const auto current = project();
    if (!current) return nullptr;
    const QVTrackList tracks = current->tracks();
    const qint64 n = tracks.size();
    // The last track of the first run of one type: the top audio track in the editor's layout.
    qint64 b = 0;
    while (b + 1 < n && tracks[b + 1]->trackType() == tracks[0]->trackType()) ++b;
    const auto usable = [&](qint64 p) { return !tracks[p]->isLock() && isFreeAt(*current, p, startTime); };
    if (trackType == QVTrackItem::kTrackTypeVideo) {
        if (b + 1 >= n) return nullptr;
        if (current->fetchSourcesAtTrackIndex(b + 1).isEmpty()) return tracks[b + 1];
        for (qint64 p = b + 1; p < n; ++p)
            if (usable(p)) return tracks[p];
        return nullptr;
    }
    if (trackType == QVTrackItem::kTrackTypeAudio) {
        if (b >= n) return nullptr;
        if (current->fetchSourcesAtTrackIndex(b).isEmpty()) return tracks[b];
        for (qint64 p = b; p >= 0; --p)
            if (usable(p)) return tracks[p];
        return nullptr;
    }
    return nullptr;
}

bool QVProjectEditManager::isCanAddTrack(qint64 trackType) const
{
    const auto current = project();
    if (!current) return false;
    const QVTrackList tracks = current->tracks();
    if (trackType == QVTrackItem::kTrackTypeVideo) return countOfType(tracks, trackType) < kMaxVideoTracks;
    if (trackType == QVTrackItem::kTrackTypeAudio) return countOfType(tracks, trackType) < kMaxAudioTracks;
    return false;
}

// Reuses what needAddTrack finds, ignoring trackIndex, and otherwise creates a track at that
// index. The limits are not consulted, so a caller that must keep them asks isCanAddTrack
// beforehand.
std::shared_ptr<QVTrackItem> QVProjectEditManager::addAutoTrack(qint64 trackType, qint64 trackIndex,
                                                                double startTime, const TrackCompletion& complete)
{
    auto track = needAddTrack(trackType, startTime);
    if (!track) {
        track = QVTrackItem::create();
        track->setTrackType(trackType);
        track->setTrackIndex(trackIndex);
        // The empty completion keeps the caller's callback to a single run, below, for a reused
        // and a new track alike.
        addTracks({track}, false, {});
    }
    if (complete) complete(true, {track});
    return track;
}

// Picks the unlocked track of the type nearest the border between audio and video: audio from the
// highest position down, video from the lowest up. Clips on it are not examined. When none is
// found and the limit allows, it returns a new track that is not yet in the project and that the
// caller has to add. The completion's list holds only such a new track and is empty otherwise.
std::shared_ptr<QVTrackItem> QVProjectEditManager::isCanAddSourceAtHeadWithTrackType(
    qint64 trackType, const TrackCompletion& complete) const
{
    const auto current = project();
    const QVTrackList tracks = current ? current->tracks() : QVTrackList();
    const qint64 n = tracks.size();
    const auto take = [&](qint64 p) { return tracks[p]->trackType() == trackType && !tracks[p]->isLock(); };
    std::shared_ptr<QVTrackItem> found;
    if (trackType == QVTrackItem::kTrackTypeAudio) {
        for (qint64 p = n - 1; p >= 0 && !found; --p)
            if (take(p)) found = tracks[p];
    } else if (trackType == QVTrackItem::kTrackTypeVideo) {
        for (qint64 p = 0; p < n && !found; ++p)
            if (take(p)) found = tracks[p];
    }
    if (found || !isCanAddTrack(trackType)) {
        if (complete) complete(true, {});
        return found;
    }
    auto track = QVTrackItem::create();
    track->setTrackType(trackType);
    // A new video track goes on top, after the n present ones; a new audio track goes to the
    // bottom.
    track->setTrackIndex(trackType == QVTrackItem::kTrackTypeVideo ? n : 0);
    if (complete) complete(true, {track});
    return track;
}

void QVProjectEditManager::addTracks(const QVTrackList& tracks, bool, const TrackCompletion& complete)
{
    if (const auto current = project()) {
        current->addTracks(tracks);
        current->publishSnapshot();
    }
    if (complete) complete(true, tracks);
}

void QVProjectEditManager::deleteTracks(const QVTrackList& tracks, bool, const TrackCompletion& complete)
{
    if (const auto current = project()) {
        current->removeTracks(tracks);
        current->publishSnapshot();
    }
    if (complete) complete(true, tracks);
}

// For a move from 1 to 4 the completion gets the tracks now at 2, 3, 1 and 4, in that order. Equal
// positions move nothing, but the snapshot is still published and the one track is reported once.
void QVProjectEditManager::moveTrackIndex(qint64 from, qint64 to, bool, const TrackCompletion& complete)
{
    QVTrackList moved;
    if (const auto current = project()) {
        if (from != to) current->moveTrackIndex(from, to);
        current->publishSnapshot();
        // Read after the move, so the positions below refer to the new order.
        const QVTrackList tracks = current->tracks();
        const auto at = [&](qint64 p) { return p >= 0 && p < tracks.size() ? tracks[p] : nullptr; };
        // The tracks in between shifted by one; then those now at the source and the target position.
        for (qint64 p = std::min(from, to) + 1; p < std::max(from, to); ++p)
            if (auto t = at(p)) moved.append(t);
        if (auto t = at(from)) moved.append(t);
        if (auto t = at(to); t && from != to) moved.append(t);
    }
    if (complete) complete(true, moved);
}

bool QVProjectEditManager::isCanDelete(const std::shared_ptr<QVTrackItem>& track) const
{
    const auto current = project();
    if (!track || !current) return false;
    const QVTrackList tracks = current->tracks();
    if (track->trackType() == QVTrackItem::kTrackTypeAudio)
        return countOfType(tracks, QVTrackItem::kTrackTypeAudio) >= kMinAudioTracksToDelete;
    if (track->trackType() == QVTrackItem::kTrackTypeVideo)
        return countOfType(tracks, QVTrackItem::kTrackTypeVideo) >= kMinVideoTracksToDelete;
    return false;
}

// Tells whether at least one empty track could go without breaking the kept counts. The argument
// plays no part; the whole project is examined.
bool QVProjectEditManager::isCanDeleteEmptyTrack(const std::shared_ptr<QVTrackItem>&) const
{
    const auto current = project();
    if (!current) return false;
    const QVTrackList tracks = current->tracks();
    // Collects empty tracks of one type in index order while more than `kept` tracks of it would stay.
    const auto collect = [&](qint64 type, qint64 minimum, qint64 kept) {
        const qint64 count = countOfType(tracks, type);
        if (count < minimum) return 0;
        // An int, to match the literal 0 returned above: the lambda's return type is deduced, and
        // both returns must agree.
        int collected = 0;
        // With 3 video tracks and 2 kept, 3 - 0 > 2 lets one empty track be collected, then 3 - 1
        // > 2 fails and the loop ends.
        for (qint64 p = 0; p < tracks.size() && count - collected > kept; ++p) {
            if (tracks[p]->trackType() == type && current->fetchSourcesAtTrackIndex(p).isEmpty()) ++collected;
        }
        return collected;
    };
    return collect(QVTrackItem::kTrackTypeAudio, kMinAudioTracksToDelete, kKeptAudioTracks) +
               collect(QVTrackItem::kTrackTypeVideo, kMinVideoTracksToDelete, kKeptVideoTracks) >
           0;
}

// A video track may rise whenever anything lies above it, as video fills the top of the list. An
// audio track needs another audio track directly above, otherwise it would cross into the video
// tracks. trackIndex() is taken as the position in the list.
bool QVProjectEditManager::isCanMoveUp(const std::shared_ptr<QVTrackItem>& track) const
{
    const auto current = project();
    if (!track || !current) return false;
    const QVTrackList tracks = current->tracks();
    const qint64 index = track->trackIndex();
    if (track->trackType() == QVTrackItem::kTrackTypeVideo) return index + 1 < tracks.size();
    if (track->trackType() == QVTrackItem::kTrackTypeAudio)
        return typeAt(tracks, index + 1) == QVTrackItem::kTrackTypeAudio;
    return false;
}

// Mirror of isCanMoveUp: the audio track at 0 stays there, and a video track needs a video track
// directly below.
bool QVProjectEditManager::isCanMoveDown(const std::shared_ptr<QVTrackItem>& track) const
{
    const auto current = project();
    if (!track || !current) return false;
    const QVTrackList tracks = current->tracks();
    const qint64 index = track->trackIndex();
    if (track->trackType() == QVTrackItem::kTrackTypeAudio) return index > 0;
    if (track->trackType() == QVTrackItem::kTrackTypeVideo)
        return typeAt(tracks, index - 1) == QVTrackItem::kTrackTypeVideo;
    return false;
}
