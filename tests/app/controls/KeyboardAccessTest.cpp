// The kit's keyboard and screen-reader access (AccessibleControl): Space and Return press a plain widget that acts
// as a button, Tab visits a window in reading order with a list as one stop whose items the arrows walk, Escape
// closes a marked window, Return takes a window's default button, and the marked roles, names and states are
// what the accessibility tree reads.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "QVTestSupport.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/QXCustomButton.h"

namespace {

// Runs the install from a constructor, so that a static object of this type can carry it out as
// part of its own construction.
struct Installed {
    Installed() { AccessibleControl::install(*qApp); }
};

// Each test calls this before it builds a window. The static inside is constructed on the first
// call and skipped on later ones, so the tests can run alone or in any order. It sits in a
// function, not at namespace scope, because the install needs an application object that already
// exists.
void installOnce()
{
    static Installed installed;
}

// Gives false when the window is not active within 5 s. Callers assert on it, since
// QApplication::focusWidget() and hasFocus() depend on the window being active and the Tab checks
// would otherwise fail for the wrong reason.
bool shownAndActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QVTest::waitUntil([&] { return window.isActiveWindow(); }, 5000);
}

} // namespace

TEST(KeyboardAccess, SpaceAndReturnPressACustomButtonThatTabReaches)
{
    installOnce();
    QWidget window;
    window.resize(300, 100);
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 100, 24);
    auto* button = new QXCustomButton(&window);
    button->setTitle(QStringLiteral("Convert"));
    button->setGeometry(150, 10, 100, 24);
    int clicks = 0;
    button->setItemClick([&](QObject*) { ++clicks; });
    ASSERT_TRUE(shownAndActive(window));
    field->setFocus();
    // The key goes to the field and the focus has to land on the button, which shows that Tab
    // reaches it although it is not a standard push button.
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Convert"));
    // The press action is the same click.
    ASSERT_TRUE(iface->actionInterface());
    // Third click after Space and Return: the action has to go through the same item click
    // handler, not a path of its own.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 3);
}

TEST(KeyboardAccess, TabGoesInReadingOrderWithAListAsOneStop)
{
    installOnce();
    QWidget window;
    window.resize(400, 300);
    // Made bottom first: the creation order is not the order Tab takes.
    auto* bottom = new QPushButton(QStringLiteral("Bottom"), &window);
    bottom->setGeometry(10, 250, 80, 24);
    auto* list = new QWidget(&window);
    list->setGeometry(0, 60, 400, 150);
    AccessibleControl::markAsList(list, QStringLiteral("Rows"));
    QList<QWidget*> items;
    // Built from Row 2 up to Row 0, each at y = 50 * i, so creation order runs against the visual
    // order. Prepending turns it round again: items[i] is the row captioned "Row i".
    for (int i = 2; i >= 0; --i) {
        auto* item = new QWidget(list);
        item->setGeometry(0, i * 50, 400, 50);
        auto* caption = new QLabel(QStringLiteral("Row %1").arg(i), item);
        caption->setGeometry(10, 10, 100, 20);
        // The name is left empty here; the caption set on the next line is what supplies the "Row
        // 1" read further down.
        AccessibleControl::markAsListItem(item, QString(), true);
        AccessibleControl::setCaption(item, caption);
        items.prepend(item);
    }
    // Selecting the middle row tells the list's stop apart from a plain "first item" or "last
    // item" rule.
    AccessibleControl::setSelected(items[1], true);
    // Right is created before Left at the same y of 10, so x has to decide between them. The
    // expected round is Left (10, 10), Right (300, 10), the list at y 60, then Bottom at y 250.
    auto* right = new QPushButton(QStringLiteral("Right"), &window);
    right->setGeometry(300, 10, 80, 24);
    auto* left = new QPushButton(QStringLiteral("Left"), &window);
    left->setGeometry(10, 10, 80, 24);
    ASSERT_TRUE(shownAndActive(window));

    left->setFocus();
    // Each key goes to whichever widget holds the focus at that moment, so the steps build on one
    // another and a wrong stop shifts those after it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), items[1]) << "the list's stop is its selected item";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), items[2]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), items[2]) << "Down stops at the last item";
    // Tab from the last row leaves the list instead of stepping through its items.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bottom);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), left) << "Tab goes round";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), bottom);

    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(items[1]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Row 1"));
    // The arrows moved the focus to items[2], yet items[1] is still the selected one: walking the
    // list does not change the selection.
    EXPECT_TRUE(row->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(items[0])->state().selected);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->role(), QAccessible::List);
}

TEST(KeyboardAccess, EscapeClosesAMarkedWindowAndReturnTakesItsDefault)
{
    installOnce();
    QWidget window;
    window.resize(300, 100);
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 100, 24);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    cancel->setGeometry(120, 10, 80, 24);
    auto* confirm = new QPushButton(QStringLiteral("Download"), &window);
    confirm->setGeometry(210, 10, 80, 24);
    int confirmed = 0, cancelled = 0;
    QObject::connect(confirm, &QPushButton::clicked, [&] { ++confirmed; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelled; });
    // The default is given per window, and so is the Escape mark on the next line; both are set
    // before the window is shown.
    AccessibleControl::setDefaultButton(&window, confirm);
    AccessibleControl::closeOnEscape(&window);
    ASSERT_TRUE(shownAndActive(window));

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(confirmed, 1) << "Return in the field takes the default";
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_EQ(cancelled, 1) << "Return on another button presses that one";
    EXPECT_EQ(confirmed, 1);
    // The key is sent to a child button, and the marked window around it is what closes.
    QTest::keyClick(cancel, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST(KeyboardAccess, UnnamedButtonsTakeTheirTipOrNeighbouringCaption)
{
    installOnce();
    QWidget window;
    window.resize(300, 100);
    // The box ends at x 26 and the caption starts at 28; both are centred on y 18 (10 + 8 and 4 +
    // 14). That closeness is the only link between them, as no buddy or name is set.
    auto* box = new QPushButton(&window); // a check box drawn as a button, its caption beside it
    box->setGeometry(10, 10, 16, 16);
    auto* caption = new QLabel(QStringLiteral("Merge All"), &window);
    caption->setGeometry(28, 4, 100, 28);
    auto* icon = new QPushButton(&window);
    icon->setGeometry(200, 10, 20, 20);
    icon->setToolTip(QStringLiteral("Volume"));
    // Set before the window is shown, so that the last check can see the policy changed.
    icon->setFocusPolicy(Qt::NoFocus);
    // No activation or waiting here: names and focus policy must be in place by the time show()
    // returns.
    window.show();
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Merge All"));
    EXPECT_EQ(icon->accessibleName(), QStringLiteral("Volume"));
    EXPECT_TRUE(icon->focusPolicy() & Qt::TabFocus) << "a NoFocus button is reached with Tab";
}
