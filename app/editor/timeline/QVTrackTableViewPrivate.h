#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "Core/editor/timeline/QVTrackTableCutPreview.h"
#include "Core/editor/timeline/QVTrackTableViewSection.h"
#include "app/editor/timeline/QVTrackTableView.h"

class QVTrackTableViewCell;
class QVTrackTableViewSourceCell;
class QVTrackTableViewTrackCell;

// A cell's handle in the table's rule classes.
inline quintptr idOfCell(const QVTrackTableViewCell* cell) { return reinterpret_cast<quintptr>(cell); }
inline QVTrackTableViewCell* cellOfId(quintptr id) { return reinterpret_cast<QVTrackTableViewCell*>(id); }

// What the table keeps of each cell it holds: the path of its last layout, the start rectangle of a drag, a
// clip cell's cut-preview piece or, on a piece, the cell it was copied from, and whether the cell is parked
// (hidden beyond the shown part, its widget geometry left as it was).
struct QVTrackTableView::CellInfo {
    QVTrackIndexPath indexPath;
    QRectF startRect;
    QPointer<QVTrackTableViewSourceCell> tempCell;
    QPointer<QVTrackTableViewSourceCell> originCell;
    quint64 pieceGeneration = 0;
    bool dropped = false;
    bool parked = false;
};

// The lists of one drag: the moving clips, the clips they may cover and the preview of their cuts, the track
// cells of a reorder, and the snapshots of a mirrored reorder.
struct QVTrackTableDragState {
    QList<QVTrackTableViewSourceCell*> moving;
    QList<QPointer<QVTrackTableViewSourceCell>> candidates;
    QVTrackTableCutPreview preview;
    QList<QVAdsorptionItem> adsorptionPoints;
    QList<QVTrackTableViewTrackCell*> reorder;
    QHash<QVTrackIndexPath, QVTrackTableViewTrackCell*> trackSnapshot;
    QHash<QVTrackIndexPath, QVTrackTableViewSourceCell*> sourceSnapshot;
    QList<QVTrackTableViewTrack> tracksSnapshot;
};

// The scroll view's document: y-up children re-placed whenever its height changes; a press on its empty space
// is the table's.
class QVTrackTableView::DocumentView : public QWidget {
public:
    explicit DocumentView(QVTrackTableView* table) : table_(table) { setAttribute(Qt::WA_NoSystemBackground); }
    void replaceChildren();
    // Re-places the children when the height changed since they were last placed.
    void replaceChildrenIfMoved();
    QHash<QWidget*, QRectF> viewFrames; // header and footer views, y-up

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QVTrackTableView* table_;
    int placedHeight_ = -1;
};
