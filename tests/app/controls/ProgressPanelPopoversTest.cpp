// The progress panel, the tip icon with its popover and the volume popover.
#include <thread>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/ExportProgressPanel.h"
#include "controls/widgets/GSCustomPopover.h"
#include "controls/widgets/QBaseSlider.h"
#include "controls/widgets/QDownloadFunctionTipController.h"
#include "controls/widgets/QNamedImageView.h"
#include "controls/widgets/QToolTipIconView.h"
#include "controls/widgets/VolumePopController.h"
#include "foundation/UserDefaults.h"

namespace {

// Drives the progress panel, the tip icon and the volume popover through their setters, a worker
// thread, made-up pointer events and clicks, and checks what they show, report and store. The
// panel's label changes only when the main event loop runs, so its tests wait for the text. The
// tip and the slider answer within the event itself and are checked straight after it. The last
// test grabs a picture of all three.
TEST(ExportProgressPanel, TitleCarriesThePercentageOfTheClampedProgress)
{
    struct Case {
        float progress;
        const char* text;
    };
    // 0.456 is 45.6 % and rounds to 46, while 1.5 and -0.2 are held to 1 and 0. NaN counts as
    // full. Each text differs from the one before it, so the wait below cannot pass on a label
    // left over from the previous case; keep that when adding or reordering cases.
    const Case cases[] = {{0.456f, "Importing...(46%)"}, {0, "Importing...(0%)"}, {1.5f, "Importing...(100%)"},
                          {-0.2f, "Importing...(0%)"}, {std::numeric_limits<float>::quiet_NaN(), "Importing...(100%)"}};
    QPointer<ExportProgressPanel> panel = ExportProgressPanel::panel();
    EXPECT_EQ(panel->progressIndicatorValue(), 0.0);
    panel->setTitleString(QStringLiteral("Importing..."));
    ASSERT_TRUE(QVTest::waitUntil([&] { return panel->titleLbl()->text() == QStringLiteral("Importing...(0%)"); }));
    for (const Case& c : cases) {
        panel->setProgress(c.progress);
        // The stored progress is readable at once, before the label follows. For NaN this also
        // proves the clamp returns a real number, since NaN never equals itself.
        EXPECT_EQ(panel->progress(), ExportProgressPanel::clampedProgress(c.progress));
        ASSERT_TRUE(QVTest::waitUntil([&] { return panel->titleLbl()->text() == QString::fromLatin1(c.text); }))
            << c.text << " shows " << qPrintable(panel->titleLbl()->text());
        // The bar counts in ten-thousandths, so the tolerance is one of its steps.
        EXPECT_NEAR(panel->progressIndicatorValue(), panel->progress(), 1e-4);
    }
    delete panel;
}

TEST(ExportProgressPanel, AWorkersUpdatesLandInCallOrder)
{
    QPointer<ExportProgressPanel> panel = ExportProgressPanel::panel();
    panel->setTitleString(QStringLiteral("Converting files..."));
    QList<int> shown;
    // valueChanged fires only when the value really changes; the 100 distinct steps sent below
    // should therefore give 100 entries.
    QObject::connect(panel->progressIndicator(), &QProgressBar::valueChanged, [&](int v) { shown.append(v); });
    // The worker gets the plain pointer, which stays valid because the panel is deleted only after
    // the join.
    std::thread worker([p = panel.data()] {
        for (int i = 1; i <= 100; ++i) p->setProgress(i / 100.0f);
    });
    worker.join(); // the blocks wait on the main queue; the panel is not touched off the main thread
    ASSERT_TRUE(QVTest::waitUntil([&] { return panel->titleLbl()->text() == QStringLiteral("Converting files...(100%)"); }));
    ASSERT_EQ(shown.size(), 100);
    // 0.01 arrives as 100 and 1.0 as 10000. A merged, lost or swapped update would break the count
    // or the sequence.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(shown[i], (i + 1) * 100) << i;
    delete panel;
}

void enterPanel(QWidget& w)
{
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&w, &e);
}

void leavePanel(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}

TEST(QToolTipIconView, TipShowsOnEntryClosesOnLeavingAndPressesGoToOnFocusHandle)
{
    QWidget row;
    row.resize(100, 40);
    QToolTipIconView* icon = QToolTipIconView::view(&row);
    icon->move(30, 6);
    icon->setNormalImage(QStringLiteral("download_ic_play"));
    icon->setSelectedImage(QStringLiteral("download_ic_play_select"));
    icon->setTipString(QStringLiteral("Play"));
    // Both handlers write to one list, so a handler that runs when it should not shows up as an
    // extra entry.
    QStringList events;
    icon->setOnFocusHandle([&](const QString& tip) { events << QStringLiteral("focus ") + tip; });
    icon->setClickHandle([&] { events << QStringLiteral("click"); });
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_EQ(icon->imageView()->imageName(), QStringLiteral("download_ic_play"));
    EXPECT_EQ(icon->popover1(), nullptr); // made on first use

    enterPanel(*icon);
    EXPECT_TRUE(icon->onFocus());
    EXPECT_EQ(icon->imageView()->imageName(), QStringLiteral("download_ic_play_select"));
    ASSERT_NE(icon->popover1(), nullptr);
    EXPECT_TRUE(icon->popover1()->isVisible());
    EXPECT_EQ(icon->vc1()->titleLabel()->text(), QStringLiteral("Play"));
    // A tool-tip window that takes neither the pointer nor the focus, below the icon.
    EXPECT_TRUE(icon->popover1()->windowFlags().testFlag(Qt::ToolTip));
    EXPECT_TRUE(icon->popover1()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // In whole coordinates, greater than the bottom edge minus 1 means at the bottom edge or
    // lower.
    EXPECT_GT(icon->popover1()->y(), icon->mapToGlobal(QPoint(0, icon->height())).y() - 1);
    leavePanel(*icon);
    EXPECT_FALSE(icon->popover1()->isVisible());
    EXPECT_FALSE(icon->onFocus());
    EXPECT_EQ(icon->imageView()->imageName(), QStringLiteral("download_ic_play"));

    // A press on the view outside the click target: the tip text to onFocusHandle, the tip closed.
    enterPanel(*icon);
    // The corner point misses the click target. The enter before it reopened the tip, so the press
    // has something to close.
    QVTest::clickLikeUser(icon, QPoint(2, 2));
    // The entries alone left no trace here: onFocus() turns true on entering, but the handler runs
    // only on a press.
    EXPECT_EQ(events, QStringList{QStringLiteral("focus Play")});
    EXPECT_FALSE(icon->popover1()->isVisible());
    EXPECT_FALSE(icon->onFocus());
    // The click target over the image runs clickHandle only.
    QVTest::clickLikeUser(icon->clickTarget());
    // No second "focus" entry, so a click on the target does not also count as a press on the icon
    // around it.
    EXPECT_EQ(events, (QStringList{QStringLiteral("focus Play"), QStringLiteral("click")}));
}

TEST(VolumePopController, TheUsersSlideReportsAndStoresTheVolumeButSetProgressDoesNot)
{
    const QString key = QString::fromLatin1(VolumePopController::kVolumeConfigKey);
    // A volume stored by an earlier run would make the check for an unset key below fail.
    UserDefaults::standardUserDefaults().removeObjectForKey(key);
    VolumePopController volume;
    QList<float> reported;
    volume.setProgressBlcok([&](float v) { reported.append(v); });
    volume.setProgress(0.5f);
    EXPECT_EQ(volume.slider()->value(), 50);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey(key).isValid());

    // The slider is 108 high: its knob's centre travels 100 points, so 37 lies 4 + 37 above its bottom.
    QBaseSlider* slider = volume.slider();
    // The click position below is worked out from this height, so a different one has to stop the
    // test here.
    ASSERT_EQ(slider->height(), 108);
    slider->window()->show();
    // Widget y runs downwards: 108 - 4 - 37 = 67 from the top is 41 above the bottom, which is
    // value 37.
    QVTest::clickLikeUser(slider, QPoint(10, 108 - 4 - 37));
    EXPECT_EQ(slider->value(), 37);
    // One click gives exactly one report, as a fraction: 37 of 100 is 0.37.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_FLOAT_EQ(reported[0], 0.37f);
    EXPECT_FLOAT_EQ(volume.progress(), 0.37f);
    EXPECT_FLOAT_EQ(UserDefaults::standardUserDefaults().doubleForKey(key), 0.37f);
}

TEST(SmallPopovers, GrabbedAtBothScales)
{
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    QPointer<ExportProgressPanel> panel = ExportProgressPanel::panel();
    panel->setTitleString(QStringLiteral("Saving GIF..."));
    panel->setProgress(0.62f);
    // Grabbing before the label catches up would picture an older percentage.
    ASSERT_TRUE(QVTest::waitUntil([&] { return panel->titleLbl()->text().endsWith(QStringLiteral("(62%)")); }));
    ASSERT_TRUE(QVTest::grabWidget(*panel, QStringLiteral("controls"), QStringLiteral("progress_panel")).ok());
    delete panel;

    QWidget row;
    row.resize(120, 40);
    QToolTipIconView* icon = QToolTipIconView::view(&row);
    icon->move(40, 6);
    icon->setNormalImage(QStringLiteral("download_ic_play"));
    icon->setSelectedImage(QStringLiteral("download_ic_play_select"));
    icon->setTipString(QStringLiteral("Add to converting list"));
    row.show();
    // The tip is made on first entry and is a window of its own, so it is grabbed directly, not as
    // part of the row.
    enterPanel(*icon);
    ASSERT_TRUE(icon->popover1());
    ASSERT_TRUE(QVTest::grabWidget(*icon->popover1(), QStringLiteral("controls"), QStringLiteral("tip_popover")).ok());

    VolumePopController volume;
    // Set by code and not by a slide, so the picture is taken without storing a volume.
    volume.setProgress(0.7f);
    ASSERT_TRUE(QVTest::grabWidget(volume, QStringLiteral("controls"), QStringLiteral("volume_popover")).ok());
}

} // namespace
