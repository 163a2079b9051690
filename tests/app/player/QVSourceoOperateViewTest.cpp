#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/player/QVSourceoOperateView.h"

namespace {

// The overlay drawn into a transparent picture of its size, y up as the handle view paints it.
QImage draw(QVSourceoOperateView& overlay)
{
    QImage image(overlay.bounds().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setTransform(QTransform(1, 0, 0, -1, 0, image.height()));
    overlay.drawRect(painter);
    painter.end();
    return image;
}

bool isBlank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

} // namespace

TEST(QVSourceoOperateView, RefusedFramesAndTheUnselectedOverlay)
{
    QVSourceoOperateView overlay;
    overlay.setFrame({0, 0, 110, 60});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const QRectF& bad : {QRectF(0, 0, 1, 60), QRectF(0, 0, 110, 0.5), QRectF(nan, 0, 110, 60),
                              QRectF(std::numeric_limits<double>::infinity(), 0, 110, 60)}) {
        overlay.setFrame(bad);
        EXPECT_EQ(overlay.frame(), QRectF(0, 0, 110, 60));
    }
    overlay.setContentEdgeInsets(QVEdgeInsets::all(5));
    EXPECT_TRUE(isBlank(draw(overlay))) << "nothing is drawn while not selected";
    EXPECT_FALSE(overlay.hasPoints());

    overlay.setSelect(true);
    EXPECT_FALSE(isBlank(draw(overlay)));
    ASSERT_TRUE(overlay.hasPoints());
    // Bottom row, middle row, top row, each left to right, on the frame inset by 5.
    const auto& p = overlay.points();
    EXPECT_EQ(p[0], QPointF(5, 5));
    EXPECT_EQ(p[2], QPointF(105, 5));
    EXPECT_EQ(p[4], QPointF(55, 30));
    EXPECT_EQ(p[6], QPointF(5, 55));
    EXPECT_EQ(p[8], QPointF(105, 55));
}
