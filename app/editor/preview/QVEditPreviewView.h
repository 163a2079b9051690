#pragma once

#include <memory>

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include "app/editor/toolbar/QVEditToolView.h"
#include "app/player/QVPlayerPreviewView.h"

class QObject;
class QVCropFilter;
class QVEditPreviewView;
class QVPreviewPlayerToolView;
class QVProject;

// Hears the editor preview's canvas gestures, play clock and screenshots (main thread). Every report is
// optional. States: 1 gesture began, 2 changed, 3 ended.
class QVEditPreviewViewDelegate {
public:
    virtual ~QVEditPreviewViewDelegate() = default;
    // Clips were selected on the canvas (none: the selection was cleared).
    virtual void editPreviewViewDidSelectSources(QVEditPreviewView*, const QVSourceList* /*sources*/,
                                                 qint64 /*state*/)
    {
    }
    // The dragged clip, all selected clips, the copy of the dragged clip taken when the gesture began.
    virtual void editPreviewViewMoveSource(QVEditPreviewView*, const std::shared_ptr<QVSource>& /*source*/,
                                           const QVSourceList& /*multiSources*/,
                                           const std::shared_ptr<QVSource>& /*originSource*/, qint64 /*state*/)
    {
    }
    virtual void editPreviewViewScaleSource(QVEditPreviewView*, const std::shared_ptr<QVSource>& /*source*/,
                                            const std::shared_ptr<QVSource>& /*originSource*/, qint64 /*state*/)
    {
    }
    virtual void editPreviewViewRotateSource(QVEditPreviewView*, const std::shared_ptr<QVSource>& /*source*/,
                                             const std::shared_ptr<QVSource>& /*originSource*/, qint64 /*state*/)
    {
    }
    // The clip's crop filter before and after.
    virtual void editPreviewViewCropRectChange(QVEditPreviewView*, const std::shared_ptr<QVSource>& /*source*/,
                                               const std::shared_ptr<QVCropFilter>& /*originCropFilter*/,
                                               const std::shared_ptr<QVCropFilter>& /*cropFilter*/,
                                               qint64 /*state*/)
    {
    }
    // The play time in seconds (a clock tick or a frame step); isEnd: the project's end was reached.
    virtual void editPreviewViewPlayAtTime(QVEditPreviewView*, double /*time*/, bool /*isEnd*/) {}
    // The current picture (null while nothing is shown yet).
    virtual void editPreviewViewDidSreenShot(QVEditPreviewView*, const QImage& /*image*/) {}
    // Declared for owners; the preview itself never sends it.
    virtual void editPreviewViewProjectVolumeChange(QVEditPreviewView*, QObject* /*sender*/, double /*value*/,
                                                    qint64 /*state*/)
    {
    }
};

// The editor's picture area: the project shown by a player preview host (surface and clip handles) above a tool
// strip (tool mode, play, one-frame steps, speed, zoom, aspect, screenshot, volume). Picks on the strip act
// through the host; canvas gestures and clock ticks go to the delegate unchanged. The preview renders nothing
// itself. `scale`, `rate` and `aspect` mirror what was last sent; the host holds the values in force.
//
// Owned by its Qt parent (the editor controller's view); owns the host and the strip (Qt children); shares the
// project with its owner; the delegate is an observer that its owner clears. Main thread.
class QVEditPreviewView : public QWidget, public QVPlayerPreviewViewDelegate, public QVEditToolViewDelegate {
public:
    // Tool modes: the clip handles move, scale and rotate (2) or crop (3).
    static constexpr qint64 kHandleModeMove = 2;
    static constexpr qint64 kHandleModeCrop = 3;
    // The zoom set one second after a project (kZoomResetDelayMs).
    static constexpr double kResetScale = 0.5;
    static constexpr int kZoomResetDelayMs = 1000;
    // A frame step at a project rate of 0 (or none) counts this many frames a second.
    static constexpr double kFallbackFps = 30;

    explicit QVEditPreviewView(QWidget* parent = nullptr, QVPlayerRenderController::Options options = {});
    ~QVEditPreviewView() override;

    // The rate a speed title sets (its leading number, in single precision), 1.0 for an unknown title.
    static double rateForTitle(const QString& title);
    // The zoom a zoom title sets (its leading number / 100), 0 for an unknown title.
    static double scaleForTitle(const QString& title);
    // The aspect type of an aspect title: 1 "1:1", 2 "16:9", 3 "9:16", 4 "4:3", 5 "3:4", any other 2.
    static qint64 aspectForTitle(const QString& title);
    // The tool mode of a tool title, 0 for an unknown title (which changes nothing).
    static qint64 handleModeForTitle(const QString& title);
    // The time one frame from `time` (forward or back) at `fps` (0 or less counts as kFallbackFps), kept within
    // 0..duration.
    static double frameStepTime(double time, double fps, double duration, bool forward);
    // A clip frame refitted from the old canvas to the new one: the largest copy of the clip's own shape
    // (`ownSize`; the frame's when that has no area) inside the new canvas, its centre's offset from the canvas
    // centre scaled as the canvas is (the smaller of the two side ratios). A frame with no area is kept.
    static QRectF refitFrame(const QRectF& frame, QSizeF videoSize, QSizeF oldVideoSize, QSizeF ownSize = {});
    // Refits every clip and then every overlay of the project, in list order, each from its own size.
    static void updateProjectAspect(QVProject& project, QSizeF videoSize, QSizeF oldVideoSize);

    QVEditPreviewViewDelegate* delegate() const { return delegate_; }
    void setDelegate(QVEditPreviewViewDelegate* delegate) { delegate_ = delegate; }
    QVPlayerPreviewView* playerPreviewView() const { return playerPreviewView_; }
    QVPreviewPlayerToolView* bottomToolView() const { return bottomToolView_; }
    QWidget* contentView() const { return contentView_; }

    std::shared_ptr<QVProject> project() const { return project_; }
    // Takes the project's saved zoom, hands the project to the host and sets the zoom to kResetScale one second
    // later (while the preview lives).
    void setProject(std::shared_ptr<QVProject> project);
    double scale() const { return scale_; }
    // Stores the zoom in the project (saved with it) and lays the picture out at the canvas size times it,
    // centred; the zoom field shows it.
    void setScale(double scale);
    double rate() const { return rate_; }
    void setRate(double rate);
    qint64 aspect() const { return aspect_; }
    // Sets the project's aspect type, refits its clips to the new canvas, fits the zoom to the picture area and
    // renders the current time again.
    void setAspect(qint64 aspect);
    qint64 editHandleModelState() const { return editHandleModelState_; }
    void setEditHandleModelState(qint64 state);
    // 1 playing, 2 paused (0 before the first play).
    qint64 playState() const { return playerPreviewView_->playState(); }
    double currentTime() const { return playerPreviewView_->currentTime(); }

    // `play` toggles playing and paused; `pause` always pauses.
    void play() { playerPreviewView_->play(); }
    void pause() { playerPreviewView_->pause(); }
    // The play button shows "pause" exactly while the preview plays (checked at each report and every
    // kPlayStateCheckMs, so a stop at the end shows too).
    static constexpr int kPlayStateCheckMs = 100;
    void showPlayState();
    void seekToTime(double time, qint64 state) { playerPreviewView_->seekToTime(time, state); }
    void updateSources(const QVSourceList& sources) { playerPreviewView_->updateSources(sources); }
    void selectSources(const QVSourceList& sources) { playerPreviewView_->selectSources(sources); }
    void updateTracks(const QVTrackList& tracks) { playerPreviewView_->updateTracks(tracks); }
    void moveTrackIndex(qint64 from, qint64 to) { playerPreviewView_->moveTrackIndex(from, to); }
    // The host's surface and handles refresh (QWidget::update keeps its meaning, a repaint).
    void updateProject() { playerPreviewView_->updateProject(); }
    void reset() { playerPreviewView_->reset(); }
    void resetAllSource() { playerPreviewView_->reset(); }
    // Qt geometry (non-finite values ignored).
    void setFrame(const QRectF& frame);
    // The host's area: the preview above the tool strip.
    QRectF pictureRect() const;

    // The tool strip's actions.
    void editToolViewButtonDidSelect(QVEditToolView*, const std::shared_ptr<QVEditToolButtonItem>& item) override;
    void editToolViewPopButtonDidSelectItem(QVEditToolView*, const std::shared_ptr<QVEditToolPopButtonItem>& item,
                                            qint64 selectIndex) override;
    void editToolViewVolumeDidChange(QVEditToolView*, const std::shared_ptr<QVEditToolVolumeItem>& item,
                                     double value, qint64 state) override;

    // The host's reports, forwarded.
    void playerPreviewViewPlayAtTime(QVPlayerPreviewView*, double time, bool isEnd) override;
    void playerPreviewViewDidSelectSources(QVPlayerPreviewView*, const QVSourceList* sources, qint64 state) override;
    void playerPreviewViewMoveSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>& source,
                                     const QVSourceList& multiSources, const std::shared_ptr<QVSource>& originSource,
                                     qint64 state) override;
    void playerPreviewViewScaleSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>& source,
                                      const std::shared_ptr<QVSource>& originSource, qint64 state) override;
    void playerPreviewViewRotateSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>& source,
                                       const std::shared_ptr<QVSource>& originSource, qint64 state) override;
    void playerPreviewViewCropRectChange(QVPlayerPreviewView*, const std::shared_ptr<QVSource>& source,
                                         const std::shared_ptr<QVCropFilter>& originCropFilter,
                                         const std::shared_ptr<QVCropFilter>& cropFilter, qint64 state) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadNib(QVPlayerRenderController::Options options);
    void setup();
    void initData();
    void initUI();
    void layoutContent();
    void stepFrame(bool forward);
    // The zoom field shows the zoom in force.
    void showScaleInField(double scale);

    QVEditPreviewViewDelegate* delegate_ = nullptr;
    std::shared_ptr<QVProject> project_;
    qint64 editHandleModelState_ = 0;
    double scale_ = 0;
    double rate_ = 0;
    qint64 aspect_ = 0;
    QWidget* contentView_ = nullptr;
    QVPlayerPreviewView* playerPreviewView_ = nullptr;
    QVPreviewPlayerToolView* bottomToolView_ = nullptr;
    // The one-second zoom reset after a project; a child, so it never fires on a preview already gone.
    QTimer* playStateTimer_ = nullptr;
    QTimer* zoomResetTimer_ = nullptr;
};
