#pragma once

#include <cstdint>
#include <memory>

#include <QImage>
#include <QRectF>
#include <QWidget>

#include "Core/player/QVPlayerRenderController.h"
#include "foundation/DispatchLifetime.h"

class QVMetalImageViewWidget;
class QVPlayerRenderView;
class QVProject;

// Receives a surface's tick reports (main thread): the time in seconds and whether playback reached its end.
class QVPlayerRenderViewDelegate {
public:
    virtual ~QVPlayerRenderViewDelegate() = default;
    virtual void playerRenderView(QVPlayerRenderView* view, double time, bool isEnd) = 0;
};

// The view that plays a project: the display view fills it, and its controller (QVPlayerRenderController,
// shared with the jobs it starts) runs the clock, the seeks, the compositor and the sound. Owned by its Qt
// parent; the delegate is an observer the delegate's owner clears. Main thread only.
class QVPlayerRenderView : public QWidget {
public:
    explicit QVPlayerRenderView(QWidget* parent = nullptr, QVPlayerRenderController::Options options = {});
    QVPlayerRenderView(QRectF frame, QWidget* parent, QVPlayerRenderController::Options options = {});
    static QVPlayerRenderView* initWithProject(std::shared_ptr<QVProject> project, QWidget* parent = nullptr);
    // Stops the clock and the sound and drops the renders.
    ~QVPlayerRenderView() override;

    QVPlayerRenderViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QVPlayerRenderViewDelegate* delegate) { delegate_ = delegate; }
    const std::shared_ptr<QVPlayerRenderController>& controller() const { return controller_; }

    std::shared_ptr<QVProject> project() const { return controller_->project(); }
    void setProject(std::shared_ptr<QVProject> project) { controller_->setProject(std::move(project)); }

    int64_t playState() const { return controller_->playState(); }
    void setPlayState(int64_t state) { controller_->setPlayState(state); }
    void play() { controller_->play(); }
    void pause() { controller_->pause(); }
    void stop() { controller_->stop(); }
    void removeAudioRender() { controller_->removeAudioRender(); }
    void seekToTime(double time, int64_t state) { controller_->seekToTime(time, state); }
    void previewForTime(double time) { controller_->previewForTime(time); }
    void renderForTime(double time) { controller_->renderForTime(time); }
    void renderForTime(double time, bool needSeekAudio) { controller_->renderForTime(time, needSeekAudio); }
    double currentTime() const { return controller_->currentTime(); }
    double rate() const { return controller_->rate(); }
    void setRate(double rate) { controller_->setRate(rate); }
    bool isRewind() const { return controller_->isRewind(); }
    void setIsRewind(bool rewind) { controller_->setIsRewind(rewind); }

    // A frame with a NaN component is ignored; otherwise it becomes the geometry (rounded to whole pixels)
    // and the render size is refreshed.
    void setFrame(QRectF frame);
    double scale() const { return controller_->scale(); }
    void setScale(double scale) { controller_->setScale(scale); }
    int64_t aspect() const { return controller_->aspect(); }
    void setAspect(int64_t aspect) { controller_->setAspect(aspect); }
    void updateRenderSize() { controller_->updateRenderSize(); }

    // The surface's `update` (the compositor's and the mix's); QWidget::update keeps its meaning (a repaint).
    void updateProject() { controller_->update(); }
    void reset() { controller_->reset(); }
    void updateSources(const QVSourceList& sources) { controller_->updateSources(sources); }
    void updateTracks(const QVTrackList& tracks) { controller_->updateTracks(tracks); }
    void moveTrackIndex(int64_t from, int64_t to) { controller_->moveTrackIndex(from, to); }
    void updateProjectVolume(double volume) { controller_->updateProjectVolume(volume); }

    // The picture the display shows (null before the first).
    QImage screenImage() const;
    QVMetalImageViewWidget* metalView() const { return metalView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<QVPlayerRenderController> controller_;
    QVMetalImageViewWidget* metalView_ = nullptr;
    QVPlayerRenderViewDelegate* delegate_ = nullptr;
    DispatchLifetime lifetime_;
};
