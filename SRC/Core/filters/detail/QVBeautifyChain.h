#pragma once

// The inner nodes of the beautify chain, which the combine node and the group both hold: made once with
// their creation settings, and the links between them (the smoothing branch into the beautify node's
// slot 0, the edge branch into its slot 1, the beautify node into the HSB node). A node that cannot be made
// stays empty and every link to or from it is skipped. Used on the owner's render queue.

#include <memory>
#include <vector>

#include "metal/QVMetalImageOutputProtocal.h"

class QVMetalImageBeautifyFilter;
class QVMetalImageBilateralFilter;
class QVMetalImageGrayscaleFilter;
class QVMetalImageHSBFilter;
class QVMetalImageMaximumSuppressionFilter;
class QVMetalImageNearbyTexelSamplingFilter;
class QVMetalImageSingleGaussianBlurFilter;
class QVMetalImageSobelEdgeDetectionFilter;

namespace qvfilters {

struct QVBeautifyChain {
    std::shared_ptr<QVMetalImageBilateralFilter> firstBilateraFilter;  // along x, 4 texels a step
    std::shared_ptr<QVMetalImageBilateralFilter> secondBilateraFilter; // along y
    std::shared_ptr<QVMetalImageGrayscaleFilter> grayScaleFilter;
    std::shared_ptr<QVMetalImageSingleGaussianBlurFilter> blurFilter1; // along x
    std::shared_ptr<QVMetalImageSingleGaussianBlurFilter> blurFilter2; // along x as well
    std::shared_ptr<QVMetalImageSobelEdgeDetectionFilter> edgeFilter;
    std::shared_ptr<QVMetalImageMaximumSuppressionFilter> suppressionFilter;
    std::shared_ptr<QVMetalImageNearbyTexelSamplingFilter> nearbyFilter;
    std::shared_ptr<QVMetalImageBeautifyFilter> beautifyFilter;
    std::shared_ptr<QVMetalImageHSBFilter> hsbFilter; // the chain's output

    // Every node made, with its settings; nothing linked.
    static QVBeautifyChain make();
    // The nodes in creation order: beautify, HSB, first bilateral, second bilateral, grayscale, blur 1,
    // blur 2, edge, suppression, nearby (empty entries included).
    std::vector<QVMetalImageNode> filterArray() const;
    // Links the branches into the beautify node and the beautify node into the HSB node.
    void linkBranches() const;
    // Links a source in front of the chain: the smoothing branch, the edge branch, then the beautify
    // node's slot 2 (the unfiltered picture), in that order.
    void linkSource(const QVMetalImageNode& source) const;
    // Sets `size` on every automatically sized node.
    void updateOutputSize(QSizeF size) const;
};

// The chain's nodes as the properties of the class that holds them (the combine node and the group).
class QVBeautifyChainNodes {
public:
    std::shared_ptr<QVMetalImageBilateralFilter> firstBilateraFilter() const { return chain_.firstBilateraFilter; }
    std::shared_ptr<QVMetalImageBilateralFilter> secondBilateraFilter() const { return chain_.secondBilateraFilter; }
    std::shared_ptr<QVMetalImageGrayscaleFilter> grayScaleFilter() const { return chain_.grayScaleFilter; }
    std::shared_ptr<QVMetalImageSingleGaussianBlurFilter> blurFilter1() const { return chain_.blurFilter1; }
    std::shared_ptr<QVMetalImageSingleGaussianBlurFilter> blurFilter2() const { return chain_.blurFilter2; }
    std::shared_ptr<QVMetalImageSobelEdgeDetectionFilter> edgeFilter() const { return chain_.edgeFilter; }
    std::shared_ptr<QVMetalImageMaximumSuppressionFilter> suppressionFilter() const { return chain_.suppressionFilter; }
    std::shared_ptr<QVMetalImageNearbyTexelSamplingFilter> nearbyFilter() const { return chain_.nearbyFilter; }
    std::shared_ptr<QVMetalImageBeautifyFilter> beautifyFilter() const { return chain_.beautifyFilter; }
    std::shared_ptr<QVMetalImageHSBFilter> hsbFilter() const { return chain_.hsbFilter; }
    // The HSB node.
    QVMetalImageNode lastFilter() const;
    std::vector<QVMetalImageNode> filterArray() const { return chain_.filterArray(); }

protected:
    QVBeautifyChainNodes() : chain_(QVBeautifyChain::make()) {}
    ~QVBeautifyChainNodes() = default;

    QVBeautifyChain chain_;
};

// from -> to at `location`; nothing when either is empty.
void linkNodes(const QVMetalImageNode& from, const QVMetalImageNode& to, int64_t location);

} // namespace qvfilters
