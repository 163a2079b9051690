/*
 * Shows the column of track headers as a table with audio tracks in section 0 and video tracks in
 * section 1, and passes the user's actions to a delegate. dataArray_ is the table's model: the
 * data source methods read it, so a change to it has to be followed by a reload of the table. In
 * the other direction, index paths from table events are turned back into tracks by trackAt before
 * they are reported. Reordering here changes only this column's rows, not the project's track
 * list.
 */
#include "app/editor/timeline/QVTrackIndexView.h"

#include <QResizeEvent>
#include <QScrollArea>

#include "Core/editor/QVColorConfig.h"
#include "Core/editor/timeline/QVTrackViewRules.h"
#include "app/editor/timeline/QVTrackIndexViewCell.h"
#include "app/editor/timeline/QVTrackView.h"
#include "model/QVProject.h"

namespace {

constexpr double kHeaderLineHeight = 2;

// The overall position of a row counted across sections; -1 for none.
std::optional<QVTrackIndexPath> pathAtPosition(const QList<QVTrackList>& sections, qint64 position)
{
    // With sections of 2 and 3 rows, position 3 lies past section 0, so offset becomes 2 and the
    // result is row 1 of section 1. A negative position, or one past the last row, matches
    // nothing.
    qint64 offset = 0;
    for (qint64 s = 0; s < sections.size(); ++s) {
        if (position >= offset && position < offset + sections[s].size())
            return QVTrackIndexPath::trackPath(s, position - offset);
        offset += sections[s].size();
    }
    return std::nullopt;
}

} // namespace

QVTrackIndexView::QVTrackIndexView(QWidget* parent) : QWidget(parent)
{
    tableView_ = new QVTrackTableView(this);
    tableView_->setGeometry(rect());
    tableView_->setDelegate(this);
    tableView_->setDataSource(this);
    // The column follows the tracks' scrolling (and takes the wheel): bars of its own would narrow and shorten it
    // beside the rows it stands for.
    tableView_->scrollView()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->scrollView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QVTrackIndexView::~QVTrackIndexView()
{
    // The table is a child widget and is deleted only after this destructor has run, so it is
    // detached here to keep it from calling back into a view that is already gone.
    tableView_->setDelegate(nullptr);
    tableView_->setDataSource(nullptr);
}

void QVTrackIndexView::setProject(std::shared_ptr<QVProject> project)
{
    project_ = std::move(project);
    reloadData();
}

void QVTrackIndexView::reloadData()
{
    // Both sections exist even without a project, which then shows as an empty column. Tracks of
    // other types get no row.
    dataArray_ = {QVTrackList{}, QVTrackList{}};
    if (project_) {
        for (const auto& track : project_->tracks()) {
            if (!track) continue;
            if (track->trackType() == QVTrackItem::kTrackTypeAudio) dataArray_[0].append(track);
            else if (track->trackType() == QVTrackItem::kTrackTypeVideo) dataArray_[1].append(track);
        }
    }
    tableView_->reloadData();
}

std::shared_ptr<QVTrackItem> QVTrackIndexView::trackAt(const QVTrackIndexPath& path) const
{
    // A path outside the rows gives null, and the callers check for it.
    if (path.section < 0 || path.section >= dataArray_.size()) return nullptr;
    const QVTrackList& rows = dataArray_[path.section];
    if (path.trackRow < 0 || path.trackRow >= rows.size()) return nullptr;
    return rows[path.trackRow];
}

QVTrackIndexViewCell* QVTrackIndexView::cellForTrackItem(const std::shared_ptr<QVTrackItem>& track) const
{
    return dynamic_cast<QVTrackIndexViewCell*>(tableView_->cellForTrackRowAtTrackItem(track));
}

void QVTrackIndexView::selectTracks(const QVTrackList& tracks)
{
    QList<QVTrackIndexPath> paths;
    for (const auto& track : tracks)
        for (qint64 s = 0; s < dataArray_.size(); ++s) {
            const qsizetype r = dataArray_[s].indexOf(track);
            // A track that has no row here adds no path, so the table may get fewer paths than
            // there are tracks.
            if (r >= 0) paths.append(QVTrackIndexPath::trackPath(s, r));
        }
    tableView_->selectTracks(paths);
}

void QVTrackIndexView::addTracks(const QVTrackList& tracks)
{
    QVTrackViewRules::insertTracks(dataArray_, tracks);
    tableView_->reloadData();
}

void QVTrackIndexView::deleteTracks(const QVTrackList& tracks)
{
    for (auto& section : dataArray_) section.removeIf([&](const auto& t) { return tracks.contains(t); });
    tableView_->reloadData();
}

void QVTrackIndexView::moveTrackIndex(qint64 from, qint64 to)
{
    const auto a = pathAtPosition(dataArray_, from);
    const auto b = pathAtPosition(dataArray_, to);
    // Both positions must exist, otherwise nothing moves and the table is not reloaded.
    if (!a || !b) return;
    QVTrackList& section = dataArray_[a->section];
    const auto track = section.takeAt(a->trackRow);
    // The row applies to the list after the removal: moving row 0 of A, B, C to row 2 leaves B, C
    // and inserts at 2, giving B, C, A. The clamp keeps the insertion within the shortened list.
    section.insert(std::clamp<qint64>(b->trackRow, 0, section.size()), track);
    tableView_->reloadData();
}

qint64 QVTrackIndexView::numberOfTracksInSection(QVTrackTableView&, qint64 section)
{
    return (section >= 0 && section < dataArray_.size()) ? dataArray_[section].size() : 0;
}

QVTrackTableViewTrackCell* QVTrackIndexView::cellForTrackAtIndexPath(QVTrackTableView& table,
                                                                     const QVTrackIndexPath& path)
{
    const auto track = trackAt(path);
    if (!track) return nullptr;
    auto* cell = dynamic_cast<QVTrackIndexViewCell*>(table.dequeueReusableCellWithTrackItem(track));
    if (!cell) cell = new QVTrackIndexViewCell(track);
    else cell->setTrackItem(track);
    // Time, colour and handler are set for new and reused cells alike, since a reused one may
    // carry values from an earlier row.
    cell->setCurrentTime(currentTime_);
    const auto& colors = QVColorConfig::config();
    // Adding the section shifts the stripes by one between sections: row 0 gets trackBG1 in
    // section 0 and trackBG2 in section 1.
    cell->setBackgroundColor((path.trackRow + path.section) % 2 == 0 ? colors.trackBG1() : colors.trackBG2());
    // The handler holds a raw pointer to this view, so it checks the watch first and does nothing
    // once the view's lifetime has ended.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    cell->trackItemHandle = [this, alive](QVTrackIndexViewCell&, const std::shared_ptr<QVTrackItem>& t, bool value,
                                   qint64 type) {
        if (!alive.expired()) trackItemHandle(t, type, value);
    };
    return cell;
}

void QVTrackIndexView::trackItemHandle(const std::shared_ptr<QVTrackItem>& track, qint64 handleType, bool value)
{
    if (!delegate_) return;
    switch (handleType) {
    case QVTrackIndexViewCell::kButtonMute: delegate_->trackIndexViewDidChangedTrackMute(this, track, value); break;
    case QVTrackIndexViewCell::kButtonVisible:
        // Unlike mute and lock, the value is inverted: true from the button reaches the delegate
        // as visible = false.
        delegate_->trackIndexViewDidChangedTrackVisible(this, track, !value);
        break;
    case QVTrackIndexViewCell::kButtonLock: delegate_->trackIndexViewDidChangedTrackLock(this, track, value); break;
    default: break; // the type icons report nothing
    }
}

double QVTrackIndexView::heightForTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&)
{
    return QVTrackViewRules::kTrackHeight;
}

double QVTrackIndexView::heightForHeaderInSection(QVTrackTableView&, qint64 section)
{
    // The height of 0 goes with the null header view that viewForHeaderInSection returns for the
    // other sections.
    return section == 0 ? kHeaderLineHeight : 0;
}

QWidget* QVTrackIndexView::viewForHeaderInSection(QVTrackTableView&, qint64 section)
{
    if (section != 0) return nullptr;
    auto* line = new QWidget;
    line->resize(width(), static_cast<int>(kHeaderLineHeight));
    // Without this a plain child widget does not paint its palette's Window colour, and the line
    // would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QVColorConfig::config().lineColor(13));
    line->setPalette(palette);
    return line;
}

void QVTrackIndexView::exchangeTrackIndex(QVTrackTableView& table, const QVTrackIndexPath& dragged,
                                          const std::optional<QVTrackIndexPath>& to, QVCellHandleState state)
{
    const auto from = trackAt(dragged);
    if (!from) return;
    const auto target = to ? trackAt(*to) : nullptr;
    // With no track under the pointer the dragged track stands in as its own target, so the
    // delegate gets the same index twice, meaning no move.
    const auto onto = target ? target : from;
    if (delegate_) delegate_->trackIndexViewMoveTrackIndex(this, from->trackIndex(), onto->trackIndex(), state);
    // Earlier states are only reported; the rows change once, when the drag ends over a path.
    if (state != QVCellHandleStateEnded || !to) return;
    // The delegate has just run and may have changed the rows, so the dragged path is checked
    // against them again before it is used.
    if (dragged.section < 0 || dragged.section >= dataArray_.size()) return;
    QVTrackList& section = dataArray_[dragged.section];
    if (dragged.trackRow >= section.size()) return;
    const auto track = section.takeAt(dragged.trackRow);
    section.insert(std::clamp<qint64>(to->trackRow, 0, section.size()), track);
    table.reloadData();
}

void QVTrackIndexView::didScroll(QVTrackTableView&, QScrollArea* scrollView, QPointF contentOffset)
{
    if (delegate_) delegate_->trackIndexViewDidScroll(this, scrollView, contentOffset);
}

void QVTrackIndexView::trackRightMouseDown(QVTrackTableView& table, QVTrackTableViewTrackCell*,
                                           const QVTrackIndexPath& path, const QVCellMouseEvent& event)
{
    const auto track = trackAt(path);
    if (!track || !delegate_) return;
    const QMouseEvent e = cellRightMouseEvent(table, event, this);
    delegate_->trackIndexViewRightMouseDownWithTrackItem(this, track, e);
}

void QVTrackIndexView::didSelectTracks(QVTrackTableView&, const QList<QVTrackIndexPath>& paths)
{
    QVTrackList tracks;
    for (const auto& path : paths)
        if (const auto track = trackAt(path)) tracks.append(track);
    // An empty list is reported too, so the delegate can also learn that nothing is selected.
    if (delegate_) delegate_->trackIndexViewDidSelectTracks(this, tracks);
}

void QVTrackIndexView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The table is in no layout and would keep its old size without this.
    tableView_->setGeometry(rect());
}
