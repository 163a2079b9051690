#include "Core/player/QVPlayerRenderController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Core/audio/QVAudioProjectRender.h"
#include "Core/player/QVPlayerClock.h"
#include "foundation/CpuBudget.h"
#include "foundation/Dispatch.h"
#include "metal/QVMetalImageOutput.h"
#include "metal/QVMetalImageView.h"
#include "model/QVProject.h"
#include "model/QVTimeMarker.h"
#include "render/QVProjectRender.h"
#include "render/QVRenderFrame.h"
#include "values/CMTime.h"

std::shared_ptr<QVPlayerRenderController> QVPlayerRenderController::create(QSizeF viewSize, Options options)
{
    return std::make_shared<QVPlayerRenderController>(viewSize, std::move(options));
}

QVPlayerRenderController::QVPlayerRenderController(QSizeF viewSize, Options options)
    : options_(std::move(options)), clock_(options_.clock ? options_.clock : QVPlayerClock::timerClock()),
      marker_(options_.marker ? options_.marker : &QVTimeMarker::shareTimeMarker())
{
    // The display fills the surface and fits the whole picture in, aspect kept, over black.
    metalView_ = QVMetalImageView::initWithFrame(QRectF(QPointF(0, 0), viewSize));
    if (metalView_) {
        metalView_->setMetalContentMode(1);
        metalView_->setBgColor({0, 0, 0, 1});
    }
    cacheOutputView_ = QVMetalImageOutput::create();
    if (cacheOutputView_ && metalView_) cacheOutputView_->addTarget(metalView_, 0);
}

QVPlayerRenderController::~QVPlayerRenderController()
{
    // The output joins its mix thread and the clock owns a main-thread timer: both go on the main thread. (The
    // widget's teardown has normally released them already.)
    if (!DispatchQueue::isMainThread() && (audioOutput_ || clock_)) {
        DispatchQueue::main()->async([output = std::move(audioOutput_), clock = std::move(clock_)]() mutable {
            if (clock) clock->stop();
            output.reset();
            clock.reset();
        });
        return;
    }
    if (clock_) clock_->stop();
    audioOutput_.reset();
}

void QVPlayerRenderController::setRequestObserver(RequestObserver observer)
{
    std::scoped_lock lock(slotLock_);
    observer_ = std::move(observer);
}

void QVPlayerRenderController::observe(Request request, double time) const
{
    RequestObserver observer;
    {
        std::scoped_lock lock(slotLock_);
        observer = observer_;
    }
    if (observer) observer(request, time);
}

// ---- project

void QVPlayerRenderController::setProject(std::shared_ptr<QVProject> project)
{
    // What is still on its way for the earlier project never reaches the display: a request waiting in the
    // slot is dropped, and a frame being composed lands in the earlier pass-through node, which is cut off.
    setNextRender(nullptr);
    if (project_ || projectRender_) {
        if (cacheOutputView_) cacheOutputView_->removeAllTargets();
        cacheOutputView_ = QVMetalImageOutput::create();
        if (cacheOutputView_ && metalView_) cacheOutputView_->addTarget(metalView_, 0);
    }
    project_ = std::move(project);
    // The old output stops (its mix thread ends) and the old mix is unbound before anything of the new project
    // exists: the first preview below comes before the new mix, which starts at 0.
    if (auto old = std::exchange(audioOutput_, nullptr)) old->stop();
    setAudioBinding(nullptr);
    std::shared_ptr<QVProjectRender> render;
    if (project_) {
        render = QVProjectRender::renderForProject(project_, cacheOutputView_);
        if (options_.throttle) render->setThrottle(options_.throttle);
        render->setUseNormalRefreshRate(CpuBudget::usableCpuCount() >= kNormalRefreshCpus);
        render->setPlayState(playState_);
    }
    projectRender_ = std::move(render);
    updateRenderSize();

    std::shared_ptr<QVAudioProjectRender> mix;
    if (project_) mix = QVAudioProjectRender::renderForProject(project_, kMixSampleRate, kMixChannels);
    if (mix) {
        mix->setIsRewind(isRewind_);
        auto binding = std::make_shared<AudioBinding>();
        binding->mix = mix;
        binding->sampleRate = mix->sampleRate();
        setAudioBinding(binding);
        audioOutput_ = std::make_shared<QVAudioOutput>(mix->channels(), mix->sampleRate(),
                                                       std::weak_ptr<QVAudioOutputDataSource>(shared_from_this()), 4,
                                                       options_.audioBackend, options_.audioOutputFactory);
    }
}

void QVPlayerRenderController::teardown()
{
    removeTimer();
    if (audioOutput_) audioOutput_->stop();
    setAudioBinding(nullptr);
    audioOutput_.reset();
    project_.reset();
    projectRender_.reset();
}

std::shared_ptr<const QVPlayerRenderController::AudioBinding> QVPlayerRenderController::audioBinding() const
{
    std::scoped_lock lock(slotLock_);
    return audioBinding_;
}

void QVPlayerRenderController::setAudioBinding(std::shared_ptr<const AudioBinding> binding)
{
    std::shared_ptr<const AudioBinding> old;
    {
        std::scoped_lock lock(slotLock_);
        old = std::exchange(audioBinding_, std::move(binding));
    }
    // `old` (and maybe its mix) is released here, outside the lock; a pull still inside it holds its own copy.
}

std::shared_ptr<QVAudioProjectRender> QVPlayerRenderController::audioProjectRender() const
{
    const auto binding = audioBinding();
    return binding ? binding->mix : nullptr;
}

double QVPlayerRenderController::duration() const
{
    return project_ ? project_->duration() : 0;
}

// ---- playback

void QVPlayerRenderController::setPlayState(int64_t state)
{
    playState_ = state;
    if (projectRender_) projectRender_->setPlayState(state);
}

void QVPlayerRenderController::play()
{
    if (playState_ == 1) {
        pause();
        return;
    }
    setPlayState(1);
    addTimer();
}

void QVPlayerRenderController::pause()
{
    setPlayState(2);
    removeTimer();
    stop();
}

void QVPlayerRenderController::stop()
{
    if (audioOutput_) audioOutput_->stop();
}

void QVPlayerRenderController::addTimer()
{
    removeTimer();
    if (audioOutput_) audioOutput_->play();
    std::weak_ptr<QVPlayerRenderController> weak = weak_from_this();
    clock_->start(kTickInterval, [weak](int64_t intervals) {
        if (auto self = weak.lock()) self->runPlay(intervals);
    });
}

void QVPlayerRenderController::removeTimer()
{
    runNextRender();
    clock_->stop();
}

bool QVPlayerRenderController::clockRunning() const
{
    return clock_->isRunning();
}

void QVPlayerRenderController::runPlay(int64_t intervals)
{
    const double dt = kTickInterval * static_cast<double>(std::max<int64_t>(1, intervals));
    const double rate = rate_.load();
    const double stored = currentTime_;
    double t = stored + rate * dt;
    if (isRewind_ && t > 0) t = stored - rate * dt;
    if (isRewind_ && stored < 0) {
        // Rewound past the start in the previous tick: stop there, show that frame, report the end.
        pause();
        seekToTime(stored, 3);
        report(t, true);
    }
    currentTime_ = t;
    const double length = duration();
    if (t > length) {
        pause();
        report(std::min(t, length), true);
        return;
    }
    // One tick job at a time: while the previous frame is still being composed this tick shows nothing.
    if (projectRender_ && !tickJobRunning_.exchange(true)) {
        observe(Request::Tick, t);
        DispatchQueue::global()->async([self = shared_from_this(), render = projectRender_, t] {
            // A picture that stands in for a later one (a source's decode outlasted its bound) does not count.
            std::weak_ptr<QVPlayerRenderController> weak = self;
            render->renderForTime(t, [weak, t](const QVRenderFrame& frame) {
                if (!frame.hasPicture()) return;
                if (const auto controller = weak.lock()) controller->composedTime_.store(t);
            });
            self->tickJobRunning_.store(false);
        });
    }
    report(t, false);
}

void QVPlayerRenderController::report(double time, bool isEnd)
{
    if (playReport_) playReport_(time, isEnd);
}

void QVPlayerRenderController::setIsRewind(bool rewind)
{
    isRewind_ = rewind;
    if (const auto mix = audioProjectRender()) mix->setIsRewind(rewind);
    seekToTime(currentTime_, 3);
}

// ---- seeks and requests

void QVPlayerRenderController::seekToTime(double time, int64_t state)
{
    const double t = time == 0 ? 0.001 : time;
    if (state == 1 || state == 2) {
        const double fps = project_ ? project_->fps() : 0;
        if (marker_->timeIntervalSinceLastMark(kPreviewMark) >= 1.0 / std::max(kMinPreviewFps, fps)) {
            marker_->markWithKey(kPreviewMark);
            previewForTime(t);
        }
    } else if (state == 3) {
        renderForTime(t, true);
        // The released frame may have been throttled away: show it once more unless a request waits.
        clock_->after(kReleaseFollowUpDelay, [self = shared_from_this(), t] {
            if (!self->hasNextRender()) self->renderForTime(t, false);
        });
    }
    currentTime_ = t;
}

void QVPlayerRenderController::previewForTime(double time)
{
    dispatchRequest(makeRequest(Request::Preview, time));
}

void QVPlayerRenderController::renderForTime(double time, bool needSeekAudio)
{
    dispatchRequest(makeRequest(needSeekAudio ? Request::Render : Request::RenderNoAudioSeek, time));
}

// A request made now, to run now or later on any thread: the compositor and the mix of this moment, the
// controller weakly. It answers false when the compositor refused it as busy (nothing done, not even the sound
// seek); a throttled request is dropped as done.
std::function<bool()> QVPlayerRenderController::makeRequest(Request kind, double time)
{
    std::weak_ptr<QVPlayerRenderController> weak = weak_from_this();
    return [weak, kind, time, render = projectRender_, mix = audioProjectRender()]() -> bool {
        const auto self = weak.lock();
        if (!self || !render) return true;
        auto busy = std::make_shared<std::atomic<bool>>(false);
        std::weak_ptr<QVProjectRender> compositor = render;
        QVRenderComplention done = [busy, weak, compositor, runsNext = kind != Request::Preview](const QVRenderFrame& frame) {
            switch (frame.outcome) {
            case QVRenderOutcome::Busy: busy->store(true); return;
            case QVRenderOutcome::Throttled:
            case QVRenderOutcome::Released: return;
            default: break;
            }
            // The device has run the frame: what waited for the compositor goes once this request lets it go.
            if (!runsNext) return;
            if (const auto held = compositor.lock()) runNextWhenIdle(held, weak);
        };
        if (kind == Request::Preview) {
            render->previewForTime(time, std::move(done));
        } else {
            render->renderForTime(time, std::move(done));
        }
        // A busy refusal comes at once, on this thread, before the call returns.
        if (busy->load()) return false;
        self->observe(kind, time);
        if (kind != Request::RenderNoAudioSeek && mix) self->seekAudio(mix, time);
        return true;
    };
}

void QVPlayerRenderController::dispatchRequest(std::function<bool()> attempt)
{
    if (attempt()) return;
    // Busy: the request waits in the slot, replacing an older one, and runs when the compositor goes idle
    // (whatever kept it busy: a frame job's own completion does not run the slot).
    setNextRender(pendingRequest(std::move(attempt), projectRender_));
    if (projectRender_) runNextWhenIdle(projectRender_, weak_from_this());
}

// Run from the slot and refused again, a request goes back only into an empty slot: a newer request is never
// replaced by an older one.
std::function<void()> QVPlayerRenderController::pendingRequest(std::function<bool()> attempt,
                                                               std::weak_ptr<QVProjectRender> render)
{
    std::weak_ptr<QVPlayerRenderController> weak = weak_from_this();
    return [weak, render, attempt = std::move(attempt)] {
        if (attempt()) return;
        const auto self = weak.lock();
        if (!self) return;
        auto again = self->pendingRequest(attempt, render);
        {
            std::scoped_lock lock(self->slotLock_);
            if (!self->nextRender_) self->nextRender_ = std::move(again);
        }
        if (const auto compositor = render.lock()) runNextWhenIdle(compositor, weak);
    };
}

void QVPlayerRenderController::setNextRender(std::function<void()> request)
{
    std::function<void()> old;
    std::scoped_lock lock(slotLock_);
    old = std::exchange(nextRender_, std::move(request));
    // `old` is dropped after the lock (declared first, destroyed last).
}

bool QVPlayerRenderController::hasNextRender() const
{
    std::scoped_lock lock(slotLock_);
    return static_cast<bool>(nextRender_);
}

void QVPlayerRenderController::runNextRender()
{
    std::function<void()> request;
    {
        std::scoped_lock lock(slotLock_);
        request = std::exchange(nextRender_, nullptr);
    }
    if (request) request();
}

void QVPlayerRenderController::seekAudio(const std::shared_ptr<QVAudioProjectRender>& mix, double time)
{
    const int s = std::max(1, mix->sampleRate());
    mix->seekToTime(CMTime::make(static_cast<int64_t>(std::trunc(time * s)), s));
    // What the output mixed ahead belongs to the old place; the output is the main thread's.
    if (DispatchQueue::isMainThread()) {
        flushAudioOutput();
    } else {
        std::weak_ptr<QVPlayerRenderController> weak = weak_from_this();
        DispatchQueue::main()->async([weak] {
            if (const auto self = weak.lock()) self->flushAudioOutput();
        });
    }
}

double QVPlayerRenderController::soundTime() const
{
    const auto mix = audioProjectRender();
    if (!mix || !audioOutput_) return std::nan("");
    const double ahead = audioOutput_->bufferedSeconds() * rate_.load();
    const double mixed = mix->currentTime().seconds();
    return isRewind_ ? mixed + ahead : mixed - ahead;
}

void QVPlayerRenderController::flushAudioOutput()
{
    if (audioOutput_) audioOutput_->flush();
}

// ---- geometry

void QVPlayerRenderController::setScale(double scale)
{
    scale_ = scale;
    updateRenderSize();
}

void QVPlayerRenderController::setAspect(int64_t aspect)
{
    aspect_ = aspect;
    renderForTime(currentTime_);
}

QSizeF QVPlayerRenderController::renderSizeForVideoSize(QSizeF videoSize)
{
    double w = videoSize.width(), h = videoSize.height();
    if (!std::isfinite(w) || !std::isfinite(h)) return QSizeF(0, 0);
    while (w > kMaxRenderSide || h > kMaxRenderSide) {
        w *= kRenderSizeStep;
        h *= kRenderSizeStep;
    }
    return QSizeF(std::nearbyint(w), std::nearbyint(h));
}

void QVPlayerRenderController::updateRenderSize()
{
    if (!projectRender_ || !project_) return;
    projectRender_->setRenderSize(renderSizeForVideoSize(project_->videoSize()));
    previewForTime(currentTime_);
}

// ---- refresh after edits

// An update's completion: once the device has drawn it, a request refused as busy meanwhile goes (a paused
// surface gets no other frame that would run it).
QVRenderComplention QVPlayerRenderController::runsNextAfterDevice()
{
    std::weak_ptr<QVPlayerRenderController> weak = weak_from_this();
    std::weak_ptr<QVProjectRender> render = projectRender_;
    return [weak, render](const QVRenderFrame& frame) {
        if (frame.outcome == QVRenderOutcome::Busy || frame.outcome == QVRenderOutcome::Throttled ||
            frame.outcome == QVRenderOutcome::Released)
            return;
        if (const auto compositor = render.lock()) runNextWhenIdle(compositor, weak);
    };
}

// The device may report a frame before its request has let the compositor go: the waiting request runs
// after that, or it would be refused as busy again with nothing left to run it.
void QVPlayerRenderController::runNextWhenIdle(const std::shared_ptr<QVProjectRender>& render,
                                               const std::weak_ptr<QVPlayerRenderController>& weak)
{
    render->runWhenIdle([weak] {
        if (const auto owner = weak.lock()) owner->runNextRender();
    });
}

void QVPlayerRenderController::update()
{
    if (projectRender_) projectRender_->updateWithComplention(runsNextAfterDevice());
    if (const auto mix = audioProjectRender()) mix->update();
}

void QVPlayerRenderController::reset()
{
    if (projectRender_) projectRender_->reloadSources();
}

void QVPlayerRenderController::updateSources(const QVSourceList& sources)
{
    if (projectRender_) {
        for (const auto& source : sources)
            if (source) projectRender_->updateSourceID(source->sourceID());
    }
    update();
}

void QVPlayerRenderController::updateTracks(const QVTrackList& tracks, int attempt)
{
    if (!projectRender_) return;
    if (tracks.isEmpty()) {
        update(); // no layer to wait for: nothing to retry
        return;
    }
    auto completed = std::make_shared<std::atomic<bool>>(false);
    for (const auto& track : tracks) {
        if (!track) continue;
        projectRender_->updateLayer(static_cast<uint64_t>(std::max<qint64>(0, track->trackIndex())),
                                    [completed](const QVRenderFrame& frame) {
                                        if (frame.hasPicture() || frame.hasStalePicture()) completed->store(true);
                                    });
    }
    update();
    if (attempt >= kTrackRetryLimit) return;
    clock_->after(kTrackRetryDelay, [self = shared_from_this(), tracks, completed, attempt] {
        if (!completed->load()) self->updateTracks(tracks, attempt + 1);
    });
}

void QVPlayerRenderController::moveTrackIndex(int64_t, int64_t)
{
    if (projectRender_) projectRender_->updateWithComplention(runsNextAfterDevice());
}

void QVPlayerRenderController::updateProjectVolume(double)
{
    if (const auto mix = audioProjectRender()) mix->update();
}

// ---- sound

int64_t QVPlayerRenderController::pullRangeValue(double rate, int64_t frames, int sampleRate)
{
    return static_cast<int64_t>(
        std::trunc(rate * static_cast<double>(frames) * static_cast<double>(kPullTimescale) / std::max(1, sampleRate)));
}

long QVPlayerRenderController::fillFloatAudioData(float* data, long frames, int channels)
{
    framesFilled_.fetch_add(frames);
    const auto binding = audioBinding();
    if (!binding || !binding->mix || frames <= 0) return frames;
    const double rate = rate_.load();
    if (std::abs(rate - 1) < 0.0001) {
        binding->mix->readFloatSamples(data, frames, channels, binding->sampleRate);
    } else {
        const CMTime start = binding->mix->currentTime();
        const CMTime length = CMTime::make(pullRangeValue(rate, frames, binding->sampleRate),
                                           static_cast<int32_t>(kPullTimescale));
        binding->mix->readFloatSamples(data, frames, channels, binding->sampleRate, CMTimeRange::make(start, length));
    }
    return frames;
}
