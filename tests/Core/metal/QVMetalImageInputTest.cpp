/*
 * Exercises QVMetalImageInput, the head of an image graph, by loading pixel buffers, raw planes,
 * RGBA bytes, images and files and checking the textures, formats, sizes and colour tags that come
 * out. Targets made by idleTarget() show what a push puts in their slots, while ordinary
 * QVMetalImageOutput nodes copy the picture so that it can be read back. Refused loads are checked
 * against the picture already held, which has to stay as it was. Nodes may finish a frame after
 * the push returns, so tests that read a rendered result first wait for the frame callback.
 */
#include "metal/QVMetalImageInput.h"

#include <gtest/gtest.h>

#include <atomic>

#include "MetalTestSupport.h"
#include "QVTestSupport.h"
#include "av/PixelBuffer.h"
#include "foundation/Dispatch.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageOutput.h"

namespace {

// A target that only collects what it is given.
std::shared_ptr<QVMetalImageOutput> idleTarget()
{
    // With rendering off a push stops at the slots of this node, so the test can look at them;
    // with sizing off, being added to a source does not change its size.
    auto t = QVMetalImageOutput::create();
    t->setAutoRender(false);
    t->setAutoSize(false);
    return t;
}

// Tests choose n to match or just miss the byte count a load needs, and v to tell one plane or
// load from another.
QByteArray filled(qsizetype n, char v)
{
    return QByteArray(n, v);
}

} // namespace

TEST(QVMetalImageInputTest, BiPlanarBufferPushesPlanesAtItsTargetsLocations)
{
    // A 4:2:0 buffer of 64 x 48 has full-size Y and one interleaved chroma plane of 32 x 24, hence
    // one R8 and one RG8 texture and no V.
    auto buffer = PixelBuffer::create(kPixelFormat420YpCbCr8BiPlanarVideoRange, 64, 48);
    ASSERT_TRUE(buffer);
    auto source = QVMetalImageInput::inputWithCVPixBuffer(buffer);
    ASSERT_TRUE(source->isYUVTexture());
    ASSERT_TRUE(source->yTexture() && source->uTexture());
    EXPECT_EQ(source->yTexture()->pixelFormat(), gpu::PixelFormat::R8Unorm);
    EXPECT_EQ(source->uTexture()->pixelFormat(), gpu::PixelFormat::RG8Unorm);
    EXPECT_EQ(source->uTexture()->width(), 32u);
    EXPECT_FALSE(source->vTexture());
    EXPECT_TRUE(source->yTexture()->aliasesExternalMemory()) << "planes are wrapped, not copied";
    EXPECT_EQ(source->outputSize(), QSizeF(64, 48));

    // The same source feeds both targets, at locations 0 and 1, so one push shows how the location
    // shifts the planes.
    auto at0 = idleTarget(), at1 = idleTarget();
    source->addTarget(at0, 0);
    source->addTarget(at1, 1);
    at0->setInputTexture(source->yTexture(), 2, nullptr); // a stale slot 2 is emptied by the push
    source->processImageWithHander(nullptr);
    EXPECT_EQ(at0->inputTexture1(), source->yTexture());
    EXPECT_EQ(at0->inputTexture2(), source->uTexture());
    EXPECT_FALSE(at0->inputTexture3());
    // At location 1 the planes go to indices 1, 2 and 3. Index 1 is the second input; indices 2
    // and 3 both mean the third, so the empty V written last wipes out the chroma.
    EXPECT_EQ(at1->inputTexture2(), source->yTexture()) << "Y at L, chroma at L + 1 and L + 2";
    EXPECT_FALSE(at1->inputTexture3()) << "slots past 1 share the third input; the empty V comes last";

    // Keeping the old texture alive here means a new one cannot turn up at the same address, so
    // the pointer comparisons below are reliable.
    const auto y = source->yTexture();
    source->loadTextureWithCVPixBuffer(buffer);
    EXPECT_EQ(source->yTexture(), y) << "the buffer already held is not loaded again";
    source->loadTextureWithCVPixBuffer(PixelBuffer::create(kPixelFormat420YpCbCr8BiPlanarVideoRange, 64, 48));
    EXPECT_NE(source->yTexture(), y);
}

TEST(QVMetalImageInputTest, PixelBufferLayouts)
{
    // Odd sizes show that chroma rounds up: 33 x 17 gives ceil(33 / 2) x ceil(17 / 2) = 17 x 9.
    auto tri = QVMetalImageInput::inputWithCVPixBuffer(PixelBuffer::create(kPixelFormat420YpCbCr8Planar, 33, 17));
    ASSERT_TRUE(tri->vTexture());
    EXPECT_EQ(tri->uTexture()->pixelFormat(), gpu::PixelFormat::R8Unorm);
    EXPECT_EQ(tri->vTexture()->width(), 17u);
    EXPECT_EQ(tri->vTexture()->height(), 9u);

    // Ten-bit samples are held in 16-bit words, so both textures need the 16-bit formats.
    auto deep = QVMetalImageInput::inputWithCVPixBuffer(PixelBuffer::create(kPixelFormat420YpCbCr10BiPlanarVideoRange, 40, 20));
    ASSERT_TRUE(deep->yTexture());
    EXPECT_EQ(deep->yTexture()->pixelFormat(), gpu::PixelFormat::R16Unorm);
    EXPECT_EQ(deep->uTexture()->pixelFormat(), gpu::PixelFormat::RG16Unorm);

    auto bgraBuffer = PixelBuffer::create(kPixelFormat32BGRA, 5, 4);
    auto bgra = QVMetalImageInput::inputWithCVPixBuffer(bgraBuffer);
    ASSERT_TRUE(bgra->imageTexture());
    EXPECT_FALSE(bgra->isYUVTexture());
    EXPECT_EQ(bgra->imageTexture()->pixelFormat(), gpu::PixelFormat::BGRA8Unorm);
    EXPECT_TRUE(bgra->imageTexture()->aliasesExternalMemory());

    // ARGB: read as RGBA, each pixel keeping its own alpha.
    auto argbBuffer = PixelBuffer::create(kPixelFormat32ARGB, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Rows are stepped by the buffer's own stride, which may exceed 3 * 4 bytes. The bytes
            // are A, R, G, B, and alpha differs for each pixel: (2, 1) gets 10 * 2 + 1 = 21.
            uint8_t* p = argbBuffer->baseAddressOfPlane(0) + y * argbBuffer->bytesPerRowOfPlane(0) + x * 4;
            p[0] = uint8_t(10 * x + y), p[1] = 100, p[2] = 150, p[3] = uint8_t(200 + x);
        }
    auto argb = QVMetalImageInput::inputWithCVPixBuffer(argbBuffer);
    ASSERT_TRUE(argb->imageTexture());
    EXPECT_EQ(argb->imageTexture()->pixelFormat(), gpu::PixelFormat::RGBA8Unorm);
    const QByteArray bytes = argb->data();
    // The bytes read back are tightly packed, 3 * 2 * 4 = 24, whatever the stride of the buffer
    // was.
    ASSERT_EQ(bytes.size(), 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Pixel (2, 1) starts at (1 * 3 + 2) * 4 = 20. Alpha has moved from byte 0 to byte 3,
            // and a slip by one pixel would show as a neighbour's alpha.
            const uint8_t* q = reinterpret_cast<const uint8_t*>(bytes.constData()) + (y * 3 + x) * 4;
            EXPECT_EQ(q[0], 100);
            EXPECT_EQ(q[2], 200 + x);
            EXPECT_EQ(q[3], 10 * x + y) << "alpha of its own pixel";
        }

    auto rgbaBuffer = PixelBuffer::create(kPixelFormat32RGBA, 4, 4);
    // Fills whole rows, padding included, by using the stride; the 4 is the number of rows.
    std::memset(rgbaBuffer->baseAddressOfPlane(0), 0x7f, size_t(rgbaBuffer->bytesPerRowOfPlane(0)) * 4);
    auto rgba = QVMetalImageInput::inputWithCVPixBuffer(rgbaBuffer);
    ASSERT_TRUE(rgba->imageTexture());
    EXPECT_EQ(rgba->outputSize(), QSizeF(4, 4));
    EXPECT_EQ(rgba->data(), QByteArray(64, char(0x7f)));
}

TEST(QVMetalImageInputTest, PlaneLoadsPickFormatsAndReuseTextures)
{
    auto source = QVMetalImageInput::create();
    const int w = 33, h = 17, cw = 17, ch = 9; // chroma of 4:2:0 is ceil(w / 2) x ceil(h / 2)
    // Each plane has its own value, 1, 2 or 3, so a swapped plane would be noticed.
    source->loadTextureTextureSize(QSizeF(w, h), filled(w * h, 1), filled(cw * ch, 2), filled(cw * ch, 3));
    ASSERT_TRUE(source->isYUVTexture());
    const auto u = source->uTexture();
    ASSERT_TRUE(u && source->vTexture());
    EXPECT_EQ(u->width(), uint32_t(cw));
    EXPECT_EQ(u->pixelFormat(), gpu::PixelFormat::R8Unorm);
    // Reads the last texel of V, (16, 8), which is right only if the upload reached the final row
    // and column. One byte per row is enough for a region of one texel.
    uint8_t v = 0;
    source->vTexture()->getBytes(&v, 1, gpu::Region::make2D(cw - 1, ch - 1, 1, 1), 0);
    EXPECT_EQ(v, 3);
    ASSERT_TRUE(u->ycbcrEncoding());
    EXPECT_EQ(*u->ycbcrEncoding(), (gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT601, false})) << "untagged SD";

    source->loadTextureTextureSize(QSizeF(w, h), filled(w * h, 1), filled(cw * ch, 4), filled(cw * ch, 5));
    EXPECT_EQ(source->uTexture(), u) << "same size and format: the texture takes the new bytes";
    // The layout is told from the byte counts: 2 * 17 * 9 = 306 chroma bytes with an empty third
    // plane mean interleaved CbCr.
    source->loadTextureTextureSize(QSizeF(w, h), filled(w * h, 1), filled(2 * cw * ch, 6), QByteArray());
    EXPECT_EQ(source->uTexture()->pixelFormat(), gpu::PixelFormat::RG8Unorm) << "interleaved chroma";
    EXPECT_FALSE(source->vTexture());
    source->loadTextureTextureSize(QSizeF(w, h), filled(w * h, 1), filled(cw * ch, 2), filled(cw * ch, 3));
    EXPECT_EQ(source->uTexture()->pixelFormat(), gpu::PixelFormat::R8Unorm) << "and back";
    // u still holds the first texture, so this proves a new one was made after the change of
    // format and not the old one brought back.
    EXPECT_NE(source->uTexture(), u);

    // 16-bit samples: Y holds two bytes per sample. HD without a tag is BT.709.
    source->loadTextureTextureSize(QSizeF(1280.5, 720), filled(2 * 1280 * 720, 0), filled(2 * 2 * 640 * 360, 0), QByteArray());
    // The half goes to the even neighbour, so the byte counts above are worked out for 1280 x 720
    // with chroma of 640 x 360.
    EXPECT_EQ(source->yTexture()->width(), 1280u) << "1280.5 rounds to even";
    EXPECT_EQ(source->yTexture()->pixelFormat(), gpu::PixelFormat::R16Unorm);
    EXPECT_EQ(source->uTexture()->pixelFormat(), gpu::PixelFormat::RG16Unorm);
    EXPECT_EQ(source->yTexture()->ycbcrEncoding()->matrix, gpu::YCbCrMatrix::BT709);
    // A 4 x 4 picture without a tag would count as SD, so getting BT.709 back shows that the given
    // encoding wins over the guess from the size.
    source->loadTextureTextureSize(QSizeF(4, 4), filled(16, 0), filled(4, 0), filled(4, 0),
                                   gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT709, true});
    EXPECT_EQ(*source->yTexture()->ycbcrEncoding(), (gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT709, true}));
    // Only planes were loaded here, so there is no pixel buffer to hand out.
    EXPECT_FALSE(source->yuvPixelBuffer());
    EXPECT_TRUE(source->data().isEmpty()) << "planes give no colour bytes";
    EXPECT_TRUE(source->image().isNull());
}

TEST(QVMetalImageInputTest, BadInputLeavesThePictureAlone)
{
    metaltest::LogCapture log;
    auto source = QVMetalImageInput::create();
    EXPECT_TRUE(source->image().isNull()) << "never loaded";
    EXPECT_FALSE(source->didInit());
    // Each entry breaks one condition: no width, no height, one byte short of 4 * 4 * 4 = 64, a
    // side that is too long though 80000 bytes is right for it, a NaN, and negative sides whose
    // product would still ask for 64 bytes.
    struct Case {
        QSizeF size;
        qsizetype bytes;
    } rgba[] = {{{0, 10}, 0}, {{10, 0}, 40}, {{4, 4}, 63}, {{20000, 1}, 80000}, {{qQNaN(), 4}, 64}, {{-4, -4}, 64}};
    for (const auto& c : rgba) {
        source->loadTextureSize(c.size, filled(c.bytes, 1));
        EXPECT_FALSE(source->didInit()) << c.size.width() << "x" << c.size.height();
    }
    source->loadTextureSize(QSizeF(4.9, 4.9), filled(64, 9)); // truncated to 4 x 4
    ASSERT_TRUE(source->didInit());
    // The picture every refused load below has to leave in place, both as the same texture and
    // with the same bytes.
    const auto picture = source->imageTexture();
    EXPECT_EQ(picture->width(), 4u);
    // One byte short of the 4 * 4 = 16 that an 8-bit luma plane needs.
    const QByteArray short4x4 = filled(15, 0);
    source->loadTextureTextureSize(QSizeF(4, 4), short4x4, filled(4, 0), filled(4, 0));      // short luma
    source->loadTextureTextureSize(QSizeF(4, 4), filled(16, 0), filled(3, 0), filled(4, 0)); // short U
    source->loadTextureTextureSize(QSizeF(4, 4), filled(16, 0), filled(7, 0), QByteArray()); // short CbCr
    // A width of 0.4 rounds to nothing.
    source->loadTextureTextureSize(QSizeF(0.4, 4), filled(16, 0), filled(8, 0), QByteArray());
    // The byte counts fit 17000 x 2, namely 34000 for Y and 8500 * 2 for CbCr, so only the width
    // can be the reason to refuse.
    source->loadTextureTextureSize(QSizeF(17000, 2), filled(34000, 0), filled(17000, 0), QByteArray());
    source->loadTextureWithImage(QImage());
    source->loadTextureWithImagePath(QStringLiteral("/no/such/picture.png"));
    source->loadTextureWithCVPixBuffer(nullptr);
    source->loadImageTexture(nullptr);
    EXPECT_FALSE(source->isYUVTexture());
    EXPECT_EQ(source->imageTexture(), picture);
    EXPECT_EQ(source->data(), filled(64, 9));
    // Fifteen refused loads were made above; the bound asks for ten and leaves room for some that
    // log nothing.
    EXPECT_GE(log.count(QStringLiteral("QVMetalImageInput")), 10);
}

TEST(QVMetalImageInputTest, TargetsAtAUsedLocationReplaceTheirPredecessor)
{
    auto source = QVMetalImageInput::inputWithTextureSize(QSizeF(2, 2), filled(16, 1));
    auto first = idleTarget(), second = idleTarget();
    source->addTarget(first, 0);
    // Fills the slot by hand, so the check after the replacement can tell a slot left alone from
    // one that was cleared.
    first->setInputTexture(source->imageTexture(), 0, nullptr);
    source->addTarget(second, 0);
    ASSERT_EQ(source->targets().size(), 1u);
    EXPECT_EQ(source->targets()[0], second);
    EXPECT_EQ(source->textureLocationForTarget(first), -1);
    EXPECT_EQ(first->inputTexture1(), source->imageTexture()) << "the replaced target is not told";
    // Adding a target the source already has moves it to the new location.
    source->addTarget(second, 1);
    EXPECT_EQ(source->textureLocationForTarget(second), 1);
    source->removeTarget(second);
    EXPECT_TRUE(source->targets().empty());

    auto sized = QVMetalImageOutput::create();
    source->addTarget(sized);
    EXPECT_EQ(sized->outputSize(), QSizeF(2, 2)) << "automatically sized targets take the picture's size";
}

TEST(QVMetalImageInputTest, OutputSizeFallsBackToTheTexture)
{
    auto other = QVMetalImageInput::inputWithTextureSize(QSizeF(6, 3), filled(72, 1));
    auto source = QVMetalImageInput::create();
    // Takes over a finished texture with no size given, so the size has to come from the texture
    // itself.
    source->loadImageTexture(other->imageTexture());
    EXPECT_TRUE(source->didInit());
    EXPECT_EQ(source->outputSize(), QSizeF(6, 3));
    // A size with an empty side does not count as set, so the texture's 6 x 3 still answers; 10 x
    // 5 then takes over.
    source->updateOutputSize(QSizeF(10, 0));
    EXPECT_EQ(source->outputSize(), QSizeF(6, 3));
    source->updateOutputSize(QSizeF(10, 5));
    EXPECT_EQ(source->outputSize(), QSizeF(10, 5));
}

TEST(QVMetalImageInputTest, AnImageRoundTripsByteForByteAndUpright)
{
    // With alpha at 255 premultiplying changes no channel, so the trip through the file can be
    // compared byte for byte.
    QImage picture(9, 7, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) picture.setPixel(x, y, qRgba(x * 20, y * 30, 200, 255));
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255)); // top-left marker
    const QString path = QVTest::makeTempDir() + QStringLiteral("/p.png");
    ASSERT_TRUE(picture.save(path));
    auto source = QVMetalImageInput::inputWithPath(path);
    ASSERT_TRUE(source->didInit());
    const QImage back = source->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(back.size(), picture.size());
    // A row is 9 * 4 = 36 bytes; comparing row by row names the first bad one and shows a flipped
    // picture.
    for (int y = 0; y < 7; ++y) EXPECT_EQ(std::memcmp(back.constScanLine(y), picture.constScanLine(y), 36), 0) << y;

    // Through a pass-through node as well.
    auto node = QVMetalImageOutput::create();
    source->addTarget(node);
    // Atomic because the frame callback may run on another thread than the waiting test.
    std::atomic<bool> done{false};
    source->processImageWithHander([&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { done = true; });
    ASSERT_TRUE(QVTest::waitUntil([&] { return done.load(); }));
    const QImage out = node->image();
    ASSERT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(out.pixel(0, 0), qRgba(255, 0, 0, 255));
    for (int y = 0; y < 7; ++y) EXPECT_EQ(std::memcmp(out.constScanLine(y), picture.constScanLine(y), 36), 0) << y;
}

TEST(QVMetalImageInputTest, LoadsAndPushesFromTwoThreads)
{
    auto source = QVMetalImageInput::inputWithTextureSize(QSizeF(64, 32), filled(64 * 32 * 4, 0));
    auto node = QVMetalImageOutput::create();
    source->addTarget(node);
    // A serial queue runs the loads off the test's thread while the loop below keeps pushing
    // frames.
    auto loader = DispatchQueue::createSerial(QStringLiteral("test.loader"));
    std::atomic<int> loads{0};
    constexpr int kFrames = 30;
    loader->async([&] {
        for (int i = 0; i < kFrames; ++i) {
            // Every byte of a load has the value i, so a frame mixing two loads would contain two
            // values.
            source->loadTextureSize(QSizeF(64, 32), filled(64 * 32 * 4, char(i)));
            ++loads;
        }
    });
    std::atomic<int> frames{0};
    for (int i = 0; i < kFrames; ++i) {
        // Waiting for each frame's callback before the next push keeps the node from refusing a
        // frame because the last one is still in flight.
        const int before = frames.load();
        source->processImageWithHander([&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { ++frames; });
        ASSERT_TRUE(QVTest::waitUntil([&] { return frames.load() > before; }));
    }
    // The loader uses locals of this test, so its last load is awaited before they go away.
    ASSERT_TRUE(QVTest::waitUntil([&] { return loads.load() == kFrames; }));
    // Every pixel of the last frame comes from one load: no frame mixes two loads.
    const QByteArray out = node->data();
    // Which load the frame shows depends on timing, so the bytes are compared with the first one
    // and not with a fixed value.
    EXPECT_EQ(std::count(out.begin(), out.end(), out[0]), out.size());
}
