#pragma once

#include <memory>

#include "filters/detail/QVMetalImageTwoInputFilter.h"

namespace gpu {
class Buffer;
}

// Mixes the pictures of slots 0 and 1 by `mix` (0 gives slot 0, 1 slot 1). Renders once both inputs of a
// frame have arrived (see QVMetalImageTwoInputFilter). Threads and locks as the node base; setMix() takes
// no lock (set between frames).
class QVMetalImageAlphaBlendFilter : public QVMetalImageTwoInputFilter {
public:
    explicit QVMetalImageAlphaBlendFilter(Token t) : QVMetalImageTwoInputFilter(t) {}
    static std::shared_ptr<QVMetalImageAlphaBlendFilter> create() { return make<QVMetalImageAlphaBlendFilter>(); }

    bool loadCPS() override;
    double mix() const;
    void setMix(double mix);
    std::shared_ptr<gpu::Buffer> buffer() const;

protected:
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    double mix_ = 0;                      // under the node's lock
    std::shared_ptr<gpu::Buffer> buffer_; // under the node's lock
};
