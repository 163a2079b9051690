// The stepped slider as a widget: its first drawing, taps and drags by mouse, the continuous type, its
// clamps, and its look with titles at 1x and 2x.
#include <gtest/gtest.h>

#include <QTest>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/rules/StepsliderDelegate.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/widgets/QStepSlider.h"

namespace {

struct SliderRecorder : StepsliderDelegate {
    void currentSlectedValue(float value, qint64 index) override { calls.push_back({value, index}); }
    std::vector<std::pair<float, qint64>> calls;
};

// A slider 200 x 80 on screen (off screen), drawn once.
struct Shown {
    Shown()
    {
        slider.resize(200, 80);
        slider.setDelegate(&recorder);
    }
    bool draw()
    {
        slider.show();
        slider.repaint();
        return QVTest::waitUntil([&] { return slider.isrun(); });
    }
    QPoint at(double x, double y) const { return YUpGeometry::toWidget(slider, QPointF(x, y)).toPoint(); }
    QPointF thumbCentre() const { return slider.thumbPoint() + QPointF(12.5, 12.5); }
    QStepSlider slider;
    SliderRecorder recorder;
};

} // namespace

TEST(QStepSlider, FirstDrawingPlacesTheThumbAndSettersLeaveIt)
{
    Shown s;
    s.slider.setIndex(3);
    ASSERT_TRUE(s.draw());
    ASSERT_EQ(s.slider.stepRectArray().size(), 5);
    EXPECT_EQ(s.slider.stepRectArray()[2], QRectF(96, 36, 8, 8));
    EXPECT_EQ(s.thumbCentre(), QPointF(140, 40));
    // Later setters do not move the thumb, a reset to a dot does (and reports).
    s.slider.setIndex(0);
    s.slider.repaint();
    EXPECT_EQ(s.thumbCentre(), QPointF(140, 40));
    EXPECT_TRUE(s.recorder.calls.empty());
    s.slider.resetDotWithIndex(1);
    EXPECT_EQ(s.thumbCentre(), QPointF(60, 40));
    ASSERT_EQ(s.recorder.calls.size(), 1u);
    EXPECT_EQ(s.recorder.calls.back(), std::make_pair(0.0f, qint64(1)));
    s.slider.resetDotWithIndex(9); // no such dot: the thumb's centre goes to the origin
    EXPECT_EQ(s.thumbCentre(), QPointF(0, 0));

    // Clamps on reading.
    s.slider.setNumberOfStep(1);
    EXPECT_EQ(s.slider.numberOfStep(), 2);
    s.slider.setNumberOfStep(5);
    s.slider.setIndex(7);
    EXPECT_EQ(s.slider.index(), 4);
    s.slider.setValue(3);
    EXPECT_EQ(s.slider.value(), 1);
}

TEST(QStepSlider, ATapOnADotAndADragThatSnapsReportByMouse)
{
    Shown s;
    ASSERT_TRUE(s.draw());
    EXPECT_EQ(s.thumbCentre(), QPointF(20, 40));

    // A tap on the third dot: the thumb goes there, index 2 with the value unchanged.
    QVTest::pressLikeUser(&s.slider, s.at(100, 40));
    EXPECT_TRUE(s.slider.istap());
    EXPECT_EQ(s.thumbCentre(), QPointF(100, 40));
    EXPECT_TRUE(s.recorder.calls.empty()); // not before the release
    QVTest::releaseLikeUser(&s.slider, s.at(100, 40));
    ASSERT_EQ(s.recorder.calls.size(), 1u);
    EXPECT_EQ(s.recorder.calls.back(), std::make_pair(0.0f, qint64(2)));

    // A tap away from every dot's touch area changes nothing.
    QVTest::clickLikeUser(&s.slider, s.at(80, 40));
    EXPECT_EQ(s.recorder.calls.size(), 1u);

    // A drag ending between the second and third dots, nearer the third: snaps to it, with the value of
    // the last drag position.
    QVTest::pressLikeUser(&s.slider, s.at(20, 40));
    QVTest::moveLikeUser(&s.slider, s.at(50, 40));
    QVTest::moveLikeUser(&s.slider, s.at(85, 40));
    EXPECT_FALSE(s.slider.istap());
    EXPECT_EQ(s.thumbCentre().x(), 85);
    QVTest::releaseLikeUser(&s.slider, s.at(85, 40));
    EXPECT_EQ(s.thumbCentre(), QPointF(100, 40));
    ASSERT_EQ(s.recorder.calls.size(), 2u);
    EXPECT_EQ(s.recorder.calls.back(), std::make_pair(float((85.0 - 20) / 160), qint64(2)));

    // Exactly halfway between two dots: the earlier one.
    QVTest::pressLikeUser(&s.slider, s.at(100, 40));
    QVTest::moveLikeUser(&s.slider, s.at(120, 40));
    QVTest::releaseLikeUser(&s.slider, s.at(120, 40));
    EXPECT_EQ(s.recorder.calls.back().second, 2);

    // Past the right end: the thumb stops at the end, the value reads as the maximum.
    QVTest::pressLikeUser(&s.slider, s.at(100, 40));
    QVTest::moveLikeUser(&s.slider, s.at(199, 40));
    EXPECT_EQ(s.thumbCentre().x(), 180);
    QVTest::releaseLikeUser(&s.slider, s.at(199, 40));
    EXPECT_EQ(s.recorder.calls.back(), std::make_pair(1.0f, qint64(4)));
}

TEST(QStepSlider, TheContinuousTypeMovesFreelyWithinItsRange)
{
    Shown s;
    s.slider.setType(QStepSlider::kContinuous);
    s.slider.setMinimumValue(-10);
    s.slider.setMaximumValue(10);
    ASSERT_TRUE(s.draw());
    EXPECT_TRUE(s.slider.stepRectArray().isEmpty());
    EXPECT_EQ(s.thumbCentre(), QPointF(100, 40)); // value 0 halfway

    QVTest::pressLikeUser(&s.slider, s.at(100, 40));
    EXPECT_FALSE(s.slider.istap());
    QVTest::moveLikeUser(&s.slider, s.at(60, 40));
    QVTest::releaseLikeUser(&s.slider, s.at(60, 40));
    EXPECT_EQ(s.thumbCentre(), QPointF(60, 40)); // no snapping
    ASSERT_EQ(s.recorder.calls.size(), 1u);
    EXPECT_EQ(s.recorder.calls.back(), std::make_pair(-5.0f, qint64(0)));

    // A range whose maximum is not above its minimum is reset by the drawing.
    s.slider.setMaximumValue(-20);
    s.slider.repaint();
    EXPECT_EQ(s.slider.minimumValue(), 0);
    EXPECT_EQ(s.slider.maximumValue(), 1);
}

TEST(QStepSlider, TitleAttributesAreReadOnce)
{
    QStepSlider slider;
    QStepSlider::Appearance look = slider.appearance();
    look.titleColor = QColor(Qt::red);
    slider.setAppearance(look);
    EXPECT_EQ(slider.titleAttributes().color, QColor(Qt::red));
    look.titleColor = QColor(Qt::blue);
    slider.setAppearance(look);
    EXPECT_EQ(slider.titleAttributes().color, QColor(Qt::red)); // kept until set again
    slider.setTitleAttributes(std::nullopt);
    EXPECT_EQ(slider.titleAttributes().color, QColor(Qt::blue));
    QStepSlider plain;
    EXPECT_EQ(plain.titleAttributes().font.pixelSize(), 14);
}

TEST(QStepSlider, GrabbedWithTitlesAtBothScales)
{
    QWidget window;
    window.resize(340, 200);
    auto* standard = new QStepSlider(&window);
    standard->setGeometry(10, 10, 320, 80);
    standard->setTitleArray({QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High"),
                             QStringLiteral("Best")}); // the fifth dot stays untitled
    standard->setIndex(2);
    auto* styled = new QStepSlider(&window);
    styled->setGeometry(10, 100, 320, 90);
    styled->setNumberOfStep(3);
    styled->setTitleArray({QStringLiteral("480p"), QStringLiteral("720p"), QStringLiteral("1080p")});
    QStepSlider::Appearance look = styled->appearance();
    look.lineColor = QColor(0xD0, 0xD0, 0xD8);
    look.stepColor = QColor(0x0D, 0xCC, 0xBC);
    look.stepWidth = 14;
    look.thumbColor = QColor(0x36, 0x34, 0x3D);
    look.titleColor = QColor(0x36, 0x34, 0x3D);
    look.titleOffset = 24;
    styled->setAppearance(look);
    styled->setIndex(1);
    const QVTest::WidgetGrab grab = QVTest::grabWidget(window, QStringLiteral("controls"), QStringLiteral("step-slider"));
    ASSERT_TRUE(grab.ok());
    // The thumb of the first slider sits on its third dot (its centre at 160, 40 inside it).
    EXPECT_EQ(standard->thumbRect().center(), QPointF(160, 40));
    EXPECT_EQ(grab.at2x.size(), QSize(680, 400));
}
