// The editor's pop-up menu: row sizes and content height from fixed text metrics, where it opens against the
// screen, picks and what they write, disabled rows, the hover colour, refilling a shown menu, and one menu at a
// time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/pop/QVPopMenu.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/widgets/BasePopMenuCell.h"
#include "controls/widgets/BasePopMenuTopCell.h"
#include "controls/widgets/QNamedImageView.h"
#include "foundation/NotificationCenter.h"

namespace {

// One call of the menu's completion handler. The group is -1 when the list has no groups.
struct Pick {
    QVPopMenu* menu;
    qint64 group;
    QString title;
};

// Reads the check from the dictionary itself. The menu writes picks into the dictionaries it was
// given, so a test can look at its own list after a click.
bool checked(const MenuDictionary& d)
{
    return d->value(QLatin1String(kMenuItemIsCheckKey)).toBool();
}

class QVPopMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Titles (14 pt) advance 7 per character on 17.5-point lines, second lines (12 pt) 6 on 15-point lines.
        metrics_ = std::make_unique<ScopedTextMeasurer>(std::make_unique<FixedTextMeasurer>(0.5, 1.25));
        // Expected positions are worked out from the usable screen area, so the tests do not
        // depend on one screen size.
        screen_ = QGuiApplication::primaryScreen()->availableGeometry();
        window_.setGeometry(screen_.x() + 40, screen_.y() + 40, 300, 200);
        anchor_ = new QPushButton(QStringLiteral("Zoom"), &window_);
        // The anchor's 120 x 24 size enters the sums below: it sets the least width of a shown
        // menu and the distance down to its top.
        anchor_->setGeometry(20, 20, 120, 24);
        window_.show();
        menu_ = QVPopMenu::menu(&window_);
        // Stores the calls in order, so a test can tell that a click reported nothing as well as
        // what it reported.
        menu_->setComplention([this](QVPopMenu* m, qint64 group, const QString& title) { picks_.push_back({m, group, title}); });
    }

    // Puts the anchor's window so that the anchor's top left lands at a global point.
    void moveAnchorTo(const QPoint& global)
    {
        window_.move(global - anchor_->pos());
        // The window's frame (where the platform draws one) shifts its contents: move by what is left over.
        window_.move(window_.pos() + global - anchor_->mapToGlobal(QPoint(0, 0)));
        // The placement checks need the exact point. A failure here leaves only this helper, so
        // the test still runs on and its geometry checks fail too.
        ASSERT_EQ(anchor_->mapToGlobal(QPoint(0, 0)), global);
    }

    void click(QWidget* row) { QVTest::clickLikeUser(row, QPoint(5, 5)); }

    // Held by pointer so that a test can drop the fixed metrics early, as the screenshot does to
    // get real text.
    std::unique_ptr<ScopedTextMeasurer> metrics_;
    QRect screen_;
    QWidget window_;
    QPushButton* anchor_ = nullptr;
    QVPopMenu* menu_ = nullptr;
    std::vector<Pick> picks_;
};

TEST_F(QVPopMenuTest, AListStartingWithAGroupHasA34PointFirstHeaderWithoutALine)
{
    // Both ways of making an item are used, with and without a second line, because the second
    // line changes the row's height.
    const MenuList video{QVPopMenu::itemForTitle(QStringLiteral("ab"), true),
                         QVPopMenu::itemForTitle(QStringLiteral("cd"), QStringLiteral("ef"), false)};
    const MenuList audio{QVPopMenu::itemForTitle(QStringLiteral("gh"), false)};
    menu_->setItems({QVPopMenu::groupForGroupTitle(QStringLiteral("Video"), video),
                     QVPopMenu::groupForGroupTitle(QStringLiteral("Audio"), audio, QStringLiteral("ic_group"))});

    ASSERT_EQ(menu_->showItems().size(), 5);
    // The rows are header, "ab", "cd" with its second line, header, "gh". The second line adds a
    // gap of 3 and its own 15 points. A header that is not first is 30 high and shows a line.
    const double heights[] = {34, 35, 35 + 3 + 15, 30, 35};
    for (qsizetype row = 0; row < 5; ++row) {
        // The row's computed height and the widget's real height must agree, or the rows would
        // overlap or leave gaps.
        EXPECT_EQ(menu_->heightOfRow(row), heights[row]) << row;
        EXPECT_EQ(menu_->showView(row)->height(), heights[row]) << row;
    }
    ASSERT_NE(menu_->headerRow(0), nullptr);
    ASSERT_NE(menu_->headerRow(3), nullptr);
    // Asked relative to the header, because the menu has not been shown and plain isVisible()
    // would be false for both lines.
    EXPECT_FALSE(menu_->headerRow(0)->singleLine()->isVisibleTo(menu_->headerRow(0)));
    EXPECT_TRUE(menu_->headerRow(3)->singleLine()->isVisibleTo(menu_->headerRow(3)));
    // The rows add up to 187. The other 11 points are 5 above the first row and 6 below the last.
    EXPECT_EQ(menu_->showHeight(), 11 + 34 + 35 + 53 + 30 + 35);
    // The widest row: the header "Video" (35 + 5 x 6) + 10.
    EXPECT_EQ(menu_->showWidth(), 75);
    EXPECT_EQ(menu_->size(), QSize(75, 198));
    EXPECT_EQ(menu_->items().at(1)->value(QLatin1String(kMenuGroupBtnImageKey)).toString(), QStringLiteral("ic_group"));
    // Rows follow each other below 5 points of room.
    EXPECT_EQ(menu_->showView(0)->y(), 5);
    // The second header starts after the three rows before it: 5 + 34 + 35 + 53 = 127.
    EXPECT_EQ(menu_->showView(3)->y(), 5 + 34 + 35 + 53);

    // An empty list: no rows, 11 high; a size capped by maxHeight.
    menu_->setItems({});
    EXPECT_EQ(menu_->showHeight(), 11);
    MenuList many;
    for (int i = 0; i < 20; ++i) many << QVPopMenu::itemForTitle(QStringLiteral("row %1").arg(i), false);
    menu_->setItems(many);
    // Twenty rows would need 20 x 35 + 11 = 711, so the cap of 400 applies.
    EXPECT_EQ(menu_->showHeight(), 400);
}

TEST_F(QVPopMenuTest, AnImageRowIs25PointsWiderWithLabelsAt50)
{
    const MenuDictionary plain = QVPopMenu::itemForTitle(QStringLiteral("ab"), false);
    const MenuDictionary pictured = QVPopMenu::itemForTitle(QStringLiteral("ab"), false, QStringLiteral("pop_ic_arrow_down"));
    EXPECT_EQ(menu_->sizeForItem(pictured).width(), menu_->sizeForItem(plain).width() + 25);
    // Two characters of 7 make 14, and with 50 + 10 around them 74. With a picture the row is 99
    // wide.
    EXPECT_EQ(menu_->sizeForItem(plain), QSizeF(74, 35));
    menu_->setItems({plain, pictured});
    EXPECT_EQ(menu_->itemRow(0)->titleLbl()->x(), 28);
    // The label moves by 22, from 28 to 50, although the row grows by 25.
    EXPECT_EQ(menu_->itemRow(1)->titleLbl()->x(), 50);
    // Every item from the constructors can be picked, and missing texts are "".
    EXPECT_TRUE(plain->value(QLatin1String(kMenuItemEnabledKey)).toBool());
    EXPECT_EQ(plain->value(QLatin1String(kMenuItemSubTitleKey)).toString(), QString());
}

TEST_F(QVPopMenuTest, OpensBelowAboveNearTheBottomAndRightAlignedNearTheRightEdge)
{
    menu_->setItems({QVPopMenu::itemForTitle(QStringLiteral("ab"), true), QVPopMenu::itemForTitle(QStringLiteral("cd"), false)});
    // Two rows of 35 and the 11 points around them. The position checks below depend on this
    // height.
    ASSERT_EQ(menu_->showHeight(), 81);

    // Below: the anchor's left edge and bottom, at least as wide as the anchor (plus 1).
    moveAnchorTo(screen_.topLeft() + QPoint(100, 100));
    menu_->showInView(anchor_);
    // The top is the anchor's bottom, 100 + 24 = 124. The content is narrower than the anchor, so
    // the width comes from the anchor: 120 + 1.
    EXPECT_EQ(menu_->geometry(), QRect(screen_.topLeft() + QPoint(100, 124), QSize(121, 81)));

    // Too near the bottom: above the anchor.
    moveAnchorTo(QPoint(screen_.x() + 100, screen_.bottom() + 1 - 24 - 60));
    menu_->showInView(anchor_);
    // The anchor's top is 84 above the screen's bottom edge, and the menu's bottom edge meets it.
    EXPECT_EQ(menu_->geometry(), QRect(QPoint(screen_.x() + 100, screen_.bottom() + 1 - 84 - 81), QSize(121, 81)));

    // A wide menu opening above near the right edge meets the anchor's right edge.
    const QString wide = QStringLiteral("a").repeated(30); // 210 + 50 + 10
    menu_->setItems({QVPopMenu::itemForTitle(wide, false), QVPopMenu::itemForTitle(QStringLiteral("cd"), false)});
    // Only 150 points remain from here to the right edge, fewer than the menu's 271.
    const int anchorX = screen_.x() + screen_.width() - 150;
    moveAnchorTo(QPoint(anchorX, screen_.bottom() + 1 - 84));
    menu_->showInView(anchor_);
    // The right edges meet at anchorX + 120, so the left edge is 120 - 271 = -151 from the
    // anchor's. The shown width is again one more than the 270 of the content.
    EXPECT_EQ(menu_->geometry(), QRect(QPoint(anchorX + 120 - 271, screen_.bottom() + 1 - 84 - 81), QSize(271, 81)));

    // Opening below, it keeps the anchor's left edge.
    moveAnchorTo(QPoint(anchorX, screen_.y() + 100));
    menu_->showInView(anchor_);
    EXPECT_EQ(menu_->geometry(), QRect(QPoint(anchorX, screen_.y() + 124), QSize(271, 81)));
}

TEST_F(QVPopMenuTest, NeedCoverPutsTheFirstRowOverTheAnchor)
{
    // A height of 20 makes the half-height in the sum below a whole number.
    anchor_->resize(120, 20);
    menu_->setItems({QVPopMenu::itemForTitle(QStringLiteral("ab"), true), QVPopMenu::itemForTitle(QStringLiteral("cd"), false)});
    menu_->setNeedCover(true);
    moveAnchorTo(screen_.topLeft() + QPoint(100, 100));
    menu_->showInView(anchor_);
    // d = -(35 + 15) / 2 - 20 / 2 = -35: the top edge 35 points above the anchor's bottom.
    EXPECT_EQ(menu_->y(), screen_.y() + 100 + 20 - 35);

    // Above (near the bottom): the bottom edge 35 points below the anchor's top.
    moveAnchorTo(QPoint(screen_.x() + 100, screen_.bottom() + 1 - 20 - 30));
    menu_->showInView(anchor_);
    // The anchor's top is 50 above the screen's bottom edge, so the menu ends 15 above that edge.
    // The + 1 turns QRect::bottom() into the true edge.
    EXPECT_EQ(menu_->geometry().bottom() + 1, screen_.bottom() + 1 - 20 - 30 + 35);
}

TEST_F(QVPopMenuTest, PicksReportTheGroupAndMoveTheCheckWithinTheirList)
{
    // The list is kept in a variable because the click changes these same entries, not a copy
    // inside the menu.
    const MenuList flat{QVPopMenu::itemForTitle(QStringLiteral("One"), true), QVPopMenu::itemForTitle(QStringLiteral("Two"), false)};
    menu_->setItems(flat);
    menu_->showInView(anchor_);
    click(menu_->itemRow(1));
    ASSERT_EQ(picks_.size(), 1u);
    EXPECT_EQ(picks_[0].menu, menu_);
    // A flat list reports -1 for its group, but the question for the selected index below uses
    // group 0 for it.
    EXPECT_EQ(picks_[0].group, -1);
    EXPECT_EQ(picks_[0].title, QStringLiteral("Two"));
    EXPECT_FALSE(checked(flat[0]));
    EXPECT_TRUE(checked(flat[1]));
    // The rows already on show are updated by the pick, with no new setItems call.
    EXPECT_FALSE(menu_->itemRow(0)->selected());
    EXPECT_TRUE(menu_->itemRow(1)->toggleIV()->isVisible());
    EXPECT_EQ(menu_->indexOfSelectedForGroup(0), 1u);
    EXPECT_TRUE(menu_->isVisible()); // closing is the owner's

    const MenuList first{QVPopMenu::itemForTitle(QStringLiteral("a"), true), QVPopMenu::itemForTitle(QStringLiteral("b"), false)};
    const MenuList second{QVPopMenu::itemForTitle(QStringLiteral("c"), true), QVPopMenu::itemForTitle(QStringLiteral("d"), false)};
    menu_->setItems({QVPopMenu::groupForGroupTitle(QStringLiteral("G0"), first), QVPopMenu::groupForGroupTitle(QStringLiteral("G1"), second)});
    // Both an item and a group's own entry can be looked up. An entry the menu does not hold gives
    // -1.
    EXPECT_EQ(menu_->groupIndexForItem(second[1]), 1);
    EXPECT_EQ(menu_->groupIndexForItem(menu_->items()[0]), 0);
    EXPECT_EQ(menu_->groupIndexForItem(QVPopMenu::itemForTitle(QStringLiteral("z"), false)), -1);
    // Headers count as rows, so the order is G0, a, b, G1, c, d and "d" is row 5.
    click(menu_->itemRow(5)); // "d"
    ASSERT_EQ(picks_.size(), 2u);
    EXPECT_EQ(picks_[1].group, 1);
    EXPECT_EQ(picks_[1].title, QStringLiteral("d"));
    EXPECT_FALSE(checked(second[0]));
    EXPECT_TRUE(checked(second[1]));
    EXPECT_TRUE(checked(first[0])); // the other group's list is left alone
    EXPECT_TRUE(menu_->itemRow(1)->selected());
    // The index counts within the group and leaves out its header, so "d" is 1 although its row is
    // 5.
    EXPECT_EQ(menu_->indexOfSelectedForGroup(1), 1u);
    EXPECT_EQ(menu_->indexOfSelectedForGroup(0), 0u);
    // An unknown group also gives 0, so the result alone does not tell it apart from a group whose
    // first item is selected.
    EXPECT_EQ(menu_->indexOfSelectedForGroup(9), 0u);

    // Equal dictionaries: both checked in the data, only the picked row shows it.
    const MenuList twins{QVPopMenu::itemForTitle(QStringLiteral("Same"), false), QVPopMenu::itemForTitle(QStringLiteral("Same"), false)};
    menu_->setItems(twins);
    // The data is matched by equality, so the pick checks both entries, while the row is matched
    // by its place in the menu.
    click(menu_->itemRow(1));
    EXPECT_TRUE(checked(twins[0]));
    EXPECT_TRUE(checked(twins[1]));
    EXPECT_FALSE(menu_->itemRow(0)->selected());
    EXPECT_TRUE(menu_->itemRow(1)->selected());
}

TEST_F(QVPopMenuTest, DisabledRowsAndADisabledMenuDoNothing)
{
    const MenuList items{QVPopMenu::itemForTitle(QStringLiteral("On"), QString(), true, true, QString()),
                         QVPopMenu::itemForTitle(QStringLiteral("Off"), QString(), false, false, QString())};
    menu_->setItems(items);
    menu_->showInView(anchor_);
    // A disabled row is dimmed to 0.6. A row that can be used stays at 1.0.
    EXPECT_EQ(menu_->itemRow(1)->alphaValue(), 0.6);
    click(menu_->itemRow(1));
    EXPECT_TRUE(picks_.empty());
    EXPECT_FALSE(checked(items[1]));
    EXPECT_FALSE(menu_->itemRow(1)->selected());

    // A second switch for the whole menu: a row answers a click only if both the menu and its own
    // entry are enabled.
    menu_->setEditEnable(false);
    click(menu_->itemRow(0));
    EXPECT_TRUE(picks_.empty());
    menu_->setEditEnable(true);
    EXPECT_EQ(menu_->itemRow(0)->alphaValue(), 1.0);
    EXPECT_EQ(menu_->itemRow(1)->alphaValue(), 0.6); // its own flag holds

    // By title: only rows of enabled entries change.
    menu_->setItemWithTitle(QStringLiteral("On"), false);
    menu_->setItemWithTitle(QStringLiteral("Off"), true);
    EXPECT_FALSE(menu_->itemRow(0)->editEnable());
    EXPECT_FALSE(menu_->itemRow(1)->editEnable());
    // The change by title stays on the row. The entry keeps its flag, so the two can differ from
    // here on.
    EXPECT_TRUE(items[0]->value(QLatin1String(kMenuItemEnabledKey)).toBool());
}

TEST_F(QVPopMenuTest, ARowUnderThePointerTakesTheHoverColour)
{
    menu_->setItems({QVPopMenu::itemForTitle(QStringLiteral("ab"), false),
                     QVPopMenu::itemForTitle(QStringLiteral("cd"), QString(), false, false, QString())});
    menu_->showInView(anchor_);
    for (qsizetype row : {0, 1}) {
        QWidget* w = menu_->itemRow(row);
        // The event is sent straight to the row, so the real pointer's position does not matter.
        // Qt wants the same point in row, window and global coordinates.
        QEnterEvent enter(QPointF(2, 2), w->mapTo(w->window(), QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &enter);
    }
    EXPECT_TRUE(menu_->itemRow(0)->highlighted());
    // The pixel at (2, 2) lies left of the title, which starts at 28, so it shows the background
    // and not the text.
    EXPECT_EQ(menu_->itemRow(0)->grab().toImage().pixelColor(2, 2), QColor(QStringLiteral("#C04CF8")));
    EXPECT_FALSE(menu_->itemRow(1)->highlighted()); // disabled rows stay clear
}

TEST_F(QVPopMenuTest, NewItemsOnAShownMenuReplaceItAtItsAnchor)
{
    moveAnchorTo(screen_.topLeft() + QPoint(100, 100));
    // One row gives 35 + 11 = 46 in height, and the anchor sets the width.
    menu_->setItems({QVPopMenu::itemForTitle(QStringLiteral("ab"), true)});
    menu_->showInView(anchor_);
    EXPECT_EQ(menu_->geometry(), QRect(screen_.topLeft() + QPoint(100, 124), QSize(121, 46)));
    // No second showInView call follows: the shown menu has to keep its anchor and place itself
    // again.
    menu_->setItems({QVPopMenu::itemForTitle(QStringLiteral("ab"), true), QVPopMenu::itemForTitle(QStringLiteral("cd"), false),
                     QVPopMenu::itemForTitle(QString(QStringLiteral("e")).repeated(25), false)});
    EXPECT_TRUE(menu_->isVisible());
    // Three rows give 3 x 35 + 11 = 116. The widest title is 25 x 7 = 175, plus 60 is 235, plus 1
    // is 236, now wider than the anchor's 121.
    EXPECT_EQ(menu_->geometry(), QRect(screen_.topLeft() + QPoint(100, 124), QSize(236, 116)));
    EXPECT_EQ(menu_->itemRow(2)->width(), 236);
}

TEST_F(QVPopMenuTest, OneMenuIsShownAtATimeAndTheNotificationClosesIt)
{
    int hides = 0;
    // Counts hide reports from this menu only. The second menu is made without this handler, so
    // its closing does not change the count.
    menu_->setHiddenHander([&](QVPopMenu*) { ++hides; });
    menu_->setItems({QVPopMenu::itemForTitle(QStringLiteral("ab"), true)});
    menu_->showInView(anchor_);
    EXPECT_EQ(QVPopMenu::shownMenu(), menu_);
    // Makes and shows a menu in one step. Showing it closes the first menu, which needs no call
    // from the test.
    QVPopMenu* other = QVPopMenu::popMenuInView(anchor_, {QVPopMenu::itemForTitle(QStringLiteral("cd"), false)}, {});
    EXPECT_FALSE(menu_->isVisible());
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(QVPopMenu::shownMenu(), other);

    // Every menu hears the notification and hides (reporting it), shown or not.
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kHiddenBasePopViewNoti));
    // The count goes from 1 to 2 although this menu was already hidden, so a hide report does not
    // prove that the menu was on the screen.
    EXPECT_TRUE(QVTest::waitUntil([&] { return !other->isVisible() && hides == 2; }));
    EXPECT_EQ(QVPopMenu::shownMenu(), nullptr);

    // Leaving the application closes it as well.
    menu_->showInView(anchor_);
    // The signal is sent by hand, and the menu closes within the call.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(menu_->isVisible());
    EXPECT_EQ(hides, 3);
    // Deleted within the test, so it hears no notification posted later.
    delete other;
}

TEST_F(QVPopMenuTest, Screenshot)
{
    metrics_.reset(); // real text for the picture
    // The picture covers a checked row, a row with a second line, one with an image, a later
    // header with its line and a disabled row.
    menu_->setItems({QVPopMenu::groupForGroupTitle(
                         QStringLiteral("Zoom"), {QVPopMenu::itemForTitle(QStringLiteral("Fit"), true),
                                                  QVPopMenu::itemForTitle(QStringLiteral("100%"), QStringLiteral("Actual pixels"), false),
                                                  QVPopMenu::itemForTitle(QStringLiteral("200%"), false, QStringLiteral("pop_ic_arrow_down"))}),
                     QVPopMenu::groupForGroupTitle(QStringLiteral("Other"),
                                                   {QVPopMenu::itemForTitle(QStringLiteral("Disabled"), QString(), false, false, QString())})});
    menu_->showInView(anchor_);
    // Row 0 is the "Zoom" header, so row 2 is "100%". The enter event gives it the hover colour in
    // the picture.
    QWidget* row = menu_->itemRow(2);
    QEnterEvent enter(QPointF(2, 2), row->mapTo(row->window(), QPointF(2, 2)), row->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(row, &enter);
    const QVTest::WidgetGrab grab = QVTest::grabWidget(*menu_, QStringLiteral("editor"), QStringLiteral("pop_menu"));
    EXPECT_TRUE(grab.ok());
}

} // namespace
