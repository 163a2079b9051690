// One frame's road through the layer nodes on the CPU device: 4:2:0 colour bars -> source node -> YUV to
// RGB -> tailoring -> placement on a canvas -> merge over a background -> YUV output. The bars come back
// within two code values, and the RGB stage agrees with swscale's conversion of the same planes.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "LayerTestSupport.h"
#include "av/PixelBuffer.h"
#include "filters/QVMetalImageCanvasFilter.h"
#include "filters/QVMetalImageTailoringFilter.h"
#include "filters/QVMetalImageTwoMergeFilter.h"
#include "metal/QVMetalImageRGB2YUVFilter.h"
#include "metal/QVMetalImageYUV2RGBFilter.h"

using namespace layertest;

namespace {

// Eight bars of 16 columns each. Both sizes are even, so the 4:2:0 chroma planes are exactly 64 by
// 32.
constexpr int kRoadW = 128, kRoadH = 64;

// One test parameter: how the source planes are encoded and how many bits a sample has.
struct RoadCase {
    gpu::YCbCrEncoding encoding;
    int bits;
};

// Builds names such as BT709Limited10Bit. They become part of the test names, where GoogleTest
// accepts no spaces or dashes, and they have to differ between cases.
std::string nameOf(const RoadCase& c)
{
    return std::string(c.encoding.matrix == gpu::YCbCrMatrix::BT709 ? "BT709" : "BT601")
           + (c.encoding.fullRange ? "Full" : "Limited") + std::to_string(c.bits) + "Bit";
}

// GoogleTest finds this by argument-dependent lookup, so a failure prints the case's name instead
// of its raw bytes.
void PrintTo(const RoadCase& c, std::ostream* os)
{
    *os << nameOf(c);
}

class LayerRoad : public ::testing::TestWithParam<RoadCase> {};

// The encoding travels with the planes, as the same bytes give other colours under another matrix
// or range. The sample layout is barPlanes' default, unlike the one swscaleBGRA asks for.
std::shared_ptr<QVMetalImageInput> barSource(const RoadCase& c)
{
    const Planes p = barPlanes(kRoadW, kRoadH, c.encoding, c.bits);
    auto source = QVMetalImageInput::create();
    source->loadTextureTextureSize(QSizeF(kRoadW, kRoadH), p.y, p.u, p.v, c.encoding);
    return source;
}

// swscale's BGRA of the same planes (10-bit as plain 10-bit samples).
std::vector<uint8_t> swscaleBGRA(const RoadCase& c)
{
    const Planes p = barPlanes(kRoadW, kRoadH, c.encoding, c.bits, false);
    // The P10LE format expects each sample in the low ten bits of a little-endian 16-bit word,
    // which is why the planes above are made with false.
    const AVPixelFormat in = c.bits > 8 ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
    SwsContext* ctx = sws_getContext(kRoadW, kRoadH, in, kRoadW, kRoadH, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    // ASSERT cannot be used in a function that returns a value. The empty result makes the size
    // check in the calling test fail before any pixel is indexed.
    EXPECT_TRUE(ctx);
    if (!ctx) return {};
    const int* coeffs = sws_getCoefficients(c.encoding.matrix == gpu::YCbCrMatrix::BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // Source range follows the case and the RGB side is full range; 0 is neutral brightness, and 1
    // << 16 is 1.0 in 16.16 fixed point for contrast and saturation. Without this call swscale
    // would convert with its own default matrix, whatever the case says.
    sws_setColorspaceDetails(ctx, coeffs, c.encoding.fullRange ? 1 : 0, coeffs, 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> out(size_t(kRoadW) * kRoadH * 4);
    const int bps = c.bits > 8 ? 2 : 1;
    const uint8_t* src[3] = {reinterpret_cast<const uint8_t*>(p.y.constData()),
                             reinterpret_cast<const uint8_t*>(p.u.constData()),
                             reinterpret_cast<const uint8_t*>(p.v.constData())};
    // Strides count bytes, not samples: 128, 64, 64 for 8-bit planes and 256, 128, 128 for 10-bit
    // ones.
    const int srcStride[3] = {kRoadW * bps, kRoadW / 2 * bps, kRoadW / 2 * bps};
    uint8_t* dst[1] = {out.data()};
    const int dstStride[1] = {kRoadW * 4};
    sws_scale(ctx, src, srcStride, 0, kRoadH, dst, dstStride);
    sws_freeContext(ctx);
    return out;
}

// The centre column of each bar.
int barCentre(int bar)
{
    // Bar 0 gives column 8, bar 3 gives 56 and bar 7 gives 120. Staying 8 columns from the bar's
    // edges keeps chroma interpolation between neighbouring bars out of the comparison.
    return bar * (kRoadW / 8) + kRoadW / 16;
}

} // namespace

TEST_P(LayerRoad, RGBStageMatchesSwscale)
{
    const RoadCase c = GetParam();
    auto source = barSource(c);
    auto toRGB = QVMetalImageYUV2RGBFilter::create();
    ASSERT_TRUE(source && toRGB);
    source->addTarget(toRGB);
    Frames frames;
    source->processImageWithHander(frames.hander());
    // The planes are converted asynchronously, so the node's data is read only after the frame
    // callback.
    ASSERT_TRUE(frames.waitFor(1));
    const QByteArray ours = toRGB->data();
    const std::vector<uint8_t> theirs = swscaleBGRA(c);
    ASSERT_EQ(size_t(ours.size()), theirs.size());
    for (int bar = 0; bar < 8; ++bar)
        for (int row : {1, kRoadH / 2, kRoadH - 2}) {
            // Byte offset of a BGRA pixel: row 32 in bar 3 is (32 * 128 + 56) * 4 = 16608. The
            // loop below compares alpha too.
            const size_t at = (size_t(row) * kRoadW + size_t(barCentre(bar))) * 4;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(int(uint8_t(ours[qsizetype(at) + k])), int(theirs[at + size_t(k)]), 2)
                    << "bar " << bar << " row " << row << " channel " << k;
        }
}

TEST_P(LayerRoad, BarsComeBackThroughTheWholeRoad)
{
    const RoadCase c = GetParam();
    auto source = barSource(c);
    auto toRGB = QVMetalImageYUV2RGBFilter::create();
    auto tailor = QVMetalImageTailoringFilter::create();
    auto canvas = QVMetalImageCanvasFilter::create();
    auto merge = QVMetalImageTwoMergeFilter::create();
    auto output = QVMetalImageRGB2YUVFilter::create();
    // If the layer failed to cover the canvas, this colour would show in the output codes.
    auto background = flatSource(kRoadW, kRoadH, {40, 80, 120, 255});
    ASSERT_TRUE(source && toRGB && tailor && canvas && merge && output && background);

    tailor->setIsAutoFit(true);
    // Frame, centre anchor, identity transform and full alpha together place the layer over the
    // whole canvas at its own size, so each bar stays in the columns that barCentre samples.
    canvas->setProjectSize(QSizeF(kRoadW, kRoadH));
    canvas->updateOutputSize(QSizeF(kRoadW, kRoadH));
    canvas->setFrame(QRectF(0, 0, kRoadW, kRoadH));
    canvas->setAnchor(QPointF(0.5, 0.5));
    canvas->setRenderTransform(QTransform());
    canvas->setIsFill(true);
    canvas->setAlpha(1);
    merge->setAutoSize(false);
    merge->updateOutputSize(QSizeF(kRoadW, kRoadH));
    merge->disableThirdFrameCheck();
    // Matrix and range follow the source, but the output planes hold 8-bit samples, so 10-bit
    // cases are also compared with 8-bit codes.
    const gpu::YCbCrEncoding written{c.encoding.matrix, c.encoding.fullRange};
    output->setOutputEncoding(written);

    source->addTarget(toRGB);
    toRGB->addTarget(tailor);
    tailor->addTarget(canvas);
    // Slot 0 is the picture underneath and slot 1 the layer on top. Swapping them would hide the
    // bars behind the flat colour.
    background->addTarget(merge, 0);
    canvas->addTarget(merge, 1);
    merge->addTarget(output);

    Frames frames;
    // Both pushes share one counter. The merge holds back until slot 1 has its frame too, so the
    // count stays 0 here and reaches 1 after the second push.
    background->processImageWithHander(frames.hander());
    EXPECT_EQ(frames.count.load(), 0) << "the background alone does not finish the frame";
    source->processImageWithHander(frames.hander());
    ASSERT_TRUE(frames.waitFor(1));

    const QByteArray y = output->yData(), u = output->uData(), v = output->vData();
    ASSERT_EQ(y.size(), kRoadW * kRoadH);
    ASSERT_EQ(u.size(), kRoadW / 2 * kRoadH / 2);
    for (int bar = 0; bar < 8; ++bar) {
        const auto expected = codesOf(barColours()[size_t(bar)], written, 8);
        const int x = barCentre(bar);
        // Includes the outermost rows, so a gap at the top or bottom of the placed layer would be
        // noticed.
        for (int row : {0, kRoadH / 2, kRoadH - 1}) {
            EXPECT_NEAR(int(uint8_t(y[row * kRoadW + x])), expected[0], 2) << "Y of bar " << bar << " row " << row;
            // Chroma has half the size both ways: row 63 in bar 3 (x = 56) reads 31 * 64 + 28 =
            // 2012.
            EXPECT_NEAR(int(uint8_t(u[row / 2 * (kRoadW / 2) + x / 2])), expected[1], 2) << "Cb of bar " << bar;
            EXPECT_NEAR(int(uint8_t(v[row / 2 * (kRoadW / 2) + x / 2])), expected[2], 2) << "Cr of bar " << bar;
        }
    }
    // The handed-out buffer says how its planes were written.
    const auto pb = output->YUVPixelBuffer();
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->isFullRange(), c.encoding.fullRange);
    EXPECT_EQ(pb->colorMatrix(), c.encoding.matrix == gpu::YCbCrMatrix::BT709 ? ColorMatrix::BT709 : ColorMatrix::BT601);
    // Compares a pixel in row 0, so the buffer's row stride does not matter.
    EXPECT_EQ(pb->baseAddressOfPlane(0)[kRoadW / 2 * 0 + barCentre(3)], uint8_t(y[barCentre(3)]));
}

// Two matrices, two ranges and two bit depths make eight cases, and both tests above run for each.
INSTANTIATE_TEST_SUITE_P(Encodings, LayerRoad,
                         ::testing::Values(RoadCase{{gpu::YCbCrMatrix::BT601, false}, 8},
                                           RoadCase{{gpu::YCbCrMatrix::BT601, true}, 8},
                                           RoadCase{{gpu::YCbCrMatrix::BT709, false}, 8},
                                           RoadCase{{gpu::YCbCrMatrix::BT709, true}, 8},
                                           RoadCase{{gpu::YCbCrMatrix::BT601, false}, 10},
                                           RoadCase{{gpu::YCbCrMatrix::BT601, true}, 10},
                                           RoadCase{{gpu::YCbCrMatrix::BT709, false}, 10},
                                           RoadCase{{gpu::YCbCrMatrix::BT709, true}, 10}),
                         [](const auto& info) { return nameOf(info.param); });
