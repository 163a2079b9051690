#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

#include "metal/QVMetalImageOutputProtocal.h"

class QVAnimationFilter;
class QVFilterSource;
class QVMetalImageAdjustFilter;
class QVMetalImageCanvasFilter;
class QVMetalImageGaussianBlurFilter2;
class QVMetalImageHighLightShadowFilter;
class QVMetalImageOutput;
class QVMetalImageSharpenFilter;
class QVMetalImageTailoringFilter;
class QVMetalImageTwoMergeFilter;
class QVMetalImageWhiteBalanceFilter;
class QVMetalImageYUV2RGBFilter;
struct QVClipSnapshot;

// The per-clip filter-chain builder. Below the first node of a clip's picture it keeps the clip's chain:
// crop, clip animation, the clip's filters, the colour adjustments (adjust, highlight and shadow, white
// balance, sharpen), and the placement on the canvas with an optional blurred background; an effect clip
// gets its filters only, a sound clip nothing. Every build evaluates the stages again at the current time,
// makes nodes only on first need and rewrites a link only where it differs from what the frame needs. Also
// the one-shot filtering of a still picture by filter type, lookup table or mosaic.
//
// Owned by its clip render; lives on that render's serial queue, which builds the chain and pushes frames
// through it (the nodes render on the device's threads under their own locks). The clip is an immutable
// snapshot, read without a lock and never written: the filters of a clip are worked on through private
// copies, and the canvas size rule for image clips in a project without a size stays in the manager. The
// one-shot operations are class operations that make their own nodes and run on the caller's thread; their
// completion runs on the device's completion thread (or at once, on the caller's thread, when nothing is
// rendered).
class QVFiltersManager {
public:
    using QVImageCompletion = std::function<void(const QImage&)>;

    QVFiltersManager();
    ~QVFiltersManager();
    static std::shared_ptr<QVFiltersManager> create() { return std::make_shared<QVFiltersManager>(); }

    std::shared_ptr<const QVClipSnapshot> source() const { return source_; }
    void setSource(std::shared_ptr<const QVClipSnapshot> source) { source_ = std::move(source); }

    // The size the project is rendered at; set by the owner before the source.
    QSizeF renderSize() const { return renderSize_; }
    void setRenderSize(QSizeF size) { renderSize_ = size; }
    // Clip time of the frame being built, kept within 0 and the clip's duration.
    double currentTime() const { return currentTime_; }
    void setCurrentTime(double time);
    // Orientation code of the decoded frames (1 upright, 2 turned 180, 3 turned 90, 4 turned 270).
    int orientation() const { return orientation_; }
    void setOrientation(int orientation);
    // The clip's start on the timeline and its length (seconds; 0 without a clip).
    double startTime() const;
    double duration() const;
    // Called when the clip render reloads or updates its source; the next build brings the chain up to date.
    void reloadFilters() { updateFilters(); }
    void updateFilters() {}

    // Brings the chain below `input` up to date for the current time and answers its last node.
    QVMetalImageNode appendRenderPipelForInput(const QVMetalImageNode& input);
    QVMetalImageNode appendRenderPipelForTime(double time, const QVMetalImageNode& input)
    {
        setCurrentTime(time);
        return appendRenderPipelForInput(input);
    }
    QVMetalImageNode input() const { return input_; }
    QVMetalImageNode output() const { return output_; }
    // The chain last built only recolours the crop stage's picture (no animation, clip filter, placement,
    // background or sharpening): an opaque picture in gives an opaque picture of the crop stage's size out.
    bool keepsOpacity() const { return keepsOpacity_; }
    // Folds the adjustment into the pass of `converter` (the node the chain last built hangs below) when the
    // adjustment is the chain's first stage that changes the picture (the whole picture cropped, no mask,
    // no animation or clip filter before it); otherwise takes such a fold back. Returns whether it is folded.
    bool foldLeadingAdjustInto(QVMetalImageYUV2RGBFilter& converter);

    // The stages; each takes the node it hangs below and answers its last node (its input when it adds none).
    // A null input gives null from every stage but the crop stage, which configures and answers its node.
    QVMetalImageNode appendClipRenderPipelForInput(const QVMetalImageNode& input);
    QVMetalImageNode appendAnimationRenderPipelForInput(const QVMetalImageNode& input);
    QVMetalImageNode appendFiltersRenderPipelForInput(const QVMetalImageNode& input);
    QVMetalImageNode appendEffectRenderPipelForInput(const QVMetalImageNode& input);
    QVMetalImageNode appendCanvasRenderPipelForInput(const QVMetalImageNode& input);

    // The clip animation's node for the current time (the offered node when the animation kind is the
    // same), stored as animationFilter(); null when no animation runs.
    QVMetalImageNode animationFilterWithReuseFilter(const QVMetalImageNode& reuseFilter);
    // The node of one clip filter for this frame (see QVFilterSource::filterForFilterSource).
    static std::shared_ptr<QVMetalImageOutput> filterForFilterSource(const std::shared_ptr<QVFilterSource>& source,
                                                                     const std::shared_ptr<QVMetalImageOutput>& reuseFilter);
    // Effect clips draw through their filters stage; this node is always null.
    QVMetalImageNode effectFilterWithReuseFilter(const QVMetalImageNode&) { return nullptr; }
    // The placement node configured for this frame, or null when the clip covers the canvas as it is.
    std::shared_ptr<QVMetalImageCanvasFilter> canvasFilterForSource(const QVClipSnapshot* source);
    // NO for a sharpen node, YES for any other object.
    static bool fliterWhetherSupportHiddenPropertyWithInput(const QVMetalImageOutputProtocal* object);

    // Adjust stage. Links the nodes that createSomeAdjustFilters() answers below `input`, in order, and
    // answers the last (the input when there are none; null for a null input).
    QVMetalImageNode appendAdjustFilterRenderPipelForInput(const QVMetalImageNode& input);
    // The adjust nodes the clip's settings call for, configured for this frame.
    std::vector<QVMetalImageNode> createSomeAdjustFilters();
    // Sets the colour matrix and the two light values of `filter` from the clip's settings.
    static void adjustFilter(QVMetalImageAdjustFilter& filter, const QVClipSnapshot& source);

    // Links `from` to `to` at location 0, keeping a link that already stands alone; true when it stood.
    static bool linkNode(const QVMetalImageNode& from, const QVMetalImageNode& to);

    // The stage nodes as of the last build (null until first needed).
    std::shared_ptr<QVMetalImageTailoringFilter> cropFilter() const { return cropFilter_; }
    QVMetalImageNode animationFilter() const { return animationFilter_; }
    // The clip filters' nodes in chain order, and the same nodes by the decimal text of their filter's
    // identity (QVFilterSource::filterIdentity).
    const std::vector<std::shared_ptr<QVMetalImageOutput>>& filters() const { return filters_; }
    const QHash<QString, std::shared_ptr<QVMetalImageOutput>>& cacheFilters() const { return cacheFilters_; }
    QVMetalImageNode effectFilter() const { return nullptr; }
    std::shared_ptr<QVMetalImageCanvasFilter> canvasFilter() const { return canvasFilter_; }
    std::shared_ptr<QVMetalImageGaussianBlurFilter2> gaussianBlurFilter() const { return gaussianBlurFilter_; }
    std::shared_ptr<QVMetalImageTwoMergeFilter> blendFilter() const { return blendFilter_; }
    // The canvas size the placement works with: the project's, or 1280 x 720 once an image clip was placed
    // in a project without a size (0 x 0 when the clip has no project).
    QSizeF videoSize() const;

    std::shared_ptr<QVMetalImageAdjustFilter> adjustFilter1() const { return adjustFilter1_; }
    std::shared_ptr<QVMetalImageHighLightShadowFilter> lightShadowFilter() const { return lightShadowFilter_; }
    std::shared_ptr<QVMetalImageWhiteBalanceFilter> colorTmpFilter() const { return colorTmpFilter_; }
    std::shared_ptr<QVMetalImageSharpenFilter> sharpenFilter() const { return sharpenFilter_; }

    // One-shot filtering: the picture through one node, handed back at the same size.
    static void filterWithImage(const QImage& image, int32_t filterType, const QVImageCompletion& completeHandler);
    static void filterWithImage(const QImage& image, int32_t filterType, double aspect,
                                const QVImageCompletion& completeHandler);
    static void filterWithImageIntensity(const QImage& image, int32_t filterType, double intensity,
                                         const QVImageCompletion& completeHandler);
    static void filterCustomLookUpImage(const QImage& image, const QString& lookUpPath,
                                        const QVImageCompletion& completeHandler);
    static void filterCustomLookUpImage(const QImage& image, const QString& lookUpPath, double intensity,
                                        const QVImageCompletion& completeHandler);
    // The whole picture through a mosaic of `mosaicType`.
    static void filterMosaicImage(const QImage& image, int32_t mosaicType, const QVImageCompletion& completeHandler);
    // The video-effect node of types 47 to 51 (this manager's own, made on first use and kept) with its
    // progress set to `aspect` (at most 1 for type 49; type 51 shakes sideways); a new pass-through node for
    // any other type.
    QVMetalImageNode animationVideoEffectWithAspect(float aspect, int32_t filterType);
    QVMetalImageNode opening01Filter() const { return opening01Filter_; }
    QVMetalImageNode opening02Filter() const { return opening02Filter_; }
    QVMetalImageNode hClosingFilter() const { return hClosingFilter_; }
    QVMetalImageNode vClosingFilter() const { return vClosingFilter_; }
    QVMetalImageNode shakeFilter() const { return shakeFilter_; }

    // Node makers of the one-shot table (a pass-through node for types without a node of their own).
    static QVMetalImageNode cutsomFilterWithFilterType(int32_t filterType);
    static QVMetalImageNode cutsomFilterWithFilterType(int32_t filterType, float intensity);
    // The lookup-table picture of filter types 11 to 20 (null for other types or when it cannot be read).
    static QImage lookupImageForFilterType(int32_t filterType);

private:
    static QVMetalImageNode customFilter(int32_t filterType, const float* intensity);
    // Pushes the picture through `node` (none: the picture comes back as it is) and completes with the result.
    static void runOneShot(const QImage& image, const QVMetalImageNode& node, const QVImageCompletion& completeHandler);
    // The video-effect nodes of types 47 to 51, made on first use.
    QVMetalImageNode opening01Filter_, opening02Filter_, hClosingFilter_, vClosingFilter_, shakeFilter_;

    // The private copy of one clip filter that the chain works on, made from the snapshot's filter `from`.
    struct WorkingFilter {
        std::shared_ptr<const QVFilterSource> from;
        std::shared_ptr<QVFilterSource> working;
    };
    // The working copy for a snapshot filter: the last one while the filter's class and values are unchanged.
    std::shared_ptr<QVFilterSource> workingFilter(const std::shared_ptr<const QVFilterSource>& entry,
                                                  std::unordered_map<quint64, WorkingFilter>& next);
    // The blurred background below `input` merged under `placed`; null when the clip has none.
    QVMetalImageNode appendBlurBackground(const QVMetalImageNode& input, const QVMetalImageNode& placed);

    std::shared_ptr<const QVClipSnapshot> source_;
    QSizeF renderSize_{0, 0};
    std::optional<QSizeF> defaultVideoSize_;
    std::shared_ptr<QVMetalImageTailoringFilter> cropFilter_;
    QVMetalImageNode animationFilter_;
    QString animationNodeClass_;
    std::shared_ptr<QVAnimationFilter> animationSettings_;
    std::vector<std::shared_ptr<QVMetalImageOutput>> filters_;
    QHash<QString, std::shared_ptr<QVMetalImageOutput>> cacheFilters_;
    std::unordered_map<quint64, WorkingFilter> workingFilters_;
    std::shared_ptr<QVMetalImageCanvasFilter> canvasFilter_;
    std::shared_ptr<QVMetalImageGaussianBlurFilter2> gaussianBlurFilter_;
    std::shared_ptr<QVMetalImageTwoMergeFilter> blendFilter_;
    double currentTime_ = 0;
    int orientation_ = 1;
    QVMetalImageNode input_;
    QVMetalImageNode output_;
    bool keepsOpacity_ = false;
    bool adjustLeads_ = false; // the chain last built: the adjustment right below an unchanging crop
    std::shared_ptr<QVMetalImageAdjustFilter> adjustFilter1_;
    std::shared_ptr<QVMetalImageHighLightShadowFilter> lightShadowFilter_;
    std::shared_ptr<QVMetalImageWhiteBalanceFilter> colorTmpFilter_;
    std::shared_ptr<QVMetalImageSharpenFilter> sharpenFilter_;
};
