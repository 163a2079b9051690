#include <gtest/gtest.h>

#include "KernelRig.h"
#include "gpu/RenderCommandEncoder.h"
#include "gpu/RenderPassDescriptor.h"
#include "gpu/RenderPipelineState.h"

using namespace kerneltest;

namespace {

// The display view's strip for content mode 0 over a cleared w x h BGRA target: (-1,-1) uv (0,0), (1,-1) (1,0),
// (-1,1) (0,1), (1,1) (1,1). Returns the target's bytes.
std::vector<uint8_t> drawPicture(const std::shared_ptr<gpu::Texture>& picture,
                                 const std::shared_ptr<gpu::SamplerState>& sampler, uint32_t w, uint32_t h)
{
    auto target = texture(gpu::PixelFormat::BGRA8Unorm, w, h);
    auto lib = device()->newDefaultLibrary();
    gpu::RenderPipelineDescriptor d;
    d.vertexFunction = lib->newFunctionWithName(QStringLiteral("MetalImageView_vertex_func"));
    d.fragmentFunction = lib->newFunctionWithName(QStringLiteral("MetalImageView_fragment_func"));
    d.colorAttachment.pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    d.colorAttachment.blendingEnabled = true; // one / zero: the picture replaces what is there
    auto pipeline = device()->newRenderPipelineState(d);
    if (!pipeline) return {};
    const float vertices[4][8] = {{-1, -1, 0, 1, 0, 0, 0, 0}, {1, -1, 0, 1, 1, 0, 0, 0}, {-1, 1, 0, 1, 0, 1, 0, 0},
                                  {1, 1, 0, 1, 1, 1, 0, 0}};
    auto buffer = device()->newBuffer(vertices, sizeof(vertices));
    gpu::RenderPassDescriptor pass;
    pass.colorAttachment.texture = target;
    pass.colorAttachment.loadAction = gpu::LoadAction::Clear;
    auto cb = device()->newCommandQueue()->commandBuffer();
    auto enc = cb->renderCommandEncoder(pass);
    enc->setRenderPipelineState(pipeline);
    enc->setVertexBuffer(buffer, 0, 0);
    enc->setFragmentTexture(picture, 0);
    enc->setFragmentSamplerState(sampler, 0);
    enc->drawPrimitives(gpu::PrimitiveType::TriangleStrip, 0, 4);
    enc->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    return bytes(*target);
}

} // namespace

TEST(ViewFunctionsTest, ThePictureIsShownUpright)
{
    // 2 x 2 picture: top-left red, top-right green, bottom-left blue, bottom-right white.
    const uint8_t px[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    auto picture = texture(gpu::PixelFormat::BGRA8Unorm, 2, 2, px, 8);
    const auto b = drawPicture(picture, linearSampler(), 40, 30);
    ASSERT_EQ(b.size(), size_t(40 * 30 * 4));
    auto at = [&](int x, int y) { return &b[(y * 40 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[2], 255) << "top-left is red";
    EXPECT_EQ(at(0, 0)[1], 0);
    EXPECT_EQ(at(39, 0)[1], 255) << "top-right is green";
    EXPECT_EQ(at(0, 29)[0], 255) << "bottom-left is blue";
    EXPECT_EQ(at(0, 29)[2], 0);
    EXPECT_EQ(at(39, 29)[0], 255);
    EXPECT_EQ(at(39, 29)[1], 255);
}

TEST(ViewFunctionsTest, EachDrawSamplesItsOwnPictureAndSampler)
{
    // Draws of different pictures and samplers one after another (the row sampler is kept between spans): each
    // shows its own picture. A picture made after another was freed may reuse its memory, never its sampler.
    gpu::SamplerDescriptor nearestDesc;
    auto nearest = device()->newSamplerState(nearestDesc);
    // Left half black, right half white, 2 x 1: nearest shows a hard edge, linear a ramp across the middle.
    const uint8_t halves[] = {0, 0, 0, 255, 255, 255, 255, 255};
    auto edge = texture(gpu::PixelFormat::BGRA8Unorm, 2, 1, halves, 8);
    const auto hard = drawPicture(edge, nearest, 16, 8), soft = drawPicture(edge, linearSampler(), 16, 8);
    ASSERT_EQ(hard.size(), size_t(16 * 8 * 4));
    ASSERT_EQ(soft.size(), hard.size());
    EXPECT_EQ(hard[7 * 4], 0);
    EXPECT_EQ(hard[8 * 4], 255);
    EXPECT_GT(soft[7 * 4], 0);
    EXPECT_LT(soft[7 * 4], 255);
    for (int round = 0; round < 3; ++round) {
        const uint8_t shade = uint8_t(40 + 90 * round);
        std::vector<uint8_t> px(5 * 3 * 4, shade);
        auto flat = texture(gpu::PixelFormat::BGRA8Unorm, 5, 3, px.data(), 20);
        const auto b = drawPicture(flat, round % 2 ? nearest : linearSampler(), 16, 8);
        EXPECT_EQ(b, std::vector<uint8_t>(16 * 8 * 4, shade)) << "round " << round;
    }
}
