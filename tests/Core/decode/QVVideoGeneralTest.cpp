/*
 * Checks the static helpers of QVVideoGeneral: time texts, size and scaling arithmetic, picture
 * rotation, compression and pixel conversion, GPU rules, main-thread calls and the check for
 * editable files. Most tests pass literal inputs and compare with values worked out by hand, and
 * solid() supplies one-coloured pictures whose pixels are easy to predict. The GPU test changes
 * switches on the shared default instance and must put them back. The last two tests depend on the
 * test body running on the main thread, because the handlers treat that thread differently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QThread>

#include "DecodeTestSupport.h"
#include "QVTestSupport.h"
#include "decode/QVVideoGeneral.h"
#include "foundation/Dispatch.h"

namespace {

TEST(QVVideoGeneral, TimeTexts)
{
    // The fraction is cut off, not rounded: 3725.9 becomes 3725, which is 1 * 3600 + 2 * 60 + 5.
    // Rounding would give 01:02:06 here and 00:01:00 for 59.99.
    EXPECT_EQ(QVVideoGeneral::stringFromTime(3725.9f), QStringLiteral("01:02:05"));
    EXPECT_EQ(QVVideoGeneral::stringFromTime(59.99f), QStringLiteral("00:00:59"));
    EXPECT_EQ(QVVideoGeneral::stringFromTime(0), QStringLiteral("00:00:00"));
    // Hours do not wrap at a day or stop at two digits: 360000 / 3600 is 100.
    EXPECT_EQ(QVVideoGeneral::stringFromTime(360000), QStringLiteral("100:00:00"));
    EXPECT_DOUBLE_EQ(QVVideoGeneral::timeWithString(QStringLiteral("1:02:03")), 3723);
    // Fewer than three parts give 0; the text is not read as minutes and seconds, which would be
    // 123.
    EXPECT_DOUBLE_EQ(QVVideoGeneral::timeWithString(QStringLiteral("02:03")), 0);
    // Parts after the third are ignored, so the result is still 3600 + 120 + 3.
    EXPECT_DOUBLE_EQ(QVVideoGeneral::timeWithString(QStringLiteral("1:2:3:4")), 3723);
    EXPECT_DOUBLE_EQ(QVVideoGeneral::timeWithString(QStringLiteral("0:1:2.9")), 62) << "fractions ignored";
    EXPECT_DOUBLE_EQ(QVVideoGeneral::timeWithString(QString()), 0);
}

TEST(QVVideoGeneral, NormalSizesAndRects)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A normal side is finite and greater than 1, so 1 fails and 1.5 passes. 1e39 is finite as a
    // double but exceeds the float maximum of about 3.4e38, and it is refused as well.
    struct Case {
        QSizeF size;
        bool normal;
    } sizes[] = {{{1, 100}, false}, {{1.5, 100}, true}, {{inf, 100}, false}, {{100, nan}, false},
                 {{1e39, 100}, false}, {{-5, 100}, false}, {{2, 2}, true}};
    for (const Case& c : sizes) {
        EXPECT_EQ(QVVideoGeneral::isNormalSize(c.size), c.normal) << c.size.width() << "x" << c.size.height();
        // The negative x of the origin must not matter; with a finite origin the size alone
        // decides.
        EXPECT_EQ(QVVideoGeneral::isNormalRect(QRectF(QPointF(-3, 4), c.size)), c.normal);
    }
    // The size is fine here, so the NaN in the origin is what makes the rectangle abnormal.
    EXPECT_FALSE(QVVideoGeneral::isNormalRect(QRectF(nan, 0, 10, 10)));
    // Origin and size are both multiplied, x and width by 2, y and height by 0.5: (1, 2, 3, 4)
    // gives (2, 1, 6, 2).
    EXPECT_EQ(QVVideoGeneral::rect(QRectF(1, 2, 3, 4), QSizeF(2, 0.5)), QRectF(2, 1, 6, 2));
    EXPECT_EQ(QVVideoGeneral::rect(QRectF(1, 2, 3, 4), 2.0f), QRectF(2, 4, 6, 8));
    EXPECT_EQ(QVVideoGeneral::point(QPointF(1, 2), QSizeF(3, 4)), QPointF(3, 8));
    EXPECT_EQ(QVVideoGeneral::point(QPointF(1, 2), 0.5f), QPointF(0.5, 1));
}

QImage solid(int w, int h, QColor c, QImage::Format f = QImage::Format_RGB32)
{
    QImage img(w, h, f);
    // A new QImage holds uninitialized pixels, so the fill is needed before anything reads them.
    // The default format has no alpha channel, which decides the path taken in the compression
    // test.
    img.fill(c);
    return img;
}

TEST(QVVideoGeneral, RotationTurnsClockwiseAndSwapsSidesOnRequest)
{
    // The codes used here are 1 for no turn, 2 for a half turn, 3 for a clockwise quarter and 4
    // for three quarters. The last argument lets a quarter turn swap the sides; without it the
    // canvas keeps 1920x1080.
    EXPECT_EQ(QVVideoGeneral::rotateImage(solid(1920, 1080, Qt::gray), 3, true).size(), QSize(1080, 1920));
    EXPECT_EQ(QVVideoGeneral::rotateImage(solid(1920, 1080, Qt::gray), 3, false).size(), QSize(1920, 1080));
    EXPECT_EQ(QVVideoGeneral::rotateImage(solid(1920, 1080, Qt::gray), 2, true).size(), QSize(1920, 1080));
    // A red top-left corner goes to the top right on a quarter turn, to the bottom left on three quarters.
    QImage img = solid(40, 20, Qt::blue);
    // The mark is 5 pixels wide, so the probes below can sit 2 pixels inside it, clear of its
    // edges.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) img.setPixelColor(x, y, Qt::red);
    const QImage q = QVVideoGeneral::rotateImage(img, 3, true);
    // The 40x20 picture becomes 20x40 and a pixel (x, y) moves to (19 - y, x). The mark then
    // covers x 15 to 19 and y 0 to 4, which contains (17, 2).
    EXPECT_EQ(q.pixelColor(17, 2), QColor(Qt::red));
    EXPECT_EQ(q.pixelColor(2, 2), QColor(Qt::blue));
    const QImage t = QVVideoGeneral::rotateImage(img, 4, true);
    // Three quarters move (x, y) to (y, 39 - x), so the mark covers x 0 to 4 and y 35 to 39.
    EXPECT_EQ(t.pixelColor(2, 37), QColor(Qt::red));
    const QImage h = QVVideoGeneral::rotateImage(img, 2, false);
    // A half turn moves (x, y) to (39 - x, 19 - y), which puts the mark in the bottom right corner
    // of a canvas that is still 40x20.
    EXPECT_EQ(h.pixelColor(37, 17), QColor(Qt::red));
    EXPECT_EQ(QVVideoGeneral::rotateImage(img, 1, true), img);
    // The same codes map to degrees, and a code outside the known ones, such as 7, gives 0.
    EXPECT_FLOAT_EQ(QVVideoGeneral::fetchAngleWithInterfaceOrientation(4), 270);
    EXPECT_FLOAT_EQ(QVVideoGeneral::fetchAngleWithInterfaceOrientation(7), 0);
}

TEST(QVVideoGeneral, CompressionScalesTheLargerSideToTheLimit)
{
    // The larger side sets the factor: 1000 / 4000 is a quarter, so the height goes from 1000 to
    // 250.
    const QImage wide = QVVideoGeneral::imageCompressionWithImage(solid(4000, 1000, QColor(200, 40, 40)), 1000);
    EXPECT_EQ(wide.size(), QSize(1000, 250));
    // The source has 160 between red and green. Asking for more than 100 leaves room for small
    // colour changes from the compression.
    EXPECT_GT(qRed(wide.pixel(500, 120)), qGreen(wide.pixel(500, 120)) + 100) << "still the same picture";
    // Both sides are already under the limit, and the picture is not enlarged to reach it.
    const QImage small = QVVideoGeneral::imageCompressionWithImage(solid(900, 500, Qt::white), 1000);
    EXPECT_EQ(small.size(), QSize(900, 500));
    // Pictures with alpha go through PNG and keep it.
    const QImage alpha =
        QVVideoGeneral::imageCompressionWithImage(solid(30, 10, QColor(0, 0, 255, 100), QImage::Format_ARGB32), 100);
    EXPECT_TRUE(alpha.hasAlphaChannel());
    EXPECT_EQ(qAlpha(alpha.pixel(3, 3)), 100);
    EXPECT_TRUE(QVVideoGeneral::imageCompressionWithImage(QImage(), 100).isNull());
    EXPECT_TRUE(QVVideoGeneral::imageCompressionWithFilePath(QStringLiteral("/nonexistent.png"), 100).isNull());
    QV_REQUIRE_FIXTURE(png, "picture.png");
    EXPECT_EQ(QVVideoGeneral::imageCompressionWithFilePath(png, 160).size(), QSize(160, 120));
}

TEST(QVVideoGeneral, ContextsAndStretchedPictures)
{
    EXPECT_EQ(QVVideoGeneral::createContextWithSize(QSizeF(2.5, 3.5)).size(), QSize(2, 4)) << "ties to even";
    EXPECT_EQ(QVVideoGeneral::createContextWithSize(QSizeF(10.4, 10.6)).size(), QSize(10, 11));
    // A zero side yields a null image, so callers have to test for it before painting.
    EXPECT_TRUE(QVVideoGeneral::createContextWithSize(QSizeF(0, 5)).isNull());
    // The sides scale independently, 10 to 30 and 10 to 5, with no regard for the aspect ratio.
    const QImage stretched = QVVideoGeneral::generationImageWithImage(solid(10, 10, Qt::green), QSizeF(30, 5));
    EXPECT_EQ(stretched.size(), QSize(30, 5));
    // The far corner is probed to show that the picture fills the whole target.
    EXPECT_EQ(stretched.pixelColor(29, 4), QColor(Qt::green));
    EXPECT_TRUE(QVVideoGeneral::generationImageWithImage(QImage(), QSizeF(3, 3)).isNull());
    EXPECT_TRUE(QVVideoGeneral::generationImageWithImage(solid(2, 2, Qt::red), QSizeF(0, 0)).isNull());
}

TEST(QVVideoGeneral, PicturesBecomeBgraPixelBuffers)
{
    QImage img = solid(3, 2, QColor(10, 20, 30));
    // One pixel differs in the last column of the last row, so a mistake in the row stride or in
    // the copied width would show.
    img.setPixelColor(2, 1, QColor(200, 100, 50));
    auto pb = QVVideoGeneral::pixelBufferFromCGImage(img);
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->pixelFormat(), kPixelFormat32BGRA);
    EXPECT_EQ(pb->width(), 3);
    EXPECT_EQ(pb->height(), 2);
    const uint8_t* p = pb->baseAddressOfPlane(0);
    // Bytes lie in the order B, G, R, A, so the colour (10, 20, 30) reads back as 30, 20, 10 and
    // an opaque 255.
    EXPECT_EQ(p[0], 30);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(p[3], 255);
    // Goes down one row by the buffer's own stride, which may exceed the 12 bytes of three pixels,
    // then right by two pixels of 4 bytes.
    const uint8_t* last = p + pb->bytesPerRowOfPlane(0) + 8;
    EXPECT_EQ(last[0], 50);
    EXPECT_EQ(last[2], 200);
    EXPECT_EQ(QVVideoGeneral::pixelBufferFromCGImage(QImage()), nullptr);
}

TEST(QVVideoGeneral, BiPlanarToBgraUsesTheBuffersMatrixAndRange)
{
    // Full-range BT.601 with the fixed coefficients, pixel by pixel (rows of 4 luma, one CbCr pair per two).
    const uint8_t luma[2 * 4] = {0, 128, 255, 100, 50, 60, 70, 80};
    // Chroma bytes are centred on 128, so (128, 128) is colourless and (200, 50) means U 72 and V
    // -78. The sums below use R = Y + 1.4 V, G = Y - 0.343 U - 0.711 V and B = Y + 1.765 U, then
    // round and clamp to 0 to 255.
    const uint8_t chroma[4] = {128, 128, 200, 50};  // pairs (Cb, Cr)
    const QByteArray out = QVVideoGeneral::defaultGeneral().makeImageData(luma, 4, chroma, 4, 4, 2);
    ASSERT_EQ(out.size(), 32);
    // Output rows are packed at 16 bytes, so index 6 is the third pixel of the second row. It has
    // luma 70 and the second chroma pair, so its red is 70 - 109.2, clamped to 0.
    auto px = [&out](int i) { return reinterpret_cast<const uint8_t*>(out.constData()) + 4 * i; };
    // Y 0, U 0, V 0: black.
    EXPECT_EQ(px(0)[0], 0);
    EXPECT_EQ(px(0)[3], 255);
    // Y 128 neutral: 128 everywhere.
    EXPECT_EQ(px(1)[0], 128);
    EXPECT_EQ(px(1)[1], 128);
    EXPECT_EQ(px(1)[2], 128);
    // Y 255, U 72, V -78: B = 255 + 127.08 -> 255, G = 255 - 24.696 + 55.458 -> 255, R = 255 - 109.2 = 145.8 -> 146.
    EXPECT_EQ(px(2)[0], 255);
    EXPECT_EQ(px(2)[1], 255);
    EXPECT_EQ(px(2)[2], 146);
    // Y 100 with the same pair: B 227.08 -> 227, G 130.762 -> 131, R -9.2 -> 0.
    EXPECT_EQ(px(3)[0], 227);
    EXPECT_EQ(px(3)[1], 131);
    EXPECT_EQ(px(3)[2], 0);
    // The second row reads the same chroma row.
    EXPECT_EQ(px(6)[2], 0);

    // A video-range buffer: 16 is black and 235 white, not lifted blacks.
    auto pb = PixelBuffer::create(kPixelFormat420YpCbCr8BiPlanarVideoRange, 2, 2);
    ASSERT_TRUE(pb);
    pb->setColorMatrix(ColorMatrix::BT709);
    uint8_t* y = pb->baseAddressOfPlane(0);
    y[0] = 16;
    y[1] = 235;
    // The second row is reached through the stride, since a buffer may pad its rows beyond the
    // width.
    y[pb->bytesPerRowOfPlane(0)] = 16;
    y[pb->bytesPerRowOfPlane(0) + 1] = 235;
    // Neutral chroma leaves the result to the range alone: (16 - 16) * 255 / 219 is 0 and (235 -
    // 16) * 255 / 219 is 255.
    pb->baseAddressOfPlane(1)[0] = 128;
    pb->baseAddressOfPlane(1)[1] = 128;
    const QByteArray bgra = QVVideoGeneral::fetchImageDataWithYUVPixelBuffer(*pb);
    ASSERT_EQ(bgra.size(), 16);
    // QByteArray holds plain char, which may be signed; without the cast 255 could compare as -1.
    // Bytes 0 and 4 are the blue of the first two pixels.
    EXPECT_EQ(static_cast<uint8_t>(bgra[0]), 0);
    EXPECT_EQ(static_cast<uint8_t>(bgra[4]), 255);
    // A buffer that is already BGRA has no luma and chroma planes to convert, and the answer is
    // empty data.
    EXPECT_TRUE(QVVideoGeneral::fetchImageDataWithYUVPixelBuffer(*PixelBuffer::create(kPixelFormat32BGRA, 2, 2)).isEmpty());
}

TEST(QVVideoGeneral, GpuSupportFollowsTheMachineRules)
{
    QVVideoGeneral& g = QVVideoGeneral::defaultGeneral();
    EXPECT_FALSE(QVVideoGeneral::isSupportMetalWith(QStringLiteral("MacPro5,1"), QStringLiteral("10.14")));
    // The ten bytes include a trailing NUL, and a model name carrying one must still match the
    // refused model.
    EXPECT_FALSE(QVVideoGeneral::isSupportMetalWith(QString::fromUtf8("MacPro5,1\0", 10), QStringLiteral("12")));
    // The answer depends on model and system together: this model is refused on 10.12.6 and
    // accepted on 10.13, while another one is accepted on 10.12.
    EXPECT_FALSE(QVVideoGeneral::isSupportMetalWith(QStringLiteral("MacBookAir7,2"), QStringLiteral("10.12.6")));
    EXPECT_FALSE(QVVideoGeneral::isSupportMetalWith(QStringLiteral("MacBook10,1"), QStringLiteral("10.11")));
    EXPECT_TRUE(QVVideoGeneral::isSupportMetalWith(QStringLiteral("MacBookAir7,2"), QStringLiteral("10.13")));
    EXPECT_TRUE(QVVideoGeneral::isSupportMetalWith(QStringLiteral("MacBookPro11,1"), QStringLiteral("10.12")));
    EXPECT_TRUE(QVVideoGeneral::isSupportMetalWith(QString(), QStringLiteral("12")));
    EXPECT_TRUE(QVVideoGeneral::isSupportMetal()) << "the CPU device is there on this machine";
    EXPECT_TRUE(QVVideoGeneral::isCanRunGPUImage());
    // Choosing OpenGL turns Metal support off but still leaves GPU pictures possible; the
    // processing switch below is what blocks those.
    g.setIsUseOpenGL(true);
    EXPECT_FALSE(QVVideoGeneral::isSupportMetal());
    EXPECT_TRUE(QVVideoGeneral::isCanRunGPUImage());
    g.setIsGPUProcessing(true);
    EXPECT_FALSE(QVVideoGeneral::isCanRunGPUImage());
    // The instance is shared by the whole process, so switches left on would change the answers in
    // later tests.
    g.setIsUseOpenGL(false);
    g.setIsGPUProcessing(false);
    EXPECT_EQ(QVVideoGeneral::SDKVersion(), QStringLiteral("RUDudozUDO_Quellix_pro_1.0.0_release_2021-03-09"));
    EXPECT_TRUE(QVVideoGeneral::updateInformation().startsWith(QStringLiteral("\n version:1.0.0 \n 1.")));
}

TEST(QVVideoGeneral, MainThreadHandlers)
{
    bool inline_ = false;
    QVVideoGeneral::mainTheadHandler([&] { inline_ = true; });
    EXPECT_TRUE(inline_) << "on the main thread the block runs at once";

    // Atomics, because the worker and the main thread both touch these flags.
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> waited{false};
    std::atomic<bool> done{false};
    // The blocks capture locals by reference. The wait below keeps them alive until done is set,
    // which is the last thing the blocks do.
    DispatchQueue::global()->async([&] {
        // The worker blocks here until the main thread has run the block, so the main thread must
        // keep serving its queue while it waits below.
        QVVideoGeneral::syncMainThreadHandler([&] { ranOnMain = DispatchQueue::isMainThread(); });
        waited = ranOnMain.load();  // the block ran before the call returned
        QVVideoGeneral::mainTheadHandler([&] { done = true; });
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(waited);
}

TEST(QVVideoGeneral, EditingIsRefusedForMissingFilesAndFlashVideo)
{
    int answers = 0;
    // Starts as the opposite of the expected answer, so a handler that is not called cannot pass
    // for a refusal.
    bool missing = true;
    QVVideoGeneral::isSupportEditWithVideoPath(QStringLiteral("/nonexistent.mp4"), [&](bool ok) {
        missing = ok;
        ++answers;
    });
    // Checked without waiting: for a missing file the answer arrives before the call returns, and
    // just once.
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(missing);

    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    bool plain = false;
    QVVideoGeneral::isSupportEditWithVideoPath(mp4, [&](bool ok) { plain = ok; });
    EXPECT_TRUE(plain);

    QV_REQUIRE_FIXTURE(swf, "flv1.swf");
    // The optional tells no answer yet from an answer of false; this answer may come after the
    // call has returned.
    std::optional<bool> flash;
    QVVideoGeneral::isSupportEditWithVideoPath(DecodeTest::copyToTemp(swf), [&](bool ok) {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        flash = ok;
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return flash.has_value(); }, 10000));
    EXPECT_FALSE(*flash);
}

} // namespace
