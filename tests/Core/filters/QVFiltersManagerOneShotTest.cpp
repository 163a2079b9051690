/*
 * Checks how QVFiltersManager turns a type number into a node and how its static calls filter a
 * single picture. Nodes for the video effects belong to a manager object and are reused, while the
 * picture calls need no manager and deliver through a handler. Each picture test passes the
 * handler of a Result, waits for the image and compares it with the input.
 */
#include "filters/QVFiltersManager.h"

#include <gtest/gtest.h>

#include "ColorFilterTestSupport.h"
#include "filters/QVMetalImageWipeFilters.h"
#include "metal/QVMetalImageOutput.h"

namespace {

// The static cast does no check, so the node must really be a QVMetalImageOutput. A null node
// gives a readable text in the failure message and no crash.
QString classOf(const QVMetalImageNode& node)
{
    return node ? std::static_pointer_cast<QVMetalImageOutput>(node)->className() : QStringLiteral("(none)");
}

using Result = filtertest::ImageResult;

// Detail everywhere, so that any move or mix of pixels shows.
QImage detailedPicture(int w = 64, int h = 48)
{
    // Pixel (10, 10), for example, gets red 480 % 256 = 224, green 340 % 256 = 84 and blue 700 %
    // 256 = 188. The colors are opaque, so the premultiplied format stores them unchanged.
    QImage p(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (y * 29 + x * 5) % 256, (x * y * 7) % 256));
    return p;
}

} // namespace

TEST(QVFiltersManagerOneShotTest, EveryTypeMakesTheNodeOfItsRow)
{
    struct Row {
        int type;
        const char* node;
    };
    // Types 21, 25, 39 and 47 give the plain pass-through node here, although a filter source of
    // the same type builds a node of its own class.
    const Row rows[] = {
        {1, "QVMetalImageCustomFilter01"}, {8, "QVMetalImageCustomFilter08"},  {9, "QVMetalImageCustomFilter09"},
        {10, "QVMetalImageCustomFilter10"}, {11, "QVMetalImageLookupFilter"},  {20, "QVMetalImageLookupFilter"},
        {21, "QVMetalImageOutput"},         {22, "QVMetalImageReliefFilter"},  {23, "QVMetalImageRadialBlurFilter"},
        {24, "QVMetalImageLinearBlurFilter"}, {25, "QVMetalImageOutput"},      {26, "QVMetalImageFlipFilter"},
        {27, "QVMetalImageMirrorFilter"},   {28, "QVMetalImageMosaicFilter"},  {29, "QVMetalImageTriangleFilter"},
        {30, "QVMetalImageNeonFilter"},     {31, "QVMetalImageGhostFilter"},   {32, "QVMetalImageSwirlFilter"},
        {33, "QVMetalImageFishEyeFilter"},  {34, "QVMetalImageWaveFilter"},    {35, "QVMetalImageWhirlpoolFilter"},
        {36, "QVMetalImageGlitchFilter"},   {37, "QVMetalImageTVWallFilter"},  {38, "QVMetalImageVideoWallFilter"},
        {39, "QVMetalImageOutput"},         {0, "QVMetalImageOutput"},         {47, "QVMetalImageOutput"},
        {-7, "QVMetalImageOutput"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(classOf(QVFiltersManager::cutsomFilterWithFilterType(r.type)), QLatin1String(r.node)) << r.type;
        EXPECT_EQ(classOf(QVFiltersManager::cutsomFilterWithFilterType(r.type, 0.5f)), QLatin1String(r.node)) << r.type;
    }
}

TEST(QVFiltersManagerOneShotTest, VideoEffectNodesAreKeptAndSetFromTheAspect)
{
    QVFiltersManager manager;
    // The stored value differs from the given one only for type 49, which holds 1.5 as 1.0. Type
    // 51 keeps its 2.0, so that limit does not apply to every effect.
    const struct {
        int type;
        const char* node;
        float aspect, stored;
    } rows[] = {{47, "QVMetalImageOpening01", 0.25f, 0.25f},
                {48, "QVMetalImageOpening02", 0.5f, 0.5f},
                {49, "QVMetalImageHorizontalClosing", 1.5f, 1.0f},
                {50, "QVMetalImageVerticleOpeningFilter", 0.75f, 0.75f},
                {51, "QVMetalImageShakeFilter", 2.0f, 2.0f}};
    for (const auto& r : rows) {
        const auto node = manager.animationVideoEffectWithAspect(r.aspect, r.type);
        EXPECT_EQ(classOf(node), QLatin1String(r.node)) << r.type;
        auto* wipe = dynamic_cast<QVMetalImageWipeBase*>(node.get());
        ASSERT_TRUE(wipe) << r.type;
        EXPECT_EQ(wipe->aspectRatio(), r.stored) << r.type;
        // Has to come after the aspect check, because this call works on the same node with
        // another aspect.
        EXPECT_EQ(manager.animationVideoEffectWithAspect(0.1f, r.type), node) << "kept for the next use";
    }
    EXPECT_EQ(manager.opening01Filter(), manager.animationVideoEffectWithAspect(0, 47));
    auto* shake = dynamic_cast<QVMetalImageShakeFilter*>(manager.shakeFilter().get());
    ASSERT_TRUE(shake);
    // Set to the opposite first, so the true below can only come from the call for type 51.
    shake->setIsHorizental(false);
    manager.animationVideoEffectWithAspect(0.5f, 51);
    EXPECT_TRUE(shake->isHorizental()) << "type 51 shakes sideways";
    const auto other = manager.animationVideoEffectWithAspect(0.5f, 46);
    EXPECT_EQ(classOf(other), QLatin1String("QVMetalImageOutput"));
    // The first node is still held by other, so a new one cannot happen to get the same address.
    EXPECT_NE(manager.animationVideoEffectWithAspect(0.5f, 46), other) << "a new pass-through node every time";
}

// Every type that makes a node of its own changes the picture and hands it back at its size; the
// pass-through types hand it back unchanged.
TEST(QVFiltersManagerOneShotTest, PicturesComeBackAtTheirSize)
{
    const QImage picture = detailedPicture(64, 48);
    std::vector<int> changing;
    // Not 25 (pass-through) nor 36: the glitch's first render index shows the frame as it is.
    for (int type = 1; type <= 38; ++type)
        if (type != 25 && type != 36) changing.push_back(type);
    for (int type : {47, 48, 49, 50, 51}) changing.push_back(type);
    for (int type : changing) {
        Result r;
        // Types 21 and 47 to 51 must change the picture here, although cutsomFilterWithFilterType
        // gives a pass-through node for 21 and 47. This call therefore does not rely on that
        // function alone.
        QVFiltersManager::filterWithImage(picture, type, 0.3, r.handler());
        const QImage out = r.wait();
        EXPECT_EQ(out.size(), picture.size()) << type;
        // A difference of 4 or less does not count as a change, while the pass-through types below
        // must match exactly.
        EXPECT_GT(filtertest::maxDifference(out, picture), 4) << "type " << type;
    }
    for (int type : {0, 25, 39, 46, -7}) {
        Result r;
        QVFiltersManager::filterWithImage(picture, type, 0.5, r.handler());
        EXPECT_EQ(filtertest::maxDifference(r.wait(), picture), 0) << type;
    }
    // A wipe at its end shows the whole picture.
    Result full;
    // For a wipe the number acts as its progress: at 0.3 type 47 changed the picture above, at 1.0
    // nothing is covered any more.
    QVFiltersManager::filterWithImage(picture, 47, 1.0, full.handler());
    EXPECT_EQ(filtertest::maxDifference(full.wait(), picture), 0);
    // Through the intensity form the beautify type renders nothing; the video effects take it as the aspect.
    Result beautify;
    // The same type changed the picture through filterWithImage above, so the two calls are not
    // interchangeable for it.
    QVFiltersManager::filterWithImageIntensity(picture, 21, 1.0, beautify.handler());
    EXPECT_EQ(filtertest::maxDifference(beautify.wait(), picture), 0);
    Result wipe;
    QVFiltersManager::filterWithImageIntensity(picture, 48, 1.0, wipe.handler());
    EXPECT_EQ(filtertest::maxDifference(wipe.wait(), picture), 0);
}

TEST(QVFiltersManagerOneShotTest, MosaicCoversTheWholePicture)
{
    const QImage picture = detailedPicture(72, 54);
    for (int type : {0, 1, 2, 4}) {
        Result r;
        QVFiltersManager::filterMosaicImage(picture, type, r.handler());
        const QImage out = r.wait();
        // Ends the test on a wrong size, since the corner points below are valid only for a 72 by
        // 54 picture. Each lies 3 pixels in from its edges, as 71 - 68 = 3 and 53 - 50 = 3.
        ASSERT_EQ(out.size(), picture.size()) << type;
        // Changed in every corner, not only in the default rectangle near the top left.
        for (const QPoint p : {QPoint(3, 3), QPoint(68, 3), QPoint(3, 50), QPoint(68, 50)}) {
            const QRgb a = out.pixel(p), b = picture.pixel(p);
            // Adds up the distances of the three channels, so differences of 3, 2 and 1 give 6 and
            // are still too few.
            EXPECT_GT(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 6)
                << "type " << type << " at " << p.x() << "," << p.y();
        }
    }
}
