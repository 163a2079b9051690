#pragma once

#include <memory>

#include "filters/detail/QVMetalImageTwoInputFilter.h"

// Lays the picture of slot 1 over the picture of slot 0 with its transparency (and an optional third
// input over both): a clip over its blurred background, a track over the tracks below it. Renders once both
// inputs of a frame have arrived (see QVMetalImageTwoInputFilter). Owned by the chain builder or the layer
// render; threads and locks as the node base.
class QVMetalImageTwoMergeFilter : public QVMetalImageTwoInputFilter {
public:
    explicit QVMetalImageTwoMergeFilter(Token t) : QVMetalImageTwoInputFilter(t) {}
    static std::shared_ptr<QVMetalImageTwoMergeFilter> create() { return make<QVMetalImageTwoMergeFilter>(); }

    bool loadCPS() override { return loadComputePipeline("MetalImageTwoMergeFilter"); }

protected:
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
};
