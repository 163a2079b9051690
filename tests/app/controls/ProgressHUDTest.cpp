// The busy overlay, its spinner and its ring.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/QJActivityIndicator.h"
#include "controls/widgets/QJProgressHUD.h"
#include "controls/widgets/QJProgressIndicator.h"

namespace {

// Every test starts and ends with the shared overlay hidden and in its default counting mode.
class ProgressHUD : public ::testing::Test {
protected:
    void SetUp() override { settle(); }
    void TearDown() override
    {
        QJProgressHUD::instance().setKeepActivityCount(false);
        QJProgressHUD::dismiss();
        settle();
    }
    static void settle()
    {
        ASSERT_TRUE(QVTest::waitUntil([] {
            const QJProgressHUD& hud = QJProgressHUD::instance();
            return !hud.animatingShow() && !hud.displaying();
        }));
    }
    static bool shownAndStill()
    {
        const QJProgressHUD& hud = QJProgressHUD::instance();
        return hud.displaying() && !hud.animatingShow();
    }
};

TEST(QJProgressHUDLayout, BoxIsTheIndicatorWithPaddingAndTheStatusUnderIt)
{
    // No status: the 40 x 40 indicator with 10 on every side.
    const QJProgressHUD::BoxLayout empty = QJProgressHUD::layoutBox(0, 0, false, 10, QSizeF(40, 40));
    EXPECT_EQ(empty.size, QSizeF(60, 60));
    EXPECT_EQ(empty.indicator, QRectF(10, 10, 40, 40));
    EXPECT_EQ(empty.label.height(), 0);

    // A status 42 wide and 15 high: the box is the text + 25 wide, the label at the bottom, the indicator a
    // third of the padding above it.
    const QJProgressHUD::BoxLayout loading = QJProgressHUD::layoutBox(42, 15, true, 10, QSizeF(40, 40));
    EXPECT_DOUBLE_EQ(loading.size.width(), 67);
    EXPECT_EQ(loading.label, QRectF(10, 10, 47, 23));
    EXPECT_DOUBLE_EQ(loading.indicator.x(), 13.5);
    EXPECT_NEAR(loading.indicator.y(), 10 + 23 + 10.0 / 3, 1e-9);
    EXPECT_NEAR(loading.size.height(), loading.indicator.y() + 40 + 10 + 10.0 / 3, 1e-9);

    // A short text still makes the box at least 60 wide; a long one is held to 250 by the tallest label that
    // leaves room for the indicator.
    EXPECT_DOUBLE_EQ(QJProgressHUD::layoutBox(10, 15, true, 10, QSizeF(40, 40)).size.width(), 60);
    const QJProgressHUD::BoxLayout huge = QJProgressHUD::layoutBox(900, 400, true, 10, QSizeF(40, 40));
    EXPECT_DOUBLE_EQ(huge.size.width(), 250);
    EXPECT_DOUBLE_EQ(huge.label.height(), 180 - 40 - 15);
}

TEST_F(ProgressHUD, LoadingIsCentredDimsTheViewAndSwallowsItsClicks)
{
    ScopedTextMeasurer fixed(std::make_unique<FixedTextMeasurer>(0.5, 1.25)); // 6 x 15 at 12 points
    QWidget window;
    window.resize(400, 300);
    auto* button = new QPushButton(QStringLiteral("Paste"), &window);
    button->setGeometry(150, 130, 100, 40); // under the box
    auto* corner = new QPushButton(QStringLiteral("Corner"), &window);
    corner->setGeometry(0, 0, 60, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(corner, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QJProgressHUD::showStatus(QStringLiteral("Loading"), &window);
    QJProgressHUD& hud = QJProgressHUD::instance();
    EXPECT_TRUE(hud.animatingShow());
    EXPECT_EQ(hud.activityCount(), 1u);
    ASSERT_TRUE(QVTest::waitUntil(shownAndStill));
    EXPECT_EQ(hud.boxOpacity(), 0.9);
    EXPECT_DOUBLE_EQ(hud.pSize().width(), 7 * 6 + 25);
    const QRect box = hud.MainHUD()->geometry();
    EXPECT_NEAR(box.center().x(), 200, 1);
    EXPECT_NEAR(box.center().y(), 150, 1);
    EXPECT_TRUE(hud.activityIndicator()->isVisible());
    EXPECT_FALSE(hud.progressIndicator()->isVisible());
    EXPECT_LT(hud.activityIndicator()->geometry().bottom(), hud.label()->geometry().top()); // spinner above text
    EXPECT_EQ(hud.geometry(), window.rect());

    // Clicks through the window land on the overlay, whether over the box or not.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(clicks, 0);
    // Dimmed to 40 % black: the window's ground under the corner of the overlay.
    const QImage shot = window.grab().toImage();
    const QColor ground = window.palette().color(QPalette::Window);
    const QColor dimmed = shot.pixelColor(390, 290);
    EXPECT_NEAR(dimmed.red(), ground.red() * 0.6, 2);

    QJProgressHUD::dismiss();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !hud.displaying(); }));
    EXPECT_EQ(hud.parentWidget(), nullptr);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(clicks, 1); // the button takes clicks again
}

TEST_F(ProgressHUD, CountsShowsAndHidesByTheCountingMode)
{
    QWidget view;
    view.resize(300, 200);
    QJProgressHUD& hud = QJProgressHUD::instance();
    const std::uint64_t before = hud.activityCount(); // hides never reset the count

    // A show without a view changes nothing.
    QJProgressHUD::showStatus(QStringLiteral("x"), nullptr);
    EXPECT_FALSE(hud.displaying());
    EXPECT_EQ(hud.activityCount(), before);

    // Default mode: a second show only re-lays out and counts; one dismiss hides.
    QJProgressHUD::showStatus(QString(), &view);
    ASSERT_TRUE(QVTest::waitUntil(shownAndStill));
    QJProgressHUD::showStatus(QStringLiteral("Loading"), &view);
    EXPECT_FALSE(hud.animatingShow()); // no second fade
    EXPECT_EQ(hud.activityCount(), before + 2);
    EXPECT_EQ(hud.parentView(), &view);
    QJProgressHUD::dismiss();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !hud.displaying(); }));
    EXPECT_EQ(hud.activityCount(), before + 2);

    // Counting mode: from a count of 0, two shows need two dismisses; a pop at 0 stays at 0.
    while (hud.activityCount() > 0) QJProgressHUD::popActivity();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !hud.displaying() && !hud.animatingShow(); }));
    QJProgressHUD::popActivity();
    EXPECT_EQ(hud.activityCount(), 0u);
    hud.setKeepActivityCount(true);
    QJProgressHUD::showStatus(QString(), &view);
    QJProgressHUD::showStatus(QString(), &view);
    ASSERT_TRUE(QVTest::waitUntil(shownAndStill));
    QJProgressHUD::dismiss();
    EXPECT_EQ(hud.activityCount(), 1u);
    EXPECT_FALSE(hud.animatingShow());
    QVTest::pumpFor(300);
    EXPECT_TRUE(hud.displaying());
    QJProgressHUD::dismiss();
    EXPECT_TRUE(hud.animatingShow()); // the hide has begun
    ASSERT_TRUE(QVTest::waitUntil([&] { return !hud.displaying(); }));
}

TEST_F(ProgressHUD, AShowDuringTheHideKeepsTheOverlayUp)
{
    QWidget view;
    view.resize(300, 200);
    QJProgressHUD& hud = QJProgressHUD::instance();
    QJProgressHUD::showStatus(QStringLiteral("Loading"), &view);
    ASSERT_TRUE(QVTest::waitUntil(shownAndStill));
    QJProgressHUD::dismiss();
    ASSERT_TRUE(hud.animatingShow());
    QJProgressHUD::showStatus(QStringLiteral("Loading"), &view); // well within 0.15 s
    ASSERT_TRUE(QVTest::waitUntil([&] { return !hud.animatingShow(); }));
    QVTest::pumpFor(300);
    EXPECT_TRUE(hud.displaying());
    EXPECT_EQ(hud.boxOpacity(), hud.pAlpha());
    EXPECT_EQ(hud.parentWidget(), &view);

    // A dismiss with nothing shown ends hidden.
    QJProgressHUD::dismiss();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !hud.displaying(); }));
    QJProgressHUD::dismiss();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !hud.animatingShow(); }));
    EXPECT_FALSE(hud.displaying());
}

TEST_F(ProgressHUD, ACoveredViewThatGoesTakesTheOverlayAndTheNextUseMakesANewOne)
{
    {
        QWidget view;
        view.resize(200, 200);
        QJProgressHUD::showStatus(QString(), &view);
        ASSERT_TRUE(QVTest::waitUntil(shownAndStill));
    }
    QWidget other;
    other.resize(200, 200);
    QJProgressHUD::showStatus(QStringLiteral("Loading"), &other);
    EXPECT_EQ(QJProgressHUD::instance().parentWidget(), &other);
    ASSERT_TRUE(QVTest::waitUntil(shownAndStill));
}

TEST(QJActivityIndicator, FadesForTwelveTicksAfterStopWithoutANewHead)
{
    QJActivityIndicator spinner;
    spinner.resize(40, 40);
    spinner.startAnimation();
    ASSERT_TRUE(spinner.isAnimating());
    EXPECT_EQ(spinner.position(), 1);
    spinner.updateFrame();
    EXPECT_EQ(spinner.position(), 0);
    spinner.updateFrame();
    EXPECT_EQ(spinner.position(), 11); // the head steps to lower indices, wrapping
    EXPECT_EQ(spinner.finColors()[11].alphaF(), 1.0);
    EXPECT_NEAR(spinner.finColors()[0].alphaF(), 0.85, 1e-3);

    spinner.stopAnimation();
    EXPECT_TRUE(spinner.isAnimating());
    int ticks = 0;
    while (spinner.isAnimating() && ticks < 100) {
        spinner.updateFrame();
        ++ticks;
        double brightest = 0;
        for (const QColor& c : spinner.finColors()) brightest = std::max<double>(brightest, c.alphaF());
        EXPECT_LT(brightest, 0.86) << ticks; // no fin lit again
    }
    EXPECT_EQ(ticks, 12);
    for (const QColor& c : spinner.finColors()) EXPECT_NEAR(c.alphaF(), 0.15, 0.011);

    // A start while fading restarts at once.
    spinner.startAnimation();
    spinner.stopAnimation();
    spinner.startAnimation();
    EXPECT_FALSE(spinner.isFadingOut());
    EXPECT_EQ(spinner.position(), 1);
}

TEST(QJProgressIndicator, HalfARingRunsClockwiseFromTwelveToSix)
{
    const QJBezierPath circle = QJProgressIndicator::createCirclePathWithCenter(QPointF(20, 20), 14, 72);
    ASSERT_EQ(circle.elementCount(), 73); // move, 71 lines, back to the start
    const QPointF top = circle.elements()[0].points[0];
    EXPECT_NEAR(top.x(), 14, 1e-4);
    EXPECT_NEAR(top.y(), 28, 1e-4); // y-up: the top of the ring's own box
    const QPointF next = circle.elements()[1].points[0];
    EXPECT_GT(next.x(), top.x()); // 85 degrees: to the right, so clockwise
    EXPECT_EQ(circle.elements()[72].points[0], top);

    QWidget host;
    host.setAutoFillBackground(true);
    QPalette p = host.palette();
    p.setColor(QPalette::Window, Qt::black);
    host.setPalette(p);
    host.resize(40, 40);
    auto* ring = new QJProgressIndicator(&host);
    ring->setGeometry(0, 0, 40, 40);
    ring->sizeToFit();
    EXPECT_EQ(ring->ringRadius(), 14);
    ring->showProgress(0.5f);
    ASSERT_TRUE(ring->ringLayer());
    EXPECT_EQ(ring->ringLayer()->strokeEnd, 0.5);
    EXPECT_EQ(ring->backgroundRingLayer()->strokeEnd, 1.0);
    const QImage shot = host.grab().toImage();
    // On the ring's centre line (radius 14): white on the right half, grey on the left.
    EXPECT_GT(qGray(shot.pixel(34, 20)), 240);
    EXPECT_GT(qGray(shot.pixel(20, 34)), 100); // 6 o'clock: the arc's end or the grey ring
    const int left = qGray(shot.pixel(6, 20));
    EXPECT_GT(left, 60);
    EXPECT_LT(left, 200);

    ring->showProgress(-1);
    EXPECT_FALSE(ring->ringLayer());
    EXPECT_FALSE(ring->backgroundRingLayer());
    const QImage cleared = host.grab().toImage();
    EXPECT_EQ(qGray(cleared.pixel(34, 20)), 0);
    EXPECT_EQ(qGray(cleared.pixel(6, 20)), 0);
}

TEST_F(ProgressHUD, GrabbedWithSpinnerAndWithRing)
{
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(360, 240);
    auto* label = new QLabel(QStringLiteral("Paste a video link"), &window);
    label->setGeometry(20, 20, 200, 24);
    QJProgressHUD& hud = QJProgressHUD::instance();
    QJProgressHUD::showStatus(QStringLiteral("Loading"), &window);
    ASSERT_TRUE(QVTest::waitUntil(shownAndStill));
    for (int i = 0; i < 5; ++i) hud.activityIndicator()->updateFrame();
    ASSERT_TRUE(QVTest::grabWidget(window, QStringLiteral("controls"), QStringLiteral("hud_spinner")).ok());
    QJProgressHUD::showProgress(0.5, QStringLiteral("Downloading"), &window);
    ASSERT_TRUE(QVTest::grabWidget(window, QStringLiteral("controls"), QStringLiteral("hud_ring")).ok());
}

} // namespace
