#include "render/detail/YUVConverterNode.h"

#include "gpu/Buffer.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Device.h"
#include "metal/QVMetalShared.h"

namespace render_detail {

namespace {
// Three columns of four floats applied to (Y, U, V): R = Y + 1.4 V, G = Y - 0.343 U - 0.711 V, B = Y + 1.765 U.
constexpr float kMatrix[12] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, -0.343f, 1.765f, 0.0f, 1.4f, -0.711f, 0.0f, 0.0f};
} // namespace

bool YUVConverterNode::loadCPS()
{
    if (!loadComputePipeline("MetalImageYUV2RGBFilter")) return false;
    colorConversionMatrix_ = QVMetalShared::sharedDevice()->newBuffer(kMatrix, sizeof(kMatrix));
    return colorConversionMatrix_ != nullptr;
}

void YUVConverterNode::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                              const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(pTexture2_, 2);
    encoder->setTexture(pTexture3_, 3);
    encoder->setBuffer(colorConversionMatrix_, 0, 0);
    encoder->setSamplerState(sampler_, 0);
}

} // namespace render_detail
