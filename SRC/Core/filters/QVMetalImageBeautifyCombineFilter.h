#pragma once

#include <memory>
#include <vector>

#include "filters/detail/QVBeautifyChain.h"
#include "metal/QVMetalImageOutput.h"

// The beautify effect as one graph node: a chain that smooths the picture while keeping its edges (two
// bilateral passes; grey, two blurs, Sobel edges, suppression and widening for the edge map; the beautify
// blend of the two with the unfiltered picture; then an HSB step with brightness and saturation 1.1). The
// node forwards the graph operations: targets go to the chain's last node (the HSB node), inputs, frame
// checks, sizes and renders to inputTarget (a pass-through node that feeds the smoothing branch, the edge
// branch and the beautify node's third input, in that order). The node itself never renders: its own
// output texture holds nothing, and callers take the result from the targets they link.
//
// Made by create() with its defaults (filter type 21); owns its inner nodes for its whole life. Queue and
// locks as the node base; the forwarding takes no lock of its own.
class QVMetalImageBeautifyCombineFilter : public QVMetalImageOutput, public qvfilters::QVBeautifyChainNodes {
public:
    explicit QVMetalImageBeautifyCombineFilter(Token t);
    static std::shared_ptr<QVMetalImageBeautifyCombineFilter> create() { return make<QVMetalImageBeautifyCombineFilter>(); }

    using QVMetalImageOutput::renderToTextureAtTime;

    void addTarget(const QVMetalImageNode& target) override;
    void addTarget(const QVMetalImageNode& target, int64_t location) override;
    int64_t textureLocationForTarget(const QVMetalImageNode& target) const override;
    // The chain's last node, which holds the targets.
    const QVMetalImageOutput* outputNode() const override;
    void removeTarget(const QVMetalImageNode& target) override;
    void removeAllTargets() override;

    int64_t nextAvailableTextureIndex() override;
    void setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                         const QVMetalImageOutputProtocal* previousTarget) override;
    void clearTextureAtIndex(uint64_t index) override;
    void clearAllTextures() override;
    // Sizes inputTarget and every automatically sized inner node alike, so the chain's first frame already
    // comes out at the picture's size; the combine node's own outputSize stays as it is.
    void updateOutputSize(QSizeF size) override;

    void disableFirstFrameCheck() override;
    void enableFirstFrameCheck() override;
    void disableSecondFrameCheck() override;
    void enableSecondFrameCheck() override;
    void disableThirdFrameCheck() override;
    void enableThirdFrameCheck() override;

    void processImageWithHander(const QVMetalImageHander& hander) override;
    void renderToTextureAtTime(const QVMediaTime& time, uint64_t textureIndex, const QVMetalImageHander& hander) override;
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;

    std::shared_ptr<QVMetalImageOutput> inputTarget() const { return inputTarget_; }
    // The chain's nodes: QVBeautifyChainNodes.

private:
    std::shared_ptr<QVMetalImageOutput> inputTarget_;
};
