/*
 * Turns planes of pixel buffers into textures and checks that each request is granted only if
 * format, size and plane index fit the buffer. The first test plants bytes in the planes and reads
 * them back through the textures, then follows the colour matrix that travels with them. The
 * second works one step earlier, where a decoded FFmpeg frame is wrapped as a pixel buffer, and
 * alters one plane at a time to see the wrap refused.
 */
#include "gpu/VideoTextureCache.h"

#include <memory>

#include <gtest/gtest.h>

#include "av/PixelBuffer.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"

TEST(VideoTextureCacheTest, WrapsPlanesInTheirOwnLayoutOnly)
{
    auto cache = gpu::VideoTextureCache::create(gpu::Device::systemDefaultDevice());
    ASSERT_TRUE(cache);
    // Both sizes are odd, so the half-size chroma plane has to round up: 17 x 9 pairs for 33 x 17
    // pixels.
    auto nv12 = PixelBuffer::create(kPixelFormat420YpCbCr8BiPlanarVideoRange, 33, 17);
    ASSERT_TRUE(nv12);
    nv12->setColorMatrix(ColorMatrix::BT709);
    // Row 3, column 5 of the brightness plane, read back below at (5, 3). The offset uses the
    // buffer's own stride, which may exceed the width.
    nv12->baseAddressOfPlane(0)[nv12->bytesPerRowOfPlane(0) * 3 + 5] = 200;
    // Row 2, pair 4, second byte of the pair, which is why pair[1] is checked after reading texel
    // (4, 2).
    nv12->baseAddressOfPlane(1)[nv12->bytesPerRowOfPlane(1) * 2 + 2 * 4 + 1] = 77;

    auto y = cache->createTextureFromImage(nv12, gpu::PixelFormat::R8Unorm, 33, 17, 0);
    ASSERT_TRUE(y);
    EXPECT_TRUE(y->aliasesExternalMemory());
    uint8_t v = 0;
    y->getBytes(&v, 1, gpu::Region::make2D(5, 3, 1, 1), 0);
    EXPECT_EQ(v, 200);
    ASSERT_TRUE(y->ycbcrEncoding());
    EXPECT_EQ(*y->ycbcrEncoding(), (gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT709, false}));

    auto uv = cache->createTextureFromImage(nv12, gpu::PixelFormat::RG8Unorm, 17, 9, 1);
    ASSERT_TRUE(uv) << "chroma planes of odd sizes are ceil(w / 2) wide";
    uint8_t pair[2] = {};
    uv->getBytes(pair, 2, gpu::Region::make2D(4, 2, 1, 1), 0);
    EXPECT_EQ(pair[1], 77);

    // BT.2020 planes keep their own matrix (Kr 0.2627, Kb 0.0593), not BT.601's.
    nv12->setColorMatrix(ColorMatrix::BT2020);
    // The same buffer and plane are asked for again, so the answer must reflect the matrix set
    // now, not the one seen by the first request.
    auto wide = cache->createTextureFromImage(nv12, gpu::PixelFormat::R8Unorm, 33, 17, 0);
    ASSERT_TRUE(wide && wide->ycbcrEncoding());
    EXPECT_EQ(wide->ycbcrEncoding()->matrix, gpu::YCbCrMatrix::BT2020);

    EXPECT_FALSE(cache->createTextureFromImage(nv12, gpu::PixelFormat::RG8Unorm, 33, 17, 0)) << "wrong layout";
    EXPECT_FALSE(cache->createTextureFromImage(nv12, gpu::PixelFormat::R8Unorm, 34, 17, 0)) << "larger than the plane";
    EXPECT_FALSE(cache->createTextureFromImage(nv12, gpu::PixelFormat::R8Unorm, 8, 8, 2)) << "no such plane";

    auto bgra = PixelBuffer::create(kPixelFormat32BGRA, 4, 4);
    auto t = cache->createTextureFromImage(bgra, gpu::PixelFormat::BGRA8Unorm, 4, 4, 0);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->ycbcrEncoding());
    auto argb = PixelBuffer::create(kPixelFormat32ARGB, 4, 4);
    // ARGB also has four bytes a pixel; only the channel order sets it apart, and a size check
    // alone would let it through.
    EXPECT_FALSE(cache->createTextureFromImage(argb, gpu::PixelFormat::BGRA8Unorm, 4, 4, 0));
    auto p010 = PixelBuffer::create(kPixelFormat420YpCbCr10BiPlanarVideoRange, 8, 8);
    // Ten-bit samples occupy 16-bit words, so these planes need the 16-bit formats.
    EXPECT_TRUE(cache->createTextureFromImage(p010, gpu::PixelFormat::R16Unorm, 8, 8, 0));
    EXPECT_TRUE(cache->createTextureFromImage(p010, gpu::PixelFormat::RG16Unorm, 4, 4, 1));
}

extern "C" {
#include <libavutil/frame.h>
}

// A decoded frame laid out bottom-up (negative strides, as a vertical flip leaves it) or with rows shorter
// than the picture is refused rather than read past its planes.
TEST(VideoTextureCacheTest, FramesWithNegativeOrShortStridesAreRefused)
{
    struct FrameDeleter {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    // Each case alters its frame, so each gets a new one. Format and size must be set before
    // av_frame_get_buffer, which computes the strides and planes from them.
    auto fresh = [] {
        std::unique_ptr<AVFrame, FrameDeleter> f(av_frame_alloc());
        f->format = AV_PIX_FMT_YUV420P;
        f->width = 33;
        f->height = 17;
        EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
        return f;
    };
    auto good = fresh();
    auto wrapped = PixelBuffer::wrapFrame(good.get());
    ASSERT_TRUE(wrapped);
    auto cache = gpu::VideoTextureCache::create(gpu::Device::systemDefaultDevice());
    // The unaltered frame is accepted, which ties the refusals below to the one plane changed.
    EXPECT_TRUE(cache->createTextureFromImage(wrapped, gpu::PixelFormat::R8Unorm, 33, 17, 0));

    for (int plane : {0, 1, 2}) {
        auto flipped = fresh();
        const int rows = plane == 0 ? 17 : 9;
        // The pointer moves to the last row while the stride is still positive; negating first
        // would send it in front of the plane. For 17 rows it advances 16 strides. The frame's
        // buffer references own the memory, so freeing still works.
        flipped->data[plane] += flipped->linesize[plane] * (rows - 1);
        flipped->linesize[plane] = -flipped->linesize[plane];
        EXPECT_FALSE(PixelBuffer::wrapFrame(flipped.get())) << "plane " << plane << " bottom-up";
        auto shortRows = fresh();
        // One byte short of a row: 33 are needed for brightness and 17 for chroma.
        shortRows->linesize[plane] = plane == 0 ? 32 : 16;
        EXPECT_FALSE(PixelBuffer::wrapFrame(shortRows.get())) << "plane " << plane << " short";
    }
}
