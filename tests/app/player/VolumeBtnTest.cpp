/*
 * Checks the volume button and its pop-out slider panel by setting the volume in code and by
 * clicking the button, the panel, the slider and the window around them. The handler set in SetUp
 * collects what the button reports, and silence counts too: a volume set in code must report
 * nothing, while opening the panel and using the slider do report.
 */
#include "app/player/VolumeBtn.h"

#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/widgets/ProgressView.h"

namespace {

struct Report {
    int state;
    float value;
};

class VolumeBtnTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(0x1E, 0x1D, 0x22));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        button = new VolumeBtn(&window);
        button->setGeometry(130, 150, 24, 24);
        button->setValueHander([this](int state, float value) { reports.push_back({state, value}); });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    // Owned by the window, its parent, and so not deleted here.
    VolumeBtn* button = nullptr;
    std::vector<Report> reports;
};

TEST_F(VolumeBtnTest, VolumeSetsSliderAndIconWithoutReporting)
{
    struct Case {
        float volume;
        float slider;
        bool audio;
    };
    // 0.0005 is close enough to nothing to count as muted and put the slider at 0. 1.5 puts the
    // slider at its end, 1, yet volume() returns both values unchanged.
    for (const Case& c : {Case{0, 0, false}, Case{0.0005f, 0, false}, Case{0.5f, 0.5f, true}, Case{1.5f, 1, true}}) {
        SCOPED_TRACE(c.volume);
        button->setVolume(c.volume);
        EXPECT_FLOAT_EQ(button->volume(), c.volume);
        EXPECT_FLOAT_EQ(button->sliderView()->currentValue(), c.slider);
        EXPECT_EQ(button->audioEnabled(), c.audio);
        EXPECT_EQ(button->isChecked(), c.audio);
        EXPECT_EQ(button->iconName(), c.audio ? "record_ic_sound" : "record_ic_sound_none");
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(VolumeBtnTest, OpeningReportsStateTwoAndPlacesThePanelOverTheButton)
{
    button->setVolume(0.7f);
    QVTest::clickLikeUser(button);
    ASSERT_TRUE(button->isExpend());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].state, 2);
    EXPECT_FLOAT_EQ(reports[0].value, 0.7f);
    EXPECT_DOUBLE_EQ(button->alphaValue(), 0.5);
    QWidget* panel = button->sliderCV();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->geometry().center().x(), button->geometry().center().x());
    // The button's top is at 150, so the panel ends at 165. QRect::bottom() is top + height - 1,
    // hence the + 1.
    EXPECT_EQ(panel->geometry().bottom() + 1, button->geometry().top() + 15);
    QVTest::grabWidget(window, "player", "volume_popout");

    // A press on the panel keeps it open; one on the button closes it through the action.
    QVTest::clickLikeUser(panel, QPoint(3, 3));
    EXPECT_TRUE(button->isExpend());
    QVTest::clickLikeUser(button, QPoint(12, 20)); // below the panel, which covers the button's top 15 points
    EXPECT_FALSE(button->isExpend());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_DOUBLE_EQ(button->alphaValue(), 1.0);
}

TEST_F(VolumeBtnTest, PressElsewhereOrDeactivationCloses)
{
    QVTest::clickLikeUser(button);
    QVTest::clickLikeUser(&window, QPoint(10, 10));
    EXPECT_FALSE(button->isExpend());
    QVTest::clickLikeUser(button);
    // The signal is emitted by hand, so the application does not really have to lose focus.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(button->isExpend());
}

TEST_F(VolumeBtnTest, DraggingTheSliderToZeroMutesAndReportsTheValue)
{
    button->setVolume(1);
    QVTest::clickLikeUser(button);
    // Opening the panel has already reported state 2; without this the first entry would not be
    // the slider's.
    reports.clear();
    ProgressView* slider = button->sliderView();
    const QPoint bottom(slider->width() / 2, slider->height() - 1);
    QVTest::clickLikeUser(slider, bottom);
    ASSERT_FALSE(reports.empty());
    // One click yields state 0 first and state 2 last, the latter with the final value.
    EXPECT_EQ(reports.front().state, 0);
    EXPECT_EQ(reports.back().state, 2);
    EXPECT_FLOAT_EQ(reports.back().value, 0);
    EXPECT_FALSE(button->audioEnabled());
    const QPoint top(slider->width() / 2, 0);
    QVTest::clickLikeUser(slider, top);
    EXPECT_TRUE(button->audioEnabled());
    EXPECT_GT(button->volume(), 0.9f);
    EXPECT_TRUE(button->isExpend());
}

} // namespace
