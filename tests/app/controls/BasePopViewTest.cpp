// The drop-down field: its title layout, opening and picking by mouse, the one open field of the
// application, reset and dimmed menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/BasePopMenuCell.h"
#include "controls/widgets/BasePopView.h"
#include "controls/widgets/PopMenu.h"
#include "controls/widgets/QNamedImageView.h"

namespace {

// Both functions are static and take only sizes and counts, so the geometry and alignment rules
// are checked here without building a widget.
TEST(BasePopViewLayout, TitleFrameAndAlignmentByCount)
{
    struct Case {
        qsizetype count;
        qint64 alignment;
        QRectF frame;
        Qt::Alignment align;
    };
    // In a field 200 by 30 the title box is 25 high and centred, so its top is (30 - 25) / 2 =
    // 2.5. With 5 free at each side the width is 190. Three items leave 9 less, 181, which is the
    // case where the field also shows its arrow. An alignment of -1 leaves the choice to the
    // count: centred for none or one, left for three. The values 0, 1 and 2 force left, right and
    // centre whatever the count.
    const Case cases[] = {
        {0, -1, {5, 2.5, 190, 25}, Qt::AlignHCenter | Qt::AlignVCenter},
        {1, -1, {5, 2.5, 190, 25}, Qt::AlignHCenter | Qt::AlignVCenter},
        {3, -1, {5, 2.5, 181, 25}, Qt::AlignLeft | Qt::AlignVCenter},
        {1, 0, {5, 2.5, 190, 25}, Qt::AlignLeft | Qt::AlignVCenter},
        {3, 1, {5, 2.5, 181, 25}, Qt::AlignRight | Qt::AlignVCenter},
        {3, 2, {5, 2.5, 181, 25}, Qt::AlignHCenter | Qt::AlignVCenter},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BasePopView::titleFrame(QSizeF(200, 30), c.count), c.frame) << c.count;
        EXPECT_EQ(BasePopView::titleAlignment(c.alignment, c.count), c.align) << c.count << " " << c.alignment;
    }
}

// Two fields share one window and one log, so a test can check the order of callbacks within a
// field and also between the two.
class BasePopViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.resize(500, 300);
        a_ = new BasePopView(&window_);
        a_->setGeometry(20, 20, 200, 30);
        b_ = new BasePopView(&window_);
        b_->setGeometry(260, 20, 200, 30);
        window_.show();
        // Each entry starts with the field's letter, because both fields write to the same list.
        // The lambdas capture this, so they may run only while the fixture and its log_ exist.
        a_->setHander([this](quint64 i) { log_ << QStringLiteral("A hander %1").arg(i); });
        a_->setDisapperHanlde([this](qint64 s) { log_ << QStringLiteral("A disappear %1").arg(s); });
        b_->setHander([this](quint64 i) { log_ << QStringLiteral("B hander %1").arg(i); });
        b_->setDisapperHanlde([this](qint64 s) { log_ << QStringLiteral("B disappear %1").arg(s); });
    }
    void TearDown() override
    {
        // Closes a menu that a test left open, so that openField() is empty for the next test. It
        // has to happen here: members are destroyed in reverse order, log_ before window_, and
        // reset() still writes to log_.
        a_->reset();
        b_->reset();
    }

    // Owns both fields as their Qt parent, so a_ and b_ are plain pointers that nobody deletes.
    QWidget window_;
    BasePopView* a_ = nullptr;
    BasePopView* b_ = nullptr;
    QStringList log_;
};

// Disabled through a plain QWidget pointer, the field keeps its rule: a press on it, through the window, opens
// nothing; enabled again it opens.
TEST_F(BasePopViewTest, DisabledThroughAQWidgetPointerItDoesNotOpen)
{
    a_->setItems({QStringLiteral("MP4"), QStringLiteral("MOV")});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    auto press = [this] { QVTest::clickLikeUser(a_); };
    // QWidget::setEnabled is not virtual, so a call through the base pointer bypasses any function
    // of the same name in the field. The field must therefore follow the widget's real enabled
    // state.
    QWidget* base = a_;
    base->setEnabled(false);
    EXPECT_FALSE(a_->enabled());
    press();
    // A menu that was never built and one that is merely hidden both count as not opened.
    EXPECT_TRUE(!a_->popMenu() || !a_->popMenu()->isVisible());
    EXPECT_EQ(BasePopView::openField(), nullptr);
    base->setEnabled(true);
    EXPECT_TRUE(a_->enabled());
    press();
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_TRUE(a_->popMenu());
    EXPECT_TRUE(a_->popMenu()->isVisible());
    EXPECT_EQ(BasePopView::openField(), a_);
}

// Runs one field through lists of growing length, so each setItems must also replace what the
// previous case left in the title, arrow and button.
TEST_F(BasePopViewTest, LabelsArrowAndButtonFor0_1_3Items)
{
    a_->setPlaceHoldString(QStringLiteral("No format"));
    struct Case {
        QStringList items;
        QString title;
        bool arrow;
        int labelWidth;
        bool enabled;
    };
    // The arrow and the enabled button follow different rules: one item gives a button that can be
    // pressed but no arrow, and only the empty list disables the button and shows the placeholder.
    const Case cases[] = {
        {{}, QStringLiteral("No format"), false, 190, false},
        {{QStringLiteral("MP4")}, QStringLiteral("MP4"), false, 190, true},
        {{QStringLiteral("MP4"), QStringLiteral("MOV"), QStringLiteral("MKV")}, QStringLiteral("MP4"), true, 181, true},
    };
    for (const Case& c : cases) {
        a_->setItems(c.items);
        EXPECT_EQ(a_->titleLbl()->text(), c.title);
        // isVisible() is true only when the parents are shown too, which is why SetUp shows the
        // window before any test body runs.
        EXPECT_EQ(a_->selectIV()->isVisible(), c.arrow);
        // The label sits on whole pixels, so the title frame's top of 2.5 becomes 3 here.
        EXPECT_EQ(a_->titleLbl()->geometry(), QRect(5, 3, c.labelWidth, 25)) << c.items.size();
        EXPECT_EQ(a_->btn()->isEnabled(), c.enabled);
    }
    // The loop ended with three items, so the button's state now depends on the field's own
    // enabled flag alone.
    a_->setEnabled(false);
    EXPECT_FALSE(a_->btn()->isEnabled());
    a_->setEnabled(true);
    EXPECT_TRUE(a_->btn()->isEnabled());

    // Past the end: an empty title and no checked row.
    a_->setIndexOfSelected(7);
    EXPECT_EQ(a_->titleLbl()->text(), QString());
    for (BasePopMenuCell* row : a_->popMenu()->views()) EXPECT_FALSE(row->selected());
    EXPECT_TRUE(log_.isEmpty()); // setIndexOfSelected never calls the hander
}

// Follows one complete choice: open, check the rows, pick the third, then repeat the pick and
// replace the list.
TEST_F(BasePopViewTest, OpenAndPickByMouse)
{
    a_->setItems({QStringLiteral("MP4"), QStringLiteral("MOV"), QStringLiteral("MKV")});
    a_->setSubItems({QStringLiteral("H.264")});
    QVTest::clickLikeUser(a_->btn());
    PopMenu* menu = a_->popMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(BasePopView::openField(), a_);
    // The arrow is drawn at half strength while the menu is open and returns to 1.0 once it
    // closes.
    EXPECT_EQ(a_->arrowAlpha(), 0.5);
    // The disappear callback also reports opening: it gets 0 when the menu opens and 1 when it
    // closes.
    EXPECT_EQ(log_, QStringList{QStringLiteral("A disappear 0")});
    ASSERT_EQ(menu->views().size(), 3);
    EXPECT_TRUE(menu->views()[0]->selected());
    EXPECT_EQ(menu->views()[0]->subTitle(), QStringLiteral("H.264"));
    EXPECT_EQ(menu->views()[1]->subTitle(), QString()); // the shorter array leaves the rest without

    QVTest::clickLikeUser(menu->views()[2]);
    EXPECT_FALSE(menu->isVisible());
    // The order matters to callers: the close is reported first and the choice second, so the menu
    // is already gone when the hander runs.
    EXPECT_EQ(log_, (QStringList{QStringLiteral("A disappear 0"), QStringLiteral("A disappear 1"), QStringLiteral("A hander 2")}));
    EXPECT_EQ(a_->indexOfSelected(), 2u);
    EXPECT_EQ(a_->titleLbl()->text(), QStringLiteral("MKV"));
    // The check mark must move in the item data as well as in the rows, from item 0 to item 2.
    EXPECT_TRUE(menu->items()[2]->value(QLatin1String(kMenuItemIsCheckKey)).toBool());
    EXPECT_FALSE(menu->items()[0]->value(QLatin1String(kMenuItemIsCheckKey)).toBool());
    EXPECT_EQ(BasePopView::openField(), nullptr);
    EXPECT_EQ(a_->arrowAlpha(), 1.0);

    // The same choice again still calls the hander.
    log_.clear();
    QVTest::clickLikeUser(a_->btn());
    QVTest::clickLikeUser(a_->popMenu()->views()[2]);
    EXPECT_EQ(log_, (QStringList{QStringLiteral("A disappear 0"), QStringLiteral("A disappear 1"), QStringLiteral("A hander 2")}));

    // setItems resets the choice to 0 and rebuilds the menu.
    a_->setItems({QStringLiteral("MP3"), QStringLiteral("AAC")});
    EXPECT_EQ(a_->indexOfSelected(), 0u);
    // popMenu() is read again because the local pointer was taken before setItems rebuilt the
    // menu.
    EXPECT_EQ(a_->popMenu()->views().size(), 2);
    EXPECT_TRUE(a_->popMenu()->views()[0]->selected());
}

TEST_F(BasePopViewTest, OnlyOneFieldIsOpenAtATime)
{
    a_->setItems({QStringLiteral("MP4"), QStringLiteral("MOV")});
    b_->setItems({QStringLiteral("MP3"), QStringLiteral("AAC")});
    QVTest::clickLikeUser(a_->btn());
    ASSERT_TRUE(a_->popMenu()->isVisible());
    // Calls the action directly, since a real press with A's popup open would be delivered to that
    // popup first.
    b_->itemAction(); // a click on B's button
    EXPECT_FALSE(a_->popMenu()->isVisible());
    EXPECT_TRUE(b_->popMenu()->isVisible());
    EXPECT_EQ(BasePopView::openField(), b_);
    // A's close is logged before B's opening, so two fields never report themselves open together.
    EXPECT_EQ(log_, (QStringList{QStringLiteral("A disappear 0"), QStringLiteral("A disappear 1"), QStringLiteral("B disappear 0")}));

    // A second click on the open field closes it.
    log_.clear();
    // itemAction() toggles: on the field that is already open it closes the menu and opens nothing
    // in its place.
    b_->itemAction();
    EXPECT_FALSE(b_->popMenu()->isVisible());
    EXPECT_EQ(BasePopView::openField(), nullptr);
    EXPECT_EQ(log_, QStringList{QStringLiteral("B disappear 1")});
}

TEST_F(BasePopViewTest, ResetClosesAndReports)
{
    a_->setItems({QStringLiteral("MP4"), QStringLiteral("MOV")});
    // The close report comes even though no opening was reported before it, so a listener must
    // accept a 1 without a preceding 0.
    a_->reset(); // never opened, but the menu exists
    EXPECT_EQ(log_, QStringList{QStringLiteral("A disappear 1")});
    log_.clear();
    QVTest::clickLikeUser(a_->btn());
    a_->reset();
    EXPECT_FALSE(a_->popMenu()->isVisible());
    EXPECT_EQ(BasePopView::openField(), nullptr);
    EXPECT_EQ(log_, (QStringList{QStringLiteral("A disappear 0"), QStringLiteral("A disappear 1")}));

    // No items: no menu and nothing to report.
    log_.clear();
    b_->reset();
    b_->itemAction();
    EXPECT_EQ(b_->popMenu(), nullptr);
    EXPECT_TRUE(log_.isEmpty());
}

TEST_F(BasePopViewTest, ADimmedMenuCannotBePicked)
{
    a_->setItems({QStringLiteral("MP4"), QStringLiteral("MOV")});
    // This blocks picking only. The menu still opens, with its rows drawn at 0.6.
    a_->setEditEnable(false);
    QVTest::clickLikeUser(a_->btn());
    ASSERT_TRUE(a_->popMenu()->isVisible());
    EXPECT_EQ(a_->popMenu()->views()[1]->alphaValue(), 0.6);
    QVTest::clickLikeUser(a_->popMenu()->views()[1]);
    // The click on a dimmed row is swallowed: the menu stays open, the choice stays 0, and the log
    // gains neither a close nor a hander entry.
    EXPECT_TRUE(a_->popMenu()->isVisible());
    EXPECT_EQ(a_->indexOfSelected(), 0u);
    EXPECT_EQ(log_, QStringList{QStringLiteral("A disappear 0")});
}

// Guards against the press that closes the popup also reaching the field beneath it and opening
// the menu again.
TEST_F(BasePopViewTest, APressOnTheOpenFieldOnlyClosesIt)
{
    a_->setItems({QStringLiteral("MP4"), QStringLiteral("MOV")});
    QVTest::clickLikeUser(a_->btn());
    ASSERT_EQ(QApplication::activePopupWidget(), a_->popMenu());
    QWindow* win = window_.windowHandle();
    // geometry() is relative to the parent, which is window_ itself, so its centre can be used
    // directly as a window position.
    const QPoint centre = a_->geometry().center();
    // Sent to the native window, not to the widget, so that Qt's own popup handling sees the press
    // first, as it would with a real mouse.
    QTest::mousePress(win, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(a_->popMenu()->isVisible());
    QTest::mouseRelease(win, Qt::LeftButton, {}, centre);
    // Gives queued events time to run, so a reopening that comes late would still be noticed.
    QVTest::pumpFor(50);
    EXPECT_FALSE(a_->popMenu()->isVisible());
    // Exactly one opening and one close: a quick close and reopen would leave extra entries even
    // if the menu ended up hidden.
    EXPECT_EQ(log_, (QStringList{QStringLiteral("A disappear 0"), QStringLiteral("A disappear 1")}));
}

} // namespace

namespace {

// Checks only that the picture could be written. Its looks are left to a person, and no pixels are
// compared.
TEST(BasePopViewLook, ScreenshotWith0_1_3Items)
{
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    QWidget panel;
    panel.setAutoFillBackground(true);
    panel.resize(220, 130);
    const QList<QStringList> lists{{}, {QStringLiteral("Original")}, {QStringLiteral("HD 1080P"), QStringLiteral("HD 720P"), QStringLiteral("4K Video")}};
    // The fields are 40 apart and 28 high, at y 10, 50 and 90, so the last ends at 118 inside the
    // 130 high panel.
    for (int i = 0; i < lists.size(); ++i) {
        auto* field = new BasePopView(&panel);
        field->setGeometry(10, 10 + i * 40, 200, 28);
        field->setPlaceHoldString(QStringLiteral("No choices"));
        field->setItems(lists[i]);
    }
    EXPECT_TRUE(QVTest::grabWidget(panel, QStringLiteral("controls"), QStringLiteral("drop_down_fields")).ok());
}

} // namespace
