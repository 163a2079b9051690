/*
 * Computes where dragged clips and tracks land and how the caches are keyed afterwards. For a
 * clip, correctionTrackFrame chooses the row and limits the frame, sourceViewAdsorption pulls it
 * to points such as those fetchAnnotationAdsorptionPoints collects, and limitGroupLeft stops a
 * group at time zero; resetAllSourceData then derives cache keys from the positions. For a track,
 * reorderFrame shifts the rows and mirrorReorder the keys. Distances are judged against start
 * rectangles, and the one state carried between calls is the caller's dragIndexPath.
 */
#include "Core/editor/timeline/QVTrackTableDragRules.h"

#include <algorithm>
#include <cmath>

namespace QVTrackTableDragRules {

namespace {

// Half-open, as a row's start rectangle shares its edges with the next row.
bool holds(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// Leaves out the clip row, unlike the path's own operator<, so clips on one track count as equal.
bool pathBefore(const QVTrackIndexPath& a, const QVTrackIndexPath& b) {
    return a.section != b.section ? a.section < b.section : a.trackRow < b.trackRow;
}

} // namespace

bool meets(const QRectF& a, const QRectF& b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

QRectF contentRect(const QRectF& f, const QMarginsF& inset) {
    return {f.x() + inset.left(), f.y(), f.width() - inset.left() - inset.right(), f.height()};
}

// The result points into `trackCells` and lasts no longer than that list.
const QVTrackTableCellRecord* fetchTrackCell(const QList<QVTrackTableCellRecord>& trackCells,
                                             const QVTrackIndexPath& path) {
    for (const auto& c : trackCells)
        if (c.indexPath.section == path.section && c.indexPath.trackRow == path.trackRow) return &c;
    return nullptr;
}

// An empty `from` or a different section counts as no change. correctionTrackFrame then leaves
// dragIndexPath alone, so the caller has to set it before the first call of a drag.
bool isChangeTrackIndexPath(const std::optional<QVTrackIndexPath>& from, const QVTrackIndexPath& to) {
    return from && from->section == to.section && from->trackRow != to.trackRow;
}

bool isExistLockTrack(const QList<QVTrackTableCellRecord>& trackCells, const QVTrackIndexPath& a,
                      const QVTrackIndexPath& b) {
    const auto* ca = fetchTrackCell(trackCells, a);
    const auto* cb = fetchTrackCell(trackCells, b);
    // A path without a track cell counts as unlocked.
    return (ca && ca->lock) || (cb && cb->lock);
}

QRectF correctionTrackFrame(const QRectF& proposed, const TrackCorrection& in,
                            std::optional<QVTrackIndexPath>& dragIndexPath) {
    const QVTrackTableCellRecord& dragged = *in.dragged;
    std::optional<QVTrackIndexPath> target = dragIndexPath;
    for (const auto& c : in.trackCells) {
        // The probe takes the cell's own x, so the mouse's y alone picks the row.
        if (holds(c.startRect, {c.startRect.x(), in.mouseY})) {
            target = c.indexPath;
            break;
        }
    }
    if (!target) target = dragged.indexPath;
    if (in.selection.size() >= 2) {
        QVTrackIndexPath lowest = dragged.indexPath, highest = dragged.indexPath;
        for (const auto& p : in.selection) {
            if (pathBefore(p, lowest)) lowest = p;
            if (pathBefore(highest, p)) highest = p;
        }
        if (lowest.section == highest.section) {
            const qint64 rows = in.rowsInSection ? in.rowsInSection(target->section) : 0;
            qint64 r = target->trackRow;
            // Keeps the whole selection inside the target section. With the dragged clip on row 2,
            // the selection spanning rows 1 to 4 and six rows in the section, the target stays
            // between 2 - 1 = 1 and 5 - (4 - 2) = 3.
            r = std::max(r, dragged.indexPath.trackRow - lowest.trackRow);
            r = std::min(r, rows - 1 - (highest.trackRow - dragged.indexPath.trackRow));
            target = QVTrackIndexPath{target->section, r, dragged.indexPath.sourceRow};
        } else {
            // A selection spread over several sections can't shift by one common row count, so the
            // clip keeps its own track.
            target = dragged.indexPath;
        }
    }
    QRectF result = proposed;
    // Taken before the lock test on purpose of order: when a locked track resets the target below,
    // the flag still holds, so dragIndexPath goes back to the clip's own row and the frame follows
    // it.
    const bool changed = isChangeTrackIndexPath(dragIndexPath, *target);
    if (isExistLockTrack(in.trackCells, dragged.indexPath, *target)) {
        result.moveLeft(dragged.startRect.x());
        target = dragged.indexPath;
    }
    if (changed) {
        const auto* tc = fetchTrackCell(in.trackCells, *target);
        result.moveTop(tc ? tc->startRect.y() : 0);
        dragIndexPath = target;
    } else {
        // Without a change the top still snaps to the current row, which drops any vertical
        // movement in the proposed frame.
        const auto* tc = dragIndexPath ? fetchTrackCell(in.trackCells, *dragIndexPath) : nullptr;
        result.moveTop(tc ? tc->startRect.y() : 0);
    }
    result.moveLeft(std::max(result.x(), 0.0));
    result.setWidth(std::max(result.width(), kMinimumWidth));
    return result;
}

QList<QVAdsorptionItem> fetchAnnotationAdsorptionPoints(const QList<QVTrackTableCellRecord>& clips,
                                                        const QRectF& visible, double tableHeight, double m) {
    QList<QVAdsorptionItem> items;
    items.reserve(clips.size() * 2 + 1);
    for (const auto& c : clips) {
        const QRectF& s = c.startRect;
        const double cx = s.x() + c.inset.left();
        const double cw = s.width() - c.inset.left() - c.inset.right();
        // The catch area is centred on the content's edge, not the frame's: a start at 100 with a
        // margin of 5 catches from 95 to 105.
        const QRectF start(cx - m, s.y(), 2 * m, s.height());
        // The shift by one point is for the visibility test alone; the stored item keeps the
        // unshifted area.
        if (meets(start.translated(1, 1), visible))
            items.append({start, {cx, s.y()}, QVAdsorptionItem::kStartEdge});
        const QRectF end(cx + cw - m, s.y(), 2 * m, s.height());
        if (meets(end.translated(1, 1), visible)) items.append({end, {cx + cw, s.y()}, QVAdsorptionItem::kEndEdge});
    }
    items.append({QRectF(-m, 0, 2 * m, tableHeight), {0, 0}, QVAdsorptionItem::kStartEdge});
    return items;
}

Adsorption sourceViewAdsorption(const QRectF& f, const QMarginsF& inset, QList<QVAdsorptionItem> points, double m) {
    // The catches below point into this list, so it must not be changed after sorting. Equal x
    // values keep the caller's order.
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return a.point.x() < b.point.x(); });
    double cx = f.x() + inset.left();
    const double cw = f.width() - inset.left() - inset.right();
    const QVAdsorptionItem* startCatch = nullptr;
    const QVAdsorptionItem* endCatch = nullptr;
    for (const auto& item : points) {
        // The probes take the item's y, so a clip also snaps to edges on other tracks.
        const QRectF startProbe(cx, item.rect.y(), 1, f.height());
        const QRectF endProbe(cx + cw, item.rect.y(), 1, f.height());
        if (meets(item.rect, startProbe)) {
            startCatch = &item;
            // The leftmost catching point wins, not the nearest: with points at 100 and 104 and a
            // margin of 5, a start at 103 goes to 100.
            break;
        }
        if (meets(item.rect, endProbe)) {
            endCatch = &item;
            break;
        }
    }
    Adsorption out;
    out.head = startCatch != nullptr;
    out.tail = endCatch != nullptr;
    // head and tail report the catch itself; the frame moves only if the point is also within four
    // margins.
    if (startCatch && std::abs(cx - startCatch->point.x()) <= 4 * m) cx = startCatch->point.x();
    if (endCatch) {
        // The start that puts the end on the point: a point at 200 and a content width of 60 give
        // 140.
        const double t = endCatch->point.x() - cw;
        if (std::abs(cx - t) <= 4 * m) cx = t;
    }
    out.frame = QRectF(cx - inset.left(), f.y(), cw + inset.left() + inset.right(), f.height());
    return out;
}

QRectF limitGroupLeft(const QRectF& snapped, double proposedX, const QVTrackTableCellRecord& dragged,
                      const QList<QVTrackTableCellRecord>& group) {
    const QVTrackTableCellRecord* leftmost = &dragged;
    double m = dragged.startRect.x();
    for (const auto& c : group) {
        // Start rectangles decide who is leftmost, so the choice stays the same throughout a drag.
        // On a tie the dragged cell is kept.
        if (c.startRect.x() < m) {
            leftmost = &c;
            m = c.startRect.x();
        }
    }
    QRectF out = snapped;
    // The second test compares the offset to the leftmost clip now and at the start; a smaller one
    // means the pull goes further left. With starts at 200 and 50 and an inset of 10, x becomes
    // 140, which puts the leftmost frame at -10 and its content at 0.
    if (leftmost->frame.x() <= 0 &&
        proposedX - leftmost->frame.x() < dragged.startRect.x() - leftmost->startRect.x())
        out.moveLeft(dragged.startRect.x() - m - leftmost->inset.left());
    return out;
}

QHash<QVTrackIndexPath, quintptr> resetAllSourceData(const QList<RekeyCell>& cells,
                                                     const QList<QPair<QVTrackIndexPath, QRectF>>& trackRects) {
    QList<RekeyCell> list = cells;
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return float(a.frame.x()) < float(b.frame.x()); });
    QHash<QVTrackIndexPath, quintptr> out;
    for (const auto& [track, rect] : trackRects) {
        qint64 k = 0;
        QList<RekeyCell> rest;
        for (const auto& c : list) {
            if (!meets(c.frame, rect)) {
                rest.append(c);
                continue;
            }
            // A clip with a piece uses two keys, so the next clip counts on from there: clip,
            // piece and following clip get 0, 1 and 2.
            out.insert({track.section, track.trackRow, k}, c.id);
            if (c.tempId) {
                out.insert({track.section, track.trackRow, k + 1}, c.tempId);
                k += 2;
            } else {
                k += 1;
            }
        }
        // Placed clips leave the list, so a clip that meets two rows belongs to the one listed
        // first and gets a single key.
        list = rest;
    }
    return out;
}

// Dragging row 3 over row 1 moves rows 1 and 2 by +height; dragging row 1 over row 3 moves rows 2
// and 3 by -height. The dragged row gets its start rectangle back.
QRectF reorderFrame(qint64 row, const QRectF& start, qint64 dragged, qint64 target, double height) {
    if (row < dragged) return row < target ? start : start.translated(0, height);
    if (row > dragged) return target < row ? start : start.translated(0, -height);
    return start;
}

// `width` must not be negative, since std::clamp needs its lower bound to be no greater than the
// upper.
double reorderPictureX(double x, double width) { return std::clamp(x, -width / 2, width / 2); }

// Reads come from the snapshots and writes go to the outputs, so no shifted row overwrites one
// still to be read. The outputs must therefore be different objects from the snapshots.
void mirrorReorder(const QVTrackIndexPath& from, const QVTrackIndexPath& to,
                   const QHash<QVTrackIndexPath, quintptr>& tc, const QHash<QVTrackIndexPath, quintptr>& sc,
                   QHash<QVTrackIndexPath, quintptr>& b, QHash<QVTrackIndexPath, quintptr>& d) {
    b = tc;
    d = sc;
    const qint64 s = from.section, i = from.trackRow, j = to.trackRow;
    auto moveRow = [&](qint64 fromRow, qint64 toRow) {
        if (auto it = tc.find(QVTrackIndexPath::trackPath(s, fromRow)); it != tc.end())
            b.insert(QVTrackIndexPath::trackPath(s, toRow), *it);
        // Clip keys have to run from 0 without gaps, as resetAllSourceData makes them; the copy
        // stops at the first missing one.
        for (qint64 k = 0;; ++k) {
            auto it = sc.find({s, fromRow, k});
            if (it == sc.end()) break;
            d.insert({s, toRow, k}, *it);
        }
    };
    // Moving row 3 to 1 sends row 1 to 2 and row 2 to 3; moving 1 to 3 sends row 2 to 1 and row 3
    // to 2. Equal rows shift nothing.
    if (j < i) {
        for (qint64 r = j; r <= i - 1; ++r) moveRow(r, r + 1);
    } else {
        for (qint64 r = i; r <= j - 1; ++r) moveRow(r + 1, r);
    }
    if (auto it = tc.find(from.track()); it != tc.end()) b.insert(to.track(), *it);
    // The moved row's clips come from the snapshot too, because the shift may already have
    // replaced that row in `d`.
    for (qint64 k = 0; k < d.size(); ++k) {
        auto it = sc.find({s, i, k});
        if (it == sc.end()) break;
        d.insert({to.section, j, k}, *it);
    }
}

} // namespace QVTrackTableDragRules
