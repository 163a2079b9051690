#pragma once

#include <cstdint>
#include <memory>

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "app/player/QVPlayerHandleView.h"
#include "app/player/QVPlayerRenderView.h"

class QVCropFilter;
class QVPlayerPreviewView;
class QVProject;

// Receives the hover-preview host's relayed reports (main thread); every report is optional. Edit reports
// come after the surface re-read the edited clips.
class QVPlayerPreviewViewDelegate {
public:
    virtual ~QVPlayerPreviewViewDelegate() = default;
    virtual void playerPreviewViewPlayAtTime(QVPlayerPreviewView*, double, bool) {}
    virtual void playerPreviewViewDidSelectSources(QVPlayerPreviewView*, const QVSourceList*, qint64) {}
    virtual void playerPreviewViewMoveSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>&,
                                             const QVSourceList&, const std::shared_ptr<QVSource>&, qint64)
    {
    }
    virtual void playerPreviewViewScaleSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>&,
                                              const std::shared_ptr<QVSource>&, qint64)
    {
    }
    virtual void playerPreviewViewRotateSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>&,
                                               const std::shared_ptr<QVSource>&, qint64)
    {
    }
    virtual void playerPreviewViewCropRectChange(QVPlayerPreviewView*, const std::shared_ptr<QVSource>&,
                                                 const std::shared_ptr<QVCropFilter>&,
                                                 const std::shared_ptr<QVCropFilter>&, qint64)
    {
    }
};

// The hover-preview host: a player surface (QVPlayerRenderView) and above it the clip-handle layer
// (QVPlayerHandleView, covering the whole host). It places the picture fitted to the canvas (position type 2)
// or at `scale` centred (0 and 1; any other type gives the surface an empty frame), tells the layer where the
// picture lies, forwards playback and refreshes to both, relays each play tick to its delegate and to the
// layer (as a state-2 seek), and relays the layer's reports after publishing the project's snapshot and
// refreshing the edited clips in the surface. A conversion row uses it in handle mode 0 (show only), the
// editor preview in modes 2 and 3.
//
// Owned by its Qt parent; owns the surface and the layer (Qt children); the delegate is an observer the
// delegate's owner clears. Main thread only.
class QVPlayerPreviewView : public QWidget, public QVPlayerRenderViewDelegate, public QVPlayerHandleViewDelegate {
public:
    // init: scale 0.5, position type 0.
    explicit QVPlayerPreviewView(QWidget* parent = nullptr, QVPlayerRenderController::Options options = {});
    QVPlayerPreviewView(QRectF frame, QWidget* parent, QVPlayerRenderController::Options options = {});
    ~QVPlayerPreviewView() override;

    QVPlayerPreviewViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QVPlayerPreviewViewDelegate* delegate) { delegate_ = delegate; }
    QVPlayerRenderView* playerView() const { return playerView_; }
    QVPlayerHandleView* handleView() const { return handleView_; }

    std::shared_ptr<QVProject> project() const { return project_; }
    void setProject(std::shared_ptr<QVProject> project);
    double scale() const { return scale_; }
    void setScale(double scale);
    double rate() const { return rate_; }
    void setRate(double rate);
    int64_t aspect() const { return aspect_; }
    void setAspect(int64_t aspect);
    int64_t editHandleModelState() const { return editHandleModelState_; }
    void setEditHandleModelState(int64_t state);
    int64_t postionType() const { return postionType_; }
    int64_t playState() const { return playerView_->playState(); }
    double currentTime() const { return playerView_->currentTime(); }

    // Qt geometry (NaN ignored); the picture is placed again with the stored position type.
    void setFrame(QRectF frame);
    double updatePreviewWithPositionType(int64_t type);
    void updateFrameWithScale(double scale, int64_t type);
    // The picture's rectangle in the host (canvas, host size, scale, position type). Centred, so the same with
    // y up or down.
    static QRectF previewFrame(QSizeF canvas, QSizeF host, double scale, int64_t type);

    void play() { playerView_->play(); }
    void pause() { playerView_->pause(); }
    void seekToTime(double time, int64_t state);
    QImage screenImage() const { return playerView_->screenImage(); }
    void reset();
    // The host's `update` (both parts'); QWidget::update keeps its meaning (a repaint).
    void updateProject();
    void updateSources(const QVSourceList& sources);
    void updateTracks(const QVTrackList& tracks);
    void moveTrackIndex(int64_t from, int64_t to) { playerView_->moveTrackIndex(from, to); }
    void updateProjectVolume(double volume) { playerView_->updateProjectVolume(volume); }
    void selectSources(const QVSourceList& sources) { handleView_->selectSources(sources); }

    void playerRenderView(QVPlayerRenderView* view, double time, bool isEnd) override;
    void playerHandleViewDidSelectSources(QVPlayerHandleView* view, const QVSourceList* sources,
                                          qint64 state) override;
    void playerHandleViewMoveSource(QVPlayerHandleView* view, const std::shared_ptr<QVSource>& source,
                                    const QVSourceList& multiSources, const std::shared_ptr<QVSource>& origin,
                                    qint64 state) override;
    void playerHandleViewScaleSource(QVPlayerHandleView* view, const std::shared_ptr<QVSource>& source,
                                     const std::shared_ptr<QVSource>& origin, qint64 state) override;
    void playerHandleViewRotateSource(QVPlayerHandleView* view, const std::shared_ptr<QVSource>& source,
                                      const std::shared_ptr<QVSource>& origin, qint64 state) override;
    void playerHandleViewCropRectChange(QVPlayerHandleView* view, const std::shared_ptr<QVSource>& source,
                                        const std::shared_ptr<QVCropFilter>& originCropFilter,
                                        const std::shared_ptr<QVCropFilter>& cropFilter, qint64 state) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Publishes the edited state for the render and sound threads, then rebuilds the clips in the surface.
    void refreshEdited(const QVSourceList& sources);

    QVPlayerRenderView* playerView_ = nullptr;
    QVPlayerHandleView* handleView_ = nullptr;
    QVPlayerPreviewViewDelegate* delegate_ = nullptr;
    std::shared_ptr<QVProject> project_;
    double scale_ = 0.5;
    int64_t postionType_ = 0;
    double rate_ = 1;
    int64_t aspect_ = 0;
    int64_t editHandleModelState_ = 1;
};
