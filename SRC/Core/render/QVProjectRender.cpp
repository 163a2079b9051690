/*
 * Composes the frames of a whole project: one layer render per track is stacked over a background
 * source node, the top is linked to the output or to a watermark mix, and pictures are pushed
 * through the finished graph. A plain request passes the throttle, then the flag that admits one
 * frame at a time, then runs frameBuild on a serial render queue. An input has to be applied
 * first, since that makes the layers. Settings sit under settingsLock_, which is released before
 * work is sent to the queue, because queued work takes the same lock.
 */
#include "render/QVProjectRender.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Core/audio/QVAudioRenderInput.h"
#include "decode/QVVideoSourcePlayerCache.h"
#include "filters/QVFiltersManager.h"
#include "foundation/Dispatch.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "metal/QVMetalImageTrackMixFilter.h"
#include "model/QVImageSource.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVTrackItem.h"
#include "render/QVLayerRender.h"
#include "render/QVRenderThrottle.h"
#include "render/QVSourceRender.h"
#include "render/QVWaterMark.h"
#include "render/detail/ReaderSupport.h"
#include "render/detail/RenderLog.h"

namespace {

// No usable size: 0 x 0, or unset (Qt's invalid size) or negative.
bool isZero(QSizeF s)
{
    // Written as a negated test so that NaN, which fails both comparisons, also counts as no size.
    return !(s.width() > 0 && s.height() > 0);
}

QSizeF roundedSize(QSizeF s)
{
    // In the default rounding mode halves go to the even neighbour: 1080.5 becomes 1080 and 1081.5
    // becomes 1082.
    return QSizeF(std::nearbyint(s.width()), std::nearbyint(s.height()));
}

// The largest picture of the video's aspect inside `r` (whole pixels, ties to even).
QSizeF fitted(QSizeF r, QSizeF v)
{
    if (r.width() <= 0 || r.height() <= 0) return r;
    // The larger ratio is the one that limits. A 1920 x 1080 video in a 400 x 300 view has ratios
    // 4.8 and 3.6, and dividing by 4.8 gives 400 x 225. A zero video size gives ratio 0, and `r`
    // comes back as it is.
    const double s = std::max(v.width() / r.width(), v.height() / r.height());
    if (!(s > 0) || !std::isfinite(s)) return r;
    return roundedSize(QSizeF(v.width() / s, v.height() / s));
}

// Last step of applySizeRule, so that the rule does not store an empty size.
QSizeF zeroRule(QSizeF s)
{
    return isZero(s) ? QSizeF(QVProjectRender::kDefaultWidth, QVProjectRender::kDefaultHeight) : s;
}

} // namespace

// The output goes in first: with no input yet, setOutput does not call update(), and setProject
// then builds the layers once.
std::shared_ptr<QVProjectRender> QVProjectRender::renderForProject(std::shared_ptr<QVProject> project,
                                                                   QVMetalImageNode output)
{
    auto render = std::make_shared<QVProjectRender>();
    render->setOutput(std::move(output));
    render->setProject(std::move(project));
    return render;
}

std::shared_ptr<QVProjectRender> QVProjectRender::renderForProject(std::shared_ptr<QVProject> project,
                                                                   QVMetalImageNode output, QSizeF renderSize)
{
    auto render = std::make_shared<QVProjectRender>();
    // Marks the size as custom before the output and project are set, so that neither replaces it.
    render->setRenderSize(renderSize);
    render->setOutput(std::move(output));
    render->setProject(std::move(project));
    return render;
}

std::shared_ptr<QVProjectRender> QVProjectRender::renderForInput(std::shared_ptr<const QVAudioRenderInput> input,
                                                                 QVMetalImageNode output, QSizeF renderSize)
{
    auto render = std::make_shared<QVProjectRender>();
    // Without a usable size setRenderSize is not called at all, which leaves applySizeRule in
    // charge.
    if (!isZero(renderSize)) render->setRenderSize(renderSize);
    render->setOutput(std::move(output));
    render->setInput(std::move(input));
    return render;
}

QVProjectRender::QVProjectRender()
    : renderAccess_(DispatchQueue::createSerial(QStringLiteral("RenderAccess")))
    , renderAccessSemaphore_(std::make_shared<DispatchSemaphore>(1))
    , throttle_(QVRenderThrottle::shared())
{
}

QVProjectRender::~QVProjectRender()
{
    // The players are held by the default cache and not by this object, so they have to be cleared
    // there.
    QVVideoSourcePlayerCache::defaultCache().clearAllPlayer();
}

// ---- queue

bool QVProjectRender::onRenderQueue() const
{
    return renderAccess_->isCurrent();
}

// Runs the block on the render queue and returns when it is done, so blocks may capture locals by
// reference. Code already on the queue runs its block in place: the outer call still holds the
// semaphore's single count, and waiting for it there would never end.
void QVProjectRender::syncRunRenderVideoQueue(const std::function<void()>& block)
{
    if (onRenderQueue()) {
        block();
        return;
    }
    renderAccessSemaphore_->wait();
    renderAccess_->sync(block);
    renderAccessSemaphore_->signal();
}

std::vector<std::shared_ptr<QVLayerRender>> QVProjectRender::layerRenders() const
{
    std::vector<std::shared_ptr<QVLayerRender>> copy;
    // Copied on the queue, since applyInput clears and refills the vector there. The copy holds
    // the same layer objects, not duplicates of them.
    const_cast<QVProjectRender*>(this)->syncRunRenderVideoQueue([&] { copy = layerRenders_; });
    return copy;
}

// ---- settings

std::shared_ptr<QVProject> QVProjectRender::project() const
{
    std::scoped_lock lock(settingsLock_);
    return project_;
}

std::shared_ptr<const QVAudioRenderInput> QVProjectRender::renderInput() const
{
    std::scoped_lock lock(settingsLock_);
    return input_;
}

QVMetalImageNode QVProjectRender::output() const
{
    std::scoped_lock lock(settingsLock_);
    return output_;
}

QSizeF QVProjectRender::renderSize() const
{
    std::scoped_lock lock(settingsLock_);
    return renderSize_;
}

double QVProjectRender::fps() const
{
    std::scoped_lock lock(settingsLock_);
    return fps_;
}

double QVProjectRender::rate() const
{
    std::scoped_lock lock(settingsLock_);
    return rate_;
}

void QVProjectRender::setThrottle(std::shared_ptr<QVRenderThrottle> throttle)
{
    std::scoped_lock lock(settingsLock_);
    // Passing null selects the shared throttle again.
    throttle_ = throttle ? std::move(throttle) : QVRenderThrottle::shared();
}

namespace {

// The project's newest snapshot, and the identities of the live tracks in snapshot order. On the main
// thread a snapshot is taken at once, so that an update right after an edit sees it.
std::shared_ptr<const QVAudioRenderInput> inputOf(QVProject& project, QList<const void*>& trackKeys)
{
    trackKeys.clear();
    auto snapshot = DispatchQueue::isMainThread() ? project.publishSnapshot() : project.snapshot();
    if (!snapshot) return nullptr;
    for (const auto& track : project.tracks())
        if (track) trackKeys.append(track.get());
    // Keys are paired with snapshot tracks by position. With 3 live tracks and 2 in the snapshot
    // that pairing cannot be relied on, so the keys are dropped and layers go by the track index.
    if (trackKeys.size() != snapshot->tracks.size()) trackKeys.clear();
    return QVAudioRenderInput::make(std::move(snapshot));
}

} // namespace

void QVProjectRender::refreshInputFromProject()
{
    // Swaps the stored input and keys and leaves the layers as they are. Without a project or a
    // snapshot the old input stays.
    const auto p = project();
    if (!p) return;
    QList<const void*> keys;
    auto input = inputOf(*p, keys);
    if (!input) return;
    std::scoped_lock lock(settingsLock_);
    input_ = std::move(input);
    trackKeys_ = std::move(keys);
}

void QVProjectRender::setProject(std::shared_ptr<QVProject> project)
{
    if (!project) return;
    QList<const void*> keys;
    auto input = inputOf(*project, keys);
    bool newProject;
    {
        std::scoped_lock lock(settingsLock_);
        // Setting the same project again still rebuilds the layers; the flag just steers the size
        // rule.
        newProject = project_ != project;
        project_ = project;
    }
    applyInput(std::move(input), std::move(keys), newProject);
}

void QVProjectRender::setInput(std::shared_ptr<const QVAudioRenderInput> input, QList<const void*> trackKeys)
{
    bool newProject;
    {
        std::scoped_lock lock(settingsLock_);
        // Compared by object, so a fresh input made from the same snapshot counts as new.
        newProject = input_ != input;
    }
    applyInput(std::move(input), std::move(trackKeys), newProject);
}

// The order matters: store the input, settle the size, build the layers at that size, and set rate
// and fps last, because those setters reach just the layers that exist by then. A new layer starts
// with rate 1 and fps 0 of its own.
void QVProjectRender::applyInput(std::shared_ptr<const QVAudioRenderInput> input, QList<const void*> trackKeys,
                                 bool newProject)
{
    {
        std::scoped_lock lock(settingsLock_);
        input_ = std::move(input);
        trackKeys_ = std::move(trackKeys);
    }
    applySizeRule(newProject, false);
    syncRunRenderVideoQueue([&] {
        const auto in = renderInput();
        const QSizeF size = renderSize();
        layerRenders_.clear();
        const qsizetype n = in && in->snapshot ? in->snapshot->tracks.size() : 0;
        QList<const void*> keys;
        {
            std::scoped_lock lock(settingsLock_);
            keys = trackKeys_;
        }
        for (qsizetype i = 0; i < n; ++i) {
            auto layer = std::make_shared<QVLayerRender>();
            layer->setRenderSize(size);
            // A short or empty key list gives a null key, and the layer then has no identity to
            // compare in a later setTrackItem.
            layer->setTrackItem(in, i, i < keys.size() ? keys[i] : nullptr);
            layerRenders_.push_back(layer);
        }
    });
    const double r = rate();
    setRate(r == 0 ? 1.0 : r);
    const double f = fps();
    const auto in = renderInput();
    // A frame rate already stored wins over the snapshot's. setFps stores at least 1, so the
    // snapshot's rate is taken only while fps_ is still 0.
    setFps(f != 0 ? f : (in && in->snapshot ? in->snapshot->fps : 0));
    useNormalRefreshRate_ = QVRenderThrottle::canUseNormalRefreshRate();
}

// Derives the render size from the view and the video, unless setRenderSize has fixed one. For a
// new project a 400 x 300 view and a 1920 x 1080 video give 400 x 225; without a view the video's
// size is used, and without a video the view's.
void QVProjectRender::applySizeRule(bool newProject, bool fromOutput)
{
    if (customRenderSize_) return;
    bool changed = false;
    {
        std::scoped_lock lock(settingsLock_);
        const QSizeF v = input_ && input_->snapshot ? input_->snapshot->videoSize : QSizeF(0, 0);
        const bool isView = viewSize_.width() > 0 && viewSize_.height() > 0;
        QSizeF size = renderSize_;
        if (fromOutput) {
            // There is nothing to derive a size from, so the current one stays and the layers are
            // not told.
            if (!isView && isZero(v)) return;
            if (!isView) {
                size = v;
            } else if (size != viewSize_) {
                size = isZero(v) ? viewSize_ : fitted(viewSize_, v);
            }
        } else if (newProject) {
            if (isView) size = isZero(v) ? viewSize_ : fitted(viewSize_, v);
            else if (!isZero(v)) size = v;
        } else {
            if (!isView && !isZero(v) && v != size) size = v;
            if (isView && size != viewSize_) size = viewSize_;
        }
        size = zeroRule(size);
        // A new project or output passes the size on to the layers even when the numbers are
        // equal.
        changed = size != renderSize_ || newProject || fromOutput;
        renderSize_ = size;
    }
    // Called after the lock's scope: updateRenderSize reads the size through renderSize(), which
    // takes settingsLock_ itself, and waits for queue work that may need it as well.
    if (changed) updateRenderSize();
}

void QVProjectRender::setOutput(QVMetalImageNode output, QSizeF viewSize)
{
    bool hasInput;
    {
        std::scoped_lock lock(settingsLock_);
        output_ = std::move(output);
        viewSize_ = viewSize;
        hasInput = input_ != nullptr;
    }
    applySizeRule(false, true);
    if (hasInput) update();
}

// Fixes the size: from here on applySizeRule returns at once, also after a new output or project.
// The flag is set even when the rounded size equals the present one.
void QVProjectRender::setRenderSize(QSizeF size)
{
    const QSizeF rounded = roundedSize(size);
    bool changed;
    {
        std::scoped_lock lock(settingsLock_);
        changed = rounded != renderSize_;
        renderSize_ = rounded;
    }
    if (changed) updateRenderSize();
    customRenderSize_ = true;
}

void QVProjectRender::updateRenderSize()
{
    const QSizeF size = renderSize();
    syncRunRenderVideoQueue([&] {
        for (const auto& layer : layerRenders_) layer->setRenderSize(size);
    });
}

void QVProjectRender::setFps(double fps)
{
    // Keeps the value within 1 to 60: 0 becomes 1 and 120 becomes 60.
    const double v = std::max(1.0, std::min(fps, 60.0));
    {
        std::scoped_lock lock(settingsLock_);
        fps_ = v;
    }
    syncRunRenderVideoQueue([&] {
        for (const auto& layer : layerRenders_) layer->setFps(v);
    });
}

void QVProjectRender::setRate(double rate)
{
    {
        std::scoped_lock lock(settingsLock_);
        // Stored as given, 0 included; applyInput turns a stored 0 into 1.
        rate_ = rate;
    }
    syncRunRenderVideoQueue([&] {
        for (const auto& layer : layerRenders_) layer->setRate(rate);
    });
}

// ---- background

std::shared_ptr<QVMetalImageInput> QVProjectRender::backgroundInput()
{
    if (!backgroundInput_) backgroundInput_ = QVMetalImageInput::create();
    // frameBuild asks for this node in each frame, so the refresh has to be cheap:
    // updateBackground returns early while nothing has changed.
    updateBackground();
    return backgroundInput_;
}

void QVProjectRender::updateBackground()
{
    if (!backgroundInput_) backgroundInput_ = QVMetalImageInput::create();
    const auto in = renderInput();
    const QVProjectSnapshot* snapshot = in ? in->snapshot.get() : nullptr;
    const QVProjectBackground* record = snapshot ? snapshot->projectBackground.get() : nullptr;
    const QSizeF size = renderSize();
    if (record && record->backgroundType() == 2) {
        // Each snapshot holds its own copy of the record: a new snapshot (an edit) reloads the image.
        if (backgroundImageRecord_ == record) return;
        const QImage image = record->image();
        if (!image.isNull()) {
            backgroundInput_->loadTextureWithImage(image);
            ++backgroundLoads_;
        }
        // Noted even when the image is null, so it is not fetched again in the next frame. The
        // colour is made invalid, which forces a redraw when the background goes back to a colour.
        backgroundImageRecord_ = record;
        backgroundColor_ = QColor();
        return;
    }
    backgroundImageRecord_ = nullptr;
    // The record's colour counts if there is a record, otherwise the snapshot's; either one, when
    // invalid, becomes transparent.
    QColor colour = record ? record->color() : (snapshot ? snapshot->backgroundColor : QColor());
    if (!colour.isValid()) colour = Qt::transparent;
    // The size belongs to the test because the picture's pixel size is derived from the render
    // size, so a resize redraws the same colour.
    if (backgroundColor_.isValid() && colour == backgroundColor_ && size == backgroundColorSize_
        && backgroundInput_->didInit())
        return;
    const QSize pixels = render_detail::blankSize(size);
    QImage image(pixels, QImage::Format_RGBA8888_Premultiplied);
    image.fill(colour);
    backgroundInput_->loadTextureWithImage(image);
    ++backgroundLoads_;
    backgroundColor_ = colour;
    backgroundColorSize_ = size;
}

// ---- admission

bool QVProjectRender::admit(bool wait)
{
    // Moves isProcessing_ from false to true in one atomic step, so of two requests at once just
    // one gets in. A true answer means the caller owns the flag and has to call endProcessing;
    // after false it must not.
    bool expected = false;
    if (isProcessing_.compare_exchange_strong(expected, true)) return true;
    if (!wait) return false;
    std::unique_lock lock(busyLock_);
    // The predicate takes the flag itself, so there is no gap between seeing it free and holding
    // it. When several requests wait, one takes it and the others go on waiting until their time
    // is up.
    return busyChanged_.wait_for(lock, std::chrono::duration<double>(kEncoderBusyWait), [this] {
        bool idle = false;
        return isProcessing_.compare_exchange_strong(idle, true);
    });
}

// The flag is cleared under busyLock_, which the waiting predicate is also checked under, so a
// waiter cannot see it busy, miss the notification and sleep on. The idle work is swapped out and
// run after the lock is released, which lets it call runWhenIdle itself.
void QVProjectRender::endProcessing()
{
    std::vector<std::function<void()>> idle;
    {
        std::scoped_lock lock(busyLock_);
        isProcessing_ = false;
        idle.swap(idleWork_);
    }
    busyChanged_.notify_all();
    for (auto& work : idle) work();
}

void QVProjectRender::runWhenIdle(std::function<void()> work)
{
    if (!work) return;
    {
        // Under the lock that endProcessing clears the flag under: the work is either run here or taken there.
        std::scoped_lock lock(busyLock_);
        if (isProcessing_.load()) {
            idleWork_.push_back(std::move(work));
            return;
        }
    }
    // Runs on the caller's thread and outside the lock; queued work runs on the thread that ends
    // the frame.
    work();
}

// ---- frame requests

void QVProjectRender::renderForTime(double time, QVRenderComplention complention)
{
    // This call, previewForTime and the short encoderForTime share the throttled overload, so they
    // can be refused before any drawing starts.
    updateRenderForTime(time, kRenderTypeDisplay, std::move(complention));
}

void QVProjectRender::previewForTime(double time, QVRenderComplention complention)
{
    updateRenderForTime(time, kRenderTypePreview, std::move(complention));
}

void QVProjectRender::encoderForTime(double time, QVRenderComplention complention)
{
    updateRenderForTime(time, kRenderTypeEncoder, std::move(complention));
}

// Goes straight to the five-argument overload, so this export call is not subject to the throttle.
// It can still be refused as busy once the wait runs out.
void QVProjectRender::encoderForTime(double time, std::shared_ptr<QVWaterMark> waterMark, bool isNeedYUV,
                                     QVRenderComplention complention)
{
    updateRenderForTime(time, kRenderTypeEncoder, std::move(waterMark), isNeedYUV, std::move(complention));
}

void QVProjectRender::setPlaneEncoding(gpu::YCbCrEncoding encoding)
{
    // Just stored here; buildWaterMark hands it to the mix in an encoder frame.
    std::scoped_lock lock(settingsLock_);
    planeEncoding_ = encoding;
}

void QVProjectRender::updateRenderForTime(double time, int64_t renderType, QVRenderComplention complention)
{
    std::shared_ptr<QVRenderThrottle> throttle;
    {
        std::scoped_lock lock(settingsLock_);
        throttle = throttle_;
    }
    if (!throttle->admit(QVRenderThrottle::limitFor(playState(), useNormalRefreshRate()))) {
        // The completion is moved into a report only on the way out, so it is still whole for the
        // call below.
        QVRenderFrameReport::make(std::move(complention), time)->refuse(QVRenderOutcome::Throttled);
        return;
    }
    updateRenderForTime(time, renderType, nullptr, false, std::move(complention));
}

void QVProjectRender::updateRenderForTime(double time, int64_t renderType, std::shared_ptr<QVWaterMark> waterMark,
                                          bool isNeedYUV, QVRenderComplention complention)
{
    auto report = QVRenderFrameReport::make(std::move(complention), time);
    // Export waits for its turn, while display and preview give up at once. The busy exit skips
    // endProcessing, because the flag belongs to another frame.
    if (!admit(renderType == kRenderTypeEncoder)) {
        report->refuse(QVRenderOutcome::Busy);
        return;
    }
    std::weak_ptr<QVProjectRender> weak = weak_from_this();
    syncRunRenderVideoQueue([&] {
        // The strong pointer keeps the object alive through the frame. This needs an object owned
        // by a shared_ptr, as the factories make it; otherwise the request is answered as
        // released.
        if (auto self = weak.lock()) {
            frameBuild(time, renderType, waterMark, isNeedYUV, report);
        } else {
            report->refuse(QVRenderOutcome::Released);
        }
    });
    // The queue call above is synchronous, so frameBuild has returned before the next request is
    // let in.
    endProcessing();
}

// Sends pictures into the finished graph from the bottom up, the background first and then the
// layers. Linking has to be complete by then, because a push goes to the targets a node has at
// that moment.
void QVProjectRender::pushFrame(const std::shared_ptr<QVMetalImageInput>& background, const QVMetalImageNode& node,
                                int64_t type, const std::shared_ptr<QVRenderFrameReport>& report)
{
    const auto hander = report->hander();
    background->processImageWithHander(hander);
    // A source node renders nothing itself: with nothing after it, its own picture is the frame.
    if (node == background && background->targets().empty()) report->deliver(background, background->imageTexture());
    // No layer added a node, so the background is the whole frame and there are no clips to push.
    if (node == background) return;
    for (const auto& layer : layerRenders_) {
        switch (type) {
        case kRenderTypePreview: layer->previewWithComplention(hander, report.get()); break;
        case kRenderTypeEncoder: layer->encoderForTime(currentTime_.load(), hander, report.get()); break;
        default: layer->renderWithComplention(hander, report.get()); break;
        }
    }
}

void QVProjectRender::linkOutput(const QVMetalImageNode& node)
{
    if (!node) return;
    if (const auto out = output()) {
        QVFiltersManager::linkNode(node, out);
    } else {
        // The final node reports the picture only while nothing follows it; links left from an earlier
        // frame (a layer that now passes its input through) would swallow the frame.
        node->removeAllTargets();
    }
}

void QVProjectRender::frameBuild(double time, int64_t type, const std::shared_ptr<QVWaterMark>& waterMark,
                                 bool isNeedYUV, const std::shared_ptr<QVRenderFrameReport>& report)
{
    // Set first, because buildWaterMark and pushFrame read the time from here and not from a
    // parameter.
    currentTime_ = time;
    const auto background = backgroundInput();
    QVMetalImageNode node = background;
    // Each layer gets the node answered so far and returns the new top, so the order of
    // layerRenders_ is the stacking order. If the first of two tracks shows nothing, the second
    // receives the background directly.
    for (size_t i = 0; i < layerRenders_.size(); ++i) {
        // Comes before the build, since the layer passes the flag to the clip renders while it
        // sorts its clips.
        layerRenders_[i]->setIsPreview(type == kRenderTypePreview);
        node = layerRenders_[i]->appendRenderPipelForTime(time, node);
    }
    if (type == kRenderTypeEncoder) {
        node = buildWaterMark(node, waterMark, isNeedYUV);
        // The planes are announced only when the mix is the final node; buildWaterMark can also
        // answer the plain node.
        if (isNeedYUV && waterMarkBlendFilter_ && node == waterMarkBlendFilter_ && waterMarkBlendFilter_->isYUVOutput())
            report->setPlanesNode(waterMarkBlendFilter_);
    } else {
        linkOutput(node);
    }
    pushFrame(background, node, type, report);
    const auto hander = report->hander();
    // The mix's second input: the watermark clip, or the transparent placeholder when it pushes nothing.
    if (waterMarkBlendFilter_ && type == kRenderTypeEncoder) {
        // The mix has its frame check on for both inputs, so input 1 needs a push in each export
        // frame, and it comes after pushFrame has served input 0.
        const bool pushed = waterMarkRender_ && waterMarkRender_->encoderWithComplention(hander, report.get());
        if (!pushed && yuvPlaceholder_) yuvPlaceholder_->processImageWithHander(hander);
    }
    // Stands after the last push, so nothing of this frame is still to be sent when the report is
    // finished.
    report->finishAfterDevice();
}

QVMetalImageNode QVProjectRender::buildWaterMark(const QVMetalImageNode& node, const std::shared_ptr<QVWaterMark>& waterMark,
                                                 bool isNeedYUV)
{
    const QSizeF size = renderSize();
    const double t = currentTime_.load();
    // With neither watermark nor planes the picture is linked to the output as in a display frame.
    // Once a mix exists it stays in use, also for later export frames that ask for neither.
    if (!waterMarkBlendFilter_ && !waterMark && !isNeedYUV) {
        linkOutput(node);
        return node;
    }
    // Set up once; the objects are kept for the export frames that follow.
    if (!waterMarkRender_ && !yuvPlaceholder_) {
        if (waterMark) {
            const auto in = renderInput();
            const double duration = in && in->snapshot ? in->snapshot->duration : 0;
            const QRectF frame = waterMark->fetchFrameWithSize(size);
            // The watermark takes the ordinary clip path: an image clip is put together here that
            // lasts as long as the project. Its picture is already in memory, and isFileExist is
            // set so that it counts as present.
            auto clip = std::make_shared<QVClipSnapshot>();
            clip->sourceID = QStringLiteral("waterMark");
            clip->sourceType = QVSource::kSourceTypeImage;
            clip->isFileExist = true;
            clip->duration = duration;
            clip->baseFrame = frame;
            clip->image = waterMark->image();
            clip->originalSize = QSizeF(clip->image.size());
            waterMarkRender_ = QVSourceRender::renderForSource(clip, size);
        }
        // Without a watermark the mix still needs its second input: a transparent pixel that draws nothing.
        yuvPlaceholder_ = render_detail::transparentInput(QSizeF(1, 1));
    }
    QVMetalImageNode top;
    if (waterMarkRender_) top = waterMarkRender_->appendRenderPipelForTime(t, node);
    // Falls back on the placeholder when the watermark clip answers null or hands its input back,
    // so that inputs 0 and 1 are not given the same node.
    if (!top || top == node) top = yuvPlaceholder_;
    if (!waterMarkBlendFilter_) {
        waterMarkBlendFilter_ = QVMetalImageTrackMixFilter::create();
        if (!waterMarkBlendFilter_) return node;
        waterMarkBlendFilter_->setAutoSize(false);
        // The size and the choice of planes come from the frame that makes the mix; the encoding
        // further down is compared in each export frame.
        waterMarkBlendFilter_->updateOutputSize(size);
        waterMarkBlendFilter_->setIsYUVOutput(isNeedYUV);
        waterMarkBlendFilter_->setIsSyncCommit(true);
    }
    std::optional<gpu::YCbCrEncoding> encoding;
    {
        std::scoped_lock lock(settingsLock_);
        encoding = planeEncoding_;
    }
    // A change remakes the planes: only when it differs.
    if (encoding && waterMarkBlendFilter_->isYUVOutput() && waterMarkBlendFilter_->outputEncoding() != *encoding)
        waterMarkBlendFilter_->setOutputEncoding(*encoding);
    const QVMetalImageNode mix = waterMarkBlendFilter_;
    waterMarkBlendFilter_->enableFirstFrameCheck();
    waterMarkBlendFilter_->enableSecondFrameCheck();
    waterMarkBlendFilter_->disableThirdFrameCheck();
    // Both links are remade when either is off, for instance when a layer begins to show and
    // becomes the new top node. Clearing the targets also takes `node` off the display output if
    // an earlier frame linked it there.
    if (node->textureLocationForTarget(mix) != 0 || top->textureLocationForTarget(mix) != 1) {
        node->removeAllTargets();
        top->removeAllTargets();
        node->addTarget(mix, 0);
        top->addTarget(mix, 1);
        qCDebug(lcRender, "2021.10.22 测试闪帧:资源混合 currentTime%f", t);
    }
    return mix;
}
