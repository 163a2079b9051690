#pragma once

#include <atomic>
#include <limits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QList>
#include <QSizeF>
#include <QString>

#include "Platform/audio/AudioOutput.h"
#include "Platform/audio/QVAudioOutput.h"
#include "model/QVSource.h"
#include "model/QVTrackItem.h"

class QVAudioProjectRender;
class QVMetalImageOutput;
class QVMetalImageView;
class QVPlayerClock;
class QVProject;
class QVProjectRender;
class QVRenderFrame;
class QVRenderThrottle;
class QVTimeMarker;

// What a player controller is made with; tests inject the clock, the throttle, the marker and the backend.
struct QVPlayerRenderControllerOptions {
    std::shared_ptr<QVPlayerClock> clock;       // null: the timer clock
    std::shared_ptr<QVRenderThrottle> throttle; // null: the compositor's process-wide throttle
    QVTimeMarker* marker = nullptr;             // null: the shared marker
    AudioOutput::Backend audioBackend = AudioOutput::Backend::Automatic;
    AudioOutput::Factory audioOutputFactory;   // empty: the backend above
};

// What plays a project in a player surface: the play clock and its ticks, drag and release seeks with their
// throttles, the pending render slot, the sound pull of the audio output and the render size. It owns the
// project's compositor (writing into a pass-through node whose one target is the display view), the sound
// mix and the audio output. The surface widget (app/player/QVPlayerRenderView) shows the display view.
//
// Shared (std::shared_ptr, made by create) by its widget; the audio output holds it weakly as its data
// source, tick jobs and deferred blocks strongly, pending render requests weakly. Every operation is called on
// the main thread except fillFloatAudioData (the output's mix thread) and the pending requests, which run
// on the device's completion thread after a displayed frame, or on the main thread from removeTimer.
class QVPlayerRenderController : public QVAudioOutputDataSource,
                                 public std::enable_shared_from_this<QVPlayerRenderController> {
public:
    // The play clock's interval; the tick maths always takes exactly this step.
    static constexpr double kTickInterval = 1.0 / 30.0;
    // Longest side of the render size; larger canvases shrink by kRenderSizeStep until both sides fit.
    static constexpr double kMaxRenderSide = 1920;
    static constexpr double kRenderSizeStep = 0.9;
    // The render without sound seek that follows a released seek (its frame may have been throttled away).
    static constexpr double kReleaseFollowUpDelay = 0.1;
    // A track update with no layer completion is tried again after this delay, at most kTrackRetryLimit times
    // (a layer that never makes a frame would otherwise rebuild every 0.3 s for ever).
    static constexpr double kTrackRetryDelay = 0.3;
    static constexpr int kTrackRetryLimit = 10;
    // What the mix is asked for (a playing mix runs at its own rate, which the output then takes).
    static constexpr int kMixSampleRate = 48000;
    static constexpr int kMixChannels = 2;
    // The audio pull's range timescale.
    static constexpr int64_t kPullTimescale = 2147483647;
    // Drag previews are at least 1 / max(kMinPreviewFps, fps) seconds apart, across the process.
    static constexpr double kMinPreviewFps = 10;
    // Machines with at least this many usable CPUs show playback at the compositor's normal refresh limit.
    static constexpr int kNormalRefreshCpus = 4;
    static inline const QString kPreviewMark = QStringLiteral("previewForTime");

    using Options = QVPlayerRenderControllerOptions;
    // What a request to the compositor was (reported to the request observer).
    enum class Request { Tick, Preview, Render, RenderNoAudioSeek };

    static std::shared_ptr<QVPlayerRenderController> create(QSizeF viewSize, Options options = {});
    QVPlayerRenderController(QSizeF viewSize, Options options);
    ~QVPlayerRenderController() override;
    QVPlayerRenderController(const QVPlayerRenderController&) = delete;
    QVPlayerRenderController& operator=(const QVPlayerRenderController&) = delete;

    // ---- reports (main thread): the tick time and the end flag.
    using PlayReport = std::function<void(double time, bool isEnd)>;
    void setPlayReport(PlayReport report) { playReport_ = std::move(report); }
    // Called on the calling thread (any) for each request the compositor took (a tick when its job is sent;
    // a request refused as busy is reported when it is taken from the slot).
    using RequestObserver = std::function<void(Request request, double time)>;
    void setRequestObserver(RequestObserver observer);

    // ---- project
    std::shared_ptr<QVProject> project() const { return project_; }
    // New compositor, render size, mix and (stopped) audio output; the earlier ones are released.
    void setProject(std::shared_ptr<QVProject> project);
    // Stops the clock and drops the project, its renders and the output (the widget's teardown).
    void teardown();

    // ---- playback
    int64_t playState() const { return playState_; }
    void setPlayState(int64_t state);
    // `play` while playing pauses.
    void play();
    void pause();
    // Stops the sound only.
    void stop();
    void removeAudioRender() { stop(); }
    void addTimer();
    void removeTimer();
    bool clockRunning() const;
    // One clock tick spanning `intervals` clock intervals (more than 1 after a stall: the play time moves on by
    // all of them, so the picture catches up with the sound, which went on meanwhile).
    void runPlay(int64_t intervals = 1);
    // A tick's frame is being composed (a tick meanwhile renders nothing).
    bool tickJobRunning() const { return tickJobRunning_.load(); }
    double currentTime() const { return currentTime_; }
    // The time of the last tick whose picture the compositor finished with every source's picture of that
    // time (the clock runs on without waiting for pictures, so this is the time of what shows while playing);
    // NaN before the first. Any thread.
    double composedTime() const { return composedTime_.load(); }
    double rate() const { return rate_.load(); }
    void setRate(double rate) { rate_.store(rate); }
    bool isRewind() const { return isRewind_; }
    void setIsRewind(bool rewind);
    double duration() const;

    // ---- seeks and requests (state 1 drag began, 2 changed, 3 released; others only store the time)
    void seekToTime(double time, int64_t state);
    void previewForTime(double time);
    void renderForTime(double time) { renderForTime(time, true); }
    void renderForTime(double time, bool needSeekAudio);
    // The pending slot: a request that found the compositor busy (the newest wins).
    void setNextRender(std::function<void()> request);
    bool hasNextRender() const;
    // Takes the pending request, leaving the slot empty, and runs it on the calling thread.
    void runNextRender();

    // ---- geometry
    double scale() const { return scale_; }
    void setScale(double scale);
    int64_t aspect() const { return aspect_; }
    void setAspect(int64_t aspect);
    void updateRenderSize();
    // The render size of a canvas: both sides shrunk by kRenderSizeStep until neither exceeds
    // kMaxRenderSide, then rounded to the nearest integer, ties to even.
    static QSizeF renderSizeForVideoSize(QSizeF videoSize);

    // ---- refresh after edits
    void update();
    void reset();
    void updateSources(const QVSourceList& sources);
    void updateTracks(const QVTrackList& tracks) { updateTracks(tracks, 0); }
    void moveTrackIndex(int64_t from, int64_t to);
    void updateProjectVolume(double volume);

    // ---- parts
    const std::shared_ptr<QVMetalImageView>& metalView() const { return metalView_; }
    const std::shared_ptr<QVMetalImageOutput>& cacheOutputView() const { return cacheOutputView_; }
    const std::shared_ptr<QVProjectRender>& projectRender() const { return projectRender_; }
    std::shared_ptr<QVAudioProjectRender> audioProjectRender() const;
    const std::shared_ptr<QVAudioOutput>& audioOutput() const { return audioOutput_; }
    // The project time of the sound being heard (main thread): where the mix stands less what the output
    // holds mixed ahead of the device, at the rate and in the direction of play; NaN without sound.
    double soundTime() const;
    // Frames handed to the output by fillFloatAudioData since creation (any thread).
    int64_t framesFilled() const { return framesFilled_.load(); }

    // ---- the output's data source (the output's mix thread): the mix's next frames at `rate`.
    long fillFloatAudioData(float* data, long frames, int channels) override;
    // The project time a pull of `frames` at `rate` covers on the pull timescale (r: the output's rate).
    static int64_t pullRangeValue(double rate, int64_t frames, int sampleRate);

private:
    // The mix and the rate the output plays it at, swapped whole so the mix thread never sees one half.
    struct AudioBinding {
        std::shared_ptr<QVAudioProjectRender> mix;
        int sampleRate = 0;
    };
    std::shared_ptr<const AudioBinding> audioBinding() const;
    void setAudioBinding(std::shared_ptr<const AudioBinding> binding);
    void report(double time, bool isEnd);
    // Sends the request to the compositor now, or leaves it in the pending slot when the compositor is busy.
    void dispatchRequest(std::function<bool()> attempt);
    std::function<void()> pendingRequest(std::function<bool()> attempt, std::weak_ptr<QVProjectRender> render);
    std::function<bool()> makeRequest(Request kind, double time);
    void seekAudio(const std::shared_ptr<QVAudioProjectRender>& mix, double time);
    void flushAudioOutput();
    void updateTracks(const QVTrackList& tracks, int attempt);
    std::function<void(const QVRenderFrame&)> runsNextAfterDevice();
    static void runNextWhenIdle(const std::shared_ptr<QVProjectRender>& render,
                                const std::weak_ptr<QVPlayerRenderController>& weak);
    void observe(Request request, double time) const;

    const Options options_;
    std::shared_ptr<QVPlayerClock> clock_;
    QVTimeMarker* marker_;

    // Main thread.
    std::shared_ptr<QVProject> project_;
    std::shared_ptr<QVMetalImageView> metalView_;
    std::shared_ptr<QVMetalImageOutput> cacheOutputView_;
    std::shared_ptr<QVProjectRender> projectRender_;
    std::shared_ptr<QVAudioOutput> audioOutput_;
    PlayReport playReport_;
    int64_t playState_ = 0;
    double currentTime_ = 0;
    bool isRewind_ = false;
    double scale_ = 1;
    int64_t aspect_ = 0;

    std::atomic<double> rate_{1.0};
    std::atomic<double> composedTime_{std::numeric_limits<double>::quiet_NaN()};
    std::atomic<bool> tickJobRunning_{false};
    std::atomic<int64_t> framesFilled_{0};

    // Guarded by slotLock_, held only to swap or copy one of these (the audio pull takes it too).
    mutable std::mutex slotLock_;
    std::function<void()> nextRender_;
    std::shared_ptr<const AudioBinding> audioBinding_;
    RequestObserver observer_;
};
