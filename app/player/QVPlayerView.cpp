/*
 * Builds one-clip projects from media files and shows a project on a child render surface sized to
 * fit the canvas. Playback calls pass straight to the surface, while the view keeps its own copy
 * of the time, rate and direction; ticks come back through playerRenderView and go on to the
 * delegate. Placement runs from a resize through updatePreviewWithPositionType, setScale and
 * updateFrameWithScale to surfaceFrame. The video reader is looked up on a worker and cached with
 * the compositor it belongs to.
 */
#include "app/player/QVPlayerView.h"

#include <cmath>
#include <mutex>

#include <QFileInfo>
#include <QResizeEvent>

#include "model/QVAspectRatio.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVSource.h"
#include "foundation/Dispatch.h"
#include "render/QVFrameTransitionTool.h"
#include "render/QVLayerRender.h"
#include "render/QVProjectRender.h"
#include "render/QVSourceRender.h"
#include "render/QVVideoSourceReader.h"

namespace {
// The clip's handle type for a plain add (no overlap handling).
constexpr qint32 kAddHandleType = 3;
} // namespace

QVPlayerView::QVPlayerView(QWidget* parent, QVPlayerRenderController::Options options) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    playerRenderView_ = new QVPlayerRenderView(QRectF(rect()), this, std::move(options));
    playerRenderView_->setDelegate(this);
}

std::shared_ptr<QVProject> QVPlayerView::projectWithFilePath(const QString& path)
{
    return projectWithClip(path, QVSource::sourceWithFilePath(path));
}

// Returns null only when the store gives no project. Without a clip the project still gets its
// track, and its aspect settings are left as created.
std::shared_ptr<QVProject> QVPlayerView::projectWithClip(const QString& path, std::shared_ptr<QVSource> clip)
{
    auto project = QVProjectManager::defaultManager()->createProjectWithName(QFileInfo(path).fileName());
    if (!project) return nullptr;
    project->addTrack();
    if (!clip) return project;
    project->addSource(clip, 0, 0, kAddHandleType, nullptr);
    const QSizeF size = clip->originalSize();
    auto ratio = project->aspectRatio();
    if (!ratio) {
        ratio = QVAspectRatio::create();
        project->setAspectRatio(ratio);
    }
    // A sound file has no picture size: the canvas keeps its default size.
    if (size.width() > 0 && size.height() > 0) {
        ratio->setAspectRatioType(0);
        ratio->setResolutionType(0);
        // The aspect is width over height, so a 1920 x 1080 clip gives about 1.778; the check
        // above also keeps the divisor from being zero.
        ratio->setCustomAspect(size.width() / size.height());
        ratio->setCustomVideoSize(size);
        ratio->setIsCustomVideoSize(true);
    }
    clip->setBaseFrame(clip->fetchBaseFrame());
    return project;
}

// The caller gets a plain pointer: with a null parent nothing else owns the view, and the caller
// must delete it.
QVPlayerView* QVPlayerView::initWithFilePath(const QString& path, QWidget* parent,
                                             QVPlayerRenderController::Options options)
{
    auto* view = new QVPlayerView(parent, std::move(options));
    view->setProject(projectWithFilePath(path));
    return view;
}

QVPlayerView* QVPlayerView::initWithClip(const QString& path, std::shared_ptr<QVSource> clip, QWidget* parent,
                                         QVPlayerRenderController::Options options)
{
    auto* view = new QVPlayerView(parent, std::move(options));
    view->setProject(projectWithClip(path, std::move(clip)));
    return view;
}

QVPlayerView* QVPlayerView::initWithProject(std::shared_ptr<QVProject> project, QWidget* parent,
                                            QVPlayerRenderController::Options options)
{
    auto* view = new QVPlayerView(parent, std::move(options));
    view->setProject(std::move(project));
    return view;
}

// The reader found by the last lookup; shared with the worker that makes it.
struct QVPlayerView::ReaderLookup {
    // Guards the three fields below, which the main thread and the worker both use.
    std::mutex lock;
    // Weak, so the cache does not keep a reader alive after its owners drop it.
    std::weak_ptr<QVVideoSourceReader> reader;
    std::weak_ptr<QVProjectRender> compositor; // whose reader it is
    bool running = false;
};

// Returns the cached reader only while both it and its compositor are alive and the compositor is
// still the current one. Otherwise it starts a lookup and returns null, so callers ask again
// later. An empty result is not remembered as final: the next call after it looks again.
std::shared_ptr<QVVideoSourceReader> QVPlayerView::videoReader()
{
    const auto controller = playerRenderView_->controller();
    const auto compositor = controller ? controller->projectRender() : nullptr;
    if (!compositor) return nullptr;
    if (!readerLookup_) readerLookup_ = std::make_shared<ReaderLookup>();
    const auto lookup = readerLookup_;
    std::scoped_lock lock(lookup->lock);
    if (lookup->compositor.lock() == compositor) {
        if (auto reader = lookup->reader.lock()) return reader;
    }
    // One lookup runs at a time. If the compositor changes meanwhile, the result is stored under
    // the old one, fails the comparison above, and a later call starts afresh.
    if (lookup->running) return nullptr;
    lookup->running = true;
    // The job holds the lookup by shared pointer, so it can finish after the view is gone, and the
    // compositor weakly, so waiting in the queue does not prolong its life. It must not run inside
    // this call, because it takes the lock held here.
    DispatchQueue::global()->async([lookup, weak = std::weak_ptr<QVProjectRender>(compositor)] {
        std::shared_ptr<QVVideoSourceReader> found;
        if (const auto held = weak.lock()) {
            held->syncRunRenderVideoQueue([&] {
                for (const auto& layer : held->layerRenders()) {
                    const auto render = layer ? layer->currentRender() : nullptr;
                    // The cast gives null for a reader of another kind, so the loop passes over
                    // such layers and stops at the first video reader.
                    found = render ? std::dynamic_pointer_cast<QVVideoSourceReader>(render->sourceReader()) : nullptr;
                    if (found) return;
                }
            });
        }
        // Locked only after the compositor's queue has been left, so the main thread can wait here
        // for no more than three assignments.
        std::scoped_lock done(lookup->lock);
        lookup->reader = found;
        lookup->compositor = weak;
        lookup->running = false;
    });
    return nullptr;
}

void QVPlayerView::setProject(std::shared_ptr<QVProject> project)
{
    // Copied before the move below: duration and canvasSize read this member.
    project_ = project;
    playerRenderView_->setProject(std::move(project));
}

void QVPlayerView::seekToTime(double time, int64_t state)
{
    // Set at once, so currentTime answers with the requested time until the next tick overwrites
    // it.
    currentTime_ = time;
    playerRenderView_->seekToTime(time, state);
}

void QVPlayerView::setRate(double rate)
{
    rate_ = rate;
    playerRenderView_->setRate(rate);
}

void QVPlayerView::setIsRewind(bool rewind)
{
    isRewind_ = rewind;
    playerRenderView_->setIsRewind(rewind);
}

double QVPlayerView::duration() const
{
    return project_ ? project_->duration() : 0;
}

QSizeF QVPlayerView::canvasSize() const
{
    return project_ ? project_->videoSize() : QSizeF(0, 0);
}

void QVPlayerView::setFrame(QRectF frame)
{
    // lround has no meaningful result for NaN, so such a frame leaves the geometry as it was.
    if (std::isnan(frame.x()) || std::isnan(frame.y()) || std::isnan(frame.width()) || std::isnan(frame.height()))
        return;
    // The resize event places the surface.
    setGeometry(QRect(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
                      static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height()))));
}

// Gives the surface the whole view, updates the project, then narrows the surface to the fitted
// rectangle. It also returns to position type 2, so a chosen scale lasts only until the next
// resize.
void QVPlayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    playerRenderView_->setFrame(QRectF(rect()));
    playerRenderView_->updateProject();
    updatePreviewWithPositionType(2);
}

double QVPlayerView::updatePreviewWithPositionType(int64_t type)
{
    // Stored before setScale, which reads it to place the surface.
    postionType_ = type;
    double scale = scale_;
    if (type == 2) {
        const QSizeF canvas = canvasSize();
        const QRectF fit = QVFrameTransitionTool::fetchFitRectWithFatherSize(QSizeF(size()), canvas);
        // A 1920 x 1080 canvas in a 960 x 960 view fits at 960 x 540, giving 960 / 1920 = 0.5. An
        // empty canvas gives 0 instead of a division by zero.
        scale = canvas.width() > 0 ? fit.width() / canvas.width() : 0;
    }
    setScale(scale);
    return scale;
}

// In position type 2 the frame is fitted whatever the scale; the value is still stored and handed
// to the surface.
void QVPlayerView::setScale(double scale)
{
    scale_ = scale;
    updateFrameWithScale(scale, postionType_);
    playerRenderView_->setScale(scale);
}

QRectF QVPlayerView::surfaceFrame(QSizeF canvas, QSizeF view, double scale, int64_t type)
{
    if (type == 2) return QVFrameTransitionTool::fetchFitRectWithFatherSize(view, canvas);
    if (type == 0 || type == 1) {
        const QSizeF size(scale * canvas.width(), scale * canvas.height());
        // At scale 0.5 a 1920 x 1080 canvas becomes 960 x 540; in an 800 x 600 view its origin is
        // (-80, 30), so the sides overhang equally.
        return QRectF(QPointF((view.width() - size.width()) * 0.5, (view.height() - size.height()) * 0.5), size);
    }
    return QRectF(0, 0, 0, 0);
}

// Places the surface for the given values without storing them, so a later setScale goes back to
// the stored position type.
void QVPlayerView::updateFrameWithScale(double scale, int64_t type)
{
    surfaceFrame_ = surfaceFrame(canvasSize(), QSizeF(size()), scale, type);
    playerRenderView_->setFrame(surfaceFrame_);
}

void QVPlayerView::playerRenderView(QVPlayerRenderView*, double time, bool isEnd)
{
    // Stored before the relay, so a delegate that calls currentTime gets this tick's time.
    currentTime_ = time;
    if (delegate_) delegate_->playerView(this, time, isEnd);
}
