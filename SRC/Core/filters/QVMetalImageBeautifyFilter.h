#pragma once

#include <memory>

#include "filters/detail/QVMetalImageTwoInputFilter.h"

namespace gpu {
class Buffer;
}

// The blend at the heart of the beautify chain: input 0 the picture smoothed by the bilateral passes,
// input 1 an edge map (white on strong edges), input 2 the unfiltered picture. Where the edge map is dark
// the output moves from the picture towards the smoothed one by smoothDegree (0 leaves the picture as it
// is, 1 takes the smoothed picture); on edges the picture stays sharp. Renders once per frame, when the
// last of its three inputs arrives; the inputs that come before it leave their fences, each once, for that
// render to wait for. Kernel "kBeautifyFilter": output at texture 0, inputs at textures 1 to 3, smoothDegree
// (32-bit float) at buffer 0.
//
// Ownership, queue and lock as the node base; setters take no lock.
class QVMetalImageBeautifyFilter : public QVMetalImageTwoInputFilter {
public:
    explicit QVMetalImageBeautifyFilter(Token t) : QVMetalImageTwoInputFilter(t, 3) {}
    static std::shared_ptr<QVMetalImageBeautifyFilter> create() { return make<QVMetalImageBeautifyFilter>(); }

    float smoothDegree() const { return smoothDegree_; }
    void setSmoothDegree(float degree) { smoothDegree_ = degree; }
    std::shared_ptr<gpu::Buffer> smoothBuffer() const { return smoothBuffer_; }

    // 2 once slot 1 holds a picture, else 1 once slot 0 does, else 0.
    int64_t nextAvailableTextureIndex() override;

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    float smoothDegree_ = 0.5f;
    std::shared_ptr<gpu::Buffer> smoothBuffer_;
};
