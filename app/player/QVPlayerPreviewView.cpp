/*
 * Hosts a playback surface with a layer of clip handles above it and keeps the two in step.
 * Project changes, seeks and refreshes go to the surface first, then to the layer. Sizing calls
 * all end in updateFrameWithScale, which works out one picture rectangle and gives it to both
 * children. Reports come back through the delegate interfaces: play ticks move the layer along,
 * and edit reports refresh the surface before the outer delegate hears of them.
 */
#include "app/player/QVPlayerPreviewView.h"

#include <cmath>

#include <QResizeEvent>

#include "model/QVProject.h"
#include "render/QVFrameTransitionTool.h"

QVPlayerPreviewView::QVPlayerPreviewView(QWidget* parent, QVPlayerRenderController::Options options)
    : QVPlayerPreviewView(QRectF(), parent, std::move(options))
{
}

QVPlayerPreviewView::QVPlayerPreviewView(QRectF frame, QWidget* parent, QVPlayerRenderController::Options options)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The default QRectF() from the other constructor is invalid, so the widget then keeps Qt's
    // default geometry. Qt holds back the resize event of a widget that isn't shown yet, so
    // resizeEvent can't run before both children exist.
    if (frame.isValid()) setGeometry(frame.toRect());
    playerView_ = new QVPlayerRenderView(QRectF(rect()), this, std::move(options));
    playerView_->setDelegate(this);
    handleView_ = new QVPlayerHandleView(QRectF(rect()), this);
    handleView_->setDelegate(this);
    handleView_->raise();
    scale_ = 0.5;
}

QVPlayerPreviewView::~QVPlayerPreviewView()
{
    // The children are deleted later, by the QWidget base destructor, when this class's members
    // are already gone. Clearing the delegates first keeps a late report from reaching a
    // half-destroyed host.
    playerView_->setDelegate(nullptr);
    handleView_->setDelegate(nullptr);
}

void QVPlayerPreviewView::setProject(std::shared_ptr<QVProject> project)
{
    project_ = project;
    playerView_->setProject(project);
    handleView_->setProject(std::move(project));
}

void QVPlayerPreviewView::setRate(double rate)
{
    rate_ = rate;
    playerView_->setRate(rate);
}

void QVPlayerPreviewView::setAspect(int64_t aspect)
{
    aspect_ = aspect;
    playerView_->setAspect(aspect);
}

void QVPlayerPreviewView::setEditHandleModelState(int64_t state)
{
    editHandleModelState_ = state;
    handleView_->setEditHandleModelState(state);
}

void QVPlayerPreviewView::setFrame(QRectF frame)
{
    // lround has no defined result for NaN, so such a frame leaves the geometry as it was.
    if (std::isnan(frame.x()) || std::isnan(frame.y()) || std::isnan(frame.width()) || std::isnan(frame.height()))
        return;
    setGeometry(QRect(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
                      static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height()))));
    // Qt sends no resize event for a pure move and delays it while the widget is hidden, so the
    // picture is placed here directly. When resizeEvent also runs, it repeats the same placement.
    updatePreviewWithPositionType(postionType_);
}

void QVPlayerPreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updatePreviewWithPositionType(postionType_);
}

double QVPlayerPreviewView::updatePreviewWithPositionType(int64_t type)
{
    // Stored before setScale, which reads postionType_ to choose the rectangle.
    postionType_ = type;
    double scale = scale_;
    if (type == 2) {
        const QSizeF canvas = project_ ? project_->videoSize() : QSizeF(0, 0);
        const QRectF fit = QVFrameTransitionTool::fetchFitRectWithFatherSize(QSizeF(size()), canvas);
        // A fit 960 wide for a canvas 1920 wide gives 960 / 1920 = 0.5. With no project or a
        // zero-width canvas the scale is 0, which avoids dividing by zero. The result replaces
        // scale_, so a later switch to type 0 or 1 starts from the fitted scale.
        scale = canvas.width() > 0 ? fit.width() / canvas.width() : 0;
    }
    setScale(scale);
    return scale;
}

void QVPlayerPreviewView::setScale(double scale)
{
    scale_ = scale;
    updateFrameWithScale(scale, postionType_);
    handleView_->setScale(scale);
    playerView_->setScale(scale);
}

QRectF QVPlayerPreviewView::previewFrame(QSizeF canvas, QSizeF host, double scale, int64_t type)
{
    if (type == 2) return QVFrameTransitionTool::fetchFitRectWithFatherSize(host, canvas);
    if (type == 0 || type == 1) {
        const QSizeF size(scale * canvas.width(), scale * canvas.height());
        // Canvas 1920x1080 at scale 0.5 in a 1000x600 host gives 960x540 at (20, 30). At scale 1
        // the origin is (-460, -240): a picture larger than the host overhangs equally on opposite
        // sides.
        return QRectF(QPointF((host.width() - size.width()) * 0.5, (host.height() - size.height()) * 0.5), size);
    }
    return QRectF(0, 0, 0, 0);
}

void QVPlayerPreviewView::updateFrameWithScale(double scale, int64_t type)
{
    const QSizeF canvas = project_ ? project_->videoSize() : QSizeF(0, 0);
    const QRectF r = previewFrame(canvas, QSizeF(size()), scale, type);
    playerView_->setFrame(r);
    // Set before the layer's setFrame, which refreshes the handles and so lays them out with the
    // new rectangle.
    handleView_->setPreviewRect(r);
    handleView_->setFrame(QRectF(rect()));
}

void QVPlayerPreviewView::seekToTime(double time, int64_t state)
{
    playerView_->seekToTime(time, state);
    handleView_->seekToTime(time, state);
}

void QVPlayerPreviewView::reset()
{
    playerView_->reset();
    handleView_->reset();
}

void QVPlayerPreviewView::updateProject()
{
    playerView_->updateProject();
    handleView_->updateProject();
}

void QVPlayerPreviewView::updateSources(const QVSourceList& sources)
{
    playerView_->updateSources(sources);
    handleView_->updateSources(sources);
}

void QVPlayerPreviewView::updateTracks(const QVTrackList& tracks)
{
    playerView_->updateTracks(tracks);
    handleView_->updateTracks(tracks);
}

void QVPlayerPreviewView::refreshEdited(const QVSourceList& sources)
{
    if (project_) project_->publishSnapshot();
    // Only the surface is refreshed. The layer's updateSources would reload it and drop its handle
    // views, including the one being dragged.
    playerView_->updateSources(sources);
}

void QVPlayerPreviewView::playerRenderView(QVPlayerRenderView*, double time, bool isEnd)
{
    if (delegate_) delegate_->playerPreviewViewPlayAtTime(this, time, isEnd);
    // Goes straight to the layer, since this class's own seekToTime would also seek the surface
    // that has just reported the tick.
    handleView_->seekToTime(time, 2);
}

void QVPlayerPreviewView::playerHandleViewDidSelectSources(QVPlayerHandleView*, const QVSourceList* sources,
                                                           qint64 state)
{
    // A null list, from a click on the empty layer, becomes an empty list for the surface, while
    // the delegate still gets the null.
    refreshEdited(sources ? *sources : QVSourceList());
    if (delegate_) delegate_->playerPreviewViewDidSelectSources(this, sources, state);
}

void QVPlayerPreviewView::playerHandleViewMoveSource(QVPlayerHandleView*, const std::shared_ptr<QVSource>& source,
                                                     const QVSourceList& multiSources,
                                                     const std::shared_ptr<QVSource>& origin, qint64 state)
{
    // A move can carry several clips, so the whole list is refreshed and not just the dragged
    // clip.
    refreshEdited(multiSources);
    if (delegate_) delegate_->playerPreviewViewMoveSource(this, source, multiSources, origin, state);
}

void QVPlayerPreviewView::playerHandleViewScaleSource(QVPlayerHandleView*, const std::shared_ptr<QVSource>& source,
                                                      const std::shared_ptr<QVSource>& origin, qint64 state)
{
    refreshEdited({source});
    if (delegate_) delegate_->playerPreviewViewScaleSource(this, source, origin, state);
}

void QVPlayerPreviewView::playerHandleViewRotateSource(QVPlayerHandleView*, const std::shared_ptr<QVSource>& source,
                                                       const std::shared_ptr<QVSource>& origin, qint64 state)
{
    refreshEdited({source});
    if (delegate_) delegate_->playerPreviewViewRotateSource(this, source, origin, state);
}

void QVPlayerPreviewView::playerHandleViewCropRectChange(QVPlayerHandleView*, const std::shared_ptr<QVSource>& source,
                                                         const std::shared_ptr<QVCropFilter>& originCropFilter,
                                                         const std::shared_ptr<QVCropFilter>& cropFilter,
                                                         qint64 state)
{
    refreshEdited({source});
    if (delegate_) delegate_->playerPreviewViewCropRectChange(this, source, originCropFilter, cropFilter, state);
}
