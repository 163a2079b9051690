/*
 * Checks the masks built by QVMaskView::initWithFrame for each type number: which class comes
 * back, and which pixels its maskImage covers. The shape tests work in two ways: probes at chosen
 * points demand full or zero alpha, and the alpha summed over the whole image must match the
 * shape's area worked out by geometry. Probe points are y-up while image rows run downwards, so a
 * shared helper flips them. A last test grabs the four shapes side by side on a white board.
 */
#include "app/editor/window/QVMaskView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include <QHBoxLayout>

#include "WidgetGrab.h"
#include "app/editor/window/EllipseMaskView.h"
#include "app/editor/window/PolygonView.h"
#include "app/editor/window/RoundMaskView.h"
#include "app/editor/window/TriangleView.h"

namespace {

// Alpha of the pixel holding the y-up point (x, y) of a mask image (its rows run top-down).
int alphaAt(const QImage& image, double x, double y)
{
    const int px = static_cast<int>(std::floor(x));
    // In an image 50 high, y 0 gives row 49 and y 48.5 gives row 1; y must lie from 0 up to, but
    // not including, the height.
    const int row = image.height() - 1 - static_cast<int>(std::floor(y));
    return qAlpha(image.pixel(px, row));
}

// A fractional coordinate picks the pixel around it: x 54.5 reads column 54.
struct Probe {
    double x, y;
    bool inside;
};

// Demands exactly 255 or 0, so probes must keep off pixels that an edge crosses, where smoothing
// may leave a value between.
void expectProbes(const QImage& image, std::initializer_list<Probe> probes)
{
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
        if (p.inside) EXPECT_EQ(alphaAt(image, p.x, p.y), 255);
        else EXPECT_EQ(alphaAt(image, p.x, p.y), 0);
    }
}

// Partly covered pixels count by their alpha, which keeps the share close to the true area along
// slanted edges. The image must not be empty, or this divides zero by zero.
double coveredShare(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum / (255.0 * image.width() * image.height());
}

TEST(QVMaskViewTest, TypeSelectsTheClass) {
    struct Case {
        qint32 type;
        // A reference, because type_info can't be copied; typeid's objects last until the program
        // ends.
        const std::type_info& cls;
    } cases[] = {{1, typeid(RoundMaskView)}, {2, typeid(EllipseMaskView)}, {3, typeid(TriangleView)},
                 {4, typeid(PolygonView)},   {0, typeid(QVMaskView)},      {7, typeid(QVMaskView)},
                 {-1, typeid(QVMaskView)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<QVMaskView> view = QVMaskView::initWithFrame(QRectF(5, 6, 30, 20), c.type);
        ASSERT_NE(view, nullptr);
        // Compares the dynamic type exactly, so for 0, 7 and -1 a subclass would fail too.
        EXPECT_EQ(typeid(*view), c.cls);
        EXPECT_EQ(view->geometry(), QRect(5, 6, 30, 20));
    }
}

TEST(QVMaskViewTest, OtherTypesGiveAFullyTransparentImageOfTheBoundsSize) {
    std::unique_ptr<QVMaskView> view = QVMaskView::initWithFrame(QRectF(0, 0, 40, 25), 7);
    const QImage image = view->maskImage();
    ASSERT_EQ(image.size(), QSize(40, 25));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(coveredShare(image), 0.0);
    // Type 1 does draw a shape, so the null image here comes from the zero width.
    EXPECT_TRUE(QVMaskView::initWithFrame(QRectF(0, 0, 0, 10), 1)->maskImage().isNull());
}

TEST(QVMaskViewTest, CircleSitsInTheCentredSquare) {
    const QImage image = QVMaskView::initWithFrame(QRectF(0, 0, 100, 60), 1)->maskImage();
    ASSERT_EQ(image.size(), QSize(100, 60));
    // Diameter 60 in the square from x 20 to 80, y 0 to 60.
    expectProbes(image, {{50, 30, true}, {21, 30, true}, {78, 30, true}, {50, 1, true}, {50, 58, true},
                         {18, 30, false}, {82, 30, false}, {22, 3, false}, {78, 57, false}});
    EXPECT_NEAR(coveredShare(image), M_PI * 30 * 30 / 6000, 0.005);
    // Opaque black where covered.
    EXPECT_EQ(QColor(image.pixel(50, 30)), QColor(Qt::black));
}

TEST(QVMaskViewTest, EllipseFillsTheBounds) {
    const QImage image = QVMaskView::initWithFrame(QRectF(0, 0, 100, 60), 2)->maskImage();
    expectProbes(image, {{50, 30, true}, {1, 30, true}, {98, 30, true}, {50, 1, true}, {50, 58, true},
                         {3, 3, false}, {97, 57, false}});
    // The ellipse's area is pi * 50 * 30 and the bounds' is 100 * 60, which leaves pi / 4.
    EXPECT_NEAR(coveredShare(image), M_PI / 4, 0.005);
}

TEST(QVMaskViewTest, TriangleApexAtTheTopCentreBaseAtTheBottom) {
    // At height y the triangle spans x from y to 100 - y: at 25 that is 25 to 75, so column 27 is
    // in and 24 is out.
    const QImage image = QVMaskView::initWithFrame(QRectF(0, 0, 100, 50), 3)->maskImage();
    EXPECT_NEAR(coveredShare(image), 0.5, 0.005);
    // y-up: wide at the bottom (the image's last row), narrow at the top (its first row).
    expectProbes(image, {{50, 48, true}, {45, 48, false}, {55, 48, false}, {1, 0, true}, {98, 0, true},
                         {2, 10, false}, {20, 10, true}, {27, 25, true}, {24, 25, false}, {22, 25, false}});
    // Read by raw row, without alphaAt's flip, so a mistake in that helper can't hide an
    // upside-down mask.
    EXPECT_EQ(qAlpha(image.pixel(2, 49)), 255) << "the base is the image's bottom row";
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
}

TEST(QVMaskViewTest, HexagonInTheCentredSquare) {
    const QImage image = QVMaskView::initWithFrame(QRectF(0, 0, 200, 100), 4)->maskImage();
    ASSERT_EQ(image.size(), QSize(200, 100));
    // s = 100 from x 50 to 150, k = 5.295: vertical sides at 55.295 and 144.705, corners at y 0, 25, 75, 100.
    expectProbes(image, {{100, 50, true}, {56, 50, true}, {143, 50, true}, {54.5, 50, false}, {145.5, 50, false},
                         {56, 26, true}, {56, 74, true}, {100, 2, true}, {100, 97, true}, {93, 2, false},
                         {93, 97, false}, {49, 50, false}, {151, 50, false}});
    // Area: the rectangle between the sides plus two triangles above and below it.
    const double k = 0.10590432388190468 * 50;
    // Each triangle is 89.41 wide and 25 high, so the pair adds 89.41 * 25; the total of about
    // 6706 is 0.335 of the 20000 pixels.
    const double area = (100 - 2 * k) * 50 + (100 - 2 * k) * 25;
    EXPECT_NEAR(coveredShare(image), area / 20000, 0.005);
}

TEST(QVMaskViewTest, Screenshots) {
    QWidget board;
    board.setAutoFillBackground(true);
    QPalette p = board.palette();
    p.setColor(QPalette::Window, Qt::white);
    board.setPalette(p);
    board.resize(460, 80);
    // Steps of 112 leave gaps of 12, and the last view ends at x 446, inside the board's 460.
    // Without release() the temporary pointer would delete each view before the grab.
    for (qint32 type = 1; type <= 4; ++type)
        QVMaskView::initWithFrame(QRectF(10 + (type - 1) * 112, 10, 100, 60), type, &board).release();
    ASSERT_TRUE(QVTest::grabWidget(board, QStringLiteral("editor_window"), QStringLiteral("mask_views")).ok());
}

} // namespace
