#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QSizeF>
#include <QString>

#include "metal/QVMetalImageOutputProtocal.h"

class QVMetalImageAdjustFilter;
class QVMetalImageHighLightShadowFilter;
class QVMetalImageOutput;
class QVMetalImageSharpenFilter;
class QVMetalImageWhiteBalanceFilter;
struct QVClipSnapshot;

// The per-clip filter-chain builder: here its adjust stage, which turns a clip's picture settings into up
// to four colour nodes (adjust, highlight and shadow, white balance, sharpen, in that order), and the
// one-shot filtering of a still picture by filter type, lookup table or mosaic.
//
// Owned by its clip render; lives on that render's queue (the adjust nodes are created on first need and
// kept for the life of the manager). The clip is an immutable snapshot, so reading it needs no lock. The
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

    // Adjust stage. Links the nodes that createSomeAdjustFilters() answers below `input`, in order, and
    // answers the last (the input when there are none; null for a null input).
    QVMetalImageNode appendAdjustFilterRenderPipelForInput(const QVMetalImageNode& input);
    // The adjust nodes the clip's settings call for, configured for this frame.
    std::vector<QVMetalImageNode> createSomeAdjustFilters();
    // Sets the colour matrix and the two light values of `filter` from the clip's settings.
    static void adjustFilter(QVMetalImageAdjustFilter& filter, const QVClipSnapshot& source);

    // Links `from` to `to` at location 0, keeping a link that already stands alone.
    static void linkNode(const QVMetalImageNode& from, const QVMetalImageNode& to);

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

    std::shared_ptr<const QVClipSnapshot> source_;
    QSizeF renderSize_{0, 0};
    double currentTime_ = 0;
    int orientation_ = 1;
    QVMetalImageNode input_;
    QVMetalImageNode output_;
    std::shared_ptr<QVMetalImageAdjustFilter> adjustFilter1_;
    std::shared_ptr<QVMetalImageHighLightShadowFilter> lightShadowFilter_;
    std::shared_ptr<QVMetalImageWhiteBalanceFilter> colorTmpFilter_;
    std::shared_ptr<QVMetalImageSharpenFilter> sharpenFilter_;
};
