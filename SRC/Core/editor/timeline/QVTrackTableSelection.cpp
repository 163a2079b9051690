/*
 * Keeps the track and clip selections exclusive: selecting in one first cancels the other, which
 * takes the looks off, reports the deselection and only then empties the list. A cell's look lives
 * with the host and its membership in the lists here, so a change has to reach both. The press
 * methods report the new selection afterwards, while selectTracks and selectSources run the same
 * steps without that report.
 */
#include "Core/editor/timeline/QVTrackTableSelection.h"

QVTrackTableSelection::Paths QVTrackTableSelection::paths(const QList<Id>& ids) const {
    Paths out;
    out.reserve(ids.size());
    for (Id id : ids) out.append(host_.indexPath(id));
    return out;
}

void QVTrackTableSelection::cancelTrackCellSelect() {
    for (Id id : tracks_)
        if (isSelected(id)) setSelected(id, false);
    // Must come before the clear, as the paths are built from the list. It is sent even when
    // nothing was selected, with an empty list.
    if (host_.didDeselectTracks) host_.didDeselectTracks(paths(tracks_));
    tracks_.clear();
}

void QVTrackTableSelection::cancelSourceCellSelect() {
    for (Id id : sources_) {
        if (isSelected(id)) setSelected(id, false);
        // The table may now hold another cell at the selected cell's path; that one loses its
        // selected look too.
        const Id now = host_.cachedSourceCell ? host_.cachedSourceCell(host_.indexPath(id)) : 0;
        if (now && now != id && isSelected(now)) setSelected(now, false);
    }
    if (host_.didDeselectSources) host_.didDeselectSources(paths(sources_));
    sources_.clear();
}

void QVTrackTableSelection::cancelAllSelect() {
    cancelTrackCellSelect();
    cancelSourceCellSelect();
}

void QVTrackTableSelection::selectedTrackCell(Id cell) {
    cancelSourceCellSelect();
    // A second press leaves no track selected, and pressTrack then reports an empty list.
    if (tracks_.contains(cell)) {
        setSelected(cell, false);
        tracks_.clear();
        return;
    }
    for (Id id : tracks_) setSelected(id, false);
    tracks_ = {cell};
    setSelected(cell, true);
}

void QVTrackTableSelection::selectedSourceCell(Id cell) {
    cancelTrackCellSelect();
    if (modifiers_.holdCommand()) {
        if (sources_.contains(cell)) {
            setSelected(cell, false);
            sources_.removeAll(cell);
        } else {
            setSelected(cell, true);
            sources_.append(cell);
        }
        addSourceLink(cell);
        return;
    }
    if (modifiers_.holdShift()) {
        for (Id id : sources_) setSelected(id, false);
        sources_ = {cell};
        setSelected(cell, true);
        return;
    }
    if (sources_.contains(cell)) return;
    for (Id id : sources_) setSelected(id, false);
    sources_ = {cell};
    setSelected(cell, true);
    addSourceLink(cell);
}

void QVTrackTableSelection::addSourceLink(Id cell) {
    if (!host_.linkedCells) return;
    for (Id id : host_.linkedCells(cell)) {
        // Zero means no cell and must never enter the list.
        if (!id) continue;
        setSelected(id, true);
        // The pressed cell is among its own linked cells, so without this test it would be listed
        // twice.
        if (!sources_.contains(id)) sources_.append(id);
    }
}

void QVTrackTableSelection::pressTrack(Id cell) {
    selectedTrackCell(cell);
    if (host_.didSelectTracks) host_.didSelectTracks(paths(tracks_));
}

void QVTrackTableSelection::pressSource(Id cell) {
    selectedSourceCell(cell);
    if (host_.didSelectSources) host_.didSelectSources(paths(sources_));
}

// Sends no deselect report and leaves the track selection alone, unlike cancelAllSelect.
void QVTrackTableSelection::pressEmpty() {
    for (Id id : sources_)
        if (isSelected(id)) setSelected(id, false);
    sources_.clear();
}

void QVTrackTableSelection::selectTracks(const Paths& list) {
    cancelTrackCellSelect();
    for (const auto& p : list) {
        // Each cached cell replaces the one before, so of several different ones the last stays. A
        // path without a cell still cancels the clip selection.
        const Id id = host_.cachedTrackCell ? host_.cachedTrackCell(p) : 0;
        if (id)
            selectedTrackCell(id);
        else
            cancelSourceCellSelect();
    }
}

void QVTrackTableSelection::selectSources(const Paths& list) {
    cancelSourceCellSelect();
    for (const auto& p : list) {
        const Id id = host_.cachedSourceCell ? host_.cachedSourceCell(p) : 0;
        // Held modifiers count here as well: with Command, different clips add up instead of
        // replacing each other.
        if (id) selectedSourceCell(id);
    }
}

// Drops the handle without touching its look or reporting, so that later reports do not ask the
// host for its path.
void QVTrackTableSelection::forget(Id cell) {
    tracks_.removeAll(cell);
    sources_.removeAll(cell);
}
