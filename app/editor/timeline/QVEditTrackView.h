#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/editor/timeline/QVTrackIndexView.h"
#include "app/editor/timeline/QVTrackView.h"
#include "foundation/DispatchLifetime.h"
#include "model/QVSource.h"
#include "model/QVTrackItem.h"

class QMouseEvent;
class QScrollArea;
class QVEditTrackView;
class QVEditorTimeLineView;
class QVProject;
class QVTimeCursorLineView;

// What the timeline panel reports to its owner (the editor controller); every operation is optional.
class QVEditTrackViewDelegate {
public:
    virtual ~QVEditTrackViewDelegate() = default;
    virtual void editTrackViewMoveTrackIndex(QVEditTrackView*, qint64 /*from*/, qint64 /*to*/) {}
    virtual void editTrackViewAddTracks(QVEditTrackView*, const QVTrackList&) {}
    virtual void editTrackViewDeleteTracks(QVEditTrackView*, const QVTrackList&) {}
    virtual void editTrackViewDidChangedTrackVisible(QVEditTrackView*, const std::shared_ptr<QVTrackItem>&, bool) {}
    virtual void editTrackViewDidChangedTrackMute(QVEditTrackView*, const std::shared_ptr<QVTrackItem>&, bool) {}
    virtual void editTrackViewDidChangedTrackLock(QVEditTrackView*, const std::shared_ptr<QVTrackItem>&, bool) {}
    virtual void editTrackViewDidSelectSources(QVEditTrackView*, const QVSourceList&) {}
    virtual void editTrackViewDidSelectTracks(QVEditTrackView*, const QVTrackList&) {}
    virtual void editTrackViewAddSources(QVEditTrackView*, const QVSourceList&) {}
    virtual void editTrackViewDeleteSources(QVEditTrackView*, const QVSourceList&) {}
    // Start time in seconds, origin and target track indexes, gesture state 1 began, 2 changed, 3 ended.
    virtual void editTrackViewSourceMove(QVEditTrackView*, const std::shared_ptr<QVSource>&, const QVSourceList&,
                                         double /*startTime*/, qint64 /*trackIndex*/, qint64 /*toTrackIndex*/,
                                         qint64 /*state*/)
    {
    }
    // Start time, media in-point and duration in seconds, already bounded; gesture state.
    virtual void editTrackViewSourceTrim(QVEditTrackView*, const std::shared_ptr<QVSource>&, double /*startTime*/,
                                         double /*trimTime*/, double /*duration*/, qint64 /*state*/)
    {
    }
    // Needle: 1 drag began, 2 dragged, 3 released or a click on the ruler.
    virtual void editTrackViewTimeChange(QVEditTrackView*, double /*time*/, qint64 /*state*/) {}
    // A clip menu item the panel does not act on itself (every code but Delete Clip), for its owner.
    virtual void editTrackViewSourceMenuDidChoose(QVEditTrackView*, const std::shared_ptr<QVSource>& /*source*/,
                                                  qint64 /*code*/)
    {
    }
};

// The editor's timeline panel: the track header column on the left, the time ruler in a horizontally scrolling
// strip along the top, the track view with the project's tracks and clips, and the time needle over them. It
// owns the timeline's scale (zoom and points per second), the current time and the needle drag, keeps the three
// scrolling parts in step, opens the clip and track menus, and reports every edit wish to its delegate without
// changing the project itself. Owned by its Qt parent (the editor); the delegate is an observer the owner
// clears. Main thread; delayed steps are single-shot timers with the panel as context.
class QVEditTrackView : public QWidget, public QVTrackViewDelegate, public QVTrackIndexViewDelegate {
public:
    static constexpr int kNeedleDelayMs = 10;  // the needle re-placed after a fit or detail zoom
    static constexpr int kScrollDelayMs = 50;  // the centring scroll after a zoom change

    explicit QVEditTrackView(QWidget* parent = nullptr);
    ~QVEditTrackView() override;

    QVEditTrackViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QVEditTrackViewDelegate* delegate) { delegate_ = delegate; }
    std::shared_ptr<QVProject> project() const { return project_; }
    void setProject(std::shared_ptr<QVProject> project);
    std::shared_ptr<QVTrackItem> currentTrackItem() const { return currentTrackItem_; }
    void setCurrentTrackItem(std::shared_ptr<QVTrackItem> track);
    double totalDuration() const { return totalDuration_; }
    void setTotalDuration(double seconds) { totalDuration_ = seconds; }
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    double widthOfSeconds() const { return widthOfSeconds_; }
    void setWidthOfSeconds(double v);
    // The project's frame rate, 30 when it is 0 or there is no project.
    double fps() const;
    double currentTime() const { return currentTime_; }
    void setCurrentTime(double t);
    double startTime() const { return startTime_; }

    QVEditorTimeLineView* editorTimeLineView() const { return ruler_; }
    QVTrackIndexView* trackIndexView() const { return trackIndexView_; }
    QVTrackView* trackView() const { return trackView_; }
    QVTimeCursorLineView* timeCursorView() const { return timeCursorView_; }
    QScrollArea* timelineScrollView() const { return timelineScrollView_; }
    QWidget* timelineDocumentView() const;
    // The needle's position from the panel's left edge (its line), in points.
    double timeCursorViewOriginX() const { return needleX_; }

    void reloadData();
    void updateTotalDuration() { updateScrollViewDocumentViewFrame(); }

    // Time and needle.
    void updateWithTime(double time, qint64 state);
    void updateTimeCursorViewWithTime(double time);
    void updateTimeCursorViewWithContentOffset(const QPointF& point);
    void seekToTime(double time) { updateTimeCursorViewWithTime(time); }

    // Zoom and scrolling.
    void updateTrackWithZoom(double zoom, qint64 state) { updateTrackWithZoom(zoom, state, true); }
    void updateTrackWithZoom(double zoom, qint64 state, bool needScroll);
    double trackAutoFit();
    double trackDetailed();
    void updateScrollViewDocumentViewFrame();
    // Seconds visible in the track view.
    double trackViewDuration() const;
    void scrollToTime(double time, qint64 state);

    // Edits from the owner, passed to the track view and the header column, reported when needDelegate.
    void addSources(const QVSourceList& sources, bool needDelegate = false);
    void deleteSources(const QVSourceList& sources, bool needDelegate = false);
    void addTracks(const QVTrackList& tracks, bool needDelegate = false);
    void deleteTracks(const QVTrackList& tracks, bool needDelegate = false);
    void moveTrackIndex(qint64 from, qint64 to, bool needDelegate = false);
    void updateSources(const QVSourceList& sources);
    void updateSource(const std::shared_ptr<QVSource>& source) { updateSources({source}); }
    void selectedSources(const QVSourceList& sources);

    // Contextual menus (through the shared edit manager), opened where the event's pointer is on the screen.
    void showSourceViewMenuWithSource(const std::shared_ptr<QVSource>& source, const QMouseEvent& event);
    void showTrackCellMenuWithTrack(const std::shared_ptr<QVTrackItem>& track, const QMouseEvent& event,
                                    bool isTrackView);
    // The menu answers, as the menus hand them over (also the path a test drives).
    void sourceMenuDidChoose(const std::shared_ptr<QVSource>& source, qint64 code);
    void trackMenuDidChoose(const std::shared_ptr<QVTrackItem>& menuTrack,
                            const std::shared_ptr<QVTrackItem>& trackItem, qint64 code);

    // QVTrackViewDelegate
    void trackViewDidScroll(QVTrackView*, QWidget* scrollView, const QPointF& contentOffset) override;
    void trackViewDidChangeContentOffset(QVTrackView*, const QPointF& contentOffset) override;
    void trackViewDidSelectTracks(QVTrackView*, const QVTrackList& tracks) override;
    void trackViewDidSelectSources(QVTrackView*, const QVSourceList& sources) override;
    void trackViewSourceMove(QVTrackView*, const std::shared_ptr<QVSource>& source, const QVSourceList& multiSources,
                             double startTime, qint64 trackIndex, qint64 toTrackIndex, qint64 state) override;
    void trackViewSourceTrim(QVTrackView*, const std::shared_ptr<QVSource>& source, double startTime,
                             double trimTime, double duration, qint64 state) override;
    void trackViewRightMouseDownWithTrackItem(QVTrackView*, const std::shared_ptr<QVTrackItem>& track,
                                              const QMouseEvent& event) override;
    void trackViewRightMouseDownWithSource(QVTrackView*, const std::shared_ptr<QVSource>& source,
                                           const QMouseEvent& event) override;
    // QVTrackIndexViewDelegate
    void trackIndexViewDidScroll(QVTrackIndexView*, QWidget* scrollView, const QPointF& contentOffset) override;
    void trackIndexViewDidSelectTracks(QVTrackIndexView*, const QVTrackList& tracks) override;
    void trackIndexViewMoveTrackIndex(QVTrackIndexView*, qint64 from, qint64 to, qint64 state) override;
    void trackIndexViewRightMouseDownWithTrackItem(QVTrackIndexView*, const std::shared_ptr<QVTrackItem>& track,
                                                   const QMouseEvent& event) override;
    void trackIndexViewDidChangedTrackVisible(QVTrackIndexView*, const std::shared_ptr<QVTrackItem>& track,
                                              bool isVisible) override;
    void trackIndexViewDidChangedTrackMute(QVTrackIndexView*, const std::shared_ptr<QVTrackItem>& track,
                                           bool isMute) override;
    void trackIndexViewDidChangedTrackLock(QVTrackIndexView*, const std::shared_ptr<QVTrackItem>& track,
                                           bool isLock) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void addTimelineView();
    void layoutParts();
    void needleDragged(qint64 state, double offsetX);
    double visibleX() const;
    double stripWidth() const;
    void placeNeedle(double x);

    QVEditTrackViewDelegate* delegate_ = nullptr;
    std::shared_ptr<QVProject> project_;
    std::shared_ptr<QVTrackItem> currentTrackItem_;
    double totalDuration_ = 0;
    double zoom_ = 0;
    double widthOfSeconds_ = 0;
    double currentTime_ = 0;
    double startTime_ = 0;
    double needleX_ = 195;

    QWidget* timelineContentView_ = nullptr;
    QScrollArea* timelineScrollView_ = nullptr;
    QVEditorTimeLineView* ruler_ = nullptr;
    QWidget* lineView_ = nullptr;
    QVTrackIndexView* trackIndexView_ = nullptr;
    QVTrackView* trackView_ = nullptr;
    QVTimeCursorLineView* timeCursorView_ = nullptr;
    QWidget* adsorptionLineView_ = nullptr;
    DispatchLifetime lifetime_;
};
