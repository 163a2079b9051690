/*
 * Checks what a device hands out and what it refuses: libraries, functions and pipelines looked up
 * by name, textures built from descriptors or over the caller's memory, and copies in and out of
 * regions. Refusals come back as null or false, so most tests here set bad requests beside good
 * ones. The copy tests fill memory with values that tell their own position, which brings a wrong
 * stride or offset to light.
 */
#include "gpu/Device.h"

#include <gtest/gtest.h>

#include <vector>

#include "gpu/ComputePipelineState.h"
#include "gpu/Function.h"
#include "gpu/KernelRegistry.h"
#include "gpu/Library.h"
#include "gpu/Texture.h"

namespace {

// Empty because no test here dispatches it; what counts is its registered name and that it is a
// compute kernel.
void noopKernel(const gpu::ComputeArguments&, const gpu::Tile&) {}
void noopVertex(const gpu::ResourceTable&, uint32_t, gpu::VertexOutput&) {}

} // namespace

GPU_REGISTER_KERNEL("DeviceTestKernel", noopKernel)
GPU_REGISTER_VERTEX_FUNCTION("DeviceTestVertex", noopVertex, 0)

TEST(DeviceTest, LibraryFindsRegisteredNamesOnlyAndBuildsPipelines)
{
    auto device = gpu::Device::systemDefaultDevice();
    ASSERT_EQ(device, gpu::Device::systemDefaultDevice());
    auto library = device->newLibraryWithName(QStringLiteral("default.metallib"));
    ASSERT_TRUE(library);
    EXPECT_FALSE(device->newLibraryWithName(QStringLiteral("other.metallib")));

    EXPECT_FALSE(library->newFunctionWithName(QStringLiteral("DeviceTestKernelMissing")));
    EXPECT_FALSE(library->newFunctionWithName(QStringLiteral("devicetestkernel"))) << "lookup is exact";

    QString error;
    // The error text is optional: it is checked here and left out in the calls below.
    EXPECT_FALSE(device->newComputePipelineState(nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(device->newComputePipelineState(library->newFunctionWithName(QStringLiteral("DeviceTestVertex"))))
        << "a vertex function is no compute kernel";

    auto pipeline = device->newComputePipelineState(library->newFunctionWithName(QStringLiteral("DeviceTestKernel")));
    ASSERT_TRUE(pipeline);
    EXPECT_EQ(pipeline->threadExecutionWidth(), 32u);
    // Together with the width this gives groups of 1024 / 32 = 32 rows, the shape that the
    // dispatch test for command buffers works out.
    EXPECT_EQ(pipeline->maxTotalThreadsPerThreadgroup(), 1024u);
    // Name and function are both the ones registered above, and even that repeat is turned down.
    EXPECT_FALSE(gpu::KernelRegistry::shared().addKernel("DeviceTestKernel", noopKernel)) << "names are unique";
}

TEST(DeviceTest, TextureCreationRefusesBadDescriptors)
{
    auto device = gpu::Device::systemDefaultDevice();
    // Each refused case has one thing wrong: a zero side, a side one past the limit, an
    // unsupported format or a sample count of 4.
    struct Case {
        gpu::PixelFormat format;
        uint32_t w, h, samples;
        bool ok;
    } cases[] = {
        {gpu::PixelFormat::BGRA8Unorm, 1920, 1080, 1, true},
        {gpu::PixelFormat::R16Unorm, 3, 5, 1, true},
        {gpu::PixelFormat::BGRA8Unorm, 0, 10, 1, false},
        {gpu::PixelFormat::BGRA8Unorm, 10, 0, 1, false},
        {gpu::PixelFormat::BGRA8Unorm, gpu::kMaxTextureSide + 1, 4, 1, false},
        {gpu::PixelFormat::ETC2_RGB8, 16, 16, 1, false},
        {gpu::PixelFormat::Invalid, 16, 16, 1, false},
        {gpu::PixelFormat::BGRA8Unorm, 16, 16, 4, false},
    };
    for (const auto& c : cases) {
        auto d = gpu::TextureDescriptor::texture2D(c.format, c.w, c.h, false);
        d.sampleCount = c.samples;
        auto t = device->newTexture(d);
        EXPECT_EQ(bool(t), c.ok) << uint32_t(c.format) << " " << c.w << "x" << c.h;
        // A refused texture has no texels to check, and the calls below would go through a null
        // pointer.
        if (!t) continue;
        // New textures read as zeros.
        std::vector<uint8_t> bytes(size_t(c.w) * c.h * gpu::bytesPerPixel(c.format), 0xAB);
        ASSERT_TRUE(t->getBytes(bytes.data(), c.w * gpu::bytesPerPixel(c.format), gpu::Region::make2D(0, 0, c.w, c.h), 0));
        // The vector was filled with 0xAB beforehand, so bytes that the copy left out would not
        // count as zeros.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), ptrdiff_t(bytes.size()));
    }
}

TEST(DeviceTest, RegionCopiesHonourRowStridesAndBounds)
{
    auto device = gpu::Device::systemDefaultDevice();
    auto t = device->newTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm, 5, 3, false));
    ASSERT_TRUE(t);
    // Source rows padded to 24 bytes (20 used).
    std::vector<uint8_t> src(24 * 3, 0xEE);
    // Gives each used byte its index in the packed copy. Byte 4 of row 2 lies at 2 * 24 + 4 = 52
    // here and holds 44, its place when rows are 20 bytes long.
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 20; ++i) src[y * 24 + i] = uint8_t(y * 20 + i);
    ASSERT_TRUE(t->replaceRegion(gpu::Region::make2D(0, 0, 5, 3), 0, src.data(), 24));
    std::vector<uint8_t> packed(60);
    ASSERT_TRUE(t->getBytes(packed.data(), 20, gpu::Region::make2D(0, 0, 5, 3), 0));
    for (int i = 0; i < 60; ++i) EXPECT_EQ(packed[i], i);
    // A sub-region.
    uint8_t px[8];
    ASSERT_TRUE(t->getBytes(px, 8, gpu::Region::make2D(3, 2, 2, 1), 0));
    // Texel 3 of row 2 starts at byte 2 * 20 + 3 * 4 = 52 of the packed picture.
    EXPECT_EQ(px[0], 40 + 12);
    // Out of bounds, short rows, other levels: refused, nothing written.
    EXPECT_FALSE(t->replaceRegion(gpu::Region::make2D(4, 0, 2, 1), 0, src.data(), 24));
    // Five texels of four bytes need 20, so a stride of 19 is one byte short.
    EXPECT_FALSE(t->replaceRegion(gpu::Region::make2D(0, 0, 5, 1), 0, src.data(), 19));
    EXPECT_FALSE(t->getBytes(packed.data(), 20, gpu::Region::make2D(0, 0, 5, 3), 1));
    // Rows run from 0 to 2, so row 3 is outside even for a single texel.
    EXPECT_FALSE(t->getBytes(packed.data(), 20, gpu::Region::make2D(0, 3, 1, 1), 0));
}

TEST(DeviceTest, ExternalMemoryTexturesAliasTheirRows)
{
    auto device = gpu::Device::systemDefaultDevice();
    auto memory = std::make_shared<std::vector<uint8_t>>(64 * 4, 0);
    auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::R8Unorm, 30, 4, false);
    // The memory goes in twice: as the address of the first row, and as the shared owner that
    // keeps it alive.
    auto t = device->newTextureWithBytesNoCopy(d, memory->data(), 64, memory);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->aliasesExternalMemory());
    (*memory)[2 * 64 + 7] = 99;
    uint8_t v = 0;
    // Row 2, column 7 lies at 2 * 64 + 7 = 135. That byte was written after the texture was made,
    // so reading 99 shows that there is no copy in between.
    ASSERT_TRUE(t->getBytes(&v, 1, gpu::Region::make2D(7, 2, 1, 1), 0));
    EXPECT_EQ(v, 99);
    EXPECT_FALSE(device->newTextureWithBytesNoCopy(d, memory->data(), 29, memory)) << "rows shorter than the width";
    // The texture keeps its memory alive.
    std::weak_ptr<std::vector<uint8_t>> weak = memory;
    memory.reset();
    EXPECT_FALSE(weak.expired());
    // Drops the last owner. Had the refused creation above kept a reference, the memory would
    // outlive this line.
    t.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(DeviceTest, TextureIdentitiesAreDistinct)
{
    auto device = gpu::Device::systemDefaultDevice();
    auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::R8Unorm, 2, 2, true);
    // Both come from one descriptor, so identity and hash cannot rest on size and format alone.
    auto a = device->newTexture(d), b = device->newTexture(d);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->identity(), b->identity());
    EXPECT_NE(a->hash(), b->hash());
    EXPECT_EQ(a->hash(), a->hash());
    // A 2x2 texture with mipmaps has a 2x2 and a 1x1 level.
    EXPECT_EQ(a->mipmapLevelCount(), 2u);
}
