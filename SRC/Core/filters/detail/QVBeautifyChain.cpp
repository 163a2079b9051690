/*
 * Creates ten filter nodes and wires them into a graph: one source feeds a smoothing branch, an
 * edge branch and a direct link, and all three meet in the beautify node, whose result goes on to
 * the HSB node. make() creates and configures the nodes, linkBranches() joins them to each other,
 * and linkSource() puts a producer in front. A null node leaves a gap in the graph, since linking
 * and resizing both test for it.
 */
#include "filters/detail/QVBeautifyChain.h"

#include "filters/QVMetalImageBeautifyFilter.h"
#include "filters/QVMetalImageBilateralFilter.h"
#include "filters/QVMetalImageGrayscaleFilter.h"
#include "filters/QVMetalImageHSBFilter.h"
#include "filters/QVMetalImageToneFilters.h"

namespace qvfilters {

void linkNodes(const QVMetalImageNode& from, const QVMetalImageNode& to, int64_t location)
{
    if (from && to) from->addTarget(to, location);
}

QVMetalImageNode QVBeautifyChainNodes::lastFilter() const
{
    return chain_.hsbFilter;
}

QVBeautifyChain QVBeautifyChain::make()
{
    QVBeautifyChain c;
    c.beautifyFilter = QVMetalImageBeautifyFilter::create();
    c.hsbFilter = QVMetalImageHSBFilter::create();
    if (c.hsbFilter) {
        c.hsbFilter->adjustBrightness(1.1f);
        c.hsbFilter->adjustSaturation(1.1f);
        c.hsbFilter->setAutoSize(true);
    }
    c.firstBilateraFilter = QVMetalImageBilateralFilter::create();
    if (c.firstBilateraFilter) c.firstBilateraFilter->setLayerIndex(0);
    c.secondBilateraFilter = QVMetalImageBilateralFilter::create();
    // The layer index picks the pass direction, so index 0 on the first node and 1 here make the
    // pair cover both axes.
    if (c.secondBilateraFilter) c.secondBilateraFilter->setLayerIndex(1);
    c.grayScaleFilter = QVMetalImageGrayscaleFilter::create();
    if (c.grayScaleFilter) c.grayScaleFilter->setAutoSize(true);
    c.blurFilter1 = QVMetalImageSingleGaussianBlurFilter::create();
    if (c.blurFilter1) c.blurFilter1->setLayerIndex(0);
    c.blurFilter2 = QVMetalImageSingleGaussianBlurFilter::create();
    if (c.blurFilter2) c.blurFilter2->setLayerIndex(0);
    c.edgeFilter = QVMetalImageSobelEdgeDetectionFilter::create();
    c.suppressionFilter = QVMetalImageMaximumSuppressionFilter::create();
    c.nearbyFilter = QVMetalImageNearbyTexelSamplingFilter::create();
    return c;
}

std::vector<QVMetalImageNode> QVBeautifyChain::filterArray() const
{
    // This is not the order in which pictures flow: the beautify and HSB nodes lead the list but
    // sit at the end of the graph.
    return {beautifyFilter, hsbFilter,   firstBilateraFilter, secondBilateraFilter, grayScaleFilter,
            blurFilter1,    blurFilter2, edgeFilter,          suppressionFilter,    nearbyFilter};
}

void QVBeautifyChain::linkBranches() const
{
    linkNodes(firstBilateraFilter, secondBilateraFilter, 0);
    linkNodes(secondBilateraFilter, beautifyFilter, 0);
    linkNodes(grayScaleFilter, blurFilter1, 0);
    linkNodes(blurFilter1, blurFilter2, 0);
    linkNodes(blurFilter2, edgeFilter, 0);
    linkNodes(edgeFilter, suppressionFilter, 0);
    linkNodes(suppressionFilter, nearbyFilter, 0);
    // The location is the input slot on the target, so the edge result must not share slot 0 with
    // the smoothed picture linked above.
    linkNodes(nearbyFilter, beautifyFilter, 1);
    linkNodes(beautifyFilter, hsbFilter, 0);
}

void QVBeautifyChain::linkSource(const QVMetalImageNode& source) const
{
    linkNodes(source, firstBilateraFilter, 0);
    linkNodes(source, grayScaleFilter, 0);
    linkNodes(source, beautifyFilter, 2);
}

void QVBeautifyChain::updateOutputSize(QSizeF size) const
{
    // The null test has to come first because filterArray() keeps the entries of nodes that were
    // not created.
    for (const auto& node : filterArray())
        if (node && node->autoSize()) node->updateOutputSize(size);
}

} // namespace qvfilters
