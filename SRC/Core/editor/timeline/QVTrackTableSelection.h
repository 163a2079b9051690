#pragma once

#include <QList>
#include <functional>

#include "Core/editor/timeline/QVTrackIndexPath.h"
#include "Core/editor/timeline/QVTrackTableModifierState.h"

// The track table's two selections over cell handles (the caller's ids, never 0): at most one track cell, and
// clip cells in the order they were added. A press on a track toggles it alone; a press on a clip toggles it with
// Command (its linked clips come along), selects it alone with Shift, and otherwise keeps a selection that holds
// it or selects it alone with its linked clips. Each selection cleared or made is reported with its paths.
// Owned by its table; main thread.
class QVTrackTableSelection {
public:
    using Id = quintptr;
    using Paths = QList<QVTrackIndexPath>;

    // What the selection asks of its table. Reports may be left empty.
    struct Host {
        std::function<bool(Id)> isSelected;
        std::function<void(Id, bool)> setSelected;
        std::function<QVTrackIndexPath(Id)> indexPath;
        std::function<Id(const QVTrackIndexPath&)> cachedTrackCell;  // 0 none
        std::function<Id(const QVTrackIndexPath&)> cachedSourceCell; // 0 none
        // The cells of the clips linked with this cell's clip (its own among them), in group order.
        std::function<QList<Id>(Id)> linkedCells;
        std::function<void(const Paths&)> didSelectTracks, didDeselectTracks, didSelectSources, didDeselectSources;
    };

    explicit QVTrackTableSelection(Host host) : host_(std::move(host)) {}

    QVTrackTableModifierState& modifiers() { return modifiers_; }
    const QVTrackTableModifierState& modifiers() const { return modifiers_; }

    // A press on a cell (state 1 of its selection).
    void pressTrack(Id cell);
    void pressSource(Id cell);
    // A press on the table outside every cell: the clip selection is emptied and its cells lose their looks.
    void pressEmpty();

    void selectTracks(const Paths& paths);
    void selectSources(const Paths& paths);
    void cancelAllSelect();
    void cancelTrackCellSelect();
    void cancelSourceCellSelect();

    const QList<Id>& tracks() const { return tracks_; }
    const QList<Id>& sources() const { return sources_; }
    // Replaces the clip selection without any look or report (a drag makes the dragged cell its only member).
    void setSources(QList<Id> ids) { sources_ = std::move(ids); }
    // Forgets a cell that leaves the table.
    void forget(Id cell);

private:
    void selectedTrackCell(Id cell);
    void selectedSourceCell(Id cell);
    void addSourceLink(Id cell);
    Paths paths(const QList<Id>& ids) const;
    void setSelected(Id id, bool v) {
        if (host_.setSelected) host_.setSelected(id, v);
    }
    bool isSelected(Id id) const { return host_.isSelected && host_.isSelected(id); }

    Host host_;
    QVTrackTableModifierState modifiers_;
    QList<Id> tracks_;
    QList<Id> sources_;
};
