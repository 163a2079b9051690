#pragma once

#include <memory>

#include <QList>
#include <QRectF>
#include <QWidget>

#include "Core/player/QVTrackLayerModel.h"
#include "app/player/QVSourceView.h"
#include "model/QVSource.h"
#include "model/QVTrackItem.h"

class QVCropFilter;
class QVPlayerHandleView;
class QVProject;

// Receives the clip-handle layer's reports (main thread); every report is optional. States: 1 began,
// 2 changed, 3 ended.
class QVPlayerHandleViewDelegate {
public:
    virtual ~QVPlayerHandleViewDelegate() = default;
    // The selected clips (none: an empty selection by a click on the empty layer).
    virtual void playerHandleViewDidSelectSources(QVPlayerHandleView*, const QVSourceList*, qint64) {}
    virtual void playerHandleViewMoveSource(QVPlayerHandleView*, const std::shared_ptr<QVSource>&,
                                            const QVSourceList&, const std::shared_ptr<QVSource>&, qint64)
    {
    }
    virtual void playerHandleViewScaleSource(QVPlayerHandleView*, const std::shared_ptr<QVSource>&,
                                             const std::shared_ptr<QVSource>&, qint64)
    {
    }
    virtual void playerHandleViewRotateSource(QVPlayerHandleView*, const std::shared_ptr<QVSource>&,
                                              const std::shared_ptr<QVSource>&, qint64)
    {
    }
    // The clip, the crop filter of its copy from the gesture's start, and its crop filter now.
    virtual void playerHandleViewCropRectChange(QVPlayerHandleView*, const std::shared_ptr<QVSource>&,
                                                const std::shared_ptr<QVCropFilter>&,
                                                const std::shared_ptr<QVCropFilter>&, qint64)
    {
    }
};

// The transparent layer over a player surface that shows one clip handle for every visible clip of the
// project's picture tracks at the current time (the handle class by clip type), hands them the display
// scale, the rectangle where the picture lies (`previewRect`, the layer's y-up coordinates) and the handle
// mode, keeps the selected clips and passes the handles' reports on, filtered by mode (0 show only: no
// selection, move or scale reports; 1 and unknown: selections; 2 moves and scales; 3 crop changes; turns
// always). A clip that leaves the time range keeps its cached handle view, taken down (its event monitor
// removed) until the clip comes back; a reload drops them all.
//
// Owned by its Qt parent (the hover-preview host); owns its handle views (Qt children of its content view),
// which hold it as an observer delegate. Main thread only.
class QVPlayerHandleView : public QWidget, public QVSourceViewDelegate {
public:
    explicit QVPlayerHandleView(QWidget* parent = nullptr);
    QVPlayerHandleView(QRectF frame, QWidget* parent);
    ~QVPlayerHandleView() override;

    QVPlayerHandleViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QVPlayerHandleViewDelegate* delegate) { delegate_ = delegate; }

    std::shared_ptr<QVProject> project() const { return project_; }
    // Takes the project's display scale and reloads.
    void setProject(std::shared_ptr<QVProject> project);
    // Qt geometry (y down); the content view follows and the handles are refreshed.
    void setFrame(QRectF frame);
    double scale() const { return scale_; }
    void setScale(double scale);
    QRectF previewRect() const { return previewRect_; }
    void setPreviewRect(QRectF rect);
    qint64 editHandleModelState() const { return editHandleModelState_; }
    // Reaches every cached handle view, shown or not (no refresh).
    void setEditHandleModelState(qint64 state);
    double currentTime() const { return currentTime_; }
    // Stores the time (the state is not used) and refreshes.
    void seekToTime(double time, qint64 state);
    qint64 aspect() const { return aspect_; }
    void setAspect(qint64 aspect) { aspect_ = aspect; }
    bool isEnable() const { return enable_; }
    void setEnable(bool enable) { enable_ = enable; }

    void reloadData();
    void updateProject() { reloadData(); }
    void reset() { reloadData(); }
    void updateSources(const QVSourceList&) { reloadData(); }
    void updateTracks(const QVTrackList&) { reloadData(); }
    // Lays out the handles of the clips visible at `time`.
    void updateSourceViewWithTime(double time);

    void selectView(QVSourceView* view);
    void selectSources(const QVSourceList& sources);
    void cancelAllSelect();
    void play() {}
    void pause() {}
    void stop() {}

    QWidget* sourceContentView() const { return sourceContentView_; }
    const QList<QList<QVTrackLayerModel>>& dataArray() const { return dataArray_; }
    const QList<QVSourceView*>& visibleSourceViewArray() const { return visibleSourceViewArray_; }
    const QList<QVSourceView*>& cacheSourceViewArray() const { return cacheSourceViewArray_; }
    const QVSourceList& multiSelectSourceArray() const { return multiSelectSourceArray_; }
    // The shown handle view of a clip (compared as an object), or none.
    QVSourceView* visibleViewForSource(const QVSource* source) const;
    // A handle view of the class the clip's type asks for; none for a clip without a handle.
    static QVSourceView* makeSourceView(const QVSource& source, QWidget* parent);

    // A click on the layer outside every handle: an empty selection, reported with no list and state 3.
    void layerMouseDown();

    void sourceViewDidSelectSource(QVSourceView* view, const std::shared_ptr<QVSource>& source,
                                   qint64 state) override;
    void sourceViewMoveSource(QVSourceView* view, const std::shared_ptr<QVSource>& source,
                              const std::shared_ptr<QVSource>& origin, qint64 state) override;
    void sourceViewScaleSource(QVSourceView* view, const std::shared_ptr<QVSource>& source,
                               const std::shared_ptr<QVSource>& origin, qint64 state) override;
    void sourceViewRotateSource(QVSourceView* view, const std::shared_ptr<QVSource>& source,
                                const std::shared_ptr<QVSource>& origin, qint64 state) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh() { updateSourceViewWithTime(currentTime_); }
    void takeDown(const QVSource* source);
    void showView(QVSourceView* view);
    void cropReport(const std::shared_ptr<QVSource>& source, const std::shared_ptr<QVSource>& origin,
                    qint64 state);
    bool isSelected(const QVSource* source) const;

    QVPlayerHandleViewDelegate* delegate_ = nullptr;
    std::shared_ptr<QVProject> project_;
    double scale_ = 1.0;
    QRectF previewRect_;
    qint64 editHandleModelState_ = 1;
    double currentTime_ = 0;
    qint64 aspect_ = 0;
    bool enable_ = false;
    QWidget* sourceContentView_ = nullptr;
    QList<QList<QVTrackLayerModel>> dataArray_;
    QList<QVSourceView*> visibleSourceViewArray_;
    QList<QVSourceView*> cacheSourceViewArray_;
    QVSourceList multiSelectSourceArray_;
};
