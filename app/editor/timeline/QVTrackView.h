#pragma once

#include <QMouseEvent>
#include <QPointF>
#include <QWidget>
#include <memory>

#include "Core/editor/timeline/QVTrackViewRules.h"
#include "app/editor/timeline/QVTrackTableView.h"
#include "model/QVSource.h"
#include "model/QVTrackItem.h"

class QVProject;
class QVTrackView;

// What the track view reports to its owner (the timeline panel); every operation is optional.
class QVTrackViewDelegate {
public:
    virtual ~QVTrackViewDelegate() = default;
    virtual void trackViewDidScroll(QVTrackView*, QWidget* /*scrollView*/, const QPointF& /*contentOffset*/) {}
    // The tracks' shown origin moved, by any cause (the user, code, a shrinking document).
    virtual void trackViewDidChangeContentOffset(QVTrackView*, const QPointF& /*contentOffset*/) {}
    virtual void trackViewDidSelectSources(QVTrackView*, const QVSourceList&) {}
    virtual void trackViewDidSelectTracks(QVTrackView*, const QVTrackList&) {}
    virtual void trackViewSourceMove(QVTrackView*, const std::shared_ptr<QVSource>&, const QVSourceList&,
                                     double /*startTime*/, qint64 /*trackIndex*/, qint64 /*toTrackIndex*/,
                                     qint64 /*state*/)
    {
    }
    virtual void trackViewSourceTrim(QVTrackView*, const std::shared_ptr<QVSource>&, double /*startTime*/,
                                     double /*trimTime*/, double /*duration*/, qint64 /*state*/)
    {
    }
    virtual void trackViewRightMouseDownWithTrackItem(QVTrackView*, const std::shared_ptr<QVTrackItem>&,
                                                      const QMouseEvent&)
    {
    }
    virtual void trackViewRightMouseDownWithSource(QVTrackView*, const std::shared_ptr<QVSource>&, const QMouseEvent&) {}
};

// The view inside the timeline panel that owns the clip table: it turns the project's tracks and clips into the
// table's two sections (audio tracks, then video tracks), rows and clip rectangles, turns the cell frames the
// table reports during a drag or a trim back into times and track indexes (trims bounded, QVTrackViewRules), and
// passes every edit wish on to its delegate. It never changes the project; it rebuilds its rows from the project
// when asked and at the end of every move and trim (so the cells show what the edit left: the bounded length,
// the clips it cut, split or removed). Owned by its Qt parent (the panel); the delegate is an observer the owner clears. Main thread.
class QVTrackView : public QWidget, public QVTrackTableViewDataSource, public QVTrackTableViewDelegate {
public:
    explicit QVTrackView(QWidget* parent = nullptr);
    ~QVTrackView() override;

    QVTrackViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QVTrackViewDelegate* delegate) { delegate_ = delegate; }
    std::shared_ptr<QVProject> project() const { return project_; }
    void setProject(std::shared_ptr<QVProject> project);
    double widthOfSeconds() const { return widthOfSeconds_; }
    void setWidthOfSeconds(double v);
    double zoom() const { return zoom_; }
    double currentTime() const { return currentTime_; }
    void setCurrentTime(double t) { currentTime_ = t; }
    // The frame rate of the project store's current project (30 for 0 or none).
    double fps() const;
    QPointF contentOffset() const;
    QVTrackTableView* tableView() const { return tableView_; }
    const QVTrackViewRules::Sections& dataArray() const { return dataArray_; }

    void reloadData();
    void updateProjectData();
    void updateTotalDuration(double seconds);
    void updateSources(const QVSourceList&) { reloadData(); }
    void updateTracks(const QVTrackList& tracks);
    void updateFrameWithZoom(double zoom, qint64 /*state*/) { zoom_ = zoom; }
    void scrollPoint(const QPointF& point);
    void selectSources(const QVSourceList& sources);
    void selectTracks(const QVTrackList& tracks);
    void addSources(const QVSourceList&) {}
    void deleteSources(const QVSourceList& sources);
    void addTracks(const QVTrackList& tracks);
    void deleteTracks(const QVTrackList& tracks);
    // Flat indexes (tracks of earlier sections plus the row): mirrors a header drag in the table, and at state 3
    // moves the row. The two-argument form runs states 1, 2 and 3.
    void moveTrackIndex(qint64 from, qint64 to, qint64 state);
    void moveTrackIndex(qint64 from, qint64 to);

    // QVTrackTableViewDataSource
    qint64 numberOfSectionsInTableView(QVTrackTableView&) override;
    qint64 numberOfTracksInSection(QVTrackTableView&, qint64 section) override;
    qint64 numberOfSourcesInTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& path) override;
    QVTrackTableViewTrackCell* cellForTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& path) override;
    QVTrackTableViewSourceCell* cellForSourceAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& path) override;
    bool providesSourceCells() const override { return true; }
    std::shared_ptr<QVSource> sourceAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& path) override {
        return sourceAt(path);
    }
    // QVTrackTableViewDelegate
    double heightForTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&) override;
    QRectF rectForSourceAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& path) override;
    double heightForHeaderInSection(QVTrackTableView&, qint64 section) override;
    QWidget* viewForHeaderInSection(QVTrackTableView&, qint64 section) override;
    void didSelectTracks(QVTrackTableView&, const QList<QVTrackIndexPath>& paths) override;
    void didSelectSources(QVTrackTableView&, const QList<QVTrackIndexPath>& paths) override;
    void moveSourceCell(QVTrackTableView&, QVTrackTableViewSourceCell* cell, const QVTrackIndexPath& from,
                        const std::optional<QVTrackIndexPath>& to, const QList<QVTrackIndexPath>& multiSources,
                        QVCellHandleState state) override;
    void trimSourceCell(QVTrackTableView&, QVTrackTableViewSourceCell* cell, QVCellHandleType type,
                        QVCellHandleState state) override;
    void trackRightMouseDown(QVTrackTableView&, QVTrackTableViewTrackCell* cell, const QVTrackIndexPath& path,
                             const QVCellMouseEvent& event) override;
    void sourceRightMouseDown(QVTrackTableView&, QVTrackTableViewSourceCell* cell, const QVTrackIndexPath& path,
                              const QVCellMouseEvent& event) override;
    void didScroll(QVTrackTableView&, QScrollArea* scrollView, QPointF contentOffset) override;
    void didChangeContentOffset(QVTrackTableView&, QPointF contentOffset) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const QVTrackLayerModel* model(const QVTrackIndexPath& path) const;
    std::shared_ptr<QVSource> sourceAt(const QVTrackIndexPath& path) const;

    QVTrackViewDelegate* delegate_ = nullptr;
    std::shared_ptr<QVProject> project_;
    double widthOfSeconds_ = 5;
    double zoom_ = 0;
    double currentTime_ = 0;
    QVTrackTableView* tableView_ = nullptr;
    QVTrackViewRules::Sections dataArray_;
    // The drag in progress (one at a time per view): the clip and all clips of a move, the clip as a trim began.
    std::shared_ptr<QVSource> moveSource_;
    QVSourceList moveSources_;
    QVTrackViewRules::TrimOrigin trimOrigin_;
};

// A right click of a cell as a mouse event at its place on the screen (for the menus).
QMouseEvent cellRightMouseEvent(const QVTrackTableView& table, const QVCellMouseEvent& event, QWidget* receiver);
