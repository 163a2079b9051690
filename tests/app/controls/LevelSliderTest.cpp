// The level slider (ProgressView) and the flat slider with its cell (QBaseSlider, QBaseSliderCell).
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/ProgressView.h"
#include "controls/widgets/QBaseSlider.h"

namespace {

TEST(ProgressView, PartsFollowTheValueOnATrackFiveInFromEachEnd)
{
    struct Case {
        float value;
        double leftWidth;  // 5 + round-half-even(100 v)
        double knobCentre; // 10 + that length
    };
    // 120 wide: L = 100. 12.5 rounds to 12 and 37.5 to 38 (ties to even).
    const Case cases[] = {{0.5f, 55, 60}, {0.125f, 17, 22}, {0.375f, 43, 48}, {0, 5, 10}, {1, 105, 110}};
    for (const Case& c : cases) {
        const ProgressView::Layout l = ProgressView::layoutParts(QSizeF(120, 20), QSizeF(0, 4), QSizeF(0, 4),
                                                                 QSizeF(10, 10), false, c.value);
        EXPECT_EQ(l.left, QRectF(5, 8, c.leftWidth, 4)) << c.value;
        EXPECT_DOUBLE_EQ(l.right.x(), 5 + c.leftWidth) << c.value;
        EXPECT_DOUBLE_EQ(l.right.x() + l.right.width(), 115) << c.value; // the track ends 5 before the edge
        EXPECT_DOUBLE_EQ(l.bar.center().x(), c.knobCentre) << c.value;
        EXPECT_DOUBLE_EQ(l.bar.y(), 5) << c.value;
    }
    // Vertical: the same along y (y-up), the value growing upwards.
    const ProgressView::Layout v = ProgressView::layoutParts(QSizeF(20, 120), QSizeF(4, 0), QSizeF(4, 0),
                                                             QSizeF(10, 10), true, 0.25f);
    EXPECT_EQ(v.left, QRectF(8, 5, 4, 30));
    EXPECT_EQ(v.right, QRectF(8, 35, 4, 80));
    EXPECT_DOUBLE_EQ(v.bar.center().y(), 35);

    EXPECT_EQ(ProgressView::clampedValue(1.7f), 1.0f);
    EXPECT_EQ(ProgressView::clampedValue(-0.2f), 0.0f);
    EXPECT_EQ(ProgressView::clampedValue(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(ProgressView, PointerSequencesReportPhasesAndNothingWhileDisabled)
{
    ProgressView view(QSize(120, 20));
    EXPECT_FALSE(view.isVertical());
    view.setCurrentValue(0.5f);
    // The widget keeps the layout in y-down: the knob is centred at x 60, the filled part 55 wide from 5.
    EXPECT_EQ(view.leftView()->geometry(), QRect(5, 8, 55, 4));
    EXPECT_EQ(view.barView()->geometry().center().x() + 1, 60); // QRect's centre rounds down
    EXPECT_EQ(view.rightView()->geometry().x(), 60);

    QList<std::pair<int, float>> reports;
    view.setValueHander([&](int state, float value) { reports.append({state, value}); });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QVTest::pressLikeUser(&view, QPoint(3, 10));
    QVTest::moveLikeUser(&view, QPoint(60, 10));
    QVTest::moveLikeUser(&view, QPoint(85, 10));
    QVTest::releaseLikeUser(&view, QPoint(115, 10));
    // The pointer reaches the release's place before the button goes up: one more drag report there.
    const QList<std::pair<int, float>> expected{{0, 0.0f}, {1, 0.5f}, {1, 0.75f}, {1, 1.0f}, {2, 1.0f}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(view.state(), 2);
    EXPECT_EQ(view.currentValue(), 1.0f);

    view.setEnabled(false);
    EXPECT_EQ(view.alphaValue(), 0.5);
    reports.clear();
    QVTest::pressLikeUser(&view, QPoint(30, 10));
    QVTest::releaseLikeUser(&view, QPoint(30, 10));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(view.currentValue(), 1.0f);
    view.setEnabled(true);
    EXPECT_EQ(view.alphaValue(), 1.0);

    // A vertical view made higher than wide: the value grows upwards (a press near the bottom is low).
    ProgressView vertical(QSize(20, 120));
    EXPECT_TRUE(vertical.isVertical());
    vertical.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vertical));
    QVTest::pressLikeUser(&vertical, QPoint(10, 120 - 35));
    EXPECT_FLOAT_EQ(vertical.currentValue(), 0.25f);
}

TEST(QBaseSliderCell, BarKnobAndVerticalBarFollowTheFraction)
{
    QBaseSliderCell cell;
    // Horizontal, 108 wide at half: the filled part 50 wide, the knob from 50 to 58.
    QImage sink(108, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sink);
    cell.drawBarInside(painter, QRectF(0, 8.5, 108, 3), 0.5, QSizeF(108, 20), false);
    EXPECT_EQ(cell.leftBarRect(), QRectF(0, 8.5, 50, 3));
    const QRectF knob = cell.knobRect(false);
    EXPECT_DOUBLE_EQ(knob.left(), 50);
    EXPECT_DOUBLE_EQ(knob.right(), 58);
    EXPECT_DOUBLE_EQ(knob.center().y(), 10);

    // Vertical: 2 wide whatever sliderWidth holds; the filled part ends at the bar's bottom plus 3.
    cell.sliderWidth = 9;
    const QBaseSliderCell::Bar bar = cell.barRects(QRectF(10, 0, 5, 100), 0.25, QSizeF(20, 108), true);
    EXPECT_DOUBLE_EQ(bar.bar.width(), 2);
    EXPECT_EQ(bar.filled, QRectF(10, 78, 2, 25));
    cell.drawBarInside(painter, QRectF(10, 0, 5, 100), 0.25, QSizeF(20, 108), true);
    EXPECT_EQ(cell.knobRect(true), QRectF(7, 73, 8, 8));
}

TEST(QBaseSlider, PointerAndKeysRunTheActionButSetValueDoesNot)
{
    QBaseSlider slider(Qt::Vertical);
    slider.setRange(0, 100);
    slider.resize(20, 108);
    int actions = 0;
    slider.setAction([&](QBaseSlider&) { ++actions; });
    slider.setValue(50);
    EXPECT_EQ(actions, 0);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    // The knob's centre travels over the height less one knob (100 points), the value growing upwards.
    QVTest::pressLikeUser(&slider, QPoint(10, 108 - 4 - 37));
    EXPECT_EQ(slider.value(), 37);
    QVTest::moveLikeUser(&slider, QPoint(10, 0));
    QVTest::releaseLikeUser(&slider, QPoint(10, 0));
    EXPECT_EQ(slider.value(), 100);
    EXPECT_EQ(actions, 2); // the release at the same value changes nothing
    QTest::keyClick(&slider, Qt::Key_Down);
    EXPECT_EQ(slider.value(), 99);
    EXPECT_EQ(actions, 3);
    slider.setEnabled(false);
    QVTest::pressLikeUser(&slider, QPoint(10, 100));
    EXPECT_EQ(slider.value(), 99);
    EXPECT_EQ(actions, 3);
}

// Disabled through a plain QWidget pointer, the slider keeps its rule: half alpha, and a press on it, sent
// through the window, neither moves it nor reaches the view beneath.
TEST(ProgressView, DisabledThroughAQWidgetPointerItIgnoresThePointer)
{
    struct Beneath : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } window;
    window.resize(200, 60);
    auto* view = new ProgressView(QSize(120, 20), &window);
    view->move(40, 20);
    QList<float> values;
    view->setValueHander([&](int, float value) { values.append(value); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto press = [&] { QVTest::clickLikeUser(view); };
    QWidget* base = view;
    base->setEnabled(false);
    EXPECT_FALSE(view->enabled());
    EXPECT_EQ(view->alphaValue(), 0.5);
    press();
    EXPECT_TRUE(values.isEmpty());
    EXPECT_EQ(view->currentValue(), 0.0f);
    EXPECT_EQ(window.presses, 0);
    base->setEnabled(true);
    EXPECT_EQ(view->alphaValue(), 1.0);
    press();
    EXPECT_EQ(values.size(), 2); // press and release
    EXPECT_NEAR(view->currentValue(), 0.5f, 0.02f);
    EXPECT_EQ(window.presses, 0);
}

TEST(LevelSliders, GrabbedAtBothScales)
{
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(300, 140);
    auto* horizontal = new ProgressView(QSize(120, 20), &window);
    horizontal->move(20, 20);
    horizontal->setCurrentValue(0.4f);
    auto* vertical = new ProgressView(QSize(20, 110), &window);
    vertical->move(160, 15);
    vertical->setCurrentValue(0.7f);
    auto* slider = new QBaseSlider(Qt::Horizontal, &window);
    slider->setRange(0, 100);
    slider->setValue(60);
    slider->setGeometry(20, 70, 108, 20);
    slider->cell().sliderBackgroundColor = QColor(255, 255, 255, 60);
    slider->cell().sliderProgressColor = QColor(0x0D, 0xCC, 0xBC);
    slider->cell().sliderKnobColor = Qt::white;
    auto* upright = new QBaseSlider(Qt::Vertical, &window);
    upright->setRange(0, 100);
    upright->setValue(30);
    upright->setGeometry(220, 15, 20, 108);
    upright->cell() = slider->cell();
    const QVTest::WidgetGrab grab = QVTest::grabWidget(window, QStringLiteral("controls"), QStringLiteral("sliders"));
    ASSERT_TRUE(grab.ok());
    // The flat slider's filled part in the accent at 1x, its unfilled bar fainter.
    EXPECT_EQ(QColor(grab.at1x.pixel(20 + 10, 80)).rgb(), QColor(0x0D, 0xCC, 0xBC).rgb());
}

} // namespace
