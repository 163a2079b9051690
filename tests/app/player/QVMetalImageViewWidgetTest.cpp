#include "app/player/QVMetalImageViewWidget.h"

#include <thread>

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "QuadrantPicture.h"
#include "metal/QVMetalImageView.h"

using metaltest::Rgba;

namespace {

struct Probe {
    double fx, fy; // position as a fraction of the widget's width and height
    Rgba expected;
};

struct PlacementCase {
    int64_t mode;
    std::vector<Probe> probes;
};

constexpr Rgba kBlack{0, 0, 0, 255};

Rgba pixelAt(const QImage& image, double fx, double fy)
{
    const QRgb p = image.pixel(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)));
    return {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
}

} // namespace

// An 80 x 40 picture in a 100 x 100 widget (a 170 x 170 drawable), rendered off the GUI thread and grabbed.
TEST(QVMetalImageViewWidget, TestPatternIsDrawnUprightAndPlacedByTheContentMode)
{
    const PlacementCase cases[] = {
        {0, {{0.02, 0.02, metaltest::kRed}, {0.98, 0.02, metaltest::kGreen}, {0.02, 0.98, metaltest::kBlue},
             {0.98, 0.98, metaltest::kWhite}}},
        // Fit: bars above and below, the picture over the middle half of the height.
        {1, {{0.02, 0.02, kBlack}, {0.98, 0.98, kBlack}, {0.02, 0.3, metaltest::kRed}, {0.98, 0.3, metaltest::kGreen},
             {0.02, 0.7, metaltest::kBlue}, {0.98, 0.7, metaltest::kWhite}}},
        // Fill: the middle half of the width covers the whole widget.
        {2, {{0.02, 0.02, metaltest::kRed}, {0.98, 0.02, metaltest::kGreen}, {0.02, 0.98, metaltest::kBlue},
             {0.98, 0.98, metaltest::kWhite}}},
        // Actual size against the bottom-left corner: 80 x 40 drawable pixels are 47 x 23.5 points.
        {9, {{0.02, 0.98, metaltest::kBlue}, {0.44, 0.98, metaltest::kWhite}, {0.02, 0.8, metaltest::kRed},
             {0.02, 0.02, kBlack}, {0.98, 0.98, kBlack}, {0.6, 0.9, kBlack}}},
    };
    for (const PlacementCase& c : cases) {
        auto view = QVMetalImageView::initWithFrame(QRectF(0, 0, 100, 100));
        ASSERT_TRUE(view);
        QVMetalImageViewWidget widget(view);
        widget.resize(100, 100);
        widget.show();
        ASSERT_TRUE(QVTest::waitUntil([&] { return view->drawableSize() == QSize(170, 170); }));
        view->setMetalContentMode(c.mode);
        auto picture = metaltest::quadrantPicture(80, 40);
        std::atomic<bool> drawn{false};
        std::thread producer([&] {
            view->setInputTexture(picture, 0, nullptr);
            view->renderToTextureAtTime(QVMediaTime::invalid(), {}, 0,
                                        [&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { drawn = true; });
        });
        producer.join();
        ASSERT_TRUE(QVTest::waitUntil([&] { return drawn.load(); })) << "mode " << c.mode;
        ASSERT_TRUE(QVTest::waitUntil([&] { return view->presentedTexture() != nullptr; }));
        const QImage grabbed = widget.grab().toImage();
        ASSERT_EQ(grabbed.size(), QSize(100, 100));
        for (const Probe& p : c.probes) {
            const Rgba got = pixelAt(grabbed, p.fx, p.fy);
            EXPECT_TRUE(metaltest::near(got, p.expected, 24))
                << "mode " << c.mode << " at (" << p.fx << ", " << p.fy << "): " << got.r << "," << got.g << ","
                << got.b << "," << got.a;
        }
    }
}

TEST(QVMetalImageViewWidget, ResizeRelaysOutTheView)
{
    auto view = QVMetalImageView::initWithFrame(QRectF(0, 0, 50, 50));
    ASSERT_TRUE(view);
    auto widget = std::make_unique<QVMetalImageViewWidget>(view);
    widget->resize(400, 300);
    widget->show();
    ASSERT_TRUE(QVTest::waitUntil([&] { return view->drawableSize() == QSize(680, 510); }));
    EXPECT_EQ(view->outputSize(), QSizeF(400, 300));
    // A drawing presented after the widget went away reaches no widget.
    view->setInputTexture(metaltest::quadrantPicture(4, 4), 0, nullptr);
    view->processImageWithHander(nullptr);
    widget.reset();
    EXPECT_TRUE(QVTest::waitUntil([&] { return view->presentedTexture() != nullptr; }));
}
