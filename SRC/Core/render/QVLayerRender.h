#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <QSizeF>
#include <QString>

#include "metal/QVMetalImageOutputProtocal.h"

class QVMetalImageTransitionFilter;
class QVMetalImageTwoMergeFilter;
class QVRenderFrameReport;
class QVSourceRender;
struct QVAudioRenderInput;
struct QVClipSnapshot;
struct QVTrackSnapshot;

// The picture of one track: around the current time it keeps the previous, current and next clip of the
// track with a source render for each. A build links the current clip's chain (and, inside a transition
// shared with a neighbour, that neighbour's) into the layer's transition node and blends the result over
// the picture of everything below the track; outside transitions the chain goes straight into the blend.
// Driving pushes exactly the clip renders the last build linked.
//
// Made and owned by the project compositor, one per track, stacked in track order; it reads the track from
// the compositor's render input (a project snapshot), which it keeps alive. Used from
// the compositor's render queue; the build also holds the layer's own lock.
class QVLayerRender {
public:
    // Request kinds of render(): display, preview, export.
    enum Kind { kKindRender = 0, kKindPreview = 1, kKindEncoder = 2 };

    // What the layer makes of the current clip's transitions at the current time.
    struct TransitionState {
        bool inHead = false;
        bool inTail = false;
        bool blend = false;
        bool headPair = false; // the previous clip shares the head transition
        bool tailPair = false; // the next clip shares the tail transition
        float rel = 0;         // seconds since the current clip's start (single precision)
        float x = 0;           // seconds spent in the tail transition (single precision)
        int32_t type = 0;      // transition type handed to the node (0 outside transitions)
        double aspect = 0;     // progress handed to the node
        bool hasAspect = false;
    };

    // One layer per track of the input's snapshot, in track order.
    static std::vector<std::shared_ptr<QVLayerRender>> rendersForProject(std::shared_ptr<const QVAudioRenderInput> input,
                                                                         QSizeF renderSize);
    // A layer for the track at `position` in the snapshot's track list (no track when beyond the list).
    static std::shared_ptr<QVLayerRender> renderForProject(std::shared_ptr<const QVAudioRenderInput> input,
                                                           uint64_t position, QSizeF renderSize);
    QVLayerRender();
    ~QVLayerRender();
    QVLayerRender(const QVLayerRender&) = delete;
    QVLayerRender& operator=(const QVLayerRender&) = delete;

    // The track record (null without a track) and its index; the identity of the live track it stands for.
    const QVTrackSnapshot* trackItem() const { return track_; }
    uint64_t layerIndex() const;
    const void* trackKey() const { return trackKey_; }
    // The track at `position` of the input (-1: none). The same live track keeps its clip renders
    // (updateSources); another track makes them anew (reloadSources).
    void setTrackItem(std::shared_ptr<const QVAudioRenderInput> input, int64_t position, const void* trackKey);

    double currentTime() const { return currentTime_; }
    // Stores the project time and sorts the clips again.
    void setCurrentTime(double time);
    QSizeF renderSize() const { return renderSize_; }
    void setRenderSize(QSizeF size);
    double fps() const { return fps_; }
    void setFps(double fps);
    double rate() const { return rate_; }
    void setRate(double rate);
    bool isPreview() const { return isPreview_; }
    void setIsPreview(bool preview);

    // New clip renders for the three clips at the current time (the old ones are dropped unfreed).
    void reloadSources();
    // Sorts the clips again, keeping the renders of clips that stay among the three (they get the newest
    // clip snapshot); a render whose clip leaves the three frees its decoder.
    void updateSources();
    // Whether the clip is one of the three; the clips are sorted again in every case.
    bool updateForSourceID(const QString& sourceID);

    QVMetalImageNode appendRenderPipelForTime(double time, const QVMetalImageNode& input);
    // Builds the track's part of the graph over `input` (the picture below, may be null) and answers the
    // layer's top node: `input` itself when the track shows nothing at this time.
    QVMetalImageNode appendRenderPipelForInput(const QVMetalImageNode& input);

    // Drops the blend node; the next build makes a new one. For a layer that moved below a layer it was
    // above: the new node keeps the graph's producer-before-consumer lock order free of old edges.
    void resetBlendFilter() { blendFilter_ = nullptr; }

    // Pushes the clip renders linked by the last build; answers how many pushed. A clip whose picture is
    // older than the time marks `report` (when given) timed out.
    int render(Kind kind, const QVMetalImageHander& hander, QVRenderFrameReport* report = nullptr);
    int renderWithComplention(const QVMetalImageHander& hander, QVRenderFrameReport* report = nullptr)
    {
        return render(kKindRender, hander, report);
    }
    int previewWithComplention(const QVMetalImageHander& hander, QVRenderFrameReport* report = nullptr)
    {
        return render(kKindPreview, hander, report);
    }
    int encoderForTime(double, const QVMetalImageHander& hander, QVRenderFrameReport* report = nullptr)
    {
        return render(kKindEncoder, hander, report);
    }

    // The transition state of the current clip at the current time (the build's rule: a hidden transition
    // counts as none).
    TransitionState transitionState() const;

    const std::shared_ptr<const QVClipSnapshot>& preSource() const { return pre_.clip; }
    const std::shared_ptr<const QVClipSnapshot>& currentSource() const { return cur_.clip; }
    const std::shared_ptr<const QVClipSnapshot>& nextSource() const { return next_.clip; }
    const std::shared_ptr<QVSourceRender>& preRender() const { return pre_.render; }
    const std::shared_ptr<QVSourceRender>& currentRender() const { return cur_.render; }
    const std::shared_ptr<QVSourceRender>& nextRender() const { return next_.render; }
    const std::shared_ptr<QVMetalImageTransitionFilter>& transformFilter() const { return transformFilter_; }
    const std::shared_ptr<QVMetalImageTwoMergeFilter>& blendFilter() const { return blendFilter_; }
    QVMetalImageNode input() const { return input_; }
    QVMetalImageNode output() const { return output_; }

private:
    struct Slot {
        std::shared_ptr<const QVClipSnapshot> clip;
        std::shared_ptr<QVSourceRender> render;
    };

    void sortClips(bool skipFileless);
    std::shared_ptr<QVSourceRender> makeRender(const std::shared_ptr<const QVClipSnapshot>& clip, bool preview) const;
    void timeRender(Slot& slot) const;
    bool drawsTrack() const;
    QVMetalImageNode buildLocked(const QVMetalImageNode& below);
    // Links `below` and `top` into the blend node (which must exist) and answers it.
    QVMetalImageNode blendOver(const QVMetalImageNode& below, const QVMetalImageNode& top);

    std::mutex buildLock_; // held while a build links nodes
    std::shared_ptr<const QVAudioRenderInput> renderInput_;
    const QVTrackSnapshot* track_ = nullptr;
    const void* trackKey_ = nullptr;
    double currentTime_ = 0;
    QSizeF renderSize_{0, 0};
    double rate_ = 1;
    double fps_ = 0;
    bool isPreview_ = false;
    Slot pre_, cur_, next_;
    std::shared_ptr<QVMetalImageTransitionFilter> transformFilter_;
    std::shared_ptr<QVMetalImageTwoMergeFilter> blendFilter_;
    QVMetalImageNode input_;
    QVMetalImageNode output_;
    // The clip renders whose chains the last build linked, in push order.
    std::vector<std::shared_ptr<QVSourceRender>> linked_;
};
