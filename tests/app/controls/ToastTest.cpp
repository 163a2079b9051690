// The toast: its bubble's size, its place, its hold and fade on a clock of the test's own.
#include <QApplication>
#include <QTest>

#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/services/ControlClock.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/QToast.h"
#include "controls/widgets/QToastTextCell.h"

namespace {

// The controls' clock stands still until the test moves it.
class FakeClock {
public:
    FakeClock()
    {
        ControlClock::setNowForTesting([this] { return now_.load(); });
    }
    ~FakeClock() { ControlClock::setNowForTesting({}); }
    void advance(double seconds) { now_ = now_ + seconds; }

private:
    std::atomic<double> now_{1'000'000};
};

// The last toast among the widget's direct children.
QToast* toastIn(QWidget& w)
{
    QToast* found = nullptr;
    for (QObject* child : w.children())
        if (auto* t = dynamic_cast<QToast*>(child)) found = t;
    return found;
}

TEST(QToast, BubbleIsTheFittedTextPlusTwentyEachWay)
{
    ScopedTextMeasurer fixed(std::make_unique<FixedTextMeasurer>(0.5, 1.25)); // 7.5 x 18.75 at 15 points
    // "Add successful": 14 characters, 105 wide.
    const QSizeF fit = QToast::fittingSize(QStringLiteral("Add successful"), 400);
    EXPECT_EQ(fit, QSizeF(105, 19));
    EXPECT_EQ(QToast::labelFrame(fit, 400), QRectF(137.5, 0, 125, 39));
    // A longer text is held to the toast's width less 40: 360 / 7.5 = 48 characters a line.
    const QSizeF wide = QToast::fittingSize(QString(100, QLatin1Char('x')), 400);
    EXPECT_LE(wide.width(), 360);
    EXPECT_EQ(wide.height(), 57); // three lines

    EXPECT_EQ(QToastTextCell::drawingRectForBounds(QRectF(0, 0, 100, 40), QSizeF(80, 20)), QRectF(0, 10, 100, 20));
    EXPECT_EQ(QToastTextCell::drawingRectForBounds(QRectF(0, 0, 100, 10), QSizeF(80, 20)), QRectF(0, 0, 100, 10));
}

TEST(QToast, HeldTwoSecondsFadedByFourAndPlacedFiftyAboveTheBottom)
{
    FakeClock clock;
    QWidget view;
    view.resize(400, 300);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QToast::Show(QStringLiteral("Invalid URL, please copy a right URL.\nTry again"), &view);
    QPointer<QToast> toast = toastIn(view);
    ASSERT_TRUE(toast); // no active window: in the view itself
    EXPECT_EQ(toast->geometry(), QRect(0, 0, 400, 250));
    EXPECT_EQ(toast->label()->cornerRadius(), 10); // a line break rounds more
    // The bubble's bottom edge 50 above the view's bottom, centred across.
    const QRect bubble = toast->label()->geometry();
    EXPECT_EQ(bubble.y() + bubble.height(), 250);
    EXPECT_NEAR(bubble.center().x(), 200, 1);

    clock.advance(1.9);
    QVTest::pumpFor(100);
    EXPECT_EQ(toast->opacity(), 1.0);
    EXPECT_FALSE(toast->isFading());
    clock.advance(0.1 + 1.0); // 3 s in: half way through the fade
    ASSERT_TRUE(QVTest::waitUntil([&] { return toast->isFading() && toast->opacity() < 1.0; }));
    EXPECT_GT(toast->opacity(), 0.0);
    clock.advance(1.0);
    EXPECT_TRUE(QVTest::waitUntil([&] { return toast.isNull(); }));
}

TEST(QToast, MovesIntoTheActiveWindowAndATornDownViewIsLeftAlone)
{
    FakeClock clock;
    {
        QWidget window;
        window.resize(500, 400);
        auto* view = new QWidget(&window);
        view->setGeometry(10, 10, 300, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QVTest::waitUntil([&] { return QApplication::activeWindow() == &window; }));
        QToast::Show(QStringLiteral("Add successful"), view);
        QToast* toast = toastIn(window);
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->geometry(), QRect(100, 200, 300, 150)); // centred, its bottom 50 above the window's
        // The toast's second line: a torn-down view before its dismissal.
        QToast::Show(QStringLiteral("later"), view);
    }
    QWidget view;
    view.resize(200, 200);
    QToast::Show(QStringLiteral("gone"), &view);
    QPointer<QToast> toast = toastIn(view);
    ASSERT_TRUE(toast);
    clock.advance(5);
    QVTest::pumpFor(100); // the dismissals of the windows gone above must not touch anything
    EXPECT_TRUE(QVTest::waitUntil([&] { return toast.isNull(); }));
}

TEST(QToast, GrabbedAtBothScales)
{
    FakeClock clock;
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    QWidget view;
    view.setAutoFillBackground(true);
    view.resize(420, 200);
    QToast::Show(QStringLiteral("Add successful"), &view);
    QToast::Show(QStringLiteral("Invalid URL, please copy a right URL."), &view);
    const QVTest::WidgetGrab grab = QVTest::grabWidget(view, QStringLiteral("controls"), QStringLiteral("toast"));
    ASSERT_TRUE(grab.ok());
}

} // namespace
