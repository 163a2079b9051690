/*
 * Checks the frame a watermark gets inside a picture, and the fit and scale helpers of
 * QVFrameTransitionTool. Both rest on fitting a shape whole into a box with its proportions kept.
 * The watermark tests set an image, a size class, a location and a space on a mark and then ask
 * for its frame; the tool's functions take plain numbers and need no setup.
 */
#include "render/QVWaterMark.h"

#include <gtest/gtest.h>

#include "render/QVFrameTransitionTool.h"

namespace {

TEST(QVWaterMarkTest, FrameBySizeClassAndLocation)
{
    struct Case {
        QSize image;
        int64_t sizeType;
        int32_t location;
        double space;
        QSizeF picture;
        QRectF expected;
    };
    // The size class picks a box as a share of the picture: a tenth for 0, a twentieth for 1, a
    // fifth for 2, the whole for 9 and -3. For class 0 the box is 192 x 108, so a 2:1 image gets
    // 192 x 96; location 3 then gives x = 1920 - 192 - 10 = 1718 and y = 10. Locations 7 and -1
    // stay at the origin and ignore the space.
    const Case cases[] = {
        {{200, 100}, 0, 3, 10, {1920, 1080}, {1718, 10, 192, 96}},
        {{200, 100}, 0, 0, 10, {1920, 1080}, {10, 974, 192, 96}},
        {{200, 100}, 0, 7, 10, {1920, 1080}, {0, 0, 192, 96}},
        {{200, 100}, 0, -1, 10, {1920, 1080}, {0, 0, 192, 96}},
        {{200, 100}, 0, 1, 10, {1920, 1080}, {1718, 974, 192, 96}},
        {{200, 100}, 0, 4, 10, {1920, 1080}, {1718, 974, 192, 96}},
        {{200, 100}, 0, 2, 10, {1920, 1080}, {10, 10, 192, 96}},
        {{100, 100}, 9, 2, 0, {1920, 1080}, {0, 0, 1080, 1080}},
        {{100, 100}, -3, 2, 0, {1920, 1080}, {0, 0, 1080, 1080}},
        {{100, 200}, 1, 2, 0, {1920, 1080}, {0, 0, 27, 54}},
        {{100, 100}, 2, 2, 0, {1000, 1000}, {0, 0, 200, 200}},
        // Nothing to fill: a zero box or a zero picture gives the zero rectangle.
        {{100, 100}, 0, 2, 0, {0, 1080}, {}},
    };
    for (const Case& c : cases) {
        QVWaterMark mark;
        QImage image(c.image, QImage::Format_RGBA8888);
        image.fill(Qt::white);
        mark.setImage(image);
        mark.setWaterSizeType(c.sizeType);
        mark.setLocation(c.location);
        mark.setSpace(c.space);
        EXPECT_EQ(mark.fetchFrameWithSize(c.picture), c.expected)
            << "size class " << c.sizeType << " location " << c.location;
    }
}

TEST(QVWaterMarkTest, SizeClassThreeAndNoImage)
{
    QVWaterMark mark;
    mark.setWaterSizeType(3);
    mark.setSizeScale({0.5, 0.25});
    mark.setLocation(2);
    EXPECT_EQ(mark.fetchFrameWithSize({1920, 1080}), QRectF());
    QImage image(QSize(300, 100), QImage::Format_RGBA8888);
    image.fill(Qt::white);
    mark.setImage(image);
    // The size scale gives class 3 its box, here 960 x 270; a 3:1 image fills the height and is
    // 270 x 3 = 810 wide.
    EXPECT_EQ(mark.fetchFrameWithSize({1920, 1080}), QRectF(0, 0, 810, 270));
    mark.setSizeScale({0, 0.25});
    EXPECT_EQ(mark.fetchFrameWithSize({1920, 1080}), QRectF());
}

TEST(QVFrameTransitionToolTest, FitRectangle)
{
    struct Case {
        QSizeF father, view;
        QRectF expected;
    };
    // The spare length is split evenly on both sides: 1000 x 1080 / 1920 = 562.5 high leaves (1000
    // - 562.5) / 2 = 218.75 above.
    const Case cases[] = {
        {{1000, 1000}, {1920, 1080}, {0, 218.75, 1000, 562.5}},
        {{1600, 900}, {1080, 1920}, {546.875, 0, 506.25, 900}},
        {{1600, 900}, {1600, 900}, {0, 0, 1600, 900}},
        {{1600, 900}, {0, 1920}, {}},
        {{0, 900}, {1080, 1920}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(QVFrameTransitionTool::fetchFitRectWithFatherSize(c.father, c.view), c.expected);
    EXPECT_EQ(QVFrameTransitionTool::baseFrameToViewFrame({10, 20, 30, 40}, 0.5), QRectF(5, 10, 15, 20));
    EXPECT_EQ(QVFrameTransitionTool::viewFrameToBaseFrame({5, 10, 15, 20}, 0.5), QRectF(10, 20, 30, 40));
    EXPECT_EQ(QVFrameTransitionTool::baseSizeToViewSize({30, 40}, 2), QSizeF(60, 80));
}

} // namespace
