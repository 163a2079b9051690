#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QWidget>
#include <memory>
#include <optional>

#include "Core/editor/timeline/QVCellGesture.h"
#include "Core/editor/timeline/QVTrackIndexPath.h"
#include "Core/editor/timeline/QVTrackTableDragRules.h"
#include "Core/editor/timeline/QVTrackTableLayout.h"

class QLabel;
class QScrollArea;
class QVSource;
class QVTrackItem;
class QVTrackTableSelection;
class QVTrackTableView;
struct QVTrackTableDragState;
class QVTrackTableViewCell;
class QVTrackTableViewSourceCell;
class QVTrackTableViewTrackCell;
class QVTrackTransitionView;

// Counts and cells of a track table. Every default is the answer of an owner that does not answer the question:
// one section, one track row, no clip rows, no cells. Implemented by the table's owner; main thread.
class QVTrackTableViewDataSource {
public:
    virtual ~QVTrackTableViewDataSource() = default;
    virtual qint64 numberOfSectionsInTableView(QVTrackTableView&) { return 1; }
    virtual qint64 numberOfTracksInSection(QVTrackTableView&, qint64 /*section*/) { return 1; }
    virtual qint64 numberOfSourcesInTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&) { return 0; }
    // Asked during layout for a row without a cell under that path; nullptr leaves the row empty. The table
    // reparents the cell into its document view.
    virtual QVTrackTableViewTrackCell* cellForTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&) = 0;
    virtual QVTrackTableViewSourceCell* cellForSourceAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&) {
        return nullptr;
    }
    // The clip an owner shows under a clip path, for owners whose rows change under the cells (an edit that
    // cut, split or removed clips): a layout pass then puts a cached cell that shows another clip aside for
    // reuse by identity. nullptr: the owner does not say (cells stay with their paths).
    virtual std::shared_ptr<QVSource> sourceAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&) {
        return nullptr;
    }
    // YES for an owner that gives clip cells (the clip table): only such a table shows transition buttons.
    virtual bool providesSourceCells() const { return false; }
};

// Geometry questions and reports of a track table; every member is optional (the defaults are the table's
// defaults and reports nobody hears). Frames are in the document's y-up points. Implemented by the table's
// owner; main thread.
class QVTrackTableViewDelegate {
public:
    virtual ~QVTrackTableViewDelegate() = default;
    virtual double heightForTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&) {
        return QVTrackTableLayout::kDefaultTrackHeight;
    }
    // Only x and width are used.
    virtual QRectF rectForSourceAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&) { return {}; }
    virtual double heightForHeaderInSection(QVTrackTableView&, qint64) { return 0; }
    virtual double heightForFooterInSection(QVTrackTableView&, qint64) { return 0; }
    // Asked only for a height above 0; the table reparents the view into its document view.
    virtual QWidget* viewForHeaderInSection(QVTrackTableView&, qint64) { return nullptr; }
    virtual QWidget* viewForFooterInSection(QVTrackTableView&, qint64) { return nullptr; }

    virtual void didSelectTracks(QVTrackTableView&, const QList<QVTrackIndexPath>&) {}
    virtual void didDeselectTracks(QVTrackTableView&, const QList<QVTrackIndexPath>&) {}
    virtual void didSelectSources(QVTrackTableView&, const QList<QVTrackIndexPath>&) {}
    virtual void didDeselectSources(QVTrackTableView&, const QList<QVTrackIndexPath>&) {}
    // A clip move: the dragged cell, its path as of the last layout, the target track and the moving clips.
    virtual void moveSourceCell(QVTrackTableView&, QVTrackTableViewSourceCell*, const QVTrackIndexPath& /*from*/,
                                const std::optional<QVTrackIndexPath>& /*to*/,
                                const QList<QVTrackIndexPath>& /*multiSources*/, QVCellHandleState) {}
    virtual void trimSourceCell(QVTrackTableView&, QVTrackTableViewSourceCell*, QVCellHandleType,
                                QVCellHandleState) {}
    virtual void trackRightMouseDown(QVTrackTableView&, QVTrackTableViewTrackCell*, const QVTrackIndexPath&,
                                     const QVCellMouseEvent&) {}
    virtual void sourceRightMouseDown(QVTrackTableView&, QVTrackTableViewSourceCell*, const QVTrackIndexPath&,
                                      const QVCellMouseEvent&) {}
    // A track reorder: the dragged track and the target (none at the first report after an earlier reorder).
    virtual void exchangeTrackIndex(QVTrackTableView&, const QVTrackIndexPath& /*dragged*/,
                                    const std::optional<QVTrackIndexPath>& /*to*/, QVCellHandleState) {}
    // A user scroll (wheel, scroll bar) of any track table; `scrollView` says which one moved, `contentOffset`
    // is its visible origin in y-up document points. Scrolls made by setContentOffset are never reported.
    virtual void didScroll(QVTrackTableView&, QScrollArea* /*scrollView*/, QPointF /*contentOffset*/) {}
    // This table's shown origin moved, whoever moved it (the user, setContentOffset, a document that shrank
    // under it); reported to this table's delegate only, once per change of a scroll bar's value.
    virtual void didChangeContentOffset(QVTrackTableView&, QPointF /*contentOffset*/) {}
};

// The timeline's multi-track table: sections of track rows (row 0 lowest), each with one track cell as wide as
// the table and its clip cells, laid out in a scrolling document whose y axis points up. It keeps cells with
// their index paths from one layout to the next, reuses cells by the identity of their clip or track, selects
// tracks and clips (Ctrl adds, Shift selects alone, linked clips come along), drags clips across times and
// tracks with snapping and a live preview of how covered clips would be cut, passes trims on, reorders tracks
// (or mirrors another table's reorder) and shows transition buttons at clip ends and joints. Clip cells away
// from the screen are parked (kShownMargin): a zoom or a scroll lays out only the widgets near it. The rules
// live in plain classes (QVTrackTableLayout, QVTrackTableDragRules, QVTrackTableCutPreview,
// QVTrackTableSelection, QVTrackTransitionRules); this widget maps them onto cells. Owned by its Qt parent; data
// source and delegate are observers the owner outlives or clears. Main thread.
class QVTrackTableView : public QWidget {
public:
    explicit QVTrackTableView(QWidget* parent = nullptr);
    ~QVTrackTableView() override;

    QVTrackTableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(QVTrackTableViewDataSource* dataSource); // marks a reload as needed
    QVTrackTableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QVTrackTableViewDelegate* delegate);       // does not reload
    bool needsReload() const { return needsReload_; }

    void reloadData();
    void updateAllSource();
    void updateAllTrack() { updateAllSource(); }
    void updateSources(const QList<std::shared_ptr<QVSource>>& sources);
    void updateTracks(const QList<std::shared_ptr<QVTrackItem>>& tracks);
    void deleteRowWithIndexPaths(const QList<QVTrackIndexPath>& paths);
    QVTrackTableViewSourceCell* dequeueReusableCellWithSource(const std::shared_ptr<QVSource>& source);
    QVTrackTableViewTrackCell* dequeueReusableCellWithTrackItem(const std::shared_ptr<QVTrackItem>& trackItem);
    QVTrackTableViewSourceCell* cellForSourceRowAtSource(const std::shared_ptr<QVSource>& source) const;
    QVTrackTableViewTrackCell* cellForTrackRowAtTrackItem(const std::shared_ptr<QVTrackItem>& trackItem) const;
    // The path a cached cell is laid out under (none for a cell the table does not hold).
    std::optional<QVTrackIndexPath> indexPathForCell(const QVTrackTableViewCell* cell) const;
    QVTrackTableViewTrackCell* trackCellAtIndexPath(const QVTrackIndexPath& path) const;
    QVTrackTableViewSourceCell* sourceCellAtIndexPath(const QVTrackIndexPath& path) const;
    const QHash<QVTrackIndexPath, QVTrackTableViewTrackCell*>& cachedTrackCells() const { return cachedTrackCells_; }
    const QHash<QVTrackIndexPath, QVTrackTableViewSourceCell*>& cachedSourceCells() const {
        return cachedSourceCells_;
    }

    // The visible origin in y-up document points, following every scroll; setting it scrolls without a
    // didScroll report.
    QPointF contentOffset() const { return contentOffset_; }
    void setContentOffset(QPointF offset);
    QSizeF contentSize() const { return contentSize_; }
    void setContentSize(QSizeF size);
    QWidget* documentView() const;
    QScrollArea* scrollView() const { return scrollView_; }
    // The document's height in points (the sum of the sections after a reload or update).
    double documentHeight() const { return documentHeight_; }
    // Clip cells hold a shown widget only inside the visible part of the document and this margin around it
    // (points each side); the others are parked: hidden, their frames kept but their widgets not laid out,
    // until a scroll, zoom or resize brings them near the screen. A cell under a press is never parked.
    static constexpr int kShownMargin = 100;
    // The document's part (Qt coordinates of the document view) where clip cells are shown: the visible part
    // and the margin; everything while the table is not shown.
    QRect shownArea() const;
    bool isParked(const QVTrackTableViewCell* cell) const;

    // Geometry (y-up document points); paths outside the cache give the zero rectangle.
    const QVTrackTableLayout& layoutRules() const { return layout_; }
    qint64 numberOfSections() const;
    qint64 numberOfTrackRowsInSection(qint64 section) const;
    qint64 numberOfSourcesInTrackAtIndexPath(const QVTrackIndexPath& path) const;
    QRectF rectForSection(qint64 section) const;
    QRectF rectForHeaderInSection(qint64 section) const;
    QRectF rectForFooterInSection(qint64 section) const;
    QRectF rectForTrackCellWithIndexPath(const QVTrackIndexPath& path) const;
    QRectF rectForSourceCellWithIndexPath(const QVTrackIndexPath& path) const;
    double offsetForSection(qint64 section) const;

    // Selections.
    void selectTracks(const QList<QVTrackIndexPath>& paths);
    void selectSources(const QList<QVTrackIndexPath>& paths);
    void cancelAllSelect();
    QList<QVTrackTableViewSourceCell*> multiSelectedSourceCellArray() const;
    QList<QVTrackTableViewTrackCell*> multiSelectedTrackCellArray() const;
    bool holdCommand() const;
    bool holdShift() const;
    qint32 keyCount() const;

    // Mirrors a reorder that another table's header drag reports (states 1, 2, 3).
    void moveTrackIndexPath(const QVTrackIndexPath& from, const QVTrackIndexPath& to, QVCellHandleState state);
    bool isTrackDragging() const { return isTrackDragging_; }
    std::optional<QVTrackIndexPath> trackIndexPath() const { return trackIndexPath_; }
    std::optional<QVTrackIndexPath> dragIndexPath() const { return dragIndexPath_; }

    // Transition buttons (only on a table whose data source gives clip cells).
    void resetTransitionInfo();
    void removeAllTransition();
    const QList<QVTrackTransitionView*>& transitionViewsArray() const { return transitionViewsArray_; }

    // Snapping margin in points (10).
    double adsorptionMagin() const { return adsorptionMagin_; }
    bool isHeadAdsorption() const { return isHeadAdsorption_; }
    bool isTailAdsorption() const { return isTailAdsorption_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct CellInfo;
    class DocumentView;
    friend class DocumentView;

    void setUp();
    void updateSectionsCache();
    void layoutTableView();
    void setDocumentHeight(double height);
    void placeCell(QVTrackTableViewCell* cell, const QRectF& frame);
    // A clip cell at its frame: shown and laid out inside the shown area, parked outside it.
    void placeClipCell(QVTrackTableViewCell* cell, const QRectF& frame);
    // Parks the clip cells that left the shown area and shows those that came into it.
    void updateParkedCells();
    void connectCell(QVTrackTableViewCell* cell);
    void dropCell(QVTrackTableViewCell* cell);
    CellInfo& info(const QVTrackTableViewCell* cell);
    bool isLiveCell(quintptr id) const;
    void setCellFrame(QVTrackTableViewCell* cell, const QRectF& frame);
    void reportUserScroll();
    // Where the scroll view shows the document now, in y-up document points.
    QPointF visibleOrigin() const;

    // Cell reports.
    void cellRightMouseDown(QVTrackTableViewCell* cell, const QVCellMouseEvent& e);
    void cellDidSelected(QVTrackTableViewCell* cell, QVCellHandleState state);
    QRectF cellDragRect(QVTrackTableViewCell* cell, const QRectF& proposed, QVCellHandleType type,
                        const QVCellMouseEvent& e);
    void cellDrag(QVTrackTableViewCell* cell, const QVCellMouseEvent& e, QVCellHandleType type,
                  QVCellHandleState state);

    // Clip moves, trims and track drags.
    void sourceViewMove(QVTrackTableViewSourceCell* cell, QVCellHandleState state);
    void changeOtherSourceViewFrame(QVCellHandleState state);
    void resetAllSourceData();
    QRectF correctionTrackFrame(const QRectF& proposed, QVTrackTableViewCell* cell, const QVCellMouseEvent& e);
    void trackViewMove(QVTrackTableViewTrackCell* cell, QVCellHandleState state);
    void addTrackTransitionView();
    void updateTransitionFrame();
    // At each joint of two clips on a track, half of the band their cells share to each (setJointCuts).
    void updateJointCuts();
    void syncPieces();
    QList<QVTrackTableCellRecord> trackRecords() const;
    QVTrackTableCellRecord recordOf(QVTrackTableViewCell* cell);

    QVTrackTableViewDataSource* dataSource_ = nullptr;
    QVTrackTableViewDelegate* delegate_ = nullptr;
    bool needsReload_ = true;
    QScrollArea* scrollView_ = nullptr;
    DocumentView* documentView_ = nullptr;
    double documentHeight_ = 0;
    QVTrackTableLayout layout_;
    QHash<QVTrackIndexPath, QVTrackTableViewTrackCell*> cachedTrackCells_;
    QHash<QVTrackIndexPath, QVTrackTableViewSourceCell*> cachedSourceCells_;
    QSet<QVTrackTableViewTrackCell*> reusableTrackCells_;
    QSet<QVTrackTableViewSourceCell*> reusableSourceCells_;
    QHash<const QVTrackTableViewCell*, std::shared_ptr<CellInfo>> cellInfo_;
    QList<QVTrackTransitionView*> transitionViewsArray_;
    std::unique_ptr<QVTrackTableSelection> selection_;
    std::optional<QVTrackIndexPath> trackIndexPath_;
    std::optional<QVTrackIndexPath> dragIndexPath_;
    std::optional<QVTrackIndexPath> beforeDragIndexPath_;
    bool isTrackDragging_ = false;
    double adsorptionMagin_ = 10.0;
    bool isHeadAdsorption_ = false;
    bool isTailAdsorption_ = false;
    QPointF contentOffset_;
    QSizeF contentSize_;
    QLabel* trackDragView_ = nullptr;
    bool settingOffset_ = false;
    bool userScrollPending_ = false;
    double lastWidth_ = -1;
    std::unique_ptr<QVTrackTableDragState> drag_;
};
