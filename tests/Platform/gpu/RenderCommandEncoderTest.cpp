/*
 * Draws quads through a software-registered set of shader functions and checks the resulting
 * pixels against values worked out on the CPU. The functions in the first namespace are registered
 * under string names, which the tests look up in the device's default library to build pipelines.
 * Vertex data flows from rotatedQuad through vertex buffer 0 into quadVertex, whose two varyings
 * become the texture coordinates for the fragment functions. EncoderRig bundles the device, target
 * and draw sequence for the small square tests; the last test builds its own textures and compares
 * two routes to the same picture.
 */
#include "gpu/RenderCommandEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/KernelRegistry.h"
#include "gpu/Library.h"
#include "gpu/PixelRows.h"
#include "gpu/RenderPassDescriptor.h"
#include "gpu/RenderPipelineState.h"
#include "gpu/SamplerState.h"
#include "gpu/TexelAccess.h"
#include "gpu/Texture.h"

namespace {

// Vertex buffer 0: per vertex x, y (NDC) and u, v.
void quadVertex(const gpu::ResourceTable& args, uint32_t id, gpu::VertexOutput& out)
{
    // Four floats make 16 bytes per vertex, so vertex 2 is read from byte 32. The layout has to
    // stay in step with the Vertex struct that the tests upload.
    float v[4] = {};
    args.read(0, v, size_t(id) * sizeof(v));
    // With w fixed at 1 there is no perspective, so u and v change linearly across the screen.
    out.position = {v[0], v[1], 0, 1};
    out.varyings[0] = v[2];
    out.varyings[1] = v[3];
}

// Samples a whole span in one call, taking u from varying 0 and v from varying 1 as quadVertex
// wrote them.
void textureFragment(const gpu::ResourceTable& args, const gpu::FragmentSpan& span, gpu::Float4* out)
{
    gpu::sampleSpan(*args.texture(0), *args.sampler(0), span.varying(0), span.varying(1), span.count, out);
}

// Fills the span with the one colour bound as fragment bytes at index 0, so the tests that use it
// see coverage and blending alone.
void constantFragment(const gpu::ResourceTable& args, const gpu::FragmentSpan& span, gpu::Float4* out)
{
    gpu::Float4 c;
    args.read(0, c);
    for (uint32_t i = 0; i < span.count; ++i) out[i] = c;
}

// The texel form of textureFragment over affine spans: the pixel layer's affine rows.
bool textureRows(const gpu::ResourceTable& args, const gpu::FragmentSpan& span, gpu::PixelFormat target, uint8_t* out)
{
    const gpu::Texture* picture = args.texture(0);
    const gpu::SamplerState* sampler = args.sampler(0);
    // Each refusal returns false before anything is written to out. Start and step describe the
    // coordinates of the whole span only when it is affine.
    if (!picture || !sampler || !span.affine) return false;
    // The conversion is looked up for the exact pair of picture and target formats; a null result
    // means this route cannot serve the pair.
    const gpu::ConvertRowFn convert = gpu::convertRowFunction(picture->pixelFormat(), target);
    if (!convert) return false;
    const gpu::SamplerDescriptor& d = sampler->descriptor();
    // The row sampler is fed texel units here. Normalized coordinates are scaled by the picture's
    // size, so u = 0.5 on a picture 301 wide becomes 150.5; otherwise the factor is 1. Start and
    // step need the same factor or the row would drift.
    const double sx = d.normalizedCoordinates ? picture->width() : 1.0;
    const double sy = d.normalizedCoordinates ? picture->height() : 1.0;
    // The samples are gathered in the picture's own format first, hence the size taken from its
    // bytes per pixel, and only then converted into the target's format.
    std::vector<uint8_t> texels(size_t(span.count) * gpu::bytesPerPixel(picture->pixelFormat()));
    gpu::RowSampler(*picture, d).sampleAffineRow(span.start[0] * sx, span.start[1] * sy, span.step[0] * sx,
                                                 span.step[1] * sy, span.count, texels.data());
    convert(texels.data(), out, span.count);
    return true;
}

} // namespace

// The strings are what newFunctionWithName is given in the tests, so a rename must be made in both
// places. The rows variant pairs textureRows with the same textureFragment that is also registered
// alone, which lets the last test compare the two routes.
GPU_REGISTER_VERTEX_FUNCTION("RasterTestQuadVertex", quadVertex, 2)
GPU_REGISTER_FRAGMENT_FUNCTION("RasterTestTextureFragment", textureFragment)
GPU_REGISTER_FRAGMENT_FUNCTION_ROWS("RasterTestTextureRowsFragment", textureFragment, textureRows)
GPU_REGISTER_FRAGMENT_FUNCTION("RasterTestConstantFragment", constantFragment)

namespace {

// Uploaded as raw bytes, so the order and size of these fields must match the four floats
// quadVertex reads.
struct Vertex {
    float x, y, u, v;
};

// Width and height of the square target. Device coordinates span 2 units, so one unit is 48
// pixels.
constexpr uint32_t kSide = 96;

// A square of half side s around the centre, turned by `degrees`, as a strip TL, TR, BL, BR with the
// texture's first row at the top.
std::vector<Vertex> rotatedQuad(float s, float degrees)
{
    const float a = degrees * float(M_PI) / 180.0f, c = std::cos(a), sn = std::sin(a);
    const Vertex corners[4] = {{-s, s, 0, 0}, {s, s, 1, 0}, {-s, -s, 0, 1}, {s, -s, 1, 1}};
    std::vector<Vertex> out;
    // Turns counter-clockwise with y pointing up, leaving u and v with their corner. For s = 0.6
    // and 30 degrees the top left corner (-0.6, 0.6) lands near (-0.82, 0.22).
    for (const Vertex& k : corners) out.push_back({k.x * c - k.y * sn, k.x * sn + k.y * c, k.u, k.v});
    return out;
}

// The device member must stay declared before target, because members are initialised in
// declaration order and target is created from it.
struct EncoderRig {
    std::shared_ptr<gpu::Device> device = gpu::Device::systemDefaultDevice();
    std::shared_ptr<gpu::Texture> target =
        device->newTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm, kSide, kSide, false));

    std::shared_ptr<gpu::RenderPipelineState> pipeline(const char* fragment, gpu::BlendFactor src, gpu::BlendFactor dst,
                                                       bool blending = true)
    {
        auto lib = device->newDefaultLibrary();
        gpu::RenderPipelineDescriptor d;
        d.vertexFunction = lib->newFunctionWithName(QStringLiteral("RasterTestQuadVertex"));
        d.fragmentFunction = lib->newFunctionWithName(QString::fromLatin1(fragment));
        d.colorAttachment.pixelFormat = gpu::PixelFormat::RGBA8Unorm;
        d.colorAttachment.blendingEnabled = blending;
        // Colour and alpha share one pair of factors, so alpha is blended by the same rule as the
        // colours. The expected alphas in the blending test depend on this.
        d.colorAttachment.sourceRGBBlendFactor = d.colorAttachment.sourceAlphaBlendFactor = src;
        d.colorAttachment.destinationRGBBlendFactor = d.colorAttachment.destinationAlphaBlendFactor = dst;
        return device->newRenderPipelineState(d);
    }

    // Clears to `clear` and draws the strip once (or twice).
    void draw(const std::shared_ptr<gpu::RenderPipelineState>& p, const std::vector<Vertex>& quad, gpu::ClearColor clear,
              const std::shared_ptr<gpu::Texture>& picture, const gpu::Float4& colour, const gpu::Viewport* vp = nullptr)
    {
        gpu::RenderPassDescriptor pass;
        pass.colorAttachment.texture = target;
        pass.colorAttachment.loadAction = gpu::LoadAction::Clear;
        pass.colorAttachment.clearColor = clear;
        auto cb = device->newCommandQueue()->commandBuffer();
        auto enc = cb->renderCommandEncoder(pass);
        enc->setRenderPipelineState(p);
        // Without a viewport argument none is set, and the tests then expect a quad of half side 1
        // to fill the target.
        if (vp) enc->setViewport(*vp);
        enc->setVertexBytes(quad.data(), quad.size() * sizeof(Vertex), 0);
        if (picture) enc->setFragmentTexture(picture, 0);
        gpu::SamplerDescriptor sd; // nearest: each pixel shows one texel
        enc->setFragmentSamplerState(device->newSamplerState(sd), 0);
        enc->setFragmentBytes(&colour, sizeof(colour), 0);
        // Four strip vertices give two triangles, TL TR BL and TR BL BR, which share the diagonal
        // from top right to bottom left.
        enc->drawPrimitives(gpu::PrimitiveType::TriangleStrip, 0, 4);
        enc->endEncoding();
        cb->commit();
        // The calling test reads the target straight after draw returns, so the work has to be
        // finished here.
        cb->waitUntilCompleted();
    }

    std::vector<uint8_t> pixels() const
    {
        // Rows are packed without padding, 384 bytes each, so pixel (x, y) starts at (y * kSide +
        // x) * 4.
        std::vector<uint8_t> px(kSide * kSide * 4);
        target->getBytes(px.data(), kSide * 4, gpu::Region::make2D(0, 0, kSide, kSide), 0);
        return px;
    }
};

} // namespace

TEST(RenderCommandEncoderTest, DrawsARotatedTexturedQuadUpright)
{
    EncoderRig rig;
    // 4 x 4 picture, every texel its own colour.
    std::vector<uint8_t> pic(4 * 4 * 4);
    // Red rises by 16 per texel and green falls by 16, so a wrong row or column shows up. Texel 6
    // is 96, 159, 50. Blue is 50 or 200 and so differs from the clear colour's 255.
    for (int i = 0; i < 16; ++i) {
        pic[i * 4 + 0] = uint8_t(16 * i);
        pic[i * 4 + 1] = uint8_t(255 - 16 * i);
        pic[i * 4 + 2] = uint8_t(i % 2 ? 200 : 50);
        pic[i * 4 + 3] = 255;
    }
    auto picture = rig.device->newTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm, 4, 4, false));
    picture->replaceRegion(gpu::Region::make2D(0, 0, 4, 4), 0, pic.data(), 16);
    const float s = 0.6f, degrees = 30.0f;
    rig.draw(rig.pipeline("RasterTestTextureFragment", gpu::BlendFactor::One, gpu::BlendFactor::Zero), rotatedQuad(s, degrees),
             {0, 0, 1, 1}, picture, {});
    const auto px = rig.pixels();

    // The negative angle undoes the turn made by rotatedQuad, so each pixel can be traced back to
    // the unrotated square.
    const float a = -degrees * float(M_PI) / 180.0f, c = std::cos(a), sn = std::sin(a);
    // The quad is 57.6 pixels wide, which makes the margin about 0.026. Pixels within that band of
    // the border are checked neither as picture nor as background.
    const float margin = 1.5f / (2 * s * kSide / 2); // 1.5 pixels in texture units
    int inside = 0, outside = 0;
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            // Takes the pixel's centre, and flips y because row 0 is the top while device y points
            // up. Row 0 gives ny of about 0.99.
            const float nx = (x + 0.5f) / (kSide / 2.0f) - 1, ny = 1 - (y + 0.5f) / (kSide / 2.0f);
            const float qx = nx * c - ny * sn, qy = nx * sn + ny * c;
            const float u = (qx + s) / (2 * s), v = (s - qy) / (2 * s);
            const uint8_t* p = &px[(y * kSide + x) * 4];
            if (u > margin && u < 1 - margin && v > margin && v < 1 - margin) {
                const float tu = u * 4, tv = v * 4;
                // Near a texel boundary rounding may pick either neighbour, so those pixels are
                // skipped. Pixel (48, 48) gives tu of about 2.01 and is passed over.
                if (std::fabs(tu - std::round(tu)) < 0.05f || std::fabs(tv - std::round(tv)) < 0.05f) continue;
                // Truncation picks the nearest-filter texel: tu = 2.5 and tv = 1.5 select column 2
                // of row 1, which is texel 6.
                const uint8_t* e = &pic[(int(tv) * 4 + int(tu)) * 4];
                ASSERT_EQ(p[0], e[0]) << x << "," << y;
                ASSERT_EQ(p[1], e[1]) << x << "," << y;
                ASSERT_EQ(p[2], e[2]) << x << "," << y;
                ++inside;
            } else if (u < -margin || u > 1 + margin || v < -margin || v > 1 + margin) {
                ASSERT_EQ(p[0], 0) << x << "," << y;
                ASSERT_EQ(p[2], 255) << x << "," << y;
                ++outside;
            }
        }
    }
    // These floors keep the loop from passing with hardly any pixel compared. The quad covers
    // about 3318 of the 9216 pixels, and the margin and boundary skips leave roughly 2500 of them.
    EXPECT_GT(inside, 2000);
    EXPECT_GT(outside, 3000);
}

TEST(RenderCommandEncoderTest, BlendingCombinesWithTheAttachment)
{
    // Colours and results are fractions of 1, scaled by 255 when compared. In the premultiplied
    // case red is 0.25 + 0.5 * (1 - 0.5) = 0.5. In the straight case alpha is weighted by itself,
    // 0.25 * 0.25 + 1 * 0.75 = 0.8125.
    struct Case {
        gpu::BlendFactor src, dst;
        gpu::Float4 colour;
        gpu::ClearColor clear;
        gpu::Float4 expected;
    } cases[] = {
        // Replace: alpha too.
        {gpu::BlendFactor::One, gpu::BlendFactor::Zero, {0.2f, 0.4f, 0.6f, 0.5f}, {1, 1, 1, 1}, {0.2f, 0.4f, 0.6f, 0.5f}},
        // Premultiplied "over".
        {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSourceAlpha, {0.25f, 0.1f, 0, 0.5f}, {0.5, 0.5, 0.5, 1},
         {0.5f, 0.35f, 0.25f, 1}},
        // Straight alpha "over".
        {gpu::BlendFactor::SourceAlpha, gpu::BlendFactor::OneMinusSourceAlpha, {1, 0, 0, 0.25f}, {0, 0, 1, 1},
         {0.25f, 0, 0.75f, 0.8125f}},
    };
    for (const auto& k : cases) {
        EncoderRig rig;
        rig.draw(rig.pipeline("RasterTestConstantFragment", k.src, k.dst), rotatedQuad(1, 0), k.clear, nullptr, k.colour);
        const auto px = rig.pixels();
        // The first and last pixels fall in different triangles of the strip, and the middle one
        // is row 48, column 7. The tolerance of one code value allows for rounding, as 0.35 * 255
        // is 89.25.
        for (uint32_t i : {0u, kSide * kSide / 2 + 7, kSide * kSide - 1}) {
            EXPECT_NEAR(px[i * 4 + 0], k.expected.x * 255, 1.0) << i;
            EXPECT_NEAR(px[i * 4 + 1], k.expected.y * 255, 1.0) << i;
            EXPECT_NEAR(px[i * 4 + 2], k.expected.z * 255, 1.0) << i;
            EXPECT_NEAR(px[i * 4 + 3], k.expected.w * 255, 1.0) << i;
        }
    }
}

TEST(RenderCommandEncoderTest, SharedEdgesAreCoveredOnceAndTheViewportBoundsDrawing)
{
    EncoderRig rig;
    // Additive drawing shows a pixel touched twice as 128 instead of 64.
    auto add = rig.pipeline("RasterTestConstantFragment", gpu::BlendFactor::One, gpu::BlendFactor::One);
    // At 0.7 the corners lie 0.99 from the centre, so the quad stays inside the target at any
    // angle and its area is never clipped.
    for (float degrees : {0.0f, 17.0f, 45.0f}) {
        rig.draw(add, rotatedQuad(0.7f, degrees), {0, 0, 0, 0}, nullptr, {0.25f, 0.25f, 0.25f, 0.25f});
        const auto px = rig.pixels();
        int covered = 0;
        for (uint32_t i = 0; i < kSide * kSide; ++i) {
            ASSERT_TRUE(px[i * 4] == 0 || px[i * 4] == 64) << degrees << " pixel " << i << " = " << int(px[i * 4]);
            covered += px[i * 4] == 64;
        }
        // The side is 67.2 pixels and the area about 4516. The allowance of 134 pixels is half a
        // pixel along the whole perimeter.
        const double side = 0.7 * kSide, area = side * side;
        EXPECT_NEAR(covered, area, 2 * side) << degrees; // pixel centres along the border decide
    }
    // Origin (16, 24) and size 32 by 40 put the full-size quad on columns 16 to 47 and rows 24 to
    // 63. Everything else must keep the clear value 0.
    const gpu::Viewport vp{16, 24, 32, 40, 0, 1};
    rig.draw(rig.pipeline("RasterTestConstantFragment", gpu::BlendFactor::One, gpu::BlendFactor::Zero, false),
             rotatedQuad(1, 0), {0, 0, 0, 0}, nullptr, {1, 1, 1, 1}, &vp);
    const auto px = rig.pixels();
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const bool in = x >= 16 && x < 48 && y >= 24 && y < 64;
            ASSERT_EQ(px[(y * kSide + x) * 4], in ? 255 : 0) << x << "," << y;
        }
}

TEST(RenderCommandEncoderTest, PipelinesNeedBothFunctionsAndOneSample)
{
    auto device = gpu::Device::systemDefaultDevice();
    auto lib = device->newDefaultLibrary();
    gpu::RenderPipelineDescriptor d;
    d.vertexFunction = lib->newFunctionWithName(QStringLiteral("RasterTestQuadVertex"));
    // No registration above uses this name, so the pipeline must be refused, and the refusal must
    // leave a message in error.
    d.fragmentFunction = lib->newFunctionWithName(QStringLiteral("NoSuchFragment"));
    d.colorAttachment.pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    QString error;
    EXPECT_FALSE(device->newRenderPipelineState(d, &error));
    EXPECT_FALSE(error.isEmpty());
    d.fragmentFunction = lib->newFunctionWithName(QStringLiteral("RasterTestConstantFragment"));
    // The accepted pipeline is the control: the two refusals after it each differ from it in one
    // setting.
    EXPECT_TRUE(device->newRenderPipelineState(d));
    d.sampleCount = 4;
    EXPECT_FALSE(device->newRenderPipelineState(d));
    // Back to one sample, so that the next refusal can only come from the vertex slot.
    d.sampleCount = 1;
    d.vertexFunction = lib->newFunctionWithName(QStringLiteral("RasterTestConstantFragment"));
    EXPECT_FALSE(device->newRenderPipelineState(d)) << "a fragment function in the vertex slot";
}

TEST(RenderCommandEncoderTest, TurnedBlendedQuadsFromTexelRowsMatchTheFloatPath)
{
    // A picture turned, sheared (a square of device coordinates on a wide target) and laid over the
    // target with premultiplied source-over, drawn once through the texel rows and once through Float4
    // sampling. Odd sizes, padded rows on odd addresses, targets wider than a rasteriser block; the alpha is
    // the same everywhere, so the blend adds no difference of its own to the sampling's one code value.
    auto device = gpu::Device::systemDefaultDevice();
    constexpr uint32_t kPicW = 301, kPicH = 173, kW = 517, kH = 301;
    constexpr size_t kPad = 13;
    // A fixed seed makes the bytes the same on each run, so a failure can be repeated.
    std::mt19937 rng(17);
    const auto padded = [&](gpu::PixelFormat f, uint32_t w, uint32_t h, bool premultiplied) {
        // The 13 spare bytes make the row pitch odd, 1217 for the picture and 2081 for the target,
        // so successive rows alternate between odd and even addresses. The extra byte in the
        // allocation pays for base starting one byte in.
        const size_t row = size_t(w) * 4 + kPad;
        auto memory = std::make_shared<std::vector<uint8_t>>(row * h + 1);
        // Premultiplied colours may not exceed alpha, so they are drawn from 0 to 128 to go with
        // the alpha of 128 written below. Byte 3 is alpha in both RGBA and BGRA.
        for (size_t i = 0; i < memory->size(); ++i) (*memory)[i] = uint8_t(rng() % (premultiplied ? 129 : 256));
        uint8_t* base = memory->data() + 1;
        if (premultiplied)
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) base[y * row + x * 4 + 3] = 128;
        // The local handle ends when the lambda returns, so passing memory along is what lets the
        // bytes outlive this call.
        return device->newTextureWithBytesNoCopy(gpu::TextureDescriptor::texture2D(f, w, h, false), base, row, memory);
    };
    gpu::SamplerDescriptor sd;
    sd.minFilter = sd.magFilter = gpu::SamplerMinMagFilter::Linear;
    auto sampler = device->newSamplerState(sd);
    auto lib = device->newDefaultLibrary();
    for (const auto pictureFormat : {gpu::PixelFormat::RGBA8Unorm, gpu::PixelFormat::BGRA8Unorm}) {
        for (const auto targetFormat : {gpu::PixelFormat::RGBA8Unorm, gpu::PixelFormat::BGRA8Unorm}) {
            for (const float degrees : {30.0f, -17.0f, 123.0f}) {
                auto picture = padded(pictureFormat, kPicW, kPicH, true);
                auto initial = padded(targetFormat, kW, kH, false);
                // A tightly packed copy of the random background. Both targets are filled from it,
                // and it later shows which bytes the draw changed.
                std::vector<uint8_t> before(size_t(kW) * kH * 4);
                ASSERT_TRUE(initial->getBytes(before.data(), kW * 4, gpu::Region::make2D(0, 0, kW, kH), 0));
                const auto quad = rotatedQuad(0.7f, degrees);
                std::vector<uint8_t> drawn[2];
                int k = 0;
                // The order matters: drawn[0] holds the texel row result and drawn[1] the Float4
                // one, and the checks on changed bytes and corners look at drawn[0].
                for (const char* fragment : {"RasterTestTextureRowsFragment", "RasterTestTextureFragment"}) {
                    auto target = padded(targetFormat, kW, kH, false);
                    ASSERT_TRUE(target->replaceRegion(gpu::Region::make2D(0, 0, kW, kH), 0, before.data(), kW * 4));
                    gpu::RenderPipelineDescriptor d;
                    d.vertexFunction = lib->newFunctionWithName(QStringLiteral("RasterTestQuadVertex"));
                    d.fragmentFunction = lib->newFunctionWithName(QString::fromLatin1(fragment));
                    d.colorAttachment.pixelFormat = targetFormat;
                    d.colorAttachment.blendingEnabled = true;
                    // Only the destination factors are set; the source factors stay at the
                    // descriptor's defaults.
                    d.colorAttachment.destinationRGBBlendFactor = gpu::BlendFactor::OneMinusSourceAlpha;
                    d.colorAttachment.destinationAlphaBlendFactor = gpu::BlendFactor::OneMinusSourceAlpha;
                    gpu::RenderPassDescriptor pass;
                    pass.colorAttachment.texture = target;
                    // Load keeps the background under the quad. A clear would wipe out what the
                    // blend and the corner check rely on.
                    pass.colorAttachment.loadAction = gpu::LoadAction::Load;
                    auto cb = device->newCommandQueue()->commandBuffer();
                    auto enc = cb->renderCommandEncoder(pass);
                    enc->setRenderPipelineState(device->newRenderPipelineState(d));
                    enc->setVertexBytes(quad.data(), quad.size() * sizeof(Vertex), 0);
                    enc->setFragmentTexture(picture, 0);
                    enc->setFragmentSamplerState(sampler, 0);
                    enc->drawPrimitives(gpu::PrimitiveType::TriangleStrip, 0, 4);
                    enc->endEncoding();
                    cb->commit();
                    cb->waitUntilCompleted();
                    drawn[k].resize(before.size());
                    ASSERT_TRUE(target->getBytes(drawn[k].data(), kW * 4, gpu::Region::make2D(0, 0, kW, kH), 0));
                    ++k;
                }
                int worst = 0;
                size_t changed = 0;
                for (size_t i = 0; i < before.size(); ++i) {
                    worst = std::max(worst, std::abs(int(drawn[0][i]) - int(drawn[1][i])));
                    changed += drawn[0][i] != before[i];
                }
                EXPECT_LE(worst, 1) << "turned by " << degrees << " formats " << uint32_t(pictureFormat) << " "
                                    << uint32_t(targetFormat);
                // Guards against both routes drawing nothing, which would give a worst difference
                // of 0. The quad covers 0.7 * 0.7 = 49 percent of the target, so a quarter of the
                // bytes leaves room for those that happen to keep their value.
                EXPECT_GT(changed, before.size() / 4) << degrees;
                // The target's corners lie outside the quad at every angle: left exactly as they were.
                for (const size_t px : {size_t(0), size_t(kW - 1), size_t(kW) * (kH - 1), size_t(kW) * kH - 1})
                    EXPECT_EQ(std::memcmp(&drawn[0][px * 4], &before[px * 4], 4), 0) << degrees << " pixel " << px;
            }
        }
    }
}
