/*
 * Exercises the volume button, the slider it opens, the image button and the editor fonts. Slider
 * tests send mouse events straight to the widget and compare the pairs collected through
 * valueHander: a state (1 press, 2 move, 3 release) and a value. The pop-up test needs a real,
 * exposed window, because opening and closing depend on clicks delivered through it. Each test
 * builds its own widgets, so the order of the tests does not matter.
 */
#include "app/editor/timeline/QVVolumeButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <vector>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/timeline/QVProgressView.h"

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPointF local) {
    // The buttons still held after the event: none once the left one is released, the left one
    // during a press or a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // A move is caused by no button, so Qt expects NoButton here while the held left button goes
    // in the next argument.
    QMouseEvent e(type, local, w->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so the expectations after a call already see its
    // effect.
    QApplication::sendEvent(w, &e);
}

TEST(QVProgressViewTest, PressDragAndReleaseReportValues) {
    QVProgressView slider(QSizeF(120, 20));
    EXPECT_FALSE(slider.isVertical());
    EXPECT_EQ(slider.currentValue(), 1.0f);
    std::vector<std::pair<int, float>> reports;
    slider.valueHander = [&](int s, float v) { reports.emplace_back(s, v); };
    // Setting the value from code does not call the handler: the three reports counted below come
    // from the three mouse events.
    slider.setCurrentValue(0.4f);
    sendMouse(&slider, QEvent::MouseButtonPress, QPointF(10, 10));   // reports the old value, then sets 0
    EXPECT_EQ(slider.currentValue(), 0.0f);
    // 10 pt are kept free at both ends of the 120 pt slider, so x 60 gives (60 − 10) / 100 = 0.5.
    // The release at 200 would give 1.9 and is held at 1.
    sendMouse(&slider, QEvent::MouseMove, QPointF(60, 10));
    sendMouse(&slider, QEvent::MouseButtonRelease, QPointF(200, 10));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], std::make_pair(1, 0.4f));
    EXPECT_EQ(reports[1], std::make_pair(2, 0.5f));
    EXPECT_EQ(reports[2], std::make_pair(3, 1.0f));

    slider.setSliderEnabled(false);
    sendMouse(&slider, QEvent::MouseButtonPress, QPointF(10, 10));
    EXPECT_EQ(reports.size(), 3u);

    // Taller than wide makes it vertical. The value starts at 1, so reading 0 below shows that a
    // release sets the value even without a press before it.
    QVProgressView tall(QSizeF(30, 100));
    EXPECT_TRUE(tall.isVertical());
    sendMouse(&tall, QEvent::MouseButtonRelease, QPointF(15, 90));  // 10 pt above the bottom: value 0
    EXPECT_EQ(tall.currentValue(), 0.0f);
}

TEST(QVVolumeButtonTest, MutesAtTheBottomAndRestoresTheLastVolume) {
    QVVolumeButton button;
    button.setVolume(0.6f);
    EXPECT_TRUE(button.audioEnabled());
    EXPECT_TRUE(button.isChecked());
    // Muting pulls the slider to 0 but must not overwrite the remembered 0.6, or enabling the
    // sound again would have nothing to return to.
    button.setAudioEnabled(false);
    EXPECT_EQ(button.sliderView()->currentValue(), 0.0f);
    EXPECT_FALSE(button.isChecked());
    button.setAudioEnabled(true);
    EXPECT_FLOAT_EQ(button.sliderView()->currentValue(), 0.6f);

    // The limit for silence lies between these two values: 0.001 still counts as muted, 0.002 as
    // audible.
    button.setVolume(0.001f);
    EXPECT_FALSE(button.audioEnabled());
    button.setVolume(0.002f);
    EXPECT_TRUE(button.audioEnabled());

    // Dragging the slider to the bottom mutes; dragging it up again unmutes with the dragged value.
    std::vector<std::pair<int, float>> reports;
    button.valueHander = [&](int s, float v) { reports.emplace_back(s, v); };
    QVProgressView* slider = button.sliderView();
    sendMouse(slider, QEvent::MouseButtonPress, QPointF(15, 50));
    // 1 pt above the bottom of the 95 pt slider lies inside the free 10 pt, so the value is held
    // at 0 and the button mutes.
    sendMouse(slider, QEvent::MouseMove, QPointF(15, 94));
    EXPECT_FALSE(button.audioEnabled());
    EXPECT_EQ(slider->currentValue(), 0.0f);
    sendMouse(slider, QEvent::MouseMove, QPointF(15, 50));
    sendMouse(slider, QEvent::MouseButtonRelease, QPointF(15, 50));
    EXPECT_TRUE(button.audioEnabled());
    // 45 pt up a 95 pt slider: (45 − 10) / 75.
    EXPECT_FLOAT_EQ(button.volume(), 35.0f / 75);
    EXPECT_FLOAT_EQ(slider->currentValue(), 35.0f / 75);
    EXPECT_EQ(reports.back().first, 3);
}

TEST(QVVolumeButtonTest, OpensAboveItselfAndClosesOnAClickElsewhere) {
    QWidget window;
    window.resize(200, 200);
    auto* button = new QVVolumeButton(&window);
    button->setGeometry(80, 150, 24, 24);
    auto* elsewhere = new QWidget(&window);
    elsewhere->setGeometry(0, 0, 40, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    button->setVolume(0.7f);
    std::vector<std::pair<int, float>> reports;
    // Attached after setVolume, so the single report expected below comes from opening the slider:
    // state 3 with the unchanged volume.
    button->valueHander = [&](int s, float v) { reports.emplace_back(s, v); };
    QVTest::clickLikeUser(button);
    EXPECT_TRUE(button->isExpend());
    EXPECT_TRUE(button->sliderWindow()->isVisible());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(3, 0.7f));
    // Centred on the button, its lower edge 15 pt below the button's top.
    const QPoint buttonTop = button->mapToGlobal(QPoint(0, 0));
    // QRect::bottom() is top + height − 1, so 1 is added to get the real lower edge.
    EXPECT_EQ(button->sliderWindow()->geometry().bottom() + 1, buttonTop.y() + 15);
    // 12 is half the button's width of 24; the tolerance covers the whole-pixel centre of a QRect.
    EXPECT_NEAR(button->sliderWindow()->geometry().center().x(), buttonTop.x() + 12, 1);
    QVTest::grabWidget(*button->sliderWindow(), "editor_timeline", "volume_slider");

    QVTest::clickLikeUser(elsewhere, QPoint(5, 5));
    EXPECT_FALSE(button->isExpend());
    EXPECT_FALSE(button->sliderWindow()->isVisible());

    QVTest::clickLikeUser(button);
    EXPECT_TRUE(button->isExpend());
    QVTest::clickLikeUser(button);  // the button itself closes it again
    EXPECT_FALSE(button->isExpend());
    QVTest::clickLikeUser(button);
    button->hiddenMenu();
    EXPECT_FALSE(button->isExpend());
}

TEST(QVBaseButtonTest, ImagesFollowTheSelectedStateAndTitles) {
    QVBaseButton button;
    button.setNormalImage(QStringLiteral("ic_effect"));
    button.setIsSelected(true);  // no selected image: the image stays
    EXPECT_EQ(button.shownImage(), QStringLiteral("ic_effect"));
    // The button is selected already, so the new image must appear although the state does not
    // change.
    button.setSelectedImage(QStringLiteral("ic_effect_select")).setIsSelected(true);
    EXPECT_EQ(button.shownImage(), QStringLiteral("ic_effect_select"));
    button.setIsSelected(false);
    EXPECT_EQ(button.shownImage(), QStringLiteral("ic_effect"));

    button.setATString(QStringLiteral("Styled")).apply();
    EXPECT_EQ(button.appliedTitle(), QStringLiteral("Styled"));
    // The title set last wins: a plain one replaces the styled one at the next apply.
    button.setTitle(QStringLiteral("Plain"));
    button.apply();
    EXPECT_EQ(button.appliedTitle(), QStringLiteral("Plain"));
}

}  // namespace

#include <QFontDatabase>

#include "Core/editor/QVFontConfig.h"

namespace {

TEST(QVFontConfigTest, MissingFacesGiveTheSystemFontAtTheirSize) {
    // Comparing addresses shows that both calls return the same object.
    EXPECT_EQ(&QVFontConfig::config(), &QVFontConfig::config());
    const QFont title6 = QVFontConfig::config().title6();
    EXPECT_EQ(title6.pointSizeF(), 11);
    EXPECT_EQ(QVFontConfig::config().subTitle1().pointSizeF(), 13);
    // Where the face is installed the family differs, so the fallback is checked only on machines
    // without it.
    if (!QFontDatabase::hasFamily(QStringLiteral("SFProText"))) {
        EXPECT_EQ(title6.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    }
}

}  // namespace
