#pragma once

#include <QMouseEvent>
#include <QPointF>
#include <QWidget>
#include <memory>

#include "app/editor/timeline/QVTrackTableView.h"
#include "foundation/DispatchLifetime.h"
#include "model/QVSource.h"
#include "model/QVTrackItem.h"

class QVProject;
class QVTrackIndexView;
class QVTrackIndexViewCell;

// What the track header column reports to its owner (the timeline panel); every operation is optional.
class QVTrackIndexViewDelegate {
public:
    virtual ~QVTrackIndexViewDelegate() = default;
    virtual void trackIndexViewDidScroll(QVTrackIndexView*, QWidget* /*scrollView*/, const QPointF& /*offset*/) {}
    virtual void trackIndexViewDidSelectTracks(QVTrackIndexView*, const QVTrackList&) {}
    // Project track indexes of the dragged row and the row under it; gesture state 1, 2, 3.
    virtual void trackIndexViewMoveTrackIndex(QVTrackIndexView*, qint64 /*from*/, qint64 /*to*/, qint64 /*state*/) {}
    virtual void trackIndexViewRightMouseDownWithTrackItem(QVTrackIndexView*, const std::shared_ptr<QVTrackItem>&,
                                                           const QMouseEvent&)
    {
    }
    virtual void trackIndexViewDidChangedTrackVisible(QVTrackIndexView*, const std::shared_ptr<QVTrackItem>&, bool) {}
    virtual void trackIndexViewDidChangedTrackMute(QVTrackIndexView*, const std::shared_ptr<QVTrackItem>&, bool) {}
    virtual void trackIndexViewDidChangedTrackLock(QVTrackIndexView*, const std::shared_ptr<QVTrackItem>&, bool) {}
};

// The column left of the timeline with one header row per track (QVTrackIndexViewCell) in a track table of its
// own: section 0 the audio tracks, section 1 the video tracks, each in index order. It reports selection,
// reordering by dragging a row, right clicks, scrolling and button presses; it never changes a track itself.
// Owned by its Qt parent (the timeline panel); the delegate is an observer the owner clears. Main thread.
class QVTrackIndexView : public QWidget, public QVTrackTableViewDataSource, public QVTrackTableViewDelegate {
public:
    static constexpr double kWidth = 195; // points

    explicit QVTrackIndexView(QWidget* parent = nullptr);
    ~QVTrackIndexView() override;

    QVTrackIndexViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QVTrackIndexViewDelegate* delegate) { delegate_ = delegate; }
    std::shared_ptr<QVProject> project() const { return project_; }
    void setProject(std::shared_ptr<QVProject> project);
    double currentTime() const { return currentTime_; }
    void setCurrentTime(double t) { currentTime_ = t; }
    QVTrackTableView* tableView() const { return tableView_; }
    const QList<QVTrackList>& dataArray() const { return dataArray_; }
    // The header row of a track (none while it has no cell).
    QVTrackIndexViewCell* cellForTrackItem(const std::shared_ptr<QVTrackItem>& track) const;

    void reloadData();
    void selectTracks(const QVTrackList& tracks);
    void selectSources(const QVSourceList&) { tableView_->selectTracks({}); }
    void addTracks(const QVTrackList& tracks);
    void deleteTracks(const QVTrackList& tracks);
    // Overall row positions (counted across sections from section 0).
    void moveTrackIndex(qint64 from, qint64 to);
    void addSources(const QVSourceList&) { reloadData(); }
    void deleteSources(const QVSourceList&) { tableView_->reloadData(); }
    void updateSources(const QVSourceList&) {}
    void scrollPoint(const QPointF& point) { tableView_->setContentOffset(point); }

    // QVTrackTableViewDataSource
    qint64 numberOfSectionsInTableView(QVTrackTableView&) override { return dataArray_.size(); }
    qint64 numberOfTracksInSection(QVTrackTableView&, qint64 section) override;
    qint64 numberOfSourcesInTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&) override { return 0; }
    QVTrackTableViewTrackCell* cellForTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& path) override;
    // QVTrackTableViewDelegate
    double heightForTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&) override;
    double heightForHeaderInSection(QVTrackTableView&, qint64 section) override;
    QWidget* viewForHeaderInSection(QVTrackTableView&, qint64 section) override;
    void exchangeTrackIndex(QVTrackTableView&, const QVTrackIndexPath& dragged,
                            const std::optional<QVTrackIndexPath>& to, QVCellHandleState state) override;
    void didScroll(QVTrackTableView&, QScrollArea* scrollView, QPointF contentOffset) override;
    void trackRightMouseDown(QVTrackTableView&, QVTrackTableViewTrackCell* cell, const QVTrackIndexPath& path,
                             const QVCellMouseEvent& event) override;
    void didSelectTracks(QVTrackTableView&, const QList<QVTrackIndexPath>& paths) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<QVTrackItem> trackAt(const QVTrackIndexPath& path) const;
    void trackItemHandle(const std::shared_ptr<QVTrackItem>& track, qint64 handleType, bool value);

    QVTrackIndexViewDelegate* delegate_ = nullptr;
    std::shared_ptr<QVProject> project_;
    double currentTime_ = 0;
    QVTrackTableView* tableView_ = nullptr;
    QList<QVTrackList> dataArray_;
    DispatchLifetime lifetime_;
};
