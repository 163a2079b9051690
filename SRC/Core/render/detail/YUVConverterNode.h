#pragma once

#include <memory>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

namespace render_detail {

// The converter a reader links below its source node when the node holds Y, U and V planes (at texture
// locations 0, 1 and 2 of this node): one pass of the "MetalImageYUV2RGBFilter" kernel into the node's
// BGRA output. Planes carry their own matrix and range; the matrix buffer (BT.601 full range) serves
// untagged planes only. Made with QVMetalImageOutput::make; threads and ownership as the node base.
class YUVConverterNode : public QVMetalImageOutput {
public:
    explicit YUVConverterNode(Token t) : QVMetalImageOutput(t) {}

    static std::shared_ptr<YUVConverterNode> create() { return make<YUVConverterNode>(); }

protected:
    bool loadCPS() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    std::shared_ptr<gpu::Buffer> colorConversionMatrix_;
};

} // namespace render_detail
