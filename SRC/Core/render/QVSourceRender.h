#pragma once

#include <memory>

#include <QSizeF>

#include "metal/QVMetalImageOutputProtocal.h"

class QVFiltersManager;
class QVRenderFrameReport;
class QVSourceReader;
struct QVClipSnapshot;

// The render node of one clip: the clip's source reader (made by the reader factory) and its filter chain
// (QVFiltersManager), both reading the clip's snapshot. Builds the chain from the reader's nodes for
// the clip time and triggers a render by asking the reader for a fresh frame and pushing it into the graph.
//
// Owned (std::shared_ptr) by a layer render (previous, current and next clip of a track) or by the
// compositor (its watermark layer). Driven from the compositor's render queue only; the reader answers its
// requests on that thread before they return, so a trigger has pushed (or refused) when it returns.
class QVSourceRender : public std::enable_shared_from_this<QVSourceRender> {
public:
    // Null for a null clip; otherwise a render with the size and then the clip set (the reader is made with
    // both).
    static std::shared_ptr<QVSourceRender> renderForSource(std::shared_ptr<const QVClipSnapshot> clip,
                                                           QSizeF renderSize);
    // The same, with the preview flag set first (the reader is then made with status 1).
    static std::shared_ptr<QVSourceRender> renderForSource(std::shared_ptr<const QVClipSnapshot> clip,
                                                           QSizeF renderSize, bool preview);
    QVSourceRender();
    ~QVSourceRender();
    QVSourceRender(const QVSourceRender&) = delete;
    QVSourceRender& operator=(const QVSourceRender&) = delete;

    const std::shared_ptr<const QVClipSnapshot>& source() const { return clip_; }
    // A new chain builder and reader for the clip.
    void setSource(std::shared_ptr<const QVClipSnapshot> clip);
    // A newer snapshot of the same clip (after an edit): the chain and the reader read it, the reader keeps
    // its decoder and drops the pictures it prepared ahead.
    void setSourceSnapshot(std::shared_ptr<const QVClipSnapshot> clip);
    // Makes the reader again with the render's size and status and reloads the chain.
    void reloadSource();

    // Clip-local time in seconds, kept inside the readers' time rule.
    double currentTime() const { return currentTime_; }
    void setCurrentTime(double time);
    // The clip's place on the timeline and its length (seconds).
    double startTime() const;
    double duration() const;
    QSizeF renderSize() const { return renderSize_; }
    // Rounds both sides (ties to even); an unchanged size is not forwarded.
    void setRenderSize(QSizeF size);
    double fps() const { return fps_; }
    void setFps(double fps);
    double rate() const { return rate_; }
    void setRate(double rate);
    bool isPreview() const { return isPreview_; }
    void setIsPreview(bool preview);

    void updateSource();
    void resetSource();
    void freeSource();

    // The end of the clip's chain for the current time. A clip with a picture starts its chain at the
    // reader's converter (or input) and ignores `input`; an effect clip (type 5) works on `input`; a clip
    // without a visible reader passes `input` through.
    QVMetalImageNode appendRenderPipelForInput(const QVMetalImageNode& input);
    QVMetalImageNode appendRenderPipelForTime(double time, const QVMetalImageNode& input);

    // The render triggers (display, preview, export): ask the reader for its frame and push it at timeline
    // time currentTime + startTime with `hander` as the graph's handler; after a display or export request
    // the reader starts preparing the pictures that follow (its look-ahead). Answer whether a push was made
    // (false: no clip, an effect clip, an invisible reader, or, for preview and export, no input node yet).
    // When the reader's picture is not the one of the time (its decode outlasted its bound), `report` (the
    // request's, when given) is marked timed out before the push.
    bool renderWithComplention(const QVMetalImageHander& hander, QVRenderFrameReport* report = nullptr);
    bool previewWithComplention(const QVMetalImageHander& hander, QVRenderFrameReport* report = nullptr);
    bool encoderWithComplention(const QVMetalImageHander& hander, QVRenderFrameReport* report = nullptr);

    const std::shared_ptr<QVSourceReader>& sourceReader() const { return reader_; }
    const std::shared_ptr<QVFiltersManager>& filtersManager() const { return filters_; }
    QVMetalImageNode input() const { return input_; }
    QVMetalImageNode output() const { return output_; }
    // The chain last built gives a picture of `size` without transparency: a video clip whose reader holds
    // decoded planes (converted to opaque colour), recoloured at most.
    bool coversOpaquely(QSizeF size) const;

private:
    enum class Trigger { Display, Preview, Encoder };
    bool trigger(Trigger kind, const QVMetalImageHander& hander, QVRenderFrameReport* report);
    bool isEffect() const;

    std::shared_ptr<const QVClipSnapshot> clip_;
    std::shared_ptr<QVSourceReader> reader_;
    std::shared_ptr<QVFiltersManager> filters_;
    double currentTime_ = 0;
    QSizeF renderSize_{0, 0};
    double fps_ = 0;
    double rate_ = 1;
    bool isPreview_ = false;
    QVMetalImageNode input_;
    QVMetalImageNode output_;
};
