// The track table's clip moves with their cut preview and snapping, trims, track reorders (dragged and
// mirrored) and transition buttons.
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "Core/editor/timeline/QVTrackTableSelection.h"
#include "Core/editor/timeline/QVTrackTransitionRules.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/timeline/QVTrackTableView.h"
#include "app/editor/timeline/QVTrackTableViewPrivate.h"
#include "app/editor/timeline/QVTrackTableViewSourceCell.h"
#include "app/editor/timeline/QVTrackTableViewTrackCell.h"
#include "app/editor/timeline/QVTrackTransitionView.h"
#include "controls/rules/YUpGeometry.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "model/QVTrackItem.h"

namespace {


// A new cell showing the same clip with the same look: the piece a cut preview shows after a moving clip.
QVTrackTableViewSourceCell* copyCell(const QVTrackTableViewSourceCell& cell, QWidget* parent) {
    // Returns null when cellForSource makes no cell for the clip, so callers must check. The frame
    // goes in last, once the options and insets that shape the trim handles and content view are
    // set.
    auto* copy = QVTrackTableViewSourceCell::cellForSource(cell.source(), parent);
    if (!copy) return nullptr;
    copy->setOptions(cell.options());
    copy->setContentViewInset(cell.contentViewInset());
    copy->setWidthOfSeconds(cell.widthOfSeconds());
    copy->setLock(cell.isLock());
    copy->setCellVisible(cell.isCellVisible());
    copy->setSelected(cell.isSelected());
    copy->setFrame(cell.frame());
    return copy;
}

void setOpacity(QWidget* w, double opacity) {
    // Full opacity removes the effect instead of setting it to 1, so a widget at rest isn't
    // painted through an offscreen effect. Qt deletes the old effect itself when another one or
    // null is installed.
    if (opacity >= 1) {
        w->setGraphicsEffect(nullptr);
        return;
    }
    // The cast gives null both for no effect and for an effect of another kind; either way a new
    // one is installed. A drag calls this on each move, so an existing opacity effect is reused.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace

// Copies the cell's state by value for the rule classes, which know a cell only by its id. The
// record goes stale as soon as the cell moves, so callers take a new one for each step.
QVTrackTableCellRecord QVTrackTableView::recordOf(QVTrackTableViewCell* cell) {
    QVTrackTableCellRecord r;
    r.id = idOfCell(cell);
    const CellInfo& i = info(cell);
    r.indexPath = i.indexPath;
    r.frame = cell->frame();
    r.startRect = i.startRect;
    r.inset = cell->contentViewInset();
    r.visible = cell->isCellVisible();
    r.lock = cell->isLock();
    // For a track row the lock comes from the model's track item, not from the cell's own flag; a
    // row without an item counts as unlocked.
    if (auto* tc = dynamic_cast<QVTrackTableViewTrackCell*>(cell)) r.lock = tc->trackItem() && tc->trackItem()->isLock();
    return r;
}

QList<QVTrackTableCellRecord> QVTrackTableView::trackRecords() const {
    QList<QVTrackTableCellRecord> out;
    // recordOf is not const, hence the cast; only records are handed out.
    auto* self = const_cast<QVTrackTableView*>(this);
    for (auto* tc : cachedTrackCells_) out.append(self->recordOf(tc));
    return out;
}

// Turns the frame the mouse asks for into the frame the cell may take. Track rows get a row
// correction and a floating picture, trims pass through, and clip moves are corrected to a row,
// then snapped, then limited as a group.
QRectF QVTrackTableView::cellDragRect(QVTrackTableViewCell* cell, const QRectF& proposed, QVCellHandleType type,
                                      const QVCellMouseEvent& e) {
    if (auto* tc = dynamic_cast<QVTrackTableViewTrackCell*>(cell)) {
        // A track reorder: the cell hides and its picture follows the mouse.
        setOpacity(tc, 0);
        // The picture below uses the raw proposed y and so follows the mouse smoothly, while the
        // cell itself takes the corrected frame g.
        const QRectF g = correctionTrackFrame(proposed, cell, e);
        if (trackDragView_) {
            // Coordinates are y-up, so subtracting 5 puts the picture slightly lower on screen: a
            // proposed y of 100 gives 95.
            const QRectF picture(QVTrackTableDragRules::reorderPictureX(g.x(), g.width()), proposed.y() - 5,
                                 proposed.width(), proposed.height());
            YUpGeometry::setFrame(*trackDragView_, picture);
            trackDragView_->raise();
        }
        return g;
    }
    if (type != QVCellHandleTypeMove) return proposed; // trims follow the mouse freely
    // The cast is unchecked: any cell that is not a track cell must be a clip cell by this point.
    // A new kind of cell that can be moved needs its own branch above.
    auto* dragged = static_cast<QVTrackTableViewSourceCell*>(cell);
    const QRectF g = correctionTrackFrame(proposed, cell, e);
    const auto records = trackRecords();
    // When the rules report a locked track, the corrected frame is returned without snapping or
    // the group limit. With no target path yet, the clip's own path stands in for the target.
    if (QVTrackTableDragRules::isExistLockTrack(records, info(cell).indexPath,
                                                dragIndexPath_.value_or(info(cell).indexPath)))
        return g;
    // The snap points were gathered when the drag began, so sourceViewMove must have seen the
    // Began state before this gives useful results.
    const auto snapped = QVTrackTableDragRules::sourceViewAdsorption(g, dragged->contentViewInset(),
                                                                     drag_->adsorptionPoints, adsorptionMagin_);
    isHeadAdsorption_ = snapped.head;
    isTailAdsorption_ = snapped.tail;
    // The group records carry the start rectangles stored at Began. The limit is applied after
    // snapping so that it has the last word on the frame.
    QList<QVTrackTableCellRecord> group;
    for (auto* c : multiSelectedSourceCellArray()) group.append(recordOf(c));
    return QVTrackTableDragRules::limitGroupLeft(snapped.frame, proposed.x(), recordOf(cell), group);
}

// Gathers the table's state for the rule. The input holds a pointer to the local record and a
// lambda over this table, so it must not be kept beyond the call.
QRectF QVTrackTableView::correctionTrackFrame(const QRectF& proposed, QVTrackTableViewCell* cell,
                                              const QVCellMouseEvent& e) {
    QVTrackTableDragRules::TrackCorrection in;
    const QVTrackTableCellRecord dragged = recordOf(cell);
    in.dragged = &dragged;
    in.mouseY = e.location.y();
    in.trackCells = trackRecords();
    for (auto* c : multiSelectedSourceCellArray()) in.selection.append(info(c).indexPath);
    in.rowsInSection = [this](qint64 s) { return layout_.numberOfTrackRows(s); };
    return QVTrackTableDragRules::correctionTrackFrame(proposed, in, dragIndexPath_);
}

// Moves are carried out by the table itself, split by the kind of cell. Trims change nothing here
// and are only passed to the delegate, and a trim on a track row is ignored.
void QVTrackTableView::cellDrag(QVTrackTableViewCell* cell, const QVCellMouseEvent&, QVCellHandleType type,
                                QVCellHandleState state) {
    if (type == QVCellHandleTypeMove) {
        if (auto* tc = dynamic_cast<QVTrackTableViewTrackCell*>(cell))
            trackViewMove(tc, state);
        else if (auto* sc = dynamic_cast<QVTrackTableViewSourceCell*>(cell))
            sourceViewMove(sc, state);
    } else if (type == QVCellHandleTypeRightTrim || type == QVCellHandleTypeLeftTrim) {
        if (auto* sc = dynamic_cast<QVTrackTableViewSourceCell*>(cell); sc && delegate_)
            delegate_->trimSourceCell(*this, sc, type, state);
    }
}

void QVTrackTableView::sourceViewMove(QVTrackTableViewSourceCell* cell, QVCellHandleState state) {
    if (state == QVCellHandleStateBegan) {
        removeAllTransition();
        QList<quintptr> ids = selection_->sources();
        // Grabbing a clip outside the selection makes it the whole selection: with A and B
        // selected, dragging C leaves only C, while dragging A moves both.
        if (!ids.contains(idOfCell(cell))) ids = {idOfCell(cell)};
        selection_->setSources(ids);
        // These start rectangles are the fixed base for the group's later moves. Raising the clips
        // keeps them above the ones they pass over.
        for (auto* c : multiSelectedSourceCellArray()) {
            info(c).startRect = c->frame();
            c->raise();
        }
        for (auto* tc : std::as_const(cachedTrackCells_)) info(tc).startRect = tc->frame();
        dragIndexPath_ = info(cell).indexPath;
        QList<QVTrackTableCellRecord> clips;
        for (auto* c : std::as_const(cachedSourceCells_)) {
            // The selected clips got their start rectangles above; the rest get theirs here,
            // because recordOf copies startRect into each record.
            if (!multiSelectedSourceCellArray().contains(c)) info(c).startRect = c->frame();
            clips.append(recordOf(c));
        }
        const QRectF visible(contentOffset().x(), contentOffset().y(), width(), height());
        drag_->adsorptionPoints =
            QVTrackTableDragRules::fetchAnnotationAdsorptionPoints(clips, visible, height(), adsorptionMagin_);
    } else if (state == QVCellHandleStateChanged) {
        const auto selected = multiSelectedSourceCellArray();
        if (selected.contains(cell) && selected.size() > 1) {
            // The offset is measured from the start of the drag, not from the last move, so errors
            // don't add up. If the grabbed clip went from x 100 to 130, one that started at 300 is
            // placed at 330. The grabbed clip already has its frame and is skipped.
            const QPointF d = cell->frame().topLeft() - info(cell).startRect.topLeft();
            for (auto* c : selected)
                if (c != cell) setCellFrame(c, info(c).startRect.translated(d));
        }
    } else if (state == QVCellHandleStateEnded) {
        // Must run before changeOtherSourceViewFrame below: it reads the tempCell links to give
        // cut pieces their place in the cache, and that call clears them.
        resetAllSourceData();
        resetTransitionInfo();
    }
    // Read again for every state, since the list holds plain pointers and the re-keying above can
    // drop cells.
    drag_->moving = multiSelectedSourceCellArray();
    changeOtherSourceViewFrame(state);
    if (delegate_) {
        QList<QVTrackIndexPath> paths;
        for (auto* c : std::as_const(drag_->moving)) paths.append(info(c).indexPath);
        delegate_->moveSourceCell(*this, cell, info(cell).indexPath, dragIndexPath_, paths, state);
    }
    // The buttons are built from the model's clips, which the delegate may have changed in the
    // call above, so they are built once more.
    if (state == QVCellHandleStateEnded) resetTransitionInfo();
}

// Runs the cut preview for the clips under the moving ones. Began records who can be covered,
// Changed applies the previewed frames, and any other state clears the marks and links. It relies
// on drag_->moving being set first.
void QVTrackTableView::changeOtherSourceViewFrame(QVCellHandleState state) {
    auto& preview = drag_->preview;
    if (state == QVCellHandleStateBegan) {
        QList<QVTrackTableCellRecord> candidates;
        drag_->candidates.clear();
        for (auto* c : std::as_const(cachedSourceCells_)) {
            // Hidden clips and the moving clips themselves are never cut, so they don't become
            // candidates.
            if (!c->isCellVisible() || drag_->moving.contains(c)) continue;
            info(c).startRect = c->frame();
            candidates.append(recordOf(c));
            drag_->candidates.append(c);
        }
        preview.begin(candidates);
        return;
    }
    if (state == QVCellHandleStateChanged) {
        QList<QVTrackTableCellRecord> moving;
        for (auto* c : std::as_const(drag_->moving)) moving.append(recordOf(c));
        preview.change(moving);
        for (const auto& rec : preview.candidates()) {
            auto* k = reinterpret_cast<QVTrackTableViewSourceCell*>(rec.id);
            // The id is a cell address from the start of the drag. The candidates are QPointers
            // that turn null when a cell is deleted, so this check must come before k is used.
            if (!drag_->candidates.contains(k)) continue;
            setCellFrame(k, rec.frame);
            // The mark is sticky: once a clip was cut it stays marked for the rest of the drag,
            // even if the moving clip leaves it again.
            k->setIsDragCut(k->isDragCut() || preview.isDragCut(rec.id));
        }
        syncPieces();
        return;
    }
    for (const auto& k : std::as_const(drag_->candidates))
        if (k) k->setIsDragCut(false);
    // Only the links are cut here; the piece cells are not dropped. A piece that
    // resetAllSourceData kept lives on as an ordinary clip cell.
    for (auto* c : std::as_const(drag_->moving)) {
        CellInfo& i = info(c);
        if (i.tempCell) info(i.tempCell).originCell = nullptr;
        i.tempCell = nullptr;
    }
    preview.end();
    drag_->candidates.clear();
}

// The piece cells follow the preview: a new copy where the preview made a new piece, gone where it has none.
void QVTrackTableView::syncPieces() {
    for (auto* m : std::as_const(drag_->moving)) {
        CellInfo& i = info(m);
        const auto* piece = drag_->preview.piece(idOfCell(m));
        if (!piece) {
            if (i.tempCell) {
                info(i.tempCell).originCell = nullptr;
                dropCell(i.tempCell);
            }
            i.tempCell = nullptr;
            continue;
        }
        // While the generation stays the same, only the frame below is updated. A new generation
        // means the preview made a different piece, so the old copy is dropped and one is made
        // from the new origin.
        if (!i.tempCell || i.pieceGeneration != piece->generation) {
            if (i.tempCell) dropCell(i.tempCell);
            auto* origin = reinterpret_cast<QVTrackTableViewSourceCell*>(piece->origin);
            if (!drag_->candidates.contains(origin)) continue; // the covered cell is gone (a reload mid-drag)
            i.tempCell = copyCell(*origin, documentView_);
            i.pieceGeneration = piece->generation;
            if (!i.tempCell) continue;
            connectCell(i.tempCell);
            info(i.tempCell).originCell = origin;
            // The piece takes the origin's path until the end of the drag gives it one of its own.
            info(i.tempCell).indexPath = info(origin).indexPath;
            i.tempCell->setIsDragCut(false);
            i.tempCell->raise();
            // Raised after the piece, so the moving clip stays on top of it.
            m->raise();
        }
        setCellFrame(i.tempCell, piece->frame);
        // A child widget created after its parent was shown stays hidden until it is shown
        // explicitly.
        i.tempCell->show();
    }
}

void QVTrackTableView::resetAllSourceData() {
    QList<QVTrackTableDragRules::RekeyCell> cells;
    QHash<quintptr, QVTrackTableViewSourceCell*> byId;
    for (auto* c : std::as_const(cachedSourceCells_)) {
        const CellInfo& i = info(c);
        // An id of 0 tells the rule that this clip has no cut piece.
        cells.append({idOfCell(c), c->frame(), i.tempCell ? idOfCell(i.tempCell.data()) : 0});
        byId.insert(idOfCell(c), c);
        if (i.tempCell) byId.insert(idOfCell(i.tempCell.data()), i.tempCell);
    }
    // The rows come from the layout, not from the track cells, so a row counts even when no cell
    // is cached for it.
    QList<QPair<QVTrackIndexPath, QRectF>> rows;
    for (qint64 s = 0; s < layout_.numberOfSections(); ++s)
        for (qint64 t = 0; t < layout_.numberOfTrackRows(s); ++t) {
            const auto p = QVTrackIndexPath::trackPath(s, t);
            rows.append({p, layout_.rectForTrack(p)});
        }
    const auto keyed = QVTrackTableDragRules::resetAllSourceData(cells, rows);
    QSet<QVTrackTableViewSourceCell*> kept;
    cachedSourceCells_.clear();
    for (auto it = keyed.cbegin(); it != keyed.cend(); ++it) {
        // The rule may return only ids it was given; an unknown one would put a null cell into the
        // cache.
        auto* c = byId.value(it.value());
        cachedSourceCells_.insert(it.key(), c);
        kept.insert(c);
    }
    // Clips and pieces that received no path are dropped, after the cache has been rebuilt without
    // them.
    for (auto* c : std::as_const(byId))
        if (!kept.contains(c)) dropCell(c);
}

// Track reorder.

void QVTrackTableView::trackViewMove(QVTrackTableViewTrackCell* cell, QVCellHandleState state) {
    const QVTrackIndexPath dragged = info(cell).indexPath;
    if (state == QVCellHandleStateBegan) {
        const auto before = dragIndexPath_;
        drag_->reorder.clear();
        for (auto* tc : std::as_const(cachedTrackCells_)) {
            // Rows are reordered only within their own section, so other sections stay out of the
            // list.
            if (info(tc).indexPath.section != dragged.section) continue;
            info(tc).startRect = tc->frame();
            drag_->reorder.append(tc);
        }
        for (auto* tc : std::as_const(cachedTrackCells_)) info(tc).startRect = tc->frame();
        dragIndexPath_ = dragged;
        if (!trackDragView_) {
            trackDragView_ = new QLabel(documentView_);
            auto* effect = new QGraphicsOpacityEffect(trackDragView_);
            effect->setOpacity(0.8);
            trackDragView_->setGraphicsEffect(effect);
            trackDragView_->setScaledContents(true);
        }
        // The picture is taken once, at the start; later steps make the cell itself fully
        // transparent.
        trackDragView_->setPixmap(cell->screenshot());
        YUpGeometry::setFrame(*trackDragView_, cell->frame());
        trackDragView_->show();
        trackDragView_->raise();
        if (delegate_) delegate_->exchangeTrackIndex(*this, dragged, before, state);
        return;
    }
    const auto target = dragIndexPath_;
    if (state == QVCellHandleStateChanged) {
        setOpacity(cell, 0);
        // Without a target the row counts as staying where it is.
        const qint64 t = target ? target->trackRow : dragged.trackRow;
        const double h = info(cell).startRect.height();
        for (auto* c : std::as_const(drag_->reorder)) {
            if (c == cell) continue;
            // Each step works from the start rectangles, so rows return to their places when the
            // mouse goes back.
            const CellInfo& i = info(c);
            setCellFrame(c, QVTrackTableDragRules::reorderFrame(i.indexPath.trackRow, i.startRect, dragged.trackRow, t, h));
        }
        const qint64 beforeRow = beforeDragIndexPath_ ? beforeDragIndexPath_->trackRow : 0;
        // Many mouse moves fall within one row. The delegate call and the rebuilding of the
        // buttons are kept for a change of the target row.
        if (target && target->trackRow != beforeRow) {
            beforeDragIndexPath_ = target;
            if (delegate_) delegate_->exchangeTrackIndex(*this, dragged, target, state);
            resetTransitionInfo();
        }
        return;
    }
    setOpacity(cell, 1);
    if (trackDragView_) {
        // Hiding takes effect at once, while the deletion waits for the event loop.
        trackDragView_->hide();
        trackDragView_->deleteLater();
        trackDragView_ = nullptr;
    }
    // The drag state is cleared before the delegate is called, so a reload from there finds no
    // drag in progress; target was copied earlier and still reaches it.
    dragIndexPath_.reset();
    beforeDragIndexPath_.reset();
    drag_->reorder.clear();
    if (delegate_) delegate_->exchangeTrackIndex(*this, dragged, target, state);
}

// Shows in this table a reorder given by paths instead of by its own mouse events. Calls must come
// as Began, Changed, Ended: Changed rebuilds from the snapshots taken at Began, and Ended keeps
// the last order.
void QVTrackTableView::moveTrackIndexPath(const QVTrackIndexPath& from, const QVTrackIndexPath& to,
                                          QVCellHandleState state) {
    isTrackDragging_ = true;
    trackIndexPath_ = to;
    // A section this table doesn't have changes no rows, but the dragging flags must still be
    // cleared at the end.
    if (from.section < 0 || from.section >= layout_.numberOfSections()) {
        if (state == QVCellHandleStateEnded) {
            trackIndexPath_.reset();
            isTrackDragging_ = false;
        }
        return;
    }
    auto& section = layout_.sections()[from.section];
    if (state == QVCellHandleStateBegan) {
        removeAllTransition();
        // Each change starts again from these copies, so from must keep naming the row's place at
        // Began: 0 to 1 followed by 0 to 2 are not applied on top of each other. The cells are
        // plain pointers and must outlive the drag.
        drag_->trackSnapshot = cachedTrackCells_;
        drag_->sourceSnapshot = cachedSourceCells_;
        drag_->tracksSnapshot = section.tracks;
        return;
    }
    if (state == QVCellHandleStateChanged) {
        QHash<QVTrackIndexPath, quintptr> tc, sc, b, d;
        for (auto it = drag_->trackSnapshot.cbegin(); it != drag_->trackSnapshot.cend(); ++it)
            tc.insert(it.key(), idOfCell(it.value()));
        for (auto it = drag_->sourceSnapshot.cbegin(); it != drag_->sourceSnapshot.cend(); ++it)
            sc.insert(it.key(), idOfCell(it.value()));
        // The first two maps are the input, and b and d receive the re-keyed track and clip cells.
        QVTrackTableDragRules::mirrorReorder(from, to, tc, sc, b, d);
        cachedTrackCells_.clear();
        cachedSourceCells_.clear();
        for (auto it = b.cbegin(); it != b.cend(); ++it)
            cachedTrackCells_.insert(it.key(), reinterpret_cast<QVTrackTableViewTrackCell*>(it.value()));
        for (auto it = d.cbegin(); it != d.cend(); ++it)
            cachedSourceCells_.insert(it.key(), reinterpret_cast<QVTrackTableViewSourceCell*>(it.value()));
        // The section's records must follow the same move as the cell caches before the layout
        // runs, or cells and rows would no longer match.
        section.tracks = QVTrackTableDragRules::movedRecord(drag_->tracksSnapshot, from.trackRow, to.trackRow);
        layoutTableView();
        return;
    }
    trackIndexPath_.reset();
    isTrackDragging_ = false;
    resetTransitionInfo();
}

// Transition buttons.

void QVTrackTableView::removeAllTransition() {
    for (auto* b : std::as_const(transitionViewsArray_)) b->retire();
    transitionViewsArray_.clear();
}

void QVTrackTableView::resetTransitionInfo() {
    // Returns before removing anything, so existing buttons stay when there is no source of clip
    // cells.
    if (!dataSource_ || !dataSource_->providesSourceCells()) return;
    removeAllTransition();
    addTrackTransitionView();
}

void QVTrackTableView::addTrackTransitionView() {
    QList<QVTrackIndexPath> paths = cachedTrackCells_.keys();
    // Hash keys come in no fixed order; sorting gives the buttons a stable order of creation and
    // so of stacking.
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
        auto* tc = cachedTrackCells_.value(p);
        const auto item = tc ? tc->trackItem() : nullptr;
        if (!item) continue;
        const QVSourceList sources = item->sources();
        bool changed = false;
        const auto records = QVTrackTransitionRules::fetchTransitionItems(sources, &changed);
        if (changed) {
            // A cleared half is a change of the clips: the render, an export and the saved file must see it.
            auto project = item->project();
            // A track item without a project falls back to that of its first clip; if neither has
            // one, nothing is saved.
            if (!project && !sources.isEmpty()) project = sources.first()->project();
            if (project) {
                project->setNeedsSnapshot();
                project->save(true);
            }
        }
        for (const auto& r : records) {
            auto* b = new QVTrackTransitionView(documentView_);
            b->setIndexPath(p);
            b->setTransition(r);
            b->didSelected = [](QVTrackTransitionView&, const QVTrackTransition&, QVBaseButton&) {};
            transitionViewsArray_.append(b);
        }
    }
    updateTransitionFrame();
}

void QVTrackTableView::updateTransitionFrame() {
    for (auto* b : std::as_const(transitionViewsArray_)) {
        auto* tc = cachedTrackCells_.value(b->indexPath());
        // A button whose track has no cell at the moment keeps its last frame.
        if (!tc) continue;
        const auto item = tc->trackItem();
        const bool enable = item && item->isVisible() && !item->isLock();
        // Both the button's flag and its icon's real state are compared, so the call is repeated
        // if either is out of step: flag on but icon off still triggers it.
        if (b->isEnable() != enable || !b->iconImageButton()->isEnabled() != !enable) b->setIsEnable(enable);
        const auto f = QVTrackTransitionRules::transitionFrame(b->transition(), tc->frame(), tc->widthOfSeconds());
        // An empty showType means the rule has no opinion, and the button keeps its present one.
        if (f.showType && *f.showType != b->showType()) b->setShowType(*f.showType);
        if (b->frame() != f.frame) b->setFrame(f.frame);
    }
}
