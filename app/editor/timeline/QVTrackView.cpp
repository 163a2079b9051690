/*
 * Supplies a table view with the project's tracks and clips, and turns what the table reports into
 * calls on a delegate. The sections and rows in dataArray_ are built from the project, and index
 * paths are looked up in them through model() and sourceAt(), which give null for a path out of
 * range. Moves and trims reach the delegate as times worked out from the cell's frame. When such a
 * gesture ends, the rows are read from the project again and the clips laid out anew. Deletions
 * change dataArray_ before the table hears of them, because the table takes its counts from here.
 */
#include "app/editor/timeline/QVTrackView.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "Core/editor/QVColorConfig.h"
#include "Core/editor/timeline/QVTimeRulerRules.h"
#include "app/editor/timeline/QVTrackTableViewSourceCell.h"
#include "app/editor/timeline/QVTrackTableViewTrackCell.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"

using namespace QVTrackViewRules;

namespace {

constexpr double kTrackHeaderLineHeight = 2;

QWidget* headerLine(double width)
{
    // Made without a parent, so ownership passes to whoever receives the line.
    auto* line = new QWidget;
    line->resize(static_cast<int>(width), static_cast<int>(kTrackHeaderLineHeight));
    // A plain child widget paints its Window colour only with this switched on.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QVColorConfig::config().lineColor(13));
    line->setPalette(palette);
    return line;
}

} // namespace

QMouseEvent cellRightMouseEvent(const QVTrackTableView& table, const QVCellMouseEvent& event, QWidget* receiver)
{
    QWidget* document = table.documentView();
    // The table's locations are y-up and Qt's are y-down: in a document 500 high, a location y of
    // 120 becomes 380. From there the point goes to global and then to the receiver's coordinates;
    // without a receiver the global point serves as the local one too.
    const QPointF inDocument(event.location.x(), document->height() - event.location.y());
    const QPointF global = document->mapToGlobal(inDocument);
    const QPointF local = receiver ? receiver->mapFromGlobal(global) : global;
    return QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
}

QVTrackView::QVTrackView(QWidget* parent) : QWidget(parent)
{
    tableView_ = new QVTrackTableView(this);
    tableView_->setGeometry(rect());
    tableView_->setDelegate(this);
    tableView_->setDataSource(this);
    // Three view widths to begin with; updateTotalDuration() later sets the width from the
    // duration.
    tableView_->setContentSize(QSizeF(3.0 * width(), height()));
    // Past the rows (track rows are as wide as the view; the timeline scrolls further) the panel's ground shows.
    QWidget* viewport = tableView_->scrollView()->viewport();
    QPalette palette = viewport->palette();
    palette.setColor(QPalette::Base, QVColorConfig::config().trackBG2());
    palette.setColor(QPalette::Window, QVColorConfig::config().trackBG2());
    viewport->setPalette(palette);
    viewport->setAutoFillBackground(true);
    QWidget* document = tableView_->documentView();
    // With this attribute set Qt would skip the background fill, whatever the palette and the auto
    // fill say.
    document->setAttribute(Qt::WA_NoSystemBackground, false);
    document->setPalette(palette);
    document->setAutoFillBackground(true);
}

QVTrackView::~QVTrackView()
{
    // The table is a child widget, destroyed by the QWidget destructor after this class's members
    // are gone. Without cutting both links, a call from the table at that point would reach a dead
    // object.
    tableView_->setDelegate(nullptr);
    tableView_->setDataSource(nullptr);
}

void QVTrackView::setProject(std::shared_ptr<QVProject> project)
{
    project_ = std::move(project);
    reloadData();
}

void QVTrackView::setWidthOfSeconds(double v)
{
    if (v == widthOfSeconds_) return;
    widthOfSeconds_ = v;
    // A new scale moves the cells the table has: each takes the scale, then one layout pass gives every cell
    // its new frame (only those near the screen lay their widgets out) and places the transition buttons (no
    // cell is made again). Updates stay on: turning them back on would mark every widget of every cell dirty on
    // its own, and the repaint would then weigh each against all its siblings.
    for (auto* cell : tableView_->cachedTrackCells()) cell->setWidthOfSeconds(v);
    for (auto* cell : tableView_->cachedSourceCells()) cell->setWidthOfSeconds(v);
    tableView_->updateAllSource();
}

double QVTrackView::fps() const
{
    // The rate comes from the manager's current project, not from project_; without one, the rule
    // gets 0.
    const auto current = QVProjectManager::defaultManager()->currentProject();
    return QVTimeRulerRules::timelineFps(current ? current->fps() : 0);
}

QPointF QVTrackView::contentOffset() const
{
    // Where the table shows its document now (also after the user scrolled it), in y-up document points.
    const QScrollArea* area = tableView_->scrollView();
    // The scroll bar counts from the top, the y-up offset from the bottom. With a document 600
    // high, a viewport 200 high and the bar at 100, the offset is 600 - 200 - 100 = 300. A
    // document shorter than the viewport would give a negative value, which is raised to 0 below.
    const double y = tableView_->documentView()->height() - area->viewport()->height() -
                     area->verticalScrollBar()->value();
    return {static_cast<double>(area->horizontalScrollBar()->value()), std::max(0.0, y)};
}

void QVTrackView::reloadData()
{
    updateProjectData();
    tableView_->reloadData();
}

void QVTrackView::updateProjectData()
{
    // No project counts as one without tracks.
    dataArray_ = sectionsWithTracks(project_ ? project_->tracks() : QVTrackList{});
}

void QVTrackView::updateTotalDuration(double seconds)
{
    // Only the document's width changes: the rows are as wide as the view and the clips keep their places.
    tableView_->setContentSize(QSizeF(seconds * widthOfSeconds_, tableView_->documentHeight()));
}

void QVTrackView::updateTracks(const QVTrackList& tracks)
{
    // dataArray_ is not rebuilt here, so tracks or clips that were added or removed don't show up
    // in the rows through this call.
    tableView_->updateTracks(tracks);
}

void QVTrackView::scrollPoint(const QPointF& point)
{
    tableView_->setContentOffset(point);
}

// The result points into dataArray_, so it holds only until the rows are rebuilt or edited; don't
// keep it across such a call.
const QVTrackLayerModel* QVTrackView::model(const QVTrackIndexPath& path) const
{
    if (path.section < 0 || path.section >= dataArray_.size()) return nullptr;
    const auto& rows = dataArray_[path.section];
    if (path.trackRow < 0 || path.trackRow >= rows.size()) return nullptr;
    return &rows[path.trackRow];
}

std::shared_ptr<QVSource> QVTrackView::sourceAt(const QVTrackIndexPath& path) const
{
    const QVTrackLayerModel* m = model(path);
    if (!m || path.sourceRow < 0 || path.sourceRow >= m->sources.size()) return nullptr;
    return m->sources[path.sourceRow];
}

void QVTrackView::selectSources(const QVSourceList& sources)
{
    // The paths follow the order of the clips passed in, not that of the rows. Clips found in no
    // row are left out, and an empty result is still passed on as the selection.
    QList<QVTrackIndexPath> paths;
    for (const auto& source : sources)
        for (qint64 s = 0; s < dataArray_.size(); ++s)
            for (qint64 r = 0; r < dataArray_[s].size(); ++r) {
                const qsizetype i = dataArray_[s][r].sources.indexOf(source);
                if (i >= 0) paths.append(QVTrackIndexPath::indexPathForSourceRow(i, r, s));
            }
    tableView_->selectSources(paths);
}

void QVTrackView::selectTracks(const QVTrackList& tracks)
{
    QList<QVTrackIndexPath> paths;
    for (const auto& track : tracks)
        for (qint64 s = 0; s < dataArray_.size(); ++s)
            for (qint64 r = 0; r < dataArray_[s].size(); ++r)
                if (dataArray_[s][r].trackItem == track) paths.append(QVTrackIndexPath::trackPath(s, r));
    tableView_->selectTracks(paths);
}

void QVTrackView::deleteSources(const QVSourceList& sources)
{
    // All paths are collected before anything is removed, since they must name the places the
    // table still has. If clip 0 went first, clip 2 would be recorded as clip 1.
    QList<QVTrackIndexPath> removed;
    for (qint64 s = 0; s < dataArray_.size(); ++s)
        for (qint64 r = 0; r < dataArray_[s].size(); ++r) {
            const QVSourceList& clips = dataArray_[s][r].sources;
            for (qint64 i = 0; i < clips.size(); ++i)
                if (sources.contains(clips[i])) removed.append(QVTrackIndexPath::indexPathForSourceRow(i, r, s));
        }
    // The rows shrink before the table is told, so any count it asks for during the deletion is
    // already the new one.
    for (auto& section : dataArray_)
        for (auto& row : section) row.sources.removeIf([&](const auto& c) { return sources.contains(c); });
    if (!removed.isEmpty()) tableView_->deleteRowWithIndexPaths(removed);
}

void QVTrackView::addTracks(const QVTrackList& tracks)
{
    insertTracks(dataArray_, tracks);
    tableView_->reloadData();
}

void QVTrackView::deleteTracks(const QVTrackList& tracks)
{
    // As with clips, the paths name the rows as they were before the removal.
    QList<QVTrackIndexPath> removed;
    for (qint64 s = 0; s < dataArray_.size(); ++s)
        for (qint64 r = 0; r < dataArray_[s].size(); ++r)
            if (tracks.contains(dataArray_[s][r].trackItem)) removed.append(QVTrackIndexPath::trackPath(s, r));
    // Only rows are taken out. A section left empty stays, so the section numbers of the others
    // don't shift.
    for (auto& section : dataArray_)
        section.removeIf([&](const QVTrackLayerModel& m) { return tracks.contains(m.trackItem); });
    if (!removed.isEmpty()) tableView_->deleteRowWithIndexPaths(removed);
}

void QVTrackView::moveTrackIndex(qint64 from, qint64 to, qint64 state)
{
    // Both indexes count rows across sections, so the rule needs each section's size to turn them
    // into section and row. If it finds no such pair, nothing moves.
    QList<qint64> counts;
    for (const auto& section : dataArray_) counts.append(section.size());
    const auto rows = rowsOfFlatIndexes(counts, from, to);
    if (!rows) return;
    const auto [a, b] = *rows;
    tableView_->moveTrackIndexPath(QVTrackIndexPath::trackPath(a.section, a.row),
                                   QVTrackIndexPath::trackPath(b.section, b.row),
                                   static_cast<QVCellHandleState>(state));
    // The steps before the end only move things in the table; the rows here are reordered once, on
    // the ended state.
    if (state != QVCellHandleStateEnded) return;
    auto& section = dataArray_[a.section];
    const QVTrackLayerModel moved = section.takeAt(a.row);
    // The target is clamped against the list that takeAt() has just shortened. Moving row 0 to row
    // 2 of three leaves two rows, and inserting at 2 puts it last.
    section.insert(std::clamp<qint64>(b.row, 0, section.size()), moved);
    tableView_->updateAllTrack();
}

void QVTrackView::moveTrackIndex(qint64 from, qint64 to)
{
    // Plays a whole drag at once by sending its states in order through the overload above.
    for (qint64 state : {1, 2, 3}) moveTrackIndex(from, to, state);
}

// Data source.

qint64 QVTrackView::numberOfSectionsInTableView(QVTrackTableView&)
{
    return dataArray_.size();
}

qint64 QVTrackView::numberOfTracksInSection(QVTrackTableView&, qint64 section)
{
    return (section >= 0 && section < dataArray_.size()) ? dataArray_[section].size() : 0;
}

qint64 QVTrackView::numberOfSourcesInTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& path)
{
    const QVTrackLayerModel* m = model(path);
    return m ? m->sources.size() : 0;
}

QVTrackTableViewTrackCell* QVTrackView::cellForTrackAtIndexPath(QVTrackTableView& table, const QVTrackIndexPath& path)
{
    const QVTrackLayerModel* m = model(path);
    if (!m) return nullptr;
    QVTrackTableViewTrackCell* cell = table.dequeueReusableCellWithTrackItem(m->trackItem);
    if (!cell) cell = new QVTrackTableViewTrackCell(m->trackItem);
    // Set on reused cells as well as new ones: a row that changed its place may need the other
    // colour, and the scale may have changed meanwhile.
    cell->setOptions(QVDragOptionPressed);
    const auto& colors = QVColorConfig::config();
    // Adding the section number shifts the stripes: row 0 of section 0 gets the first colour, row
    // 0 of section 1 the second.
    cell->setBackgroundColor((path.trackRow + path.section) % 2 == 0 ? colors.trackBG1() : colors.trackBG2());
    cell->setWidthOfSeconds(widthOfSeconds_);
    return cell;
}

QVTrackTableViewSourceCell* QVTrackView::cellForSourceAtIndexPath(QVTrackTableView& table,
                                                                  const QVTrackIndexPath& path)
{
    const auto source = sourceAt(path);
    if (!source) return nullptr;
    QVTrackTableViewSourceCell* cell = table.dequeueReusableCellWithSource(source);
    if (!cell) cell = QVTrackTableViewSourceCell::cellForSource(source, nullptr);
    // Some clips get no cell at all, and the table is then given null.
    if (!cell) return nullptr;
    // timesFromCellFrame() gets this inset back when a move or trim is turned into times, so the
    // two have to agree.
    cell->setContentViewInset(QMarginsF(kSourceCellInset, 0, kSourceCellInset, 0));
    // For a reused cell this refreshes the name, the colours and the missing media mark.
    cell->setSource(source);
    cell->setWidthOfSeconds(widthOfSeconds_);
    return cell;
}

// Delegate.

double QVTrackView::heightForTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&)
{
    return kTrackHeight;
}

QRectF QVTrackView::rectForSourceAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& path)
{
    const auto source = sourceAt(path);
    if (!source) return {};
    return sourceRect(source->startTime(), source->duration(), widthOfSeconds_);
}

double QVTrackView::heightForHeaderInSection(QVTrackTableView&, qint64 section)
{
    // Only the first section has a header, the thin line above the rows.
    return section == 0 ? kTrackHeaderLineHeight : 0;
}

QWidget* QVTrackView::viewForHeaderInSection(QVTrackTableView&, qint64 section)
{
    return section == 0 ? headerLine(width()) : nullptr;
}

void QVTrackView::didSelectTracks(QVTrackTableView&, const QList<QVTrackIndexPath>& paths)
{
    QVTrackList tracks;
    for (const auto& path : paths)
        if (const QVTrackLayerModel* m = model(path)) tracks.append(m->trackItem);
    if (delegate_) delegate_->trackViewDidSelectTracks(this, tracks);
}

void QVTrackView::didSelectSources(QVTrackTableView&, const QList<QVTrackIndexPath>& paths)
{
    QVSourceList sources;
    for (const auto& path : paths)
        if (const auto source = sourceAt(path)) sources.append(source);
    if (delegate_) delegate_->trackViewDidSelectSources(this, sources);
}

void QVTrackView::moveSourceCell(QVTrackTableView& table, QVTrackTableViewSourceCell* cell,
                                 const QVTrackIndexPath& from, const std::optional<QVTrackIndexPath>& to,
                                 const QList<QVTrackIndexPath>& multiSources, QVCellHandleState state)
{
    if (!cell) return;
    if (state == QVCellHandleStateBegan) {
        // The clips are remembered when the drag begins, so that each later step reports the same
        // ones even if the rows change under their paths.
        moveSources_.clear();
        for (const auto& path : multiSources)
            if (const auto source = sourceAt(path)) moveSources_.append(source);
        moveSource_ = sourceAt(from);
        // If the path matches no clip, the one the cell holds is used.
        if (!moveSource_) moveSource_ = cell->source();
    }
    const CellTimes times = timesFromCellFrame(cell->frame(), cell->contentViewInset(), widthOfSeconds_);
    const QVTrackLayerModel* origin = model(from);
    // Without a destination the clip counts as staying on its own track. A destination that
    // matches no row ends up there too, through the fallback to trackIndex below.
    const QVTrackLayerModel* target = to ? model(*to) : origin;
    const qint64 trackIndex = origin && origin->trackItem ? origin->trackItem->trackIndex() : 0;
    const qint64 toTrackIndex = target && target->trackItem ? target->trackItem->trackIndex() : trackIndex;
    // A cell dragged past the left end gives a negative start, which is reported as 0.
    if (delegate_)
        delegate_->trackViewSourceMove(this, moveSource_, moveSources_, std::max(0.0, times.startTime), trackIndex,
                                       toTrackIndex, state);
    if (state == QVCellHandleStateEnded) {
        // The cell has followed the pointer; laying the clips out from the project's times puts it
        // where the edit really left it, which is its old place if nothing was changed.
        updateProjectData();
        table.updateAllSource();
    }
}

void QVTrackView::trimSourceCell(QVTrackTableView& table, QVTrackTableViewSourceCell* cell, QVCellHandleType type,
                                 QVCellHandleState state)
{
    if (!cell || !cell->source()) return;
    const auto source = cell->source();
    // The clip's times before the trim. Each step is bounded against these and not against the
    // step before, so the steps don't add up.
    if (state == QVCellHandleStateBegan) trimOrigin_ = trimOriginOfSource(*source);
    const CellTimes times = timesFromCellFrame(cell->frame(), cell->contentViewInset(), widthOfSeconds_);
    // The edge: by the handle, else by whether the cell's start moved.
    const bool left = type == QVCellHandleTypeLeftTrim ||
                      (type != QVCellHandleTypeRightTrim && std::abs(times.startTime - trimOrigin_.startTime) > 1e-9);
    const TrimResult r = boundedTrim(trimOrigin_, times, left, fps());
    // The delegate gets the bounded times; the cell's own frame may have gone further.
    if (delegate_) delegate_->trackViewSourceTrim(this, source, r.startTime, r.trimTime, r.duration, state);
    if (state != QVCellHandleStateEnded) return;
    // The cell followed the pointer; now it and the clips the edit cut or moved take what the project holds.
    updateProjectData();
    table.updateAllSource();
    QVSourceList neighbours;
    for (const auto& section : dataArray_)
        for (const auto& row : section)
            if (row.sources.contains(source)) neighbours += row.sources;
    // Every clip in the trimmed clip's row is refreshed; if the clip is no longer in any row, it
    // is refreshed alone.
    table.updateSources(neighbours.isEmpty() ? QVSourceList{source} : neighbours);
}

void QVTrackView::trackRightMouseDown(QVTrackTableView& table, QVTrackTableViewTrackCell*,
                                      const QVTrackIndexPath& path, const QVCellMouseEvent& event)
{
    const QVTrackLayerModel* m = model(path);
    if (!m || !delegate_) return;
    // The position is relative to this view, which is also the sender the delegate gets.
    const QMouseEvent e = cellRightMouseEvent(table, event, this);
    delegate_->trackViewRightMouseDownWithTrackItem(this, m->trackItem, e);
}

void QVTrackView::sourceRightMouseDown(QVTrackTableView& table, QVTrackTableViewSourceCell*,
                                       const QVTrackIndexPath& path, const QVCellMouseEvent& event)
{
    const auto source = sourceAt(path);
    if (!source || !delegate_) return;
    const QMouseEvent e = cellRightMouseEvent(table, event, this);
    delegate_->trackViewRightMouseDownWithSource(this, source, e);
}

void QVTrackView::didChangeContentOffset(QVTrackTableView&, QPointF contentOffset)
{
    if (delegate_) delegate_->trackViewDidChangeContentOffset(this, contentOffset);
}

void QVTrackView::didScroll(QVTrackTableView&, QScrollArea* scrollView, QPointF contentOffset)
{
    if (delegate_) delegate_->trackViewDidScroll(this, scrollView, contentOffset);
}

void QVTrackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the table, so its size follows the view's here.
    tableView_->setGeometry(rect());
}
