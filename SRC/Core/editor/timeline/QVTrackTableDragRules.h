#pragma once

#include <algorithm>

#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <functional>
#include <optional>

#include "Core/editor/timeline/QVAdsorptionItem.h"
#include "Core/editor/timeline/QVTrackIndexPath.h"

// A cell of the track table as the drag rules see it: its path, frame and start rectangle (document y-up
// points), its content insets (left and right are used), whether it shows (clip) and whether its track is locked
// (track cell). `id` is the caller's handle for the cell. Plain value.
struct QVTrackTableCellRecord {
    quintptr id = 0;
    QVTrackIndexPath indexPath;
    QRectF frame;
    QRectF startRect;
    QMarginsF inset;
    bool visible = true;
    bool lock = false;
};

// The track table's rules for dragging without widgets: the target track of a clip or track drag, the group and
// left limits, snapping, trims, the re-keying of the clip cache by position after a move, and the frames and
// cache re-keying of a track reorder. Plain functions; main thread.
namespace QVTrackTableDragRules {

constexpr double kMinimumWidth = 20;

// The part of a frame that shows the clip: x plus the left inset, the width less both insets.
QRectF contentRect(const QRectF& frame, const QMarginsF& inset);
// Whether two rectangles overlap with a positive area (touching edges do not).
bool meets(const QRectF& a, const QRectF& b);

// The proposed frame kept on an unlocked track, x >= 0, width >= 20; the target track follows the row whose
// start rectangle holds the mouse's y (none keeps the previous one) and a selection of two or more clips stays
// inside its section. `dragIndexPath` is read and updated; `selection` are the selected clips' paths.
struct TrackCorrection {
    const QVTrackTableCellRecord* dragged = nullptr;
    double mouseY = 0;
    QList<QVTrackTableCellRecord> trackCells;
    QList<QVTrackIndexPath> selection;
    std::function<qint64(qint64)> rowsInSection;
};
QRectF correctionTrackFrame(const QRectF& proposed, const TrackCorrection& in,
                            std::optional<QVTrackIndexPath>& dragIndexPath);
// The first track cell with the section and track row of `path` (clip row ignored), or none.
const QVTrackTableCellRecord* fetchTrackCell(const QList<QVTrackTableCellRecord>& trackCells,
                                             const QVTrackIndexPath& path);
bool isChangeTrackIndexPath(const std::optional<QVTrackIndexPath>& from, const QVTrackIndexPath& to);
bool isExistLockTrack(const QList<QVTrackTableCellRecord>& trackCells, const QVTrackIndexPath& a,
                      const QVTrackIndexPath& b);

// The snap points of a move: the start and end edges (from the start rectangles) of every clip whose catch area
// meets `visible`, and time zero, always. `tableHeight` is the height of time zero's catch area.
QList<QVAdsorptionItem> fetchAnnotationAdsorptionPoints(const QList<QVTrackTableCellRecord>& clips,
                                                        const QRectF& visible, double tableHeight, double margin);
struct Adsorption {
    QRectF frame;
    bool head = false;
    bool tail = false;
};
// Snaps a moved frame: the points in ascending x, the first that catches the clip's start (tried first) or end
// edge decides.
Adsorption sourceViewAdsorption(const QRectF& frame, const QMarginsF& inset, QList<QVAdsorptionItem> points,
                                double margin);

// Stops a group (or a single clip) where its leftmost clip's content starts at x 0: `snapped` with x changed when
// the leftmost clip already sits at x <= 0 and the mouse goes further left. `proposedX` is the dragged cell's
// proposed frame x; `group` the selection's cells (the dragged one included or not).
QRectF limitGroupLeft(const QRectF& snapped, double proposedX, const QVTrackTableCellRecord& dragged,
                      const QList<QVTrackTableCellRecord>& group);

// The clip cache keyed anew by position after a move: per track, the clips that meet its row in ascending x,
// each followed by its piece (a cut preview's second part), counted from 0. Cells that meet no row are left out.
struct RekeyCell {
    quintptr id = 0;
    QRectF frame;
    quintptr tempId = 0; // the cell's piece, 0 when none
};
QHash<QVTrackIndexPath, quintptr> resetAllSourceData(const QList<RekeyCell>& cells,
                                                     const QList<QPair<QVTrackIndexPath, QRectF>>& trackRects);

// Track reorder: the frame of a section's track cell of row `row` (start rectangle `start`) while the cell of
// row `dragged`, `height` high, is over row `target`. Rows between the two make room; the others stay.
QRectF reorderFrame(qint64 row, const QRectF& start, qint64 dragged, qint64 target, double height);
// The floating picture's x: the corrected x kept within half the width either side.
double reorderPictureX(double x, double width);

// A mirrored reorder from `from` to `to` (track paths): the track and clip caches keyed anew from their
// snapshots, rows between the two shifted by one. Entries the move does not overwrite stay as they were.
void mirrorReorder(const QVTrackIndexPath& from, const QVTrackIndexPath& to,
                   const QHash<QVTrackIndexPath, quintptr>& trackSnapshot,
                   const QHash<QVTrackIndexPath, quintptr>& sourceSnapshot, QHash<QVTrackIndexPath, quintptr>& tracks,
                   QHash<QVTrackIndexPath, quintptr>& sources);
// Moves the element at `from` to position `to` (both clamped to the list).
template <typename T> QList<T> movedRecord(QList<T> list, qint64 from, qint64 to) {
    if (from < 0 || from >= list.size() || list.isEmpty()) return list;
    to = std::clamp<qint64>(to, 0, list.size() - 1);
    list.move(from, to);
    return list;
}

} // namespace QVTrackTableDragRules
