#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include "metal/QVMetalImageOutputProtocal.h"
#include "render/QVRenderFrame.h"

class DispatchQueue;
class DispatchSemaphore;
class QVLayerRender;
class QVMetalImageInput;
class QVMetalImageOutput;
class QVMetalImageTrackMixFilter;
class QVProject;
class QVProjectBackground;
class QVRenderThrottle;
class QVSourceRender;
class QVWaterMark;
struct QVAudioRenderInput;

// The compositor of one project: the picture at a project time, stacked bottom to top from the project
// background, one layer render per track (in track order) and, for export, an optional watermark clip or
// YUV output through a final mix node. It reads the project's published snapshot (the render input), never
// live project or clip fields; setProject() and the updates take the latest snapshot on the
// caller's thread (the main thread, which owns the project).
//
// Shared (std::shared_ptr, made by renderForProject) by the player surface (one per player) or the export
// job (one per export). All graph work runs on its serial render queue "RenderAccess", entered one outside
// caller at a time (semaphore of 1) and inline from a block already on it. Setters that touch the layers go
// through the queue too; any thread may call them.
//
// Requests always end: every frame request, update and screenshot calls its completion exactly once, with
// the picture or with the reason it has none (QVRenderOutcome) — a throttled or busy request is refused at
// once on the caller's thread; a frame whose sources deliver nothing is reported once the device has run
// everything the frame committed.
class QVProjectRender : public std::enable_shared_from_this<QVProjectRender> {
public:
    enum RenderType : int64_t { kRenderTypeDisplay = 1, kRenderTypePreview = 2, kRenderTypeEncoder = 3 };
    // Longest wait of an export (encoder) request for a running request, update or screenshot to end.
    static constexpr double kEncoderBusyWait = 30.0;
    // Longest wait of a screenshot for its picture.
    static constexpr double kScreenShotWait = 10.0;
    // The size of a project without a video size on an output that is no view.
    static constexpr double kDefaultWidth = 1080, kDefaultHeight = 720;

    using ScreenShotComplention = std::function<void(const QImage& image)>;

    static std::shared_ptr<QVProjectRender> renderForProject(std::shared_ptr<QVProject> project,
                                                             QVMetalImageNode output = nullptr);
    // A compositor with a fixed (custom) picture size: the export's.
    static std::shared_ptr<QVProjectRender> renderForProject(std::shared_ptr<QVProject> project,
                                                             QVMetalImageNode output, QSizeF renderSize);
    // A compositor of a render input without a live project (tests, benchmarks); `renderSize` 0 x 0 follows
    // the snapshot's video size.
    static std::shared_ptr<QVProjectRender> renderForInput(std::shared_ptr<const QVAudioRenderInput> input,
                                                           QVMetalImageNode output, QSizeF renderSize);
    QVProjectRender();
    // Drops the shared player cache's players.
    ~QVProjectRender();
    QVProjectRender(const QVProjectRender&) = delete;
    QVProjectRender& operator=(const QVProjectRender&) = delete;

    // ---- settings
    std::shared_ptr<QVProject> project() const;
    // Takes the project's snapshot, applies the size rule and makes one layer render per track.
    void setProject(std::shared_ptr<QVProject> project);
    // The same with a render input (and the identities of the live tracks it stands for, when known).
    void setInput(std::shared_ptr<const QVAudioRenderInput> input, QList<const void*> trackKeys = {});
    std::shared_ptr<const QVAudioRenderInput> renderInput() const;

    QVMetalImageNode output() const;
    // The node that receives the final picture (null: none); a non-empty `viewSize` makes the output count
    // as a display view of that size (the size rule then fits the project into it).
    void setOutput(QVMetalImageNode output, QSizeF viewSize = QSizeF());

    QSizeF renderSize() const;
    // Rounds (ties to even) and marks the size as custom: neither the project nor the output changes it then.
    void setRenderSize(QSizeF size);
    bool customRenderSize() const { return customRenderSize_.load(); }
    double fps() const;
    // Kept within 1 and 60.
    void setFps(double fps);
    double rate() const;
    void setRate(double rate);
    int64_t playState() const { return playState_.load(); }
    void setPlayState(int64_t state) { playState_.store(state); }
    bool useNormalRefreshRate() const { return useNormalRefreshRate_.load(); }
    void setUseNormalRefreshRate(bool v) { useNormalRefreshRate_.store(v); }
    double currentTime() const { return currentTime_.load(); }
    void setCurrentTime(double time) { currentTime_.store(time); }
    bool isProcessing() const { return isProcessing_.load(); }
    // Runs `work` now when no request, update or screenshot holds the compositor, else on the thread that
    // ends the one holding it, right after it lets go. A completion runs while its own request may still
    // hold the compositor: what it would ask of the compositor goes through here, or it may be refused as busy.
    void runWhenIdle(std::function<void()> work);
    // The throttle the display and preview requests count against (the process-wide one by default).
    void setThrottle(std::shared_ptr<QVRenderThrottle> throttle);

    // ---- frame requests (the completion may be empty)
    void renderForTime(double time, QVRenderComplention complention = {});
    void previewForTime(double time, QVRenderComplention complention = {});
    // Throttled, without watermark or YUV output.
    void encoderForTime(double time, QVRenderComplention complention);
    // The export's request: never throttled; while another request, update or screenshot runs it waits (at
    // most kEncoderBusyWait) instead of being refused. The first such request with a watermark or with
    // isNeedYUV makes the final mix node, which every later encoder request of this compositor goes through
    // with the settings and size of that first request; with YUV the completion's frame carries the 4:2:0
    // planes (complete when it runs). Always ends with a picture or a report.
    void encoderForTime(double time, std::shared_ptr<QVWaterMark> waterMark, bool isNeedYUV,
                        QVRenderComplention complention);
    // The matrix and range the YUV planes of encoder requests are written with (BT.601 video range unless
    // set); set it before the first YUV request.
    void setPlaneEncoding(gpu::YCbCrEncoding encoding);
    void updateRenderForTime(double time, int64_t renderType, QVRenderComplention complention);
    void updateRenderForTime(double time, int64_t renderType, std::shared_ptr<QVWaterMark> waterMark, bool isNeedYUV,
                             QVRenderComplention complention);

    // ---- updates after edits. Each takes the project's latest snapshot on the caller's thread (on the main
    // thread it publishes one first) and returns; the layers are patched and the frame composed on the render
    // queue afterwards, in the order the updates were made, and the completion reports that frame from there
    // (never on the caller's thread before the return). An update is never refused; display and preview
    // requests are refused as busy until it has run.
    void update() { updateWithComplention({}); }
    // Takes the latest snapshot, matches layer renders to tracks by track identity, rebuilds every layer.
    void updateWithComplention(QVRenderComplention complention);
    // Layers at index L and above sort their clips again and are rebuilt; those below keep their nodes.
    void updateLayer(uint64_t index, QVRenderComplention complention = {});
    void updateForInsertLayer(uint64_t index, QVRenderComplention complention = {});
    void updateForDeleteLayer(uint64_t index, QVRenderComplention complention = {});
    // The layer holding the clip (by identifier; the first layer when none holds it) and those above.
    void updateSourceID(const QString& sourceID, QVRenderComplention complention = {});
    void updateForAddSource(const QString& sourceID, QVRenderComplention complention = {});
    void updateForDeleteSource(const QString& sourceID, QVRenderComplention complention = {});
    // Every layer makes its clip renders anew (on the render queue), then update().
    void reloadSources();
    // The present time rendered at the project's own video size; the render size is restored afterwards.
    // The completion gets the picture, or a null image when none came within kScreenShotWait; it runs
    // before this returns.
    void screenShotWithComplention(const ScreenShotComplention& complention);

    // ---- queue and parts
    // Runs the block on the render queue: inline when already there, otherwise one outside caller at a time.
    void syncRunRenderVideoQueue(const std::function<void()>& block);
    bool onRenderQueue() const;
    std::vector<std::shared_ptr<QVLayerRender>> layerRenders() const;
    std::shared_ptr<QVMetalImageInput> backgroundInput();
    std::shared_ptr<QVSourceRender> waterMarkRender() const { return waterMarkRender_; }
    std::shared_ptr<QVMetalImageTrackMixFilter> waterMarkBlendFilter() const { return waterMarkBlendFilter_; }
    // How often the background picture was loaded (diagnostics).
    uint64_t backgroundLoadCount() const { return backgroundLoads_.load(); }

private:
    void applyInput(std::shared_ptr<const QVAudioRenderInput> input, QList<const void*> trackKeys, bool newProject);
    void applySizeRule(bool newProject, bool fromOutput);
    void updateRenderSize();
    void updateBackground();
    // Admission: test-and-set of the busy flag; encoder requests wait for it (bounded).
    bool admit(bool wait);
    void endProcessing();
    void frameBuild(double time, int64_t type, const std::shared_ptr<QVWaterMark>& waterMark, bool isNeedYUV,
                    const std::shared_ptr<QVRenderFrameReport>& report);
    QVMetalImageNode buildWaterMark(const QVMetalImageNode& node, const std::shared_ptr<QVWaterMark>& waterMark,
                                    bool isNeedYUV);
    void linkOutput(const QVMetalImageNode& node);
    // Pushes the background and drives the layers (types 1 display, 2 preview, 3 export).
    void pushFrame(const std::shared_ptr<QVMetalImageInput>& background, const QVMetalImageNode& node, int64_t type,
                   const std::shared_ptr<QVRenderFrameReport>& report);
    // Builds layers from `from` upward over the background (those below are reused), links the output,
    // pushes the background and drives the layers; the report ends once the device has run the frame.
    void rebuildFrom(size_t from, double time, int64_t kind, const std::shared_ptr<QVRenderFrameReport>& report);
    // Takes the snapshot and queues `patch` (on the render queue: answers the first layer to rebuild) and the
    // rebuild; see the updates above. `patch` may use the compositor: it runs only while it is alive.
    void runUpdate(std::function<size_t()> patch, double timeRounding, QVRenderComplention complention);
    void refreshInputFromProject();
    // The layer list fitted to the input: layer i stands for track i.
    void retrackLayers();

    std::shared_ptr<DispatchQueue> renderAccess_;
    std::shared_ptr<DispatchSemaphore> renderAccessSemaphore_;
    std::shared_ptr<QVRenderThrottle> throttle_;

    std::atomic<bool> isProcessing_{false};
    std::mutex busyLock_; // with busyChanged_: waits of encoder requests for the busy flag
    std::condition_variable busyChanged_;
    std::vector<std::function<void()>> idleWork_; // guarded by busyLock_
    std::atomic<bool> customRenderSize_{false};
    std::atomic<int64_t> playState_{0};
    std::atomic<bool> useNormalRefreshRate_{false};
    std::atomic<double> currentTime_{0};
    std::atomic<uint64_t> backgroundLoads_{0};

    // Settings, guarded by settingsLock_ (read by the render queue and any caller).
    mutable std::mutex settingsLock_;
    std::shared_ptr<QVProject> project_;
    std::shared_ptr<const QVAudioRenderInput> input_;
    QList<const void*> trackKeys_;
    QVMetalImageNode output_;
    QSizeF viewSize_{0, 0};
    QSizeF renderSize_{0, 0};
    double rate_ = 1;
    double fps_ = 0;
    std::optional<gpu::YCbCrEncoding> planeEncoding_;

    // Render-queue state (touched only on the render queue).
    std::vector<std::shared_ptr<QVLayerRender>> layerRenders_;
    std::shared_ptr<QVMetalImageInput> backgroundInput_;
    QColor backgroundColor_;
    QSizeF backgroundColorSize_{0, 0};
    const QVProjectBackground* backgroundImageRecord_ = nullptr;
    std::shared_ptr<QVSourceRender> waterMarkRender_;
    std::shared_ptr<QVMetalImageInput> yuvPlaceholder_;
    std::shared_ptr<QVMetalImageTrackMixFilter> waterMarkBlendFilter_;
    std::shared_ptr<QVMetalImageOutput> screenShotOutput_;
};
