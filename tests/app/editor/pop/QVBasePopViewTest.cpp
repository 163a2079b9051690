// The editor's drop-down field (its menu, picks, placeholder, the open-field rule, the label's frame) and the
// pop window (where it shows, what closes it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/pop/QVBasePopView.h"
#include "app/editor/pop/QVBasePopWindow.h"
#include "app/editor/pop/QVPopMenu.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/widgets/BasePopMenuCell.h"
#include "controls/widgets/BasePopView.h"
#include "controls/widgets/PopMenu.h"
#include "foundation/NotificationCenter.h"

namespace {

// Holds a real window for the fields and one log for their reports. The open field is shared by
// the whole process, so a test that leaves a field open can affect the next one.
class QVBasePopViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Placed 60 points inside the usable screen area, clear of the desktop's own bars.
        window_.setGeometry(QRect(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(60, 60), QSize(400, 300)));
        window_.setStyleSheet(QStringLiteral("background: #171717;"));
        window_.show();
    }

    // Makes a 120 x 24 field at the given height, owned by the window. The name goes in front of
    // its log entries, so reports from several fields can be told apart.
    QVBasePopView* field(int y, const QString& name)
    {
        auto* f = new QVBasePopView(&window_);
        f->setGeometry(20, y, 120, 24);
        // State 0 is logged when the menu opens and 1 when the hide step runs. Picks go into the
        // same list, so a test can check the order of the two kinds of report.
        f->setDisapperHandle([this, name](qint64 state) { events_ << QStringLiteral("%1:%2").arg(name).arg(state); });
        f->setHander([this, name](quint64 index) { events_ << QStringLiteral("%1 picked %2").arg(name).arg(index); });
        f->show();
        return f;
    }

    QWidget window_;
    QStringList events_;
};

TEST_F(QVBasePopViewTest, AnIndexBeyondTheItemsSelectsTheLast)
{
    QVBasePopView* f = field(20, QStringLiteral("a"));
    f->setItems({QStringLiteral("Fit"), QStringLiteral("50%"), QStringLiteral("100%")});
    f->setSubItems({QStringLiteral("whole picture")});
    // Index 7 is past the end of three items, so it falls back to 2, the last one.
    f->setIndexOfSelected(7);
    EXPECT_EQ(f->indexOfSelected(), 2u);
    EXPECT_EQ(f->title(), QStringLiteral("100%"));
    // Setting a list with items already builds the menu, before the field is ever opened, so the
    // rows can be inspected here.
    QVPopMenu* menu = f->popMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->showItems().size(), 3);
    EXPECT_TRUE(menu->itemRow(2)->selected());
    EXPECT_FALSE(menu->itemRow(0)->selected());
    // The choice is written to the item's data as well as to its row.
    EXPECT_TRUE(menu->showItems()[2]->value(QLatin1String(kMenuItemIsCheckKey)).toBool());
    // A shorter list of second lines leaves the rest without one.
    EXPECT_EQ(menu->itemRow(0)->subTitle(), QStringLiteral("whole picture"));
    EXPECT_EQ(menu->itemRow(1)->subTitle(), QString());
    EXPECT_TRUE(events_.isEmpty()); // selecting reports nothing
}

TEST_F(QVBasePopViewTest, WithoutItemsThePlaceholderShowsAndTheFieldDoesNotOpen)
{
    QVBasePopView* f = field(20, QStringLiteral("a"));
    f->setPlaceHoldString(QStringLiteral("None"));
    f->setItems({});
    EXPECT_EQ(f->title(), QStringLiteral("None"));
    EXPECT_FALSE(f->btn()->isEnabled());
    // With no items there is no menu to open, so the call reports nothing and the field does not
    // become the open one.
    f->itemAction();
    EXPECT_EQ(f->popMenu(), nullptr);
    EXPECT_TRUE(events_.isEmpty());
    EXPECT_EQ(QVBasePopView::openField(), nullptr);

    // A disabled field with items: the button stays off.
    f->setItems({QStringLiteral("one")});
    // Whether the button is on depends on two things: the list must have items and the field must
    // be enabled.
    EXPECT_TRUE(f->btn()->isEnabled());
    f->setEnabled(false);
    EXPECT_FALSE(f->btn()->isEnabled());
}

TEST_F(QVBasePopViewTest, OpenAndPickReportZeroOneThenTheIndex)
{
    QVBasePopView* f = field(20, QStringLiteral("a"));
    f->setItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    f->itemAction();
    ASSERT_TRUE(f->popMenu()->isVisible());
    EXPECT_EQ(QVBasePopView::openField(), f);
    // The arrow is half transparent while the menu is open and returns to 1.0 once it closes.
    EXPECT_EQ(f->selectIVAlpha(), 0.5);
    QVTest::clickLikeUser(f->popMenu()->itemRow(1), QPoint(5, 5));
    // The hide report comes before the pick, so a handler for picks runs when the field has
    // already closed.
    EXPECT_EQ(events_, QStringList({QStringLiteral("a:0"), QStringLiteral("a:1"), QStringLiteral("a picked 1")}));
    EXPECT_FALSE(f->popMenu()->isVisible());
    EXPECT_EQ(f->indexOfSelected(), 1u);
    EXPECT_EQ(f->title(), QStringLiteral("two"));
    EXPECT_EQ(f->selectIVAlpha(), 1.0);
    EXPECT_EQ(QVBasePopView::openField(), nullptr);
    EXPECT_TRUE(f->popMenu()->itemRow(1)->selected()); // rebuilt with the new choice checked

    // A second click on an open field closes it; reset runs the hide step even when closed.
    events_.clear();
    f->itemAction();
    f->itemAction();
    f->reset();
    // The two clicks give 0 and 1, and the reset of the closed field gives the second 1. A handler
    // must therefore accept a close report with no opening before it.
    EXPECT_EQ(events_, QStringList({QStringLiteral("a:0"), QStringLiteral("a:1"), QStringLiteral("a:1")}));
}

TEST_F(QVBasePopViewTest, OpeningASecondFieldClosesTheFirst)
{
    QVBasePopView* a = field(20, QStringLiteral("a"));
    QVBasePopView* b = field(60, QStringLiteral("b"));
    a->setItems({QStringLiteral("one"), QStringLiteral("two")});
    b->setItems({QStringLiteral("three")});
    a->itemAction();
    b->itemAction();
    // The first field reports its close before the second reports its opening.
    EXPECT_EQ(events_, QStringList({QStringLiteral("a:0"), QStringLiteral("a:1"), QStringLiteral("b:0")}));
    EXPECT_FALSE(a->popMenu()->isVisible());
    EXPECT_TRUE(b->popMenu()->isVisible());
    EXPECT_EQ(QVBasePopView::openField(), b);

    // Resetting a closed field leaves the open one as it is.
    a->reset();
    // Field a still runs its hide step here, but it may clear the shared open field only if that
    // field is itself.
    EXPECT_EQ(QVBasePopView::openField(), b);
    b->reset();
    EXPECT_EQ(QVBasePopView::openField(), nullptr);
}

// One open field in the process, kit and editor alike: opening either closes the other's menu.
TEST_F(QVBasePopViewTest, AKitFieldAndAnEditorFieldAreNeverOpenTogether)
{
    QVBasePopView* f = field(20, QStringLiteral("a"));
    f->setItems({QStringLiteral("one"), QStringLiteral("two")});
    auto* kit = new BasePopView(&window_);
    kit->setGeometry(200, 20, 150, 24);
    kit->setItems({QStringLiteral("MP4"), QStringLiteral("MOV")});
    kit->setDisapperHanlde([this](qint64 state) { events_ << QStringLiteral("kit:%1").arg(state); });
    kit->show();
    // The clicks below go through the window as a user's would, so it has to be on the screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));

    QVTest::clickLikeUser(kit->btn());
    ASSERT_TRUE(kit->popMenu()->isVisible());
    // Both classes follow the same rule, but each openField() answers only for its own kind: with
    // the kit field open, the editor's gives null.
    EXPECT_EQ(BasePopView::openField(), kit);
    EXPECT_EQ(QVBasePopView::openField(), nullptr);
    // This one click both closes the kit menu and opens the editor field, with no second click
    // needed.
    QVTest::clickLikeUser(f->btn());
    EXPECT_FALSE(kit->popMenu()->isVisible());
    EXPECT_TRUE(f->popMenu()->isVisible());
    EXPECT_EQ(QVBasePopView::openField(), f);
    EXPECT_EQ(BasePopView::openField(), nullptr);
    EXPECT_EQ(events_, QStringList({QStringLiteral("kit:0"), QStringLiteral("kit:1"), QStringLiteral("a:0")}));

    events_.clear();
    kit->itemAction();
    EXPECT_FALSE(f->popMenu()->isVisible());
    EXPECT_EQ(BasePopView::openField(), kit);
    // The same order holds in the other direction: the editor field reports 1 before the kit field
    // reports 0.
    EXPECT_EQ(events_, QStringList({QStringLiteral("a:1"), QStringLiteral("kit:0")}));
    kit->reset();
    // Asked through PopViewBase, which names neither kind of field, the answer is null once both
    // are closed.
    EXPECT_EQ(PopViewBase::openField(), nullptr);
}

// Disabled and given a font through a plain QWidget pointer, the field keeps its rules: dimmed, a press through
// the window opens nothing, and the title takes the font.
TEST_F(QVBasePopViewTest, EnabledAndFontThroughAQWidgetPointer)
{
    // Installed before the field is made, so that its title is measured with the fixed sizes from
    // the start.
    ScopedTextMeasurer metrics(std::make_unique<FixedTextMeasurer>(0.5, 2.125));
    QVBasePopView* f = field(20, QStringLiteral("a"));
    f->setItems({QStringLiteral("one"), QStringLiteral("two")});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // Calls through this pointer reach only what QWidget itself declares. They test that the field
    // reacts to the change however it is made, not only through its own setter.
    QWidget* plain = f;
    plain->setEnabled(false);
    EXPECT_FALSE(f->enabled());
    // The dimming is a graphics effect on the content view, so a null effect means the field is
    // drawn at full strength.
    EXPECT_NE(f->contentView()->graphicsEffect(), nullptr);
    QVTest::clickLikeUser(f);
    EXPECT_FALSE(f->popMenu()->isVisible());
    EXPECT_TRUE(events_.isEmpty());
    plain->setEnabled(true);
    EXPECT_EQ(f->contentView()->graphicsEffect(), nullptr);
    QVTest::clickLikeUser(f);
    EXPECT_TRUE(f->popMenu()->isVisible());
    // Closes the menu so that the font is changed on a closed field.
    f->reset();

    plain->setFont(TextMeasurer::systemFont(8));
    EXPECT_EQ(f->titleLbl()->font(), TextMeasurer::systemFont(8));
    EXPECT_EQ(f->titleFrame(), QRectF(3, 4.5, 105, 17));
}

TEST_F(QVBasePopViewTest, TheLabelIsFramedInsideTheBox)
{
    // 8-point text on 17-point lines.
    ScopedTextMeasurer metrics(std::make_unique<FixedTextMeasurer>(0.5, 2.125));
    QVBasePopView* f = field(20, QStringLiteral("a"));
    f->setFont(TextMeasurer::systemFont(8));
    f->setItems({QStringLiteral("Fit")});
    // The width is the box less 15: 120 - 15 = 105. The height is one line, 8 x 2.125 = 17. The
    // top is half the spare height plus 1: (24 - 17) / 2 + 1 = 4.5.
    EXPECT_EQ(f->titleFrame(), QRectF(3, 4.5, 105, 17));
    f->resize(200, 40);
    // The same sums for a 200 x 40 box give 200 - 15 = 185 and (40 - 17) / 2 + 1 = 12.5. The frame
    // follows a resize without the title being set again.
    EXPECT_EQ(f->titleFrame(), QRectF(3, 12.5, 185, 17));
    EXPECT_EQ(f->titleLbl()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST_F(QVBasePopViewTest, Screenshots)
{
    QVBasePopView* f = field(20, QStringLiteral("a"));
    f->setItems({QStringLiteral("Fit"), QStringLiteral("50%"), QStringLiteral("100%")});
    f->setBorderWidth(1);
    // An alpha of 51 out of 255 is white at 20 percent.
    f->setBorderColor(QColor(255, 255, 255, 51));
    const QVTest::WidgetGrab closed = QVTest::grabWidget(window_, QStringLiteral("editor"), QStringLiteral("pop_view_closed"));
    EXPECT_TRUE(closed.ok());
    f->itemAction();
    // The menu is a window of its own and would not appear in a grab of window_, so it gets a
    // separate picture.
    const QVTest::WidgetGrab open = QVTest::grabWidget(*f->popMenu(), QStringLiteral("editor"), QStringLiteral("pop_view_menu"));
    EXPECT_TRUE(open.ok());
    // Closes the menu so that no field stays open for later tests.
    f->reset();
}

class QVBasePopWindowTest : public QVBasePopViewTest {};

TEST_F(QVBasePopWindowTest, ShowsAtItsFrameAndHangsBelowAnAnchor)
{
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    QVBasePopWindow* pop = QVBasePopWindow::popWindow(&window_);
    int gone = 0;
    pop->setDisapperHandle([&] { ++gone; });
    // y-up desktop frame: 40 high with its bottom 100 points above the desktop's bottom.
    pop->showInWindow(&window_, QRectF(200, 100, 30, 40));
    EXPECT_TRUE(pop->isVisible());
    // QRect::bottom() is one less than the true edge, hence the + 1. On a desktop 1080 high
    // starting at 0, the top is 1080 - 100 - 40 = 940.
    EXPECT_EQ(pop->geometry(), QRect(200, screen.bottom() + 1 - 140, 30, 40));
    EXPECT_EQ(QVBasePopWindow::shownWindow(), pop);

    auto* anchor = new QPushButton(&window_);
    anchor->setGeometry(100, 100, 40, 20);
    anchor->show();
    pop->showInView(anchor, QSizeF(60, 50));
    const QPoint a = anchor->mapToGlobal(QPoint(0, 0));
    // The top sits on the anchor's bottom edge, 20 below its top. The 60-wide window reaches 30 to
    // each side of the anchor's left edge.
    EXPECT_EQ(pop->geometry(), QRect(a.x() - 30, a.y() + 20, 60, 50));

    // Another pop window takes over.
    QVBasePopWindow* other = QVBasePopWindow::popWindow(&window_);
    other->showInView(anchor, QSizeF(20, 20));
    EXPECT_FALSE(pop->isVisible());
    // Showing the window a second time and then being replaced add up to a single close report.
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(QVBasePopWindow::shownWindow(), other);
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kBasePopWindowHiddenNoti));
    // Waits for the window to go, since the notification need not have taken effect when the post
    // returns.
    EXPECT_TRUE(QVTest::waitUntil([&] { return !other->isVisible(); }));
    EXPECT_EQ(QVBasePopWindow::shownWindow(), nullptr);
}

TEST_F(QVBasePopWindowTest, APressOrReleaseElsewhereClosesItButNotInside)
{
    QVBasePopWindow* pop = QVBasePopWindow::popWindow(&window_);
    int gone = 0;
    pop->setDisapperHandle([&] { ++gone; });
    const QPoint origin = window_.mapToGlobal(QPoint(250, 50));
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    // Turns the point into a y-up frame whose top left lands on it. With a desktop 1080 high and a
    // point at y 300, the bottom is 1080 - 300 - 80 = 700, which puts the top back at 300.
    const QRectF frame(origin.x(), screen.bottom() + 1 - origin.y() - 80, 60, 80);

    pop->showInWindow(&window_, frame);
    // While a popup is active Qt sends mouse input to it first, which is how it learns of presses
    // outside its frame.
    ASSERT_EQ(QApplication::activePopupWidget(), pop);
    // The point (30, 40) is the middle of the 60 x 80 window, so both the press and its release
    // fall inside.
    QTest::mousePress(pop->windowHandle(), Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseRelease(pop->windowHandle(), Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_TRUE(pop->isVisible());
    EXPECT_EQ(gone, 0);

    // The popup starts at (250, 50) in this window, so (20, 250) is well outside it. The press
    // alone closes it, before the release.
    QTest::mousePress(window_.windowHandle(), Qt::LeftButton, {}, QPoint(20, 250));
    EXPECT_FALSE(pop->isVisible());
    EXPECT_EQ(gone, 1);
    QTest::mouseRelease(window_.windowHandle(), Qt::LeftButton, {}, QPoint(20, 250));
    // Lets what is left of the first click be handled before the window is shown again, so that it
    // cannot close the new one.
    QVTest::pumpFor(20);

    // A release that was not pressed here (a press begun before the window showed) closes it too.
    pop->showInWindow(&window_, frame);
    QTest::mouseRelease(window_.windowHandle(), Qt::LeftButton, {}, QPoint(20, 250));
    EXPECT_FALSE(pop->isVisible());
    EXPECT_EQ(gone, 2);

    // Leaving the application closes it.
    pop->showInWindow(&window_, frame);
    // Sends the signal by hand, as a test cannot rely on the desktop to switch applications. The
    // window closes within the call, so no wait is needed.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(pop->isVisible());
    EXPECT_EQ(gone, 3);
}

} // namespace
