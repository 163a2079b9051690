#include <gtest/gtest.h>

#include "KernelRig.h"
#include "gpu/RenderCommandEncoder.h"
#include "gpu/RenderPassDescriptor.h"
#include "gpu/RenderPipelineState.h"

using namespace kerneltest;

TEST(ViewFunctionsTest, ThePictureIsShownUpright)
{
    // 2 x 2 picture: top-left red, top-right green, bottom-left blue, bottom-right white.
    const uint8_t px[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    auto picture = texture(gpu::PixelFormat::BGRA8Unorm, 2, 2, px, 8);
    auto target = texture(gpu::PixelFormat::BGRA8Unorm, 40, 30);
    auto lib = device()->newDefaultLibrary();
    gpu::RenderPipelineDescriptor d;
    d.vertexFunction = lib->newFunctionWithName(QStringLiteral("MetalImageView_vertex_func"));
    d.fragmentFunction = lib->newFunctionWithName(QStringLiteral("MetalImageView_fragment_func"));
    d.colorAttachment.pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    d.colorAttachment.blendingEnabled = true; // one / zero: the picture replaces what is there
    auto pipeline = device()->newRenderPipelineState(d);
    ASSERT_TRUE(pipeline);
    // The display view's strip for content mode 0: (-1,-1) uv (0,0), (1,-1) (1,0), (-1,1) (0,1), (1,1) (1,1).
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
    enc->setFragmentSamplerState(linearSampler(), 0);
    enc->drawPrimitives(gpu::PrimitiveType::TriangleStrip, 0, 4);
    enc->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    const auto b = bytes(*target);
    auto at = [&](int x, int y) { return &b[(y * 40 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[2], 255) << "top-left is red";
    EXPECT_EQ(at(0, 0)[1], 0);
    EXPECT_EQ(at(39, 0)[1], 255) << "top-right is green";
    EXPECT_EQ(at(0, 29)[0], 255) << "bottom-left is blue";
    EXPECT_EQ(at(0, 29)[2], 0);
    EXPECT_EQ(at(39, 29)[0], 255);
    EXPECT_EQ(at(39, 29)[1], 255);
}
