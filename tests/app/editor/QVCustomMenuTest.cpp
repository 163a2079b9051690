/*
 * Exercises the context menu and its row widgets: the dictionaries that describe a row, the
 * geometry a row takes from its title and icon, the order of rows and separators, what a click
 * reports, and how hovering moves the highlight. Tests that need an open menu hand whileMenuShown
 * two lambdas, one making the blocking pop-up call and one acting while the menu is up. What the
 * second lambda sees is kept in locals, so it can be compared once the menu has closed. Layout
 * tests install fixed text metrics first, so the expected pixels do not depend on the fonts at
 * hand.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWidgetAction>

#include "Core/editor/QVMenuItemDict.h"
#include "MenuTestSupport.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/menus/QVCustomMenu.h"
#include "app/editor/menus/QVFileRightMenuView.h"
#include "controls/rules/TextMeasurer.h"

namespace {

using Row = QVFileRightMenuView;

// The action type is the same 7 for each row made here, so the tests tell such rows apart by title
// or position.
QVariantMap entry(const QString& title, bool enabled)
{
    return QVCustomMenu::itemWithTitle(title, enabled, 7);
}

// The cast result is used unchecked, so the action at `i` must be a QWidgetAction and `i` must lie
// inside the action list.
QWidget* itemView(QMenu* menu, int i)
{
    return qobject_cast<QWidgetAction*>(menu->actions().at(i))->defaultWidget();
}

// The global position is worked out from where `view` stands now, so the view is shown before the
// event is made.
QMouseEvent pressAt(QWidget& view, QPoint at)
{
    return QMouseEvent(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                       Qt::NoModifier);
}

class QVCustomMenuTest : public ::testing::Test {};

// Fixed metrics for layout checks: 6 points a character at the rows' 13 points, lines 15 points high.
std::unique_ptr<TextMeasurer> fixedMetrics()
{
    return std::make_unique<FixedTextMeasurer>(6.0 / 13, 15.0 / 13);
}

} // namespace

// The enabled flag is stored as the text YES or NO, not as a boolean, while the action type stays
// a number.
TEST_F(QVCustomMenuTest, ItemDictionaries)
{
    const QVariantMap plain = QVCustomMenu::itemWithTitle("Copy", false, 5);
    EXPECT_EQ(plain.value("ItemTitleKey"), "Copy");
    EXPECT_EQ(plain.value("ItemEditEnableKey"), "NO");
    EXPECT_EQ(plain.value("ItemActionTypeKey").toULongLong(), 5u);
    // Title, flag and action type only: the short form adds no icon or sub-menu key.
    EXPECT_EQ(plain.size(), 3);
    const QVariantMap full = QVCustomMenu::itemWithTitle("More", "ic_more", true, {plain}, 9);
    EXPECT_EQ(full.value("ItemEditEnableKey"), "YES");
    EXPECT_EQ(full.value("ItemIconImgKey"), "ic_more");
    EXPECT_EQ(QVMenuItemDict::subMenuItems(full), QList<QVariantMap>{plain});
    // A null icon name and an empty sub-menu list leave their keys out instead of storing empty
    // values.
    const QVariantMap bare = QVCustomMenu::itemWithTitle("Bare", QString(), true, {}, 1);
    EXPECT_FALSE(bare.contains("ItemIconImgKey"));
    EXPECT_FALSE(bare.contains("ItemSubMenuTitlesKey"));
    EXPECT_FALSE(QVMenuItemDict::isEditEnabled({{"ItemTitleKey", "x"}})); // a missing flag reads as NO
}

// A row is as wide as its title needs, counted as title x, plus 6 per character, plus 6, but no
// narrower than it was. "Copy" needs 10 + 24 + 6 = 40 and so stays at 100. With an icon the title
// starts at 35, which is 6 past the icon's right edge at 13 + 16 = 29.
TEST_F(QVCustomMenuTest, RowLayout)
{
    ScopedTextMeasurer metrics(fixedMetrics());
    struct Case {
        const char* name;
        QVariantMap dict;
        bool iconShown;
        int titleX;
        int width;
    } cases[] = {
        {"no icon", QVCustomMenu::itemWithTitle("Copy", true, 1), false, 10, 100},
        {"icon", QVCustomMenu::itemWithTitle("Copy", "ic_copy", true, {}, 1), true, 35, 100},
        {"empty icon name", QVCustomMenu::itemWithTitle("Copy", "", true, {}, 1), true, 10, 100},
        // 20 characters: 120 points wide, right edge 130, plus 6.
        {"long title", QVCustomMenu::itemWithTitle("Separate Video Audio", true, 1), false, 10, 136},
        {"missing title", {{"ItemEditEnableKey", "YES"}}, false, 10, 100},
        {"ampersand shown as it is", QVCustomMenu::itemWithTitle("In & Out", true, 1), false, 10, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Row> row(Row::view());
        // The size is set before the dictionary, so the cases show that setDict widens a row for a
        // long title and leaves it alone for a short one.
        row->resize(100, 22);
        row->setDict(c.dict);
        EXPECT_EQ(!row->iconImg()->isHidden(), c.iconShown);
        if (c.iconShown) EXPECT_EQ(row->iconImg()->geometry(), QRect(13, 3, 16, 16));
        EXPECT_EQ(row->titleBtn()->x(), c.titleX);
        // The title is centred on the row: 11 is half of the 22 point height.
        EXPECT_EQ(row->titleBtn()->y(), 11 - row->titleBtn()->height() / 2);
        EXPECT_EQ(row->width(), c.width);
        EXPECT_EQ(row->sizeHint(), QSize(c.width, 22));
        // Qt buttons read a single ampersand as a shortcut mark, so the row may hold it doubled;
        // the doubling is undone before comparing.
        EXPECT_EQ(row->titleBtn()->text().replace("&&", "&"), c.dict.value("ItemTitleKey").toString());
        // The width counts the title as the user sees it: "In & Out" is 8 characters and 48 wide,
        // with no room for a second ampersand. A missing title gives 0.
        EXPECT_EQ(row->titleBtn()->width(), 6 * c.dict.value("ItemTitleKey").toString().size());
        EXPECT_TRUE(row->selectBtn()->isEnabled());
        EXPECT_TRUE(row->arrowBtn()->isHidden());
    }
    // A disabled row with a sub-menu still shows its arrow, but the arrow is disabled too and the
    // title is dimmed.
    std::unique_ptr<Row> disabled(Row::view());
    disabled->setDict(QVCustomMenu::itemWithTitle("Cut", "", false, {entry("a", true)}, 1));
    EXPECT_FALSE(disabled->selectBtn()->isEnabled());
    EXPECT_FALSE(disabled->arrowBtn()->isEnabled());
    EXPECT_FALSE(disabled->arrowBtn()->isHidden());
    EXPECT_TRUE(disabled->titleBtn()->styleSheet().contains("0.4"));
}

// The five actions are top spacer, first row, separator, second row and bottom spacer, which gives
// the heights 5, 22, 9, 22, 5.
TEST_F(QVCustomMenuTest, ItemsInOrderWithSpacersAndSeparators)
{
    ScopedTextMeasurer metrics(fixedMetrics());
    const auto menu = QVCustomMenu::menu();
    EXPECT_EQ(menu->fileRightMenu()->title(), "Contextual Menu");
    menu->clearAllItems();
    menu->addMenuItemWithDict(entry("One", true));
    menu->addSepline();
    menu->addMenuItemWithDict(entry("A much longer second row", true));
    // Only the rows have dictionaries; spacers and the separator are not counted.
    EXPECT_EQ(menu->itemDicts().size(), 2);
    QWidget view;
    view.resize(200, 100);
    view.show();
    QMenu* shown = menu->fileRightMenu();
    std::vector<int> heights;
    int widest = 0;
    QVTest::whileMenuShown(
        shown, [&] { menu->popUpWithEvent(pressAt(view, {10, 10}), &view); },
        [&] {
            // A failed ASSERT leaves this lambda only. The heights then stay empty and the
            // comparison after the pop-up fails as well.
            ASSERT_EQ(shown->actions().size(), 5);
            for (int i = 0; i < 5; ++i) heights.push_back(itemView(shown, i)->height());
            widest = itemView(shown, 2)->width();
            EXPECT_EQ(itemView(shown, 1)->width(), widest); // the menu is as wide as its widest row
            EXPECT_EQ(itemView(shown, 2)->findChild<QWidget*>("line")->geometry(), QRect(5, 3, widest - 10, 1));
        });
    EXPECT_EQ(heights, (std::vector<int>{5, 22, 9, 22, 5}));
    // Title x, 24 characters of 6 points and the right margin: 160. The separator line, inset by 5
    // at each side, is then 150 wide.
    EXPECT_EQ(widest, 10 + 24 * 6 + 6);
    // Another pop-up without clearing adds another bottom spacer; clearing starts again with the top one.
    menu->clearAllItems();
    EXPECT_EQ(menu->fileRightMenu()->actions().size(), 1);
    EXPECT_TRUE(menu->itemDicts().isEmpty());
}

// Choosing a row gives three calls in a fixed order: the handler with the row's dictionary, the
// handler again with no dictionary for the close, then the disappear handler.
TEST_F(QVCustomMenuTest, AClickReportsTheRowThenTheClose)
{
    const auto menu = QVCustomMenu::menu();
    menu->clearAllItems();
    menu->addMenuItemWithDict(entry("Enabled", true));
    menu->addMenuItemWithDict(entry("Disabled", false));
    QStringList calls;
    menu->setClickHandle([&](QVCustomMenu*, const std::optional<QVariantMap>& dict) {
        calls << (dict ? QVMenuItemDict::title(*dict) : QStringLiteral("nil"));
    });
    menu->setDisapperHandle([&] { calls << "gone"; });
    QWidget view;
    view.resize(200, 100);
    view.show();
    bool openAfterDisabledClick = false;
    QVTest::whileMenuShown(
        menu->fileRightMenu(), [&] { menu->popUpWithEvent(pressAt(view, {5, 5}), &view); },
        [&] {
            const auto rows = menu->rows();
            ASSERT_EQ(rows.size(), 2);
            QVTest::clickLikeUser(rows[1], QPoint(20, 11));
            // Gives a close or a late report time to arrive, so that the check on the next line
            // means the disabled row really did nothing.
            QVTest::pumpFor(50);
            openAfterDisabledClick = menu->fileRightMenu()->isVisible() && calls.isEmpty();
            QVTest::clickLikeUser(rows[0], QPoint(20, 11));
        });
    EXPECT_TRUE(openAfterDisabledClick);
    EXPECT_EQ(calls, (QStringList{"Enabled", "nil", "gone"}));
}

// Results are gathered in `seen` while the menus are open and compared afterwards. A value left at
// 0 means that its step was not reached.
TEST_F(QVCustomMenuTest, HoverLightsTheRowAndKeepsTheParentOfTheSubMenuLit)
{
    const auto menu = QVCustomMenu::menu();
    menu->clearAllItems();
    menu->addMenuItemWithDict(entry("Plain", true));
    menu->addMenuItemWithDict(
        QVCustomMenu::itemWithTitle("More", QString(), true, {entry("Sub on", true), entry("Sub off", false)}, 3));
    menu->addMenuItemWithDict(entry("Off", false));
    QWidget view;
    view.resize(200, 100);
    view.show();
    struct Seen {
        int plainOnMove = 0, plainAfterLeave = 0, offOnMove = 0;
        int parentInSub = 0, subInSub = 0, parentOverDisabled = 0, subOverDisabled = 0;
        bool subShown = false;
    } seen;
    QVTest::whileMenuShown(
        menu->fileRightMenu(), [&] { menu->popUpWithEvent(pressAt(view, {5, 5}), &view); },
        [&] {
            const auto rows = menu->rows();
            ASSERT_EQ(rows.size(), 3);
            QTest::mouseMove(rows[0], QPoint(20, 8));
            // The first move brings the pointer onto the row; this one is a move within it, at a
            // different point.
            QTest::mouseMove(rows[0], QPoint(22, 9));
            seen.plainOnMove = rows[0]->backGrey();
            QTest::mouseMove(rows[2], QPoint(20, 9));
            seen.plainAfterLeave = rows[0]->backGrey();
            QTest::mouseMove(rows[2], QPoint(22, 10));
            seen.offOnMove = rows[2]->backGrey();

            QTest::mouseMove(rows[1], QPoint(20, 9));
            QMenu* sub = menu->subMenuOfRow(rows[1]);
            ASSERT_TRUE(sub);
            // The sub-menu need not be up as soon as the pointer reaches its parent row, so the
            // test waits for it.
            seen.subShown = QVTest::waitUntil([&] { return sub->isVisible(); });
            // Only the steps end here; the assertion on subShown after the pop-up reports the
            // failure.
            if (!seen.subShown) return;
            QList<Row*> subRows;
            for (QAction* a : sub->actions())
                subRows << dynamic_cast<Row*>(qobject_cast<QWidgetAction*>(a)->defaultWidget());
            // Two entries give exactly two actions, so a sub-menu has no spacers, unlike the main
            // menu.
            ASSERT_EQ(subRows.size(), 2);
            QTest::mouseMove(subRows[0], QPoint(20, 8));
            QTest::mouseMove(subRows[0], QPoint(22, 9));
            seen.parentInSub = rows[1]->backGrey();
            seen.subInSub = subRows[0]->backGrey();
            EXPECT_TRUE(QVTest::grabWidget(*menu->fileRightMenu(), "editor_menus", "submenu_parent_lit").ok());
            EXPECT_TRUE(QVTest::grabWidget(*sub, "editor_menus", "submenu").ok());
            QTest::mouseMove(subRows[1], QPoint(20, 8));
            QTest::mouseMove(subRows[1], QPoint(22, 9));
            // Over a disabled sub-menu row both the parent and the row lit before it go dark.
            seen.parentOverDisabled = rows[1]->backGrey();
            seen.subOverDisabled = subRows[0]->backGrey();
        });
    EXPECT_EQ(seen.plainOnMove, Row::kHighlightGrey);
    EXPECT_EQ(seen.plainAfterLeave, Row::kNormalGrey);
    EXPECT_EQ(seen.offOnMove, Row::kNormalGrey);
    ASSERT_TRUE(seen.subShown);
    EXPECT_EQ(seen.parentInSub, Row::kHighlightGrey);
    EXPECT_EQ(seen.subInSub, Row::kHighlightGrey);
    EXPECT_EQ(seen.parentOverDisabled, Row::kNormalGrey);
    EXPECT_EQ(seen.subOverDisabled, Row::kNormalGrey);
}

// All three rows are children of one window and no menu is involved. `inner` carries a dictionary
// equal to the entry in the sub-menu list of `parent`, which is what ties the two together;
// `other` is not in that list.
TEST_F(QVCustomMenuTest, TheHighlightChainByNotification)
{
    // Rows outside a menu: a move over an enabled row clears every other row, a sub-menu's parent excepted.
    QWidget window;
    auto* parent = Row::view(&window);
    parent->setDict(QVCustomMenu::itemWithTitle("More", QString(), true, {entry("Inner", true)}, 3));
    auto* other = Row::view(&window);
    other->move(0, 30);
    other->setDict(entry("Other", true));
    auto* inner = Row::view(&window);
    inner->move(0, 60);
    inner->setDict(entry("Inner", true));
    window.resize(120, 90);
    window.show();
    QTest::mouseMove(other, QPoint(20, 8));
    QTest::mouseMove(other, QPoint(21, 9));
    EXPECT_EQ(other->backGrey(), Row::kHighlightGrey);
    // `other` is not one of the parent's entries, so the parent stays dark here, while the move
    // over `inner` below lights it.
    EXPECT_EQ(parent->backGrey(), Row::kNormalGrey);
    QTest::mouseMove(inner, QPoint(20, 8));
    QTest::mouseMove(inner, QPoint(21, 9));
    EXPECT_EQ(inner->backGrey(), Row::kHighlightGrey);
    EXPECT_EQ(parent->backGrey(), Row::kHighlightGrey);
    EXPECT_EQ(other->backGrey(), Row::kNormalGrey);
    // The menu's own highlight report clears every row.
    NotificationCenter::defaultCenter().postNotification(Row::kSelectedChangedNotification);
    EXPECT_EQ(parent->backGrey(), Row::kNormalGrey);
    EXPECT_EQ(inner->backGrey(), Row::kNormalGrey);
}
