#pragma once

#include <memory>
#include <vector>

#include <QSizeF>

#include "filters/detail/QVBeautifyChain.h"

// The beautify chain as a plain object rather than a node: the same inner nodes as the combine node,
// linked behind a given source by setTarget(). The result comes out of lastFilter() (the HSB node).
//
// Owned by whoever makes it; used on that owner's render queue. The group keeps no reference to the source.
class QVMetalImageBeautifyFilterGroup {
public:
    QVMetalImageBeautifyFilterGroup();

    // Clears the entry nodes' inputs, links the branches and then the source in front of them: its
    // smoothing branch, its edge branch and the beautify node's third input. A picture source (which keeps
    // one target per slot) gets a pass-through node of its own first, which takes its place; every node is
    // sized from the source.
    void setTarget(const QVMetalImageNode& source);

    QSizeF outputSize() const { return outputSize_; }
    void setOutputSize(QSizeF size) { outputSize_ = size; }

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
    QVMetalImageNode lastFilter() const;
    std::vector<QVMetalImageNode> filterArray() const { return chain_.filterArray(); }

private:
    qvfilters::QVBeautifyChain chain_;
    QSizeF outputSize_{0, 0};
};
