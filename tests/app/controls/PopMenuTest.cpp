// The pop-up menu window: rows from dictionaries, clicks that write the check flag into the caller's own
// dictionaries, groups, dimmed menus, closing, scrolling and where it opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/BasePopMenuCell.h"
#include "controls/widgets/BasePopMenuTopCell.h"
#include "controls/widgets/PopMenu.h"
#include "controls/widgets/QNamedImageView.h"
#include "foundation/NotificationCenter.h"

namespace {

// One call of the menu's completion, stored so that a test can check both how often it ran and
// with what.
struct Click {
    PopMenu* menu;
    qint64 group;
    QString title;
};

// Each test gets a fresh window, anchor and menu. The anchor is a child of window_, which deletes
// it, so the fixture holds only a plain pointer to it.
class PopMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.resize(400, 300);
        anchor_ = new QPushButton(QStringLiteral("Format"), &window_);
        anchor_->setGeometry(20, 20, 120, 24);
        window_.show();
        menu_ = PopMenu::menu(&window_);
        // Records clicks and does nothing else. In particular it does not close the menu, so the
        // tests can see that a click alone leaves it open.
        menu_->setComplention([this](PopMenu* m, qint64 group, const QString& title) { clicks_.push_back({m, group, title}); });
    }

    // Sends the enter event straight to the widget without moving the real pointer. sendEvent
    // returns after delivery, so the highlight can be checked on the next line.
    void hover(QWidget* w)
    {
        QEnterEvent enter(QPointF(2, 2), w->mapTo(w->window(), QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &enter);
    }

    QWidget window_;
    QPushButton* anchor_ = nullptr;
    PopMenu* menu_ = nullptr;
    std::vector<Click> clicks_;
};

// The dictionaries are shared pointers, so the test and the menu look at the same maps and a
// click's change can be read from items. Two entries hold the same title to show that the clicked
// row is found by its place and not by its text.
TEST_F(PopMenuTest, AClickChecksTheCallersOwnDictionaryAndReportsIt)
{
    const MenuList items{PopMenu::itemForTitle(QStringLiteral("Same"), true), PopMenu::itemForTitle(QStringLiteral("Same"), false),
                         PopMenu::itemForTitle(QStringLiteral("Other"), QStringLiteral("second line"), false)};
    menu_->setItems(items);
    menu_->showInView(anchor_);
    ASSERT_EQ(menu_->views().size(), 3);
    EXPECT_TRUE(menu_->views()[0]->selected());
    EXPECT_TRUE(menu_->views()[0]->toggleIV()->isVisible());
    EXPECT_FALSE(menu_->views()[1]->toggleIV()->isVisible());
    EXPECT_TRUE(menu_->views()[2]->subTitleLbl()->isVisible());

    // The second of two equal dictionaries: only the clicked one is checked.
    QVTest::clickLikeUser(menu_->views()[1]);
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].menu, menu_);
    // A flat list has no groups, so the report says -1, yet its selection is asked for as group 0
    // below.
    EXPECT_EQ(clicks_[0].group, -1);
    EXPECT_EQ(clicks_[0].title, QStringLiteral("Same"));
    EXPECT_FALSE(items[0]->value(QLatin1String(kMenuItemIsCheckKey)).toBool());
    EXPECT_TRUE(items[1]->value(QLatin1String(kMenuItemIsCheckKey)).toBool());
    EXPECT_FALSE(menu_->views()[0]->selected());
    EXPECT_TRUE(menu_->views()[1]->selected());
    EXPECT_EQ(menu_->indexOfSelectedForGroup(0), 1u);
    EXPECT_TRUE(menu_->isVisible()); // closing is the owner's choice

    // An equal list keeps the first dictionaries: later clicks write into those, not the new copies.
    MenuList copies;
    // New maps with the same contents: equal by value, but a write to one does not show in the
    // other.
    for (const MenuDictionary& d : items) copies << std::make_shared<QVariantMap>(*d);
    menu_->setItems(copies);
    QVTest::clickLikeUser(menu_->views()[2]);
    EXPECT_TRUE(items[2]->value(QLatin1String(kMenuItemIsCheckKey)).toBool());
    // The click on the third row reached the map from the first call. A caller that passes an
    // equal list and then reads its own new copies does not see the change.
    EXPECT_FALSE(copies[2]->value(QLatin1String(kMenuItemIsCheckKey)).toBool());
}

// The row views form one flat list across the groups, so view 3 is row 1 of group 1. Checking a
// row clears the flag only inside its own group, which leaves MP4 checked while the check moves
// from MP3 to AAC.
TEST_F(PopMenuTest, APickInTheSecondGroupLeavesTheFirst)
{
    const MenuList first{PopMenu::itemForTitle(QStringLiteral("MP4"), true), PopMenu::itemForTitle(QStringLiteral("MOV"), false)};
    const MenuList second{PopMenu::itemForTitle(QStringLiteral("MP3"), true), PopMenu::itemForTitle(QStringLiteral("AAC"), false)};
    menu_->setItems({PopMenu::groupForGroupTitle(QStringLiteral("Video"), first),
                     PopMenu::groupForGroupTitle(QStringLiteral("Audio"), second)});
    ASSERT_EQ(menu_->views().size(), 4);
    ASSERT_EQ(menu_->groupViews().size(), 2);
    // Nothing stands above the first header, so its line is turned off, while the later one keeps
    // its line.
    EXPECT_TRUE(menu_->groupViews()[0]->disableSepLine());
    EXPECT_FALSE(menu_->groupViews()[1]->disableSepLine());
    EXPECT_EQ(menu_->groupViews()[1]->titleLbl()->text(), QStringLiteral("Audio"));

    menu_->showInView(anchor_);
    QVTest::clickLikeUser(menu_->views()[3]);
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].group, 1);
    EXPECT_EQ(clicks_[0].title, QStringLiteral("AAC"));
    EXPECT_TRUE(first[0]->value(QLatin1String(kMenuItemIsCheckKey)).toBool());
    EXPECT_TRUE(menu_->views()[0]->selected());
    EXPECT_FALSE(second[0]->value(QLatin1String(kMenuItemIsCheckKey)).toBool());
    EXPECT_TRUE(second[1]->value(QLatin1String(kMenuItemIsCheckKey)).toBool());
    EXPECT_EQ(menu_->indexOfSelectedForGroup(0), 0u);
    EXPECT_EQ(menu_->indexOfSelectedForGroup(1), 1u);
    // A group that does not exist also answers 0. That is the same as "first row selected", so the
    // result does not tell a caller whether the group is there.
    EXPECT_EQ(menu_->indexOfSelectedForGroup(7), 0u);

    // Fewer entries later: the row views shrink at their end.
    menu_->setItems({PopMenu::itemForTitle(QStringLiteral("One"), false)});
    EXPECT_EQ(menu_->views().size(), 1);
    EXPECT_TRUE(menu_->groupViews().isEmpty());
}

// The completion runs while the clicked row is still handling its mouse event, and refilling with
// one row drops that row. It has to stay alive until the handler returns, so it cannot be deleted
// on the spot.
TEST_F(PopMenuTest, ACompletionMayRefillTheMenuWithFewerRows)
{
    menu_->setItems({PopMenu::itemForTitle(QStringLiteral("A"), false), PopMenu::itemForTitle(QStringLiteral("B"), false)});
    menu_->setComplention([](PopMenu* m, qint64, const QString&) { m->setItems({PopMenu::itemForTitle(QStringLiteral("C"), true)}); });
    menu_->showInView(anchor_);
    // A QPointer turns null when its object is destroyed, so the test can ask about the row after
    // the menu has let go of it.
    QPointer<BasePopMenuCell> clicked = menu_->views()[1];
    QVTest::clickLikeUser(clicked); // the clicked row is dropped while it handles the click
    EXPECT_EQ(menu_->views().size(), 1);
    EXPECT_EQ(menu_->views()[0]->title(), QStringLiteral("C"));
    // Deferred deletes wait for the event loop, which does not run here by itself. Sending them by
    // hand makes the null check below independent of timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());
}

// The first hover is the control: it shows that rows do light up while the menu is enabled, so the
// later missing highlight means something.
TEST_F(PopMenuTest, ADimmedMenuNeitherLightsUpNorTakesClicks)
{
    const MenuList items{PopMenu::itemForTitle(QStringLiteral("A"), true), PopMenu::itemForTitle(QStringLiteral("B"), false)};
    menu_->setItems(items);
    menu_->showInView(anchor_);
    hover(menu_->views()[1]);
    EXPECT_TRUE(menu_->views()[1]->highlighted());

    // Dimming also has to clear a highlight that is already there, because no leave event arrives
    // to do it.
    menu_->setEditEnable(false);
    EXPECT_FALSE(menu_->views()[1]->highlighted());
    EXPECT_EQ(menu_->views()[1]->alphaValue(), 0.6);
    hover(menu_->views()[0]);
    EXPECT_FALSE(menu_->views()[0]->highlighted());
    QVTest::clickLikeUser(menu_->views()[1]);
    EXPECT_TRUE(clicks_.empty());
    EXPECT_TRUE(items[0]->value(QLatin1String(kMenuItemIsCheckKey)).toBool());
    EXPECT_FALSE(menu_->views()[1]->selected());
}

// Three incomplete entries: an empty dictionary, a null pointer and an entry with a null title
// that is locked. Each still gets a row, so view indexes keep matching the positions in the list.
TEST_F(PopMenuTest, ItemsWithoutTitlesShowEmptyTexts)
{
    menu_->setItems({std::make_shared<QVariantMap>(), nullptr, PopMenu::itemForTitle(QString(), false, true)});
    menu_->showInView(anchor_);
    ASSERT_EQ(menu_->views().size(), 3);
    for (BasePopMenuCell* row : menu_->views()) {
        EXPECT_EQ(row->titleLbl()->text(), QString());
        EXPECT_FALSE(row->subTitleLbl()->isVisible());
        EXPECT_FALSE(row->markIV()->isVisible());
    }
    // A click on the null entry must not follow the pointer to set a check flag. The completion
    // still runs and gets an empty title.
    QVTest::clickLikeUser(menu_->views()[1]); // a missing dictionary: reported, nothing written
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].title, QString());
    EXPECT_TRUE(menu_->items()[2]->value(QLatin1String(kMenuItemIsLockKey)).toBool());
}

// The handler must run exactly once for each way of closing. The running total would pass 4 if a
// path that hides the window reported both the request and the hide event.
TEST_F(PopMenuTest, EveryWayOfClosingCallsTheHiddenHandler)
{
    int hides = 0;
    menu_->setHiddenHander([&hides](PopMenu*) { ++hides; });
    menu_->setItems({PopMenu::itemForTitle(QStringLiteral("A"), false)});

    menu_->hidden(); // also when it was not shown
    EXPECT_EQ(hides, 1);

    menu_->showInView(anchor_);
    ASSERT_TRUE(menu_->isVisible());
    // The hiding may come after the post returns, so the test waits for it before it reads the
    // count.
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kHiddenBasePopViewNoti));
    EXPECT_TRUE(QVTest::waitUntil([&] { return !menu_->isVisible(); }));
    EXPECT_EQ(hides, 2);

    menu_->showInView(anchor_);
    // Emits the application's own signal in place of a real loss of focus. The menu is gone by the
    // next line, so this path does not need a wait.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(menu_->isVisible());
    EXPECT_EQ(hides, 3);

    menu_->showInView(anchor_);
    menu_->close(); // as Qt closes a popup on an outside press or Escape
    EXPECT_FALSE(menu_->isVisible());
    EXPECT_EQ(hides, 4);
}

// The width is the larger of the menu's own and its anchor's, so the rows must be stretched along
// with the window.
TEST_F(PopMenuTest, OpensBelowItsAnchorAtLeastAsWide)
{
    // Must be in place before setItems, which already measures the texts, and must live until the
    // end of the test because the second setItems measures again.
    auto metrics = std::make_unique<ScopedTextMeasurer>(std::make_unique<FixedTextMeasurer>(0.5, 1.25));
    menu_->setItems({PopMenu::itemForTitle(QStringLiteral("ab"), true), PopMenu::itemForTitle(QStringLiteral("cd"), false)});
    // "ab" is 2 x 7 = 14 points wide plus 50 for the row, which gives 64. The height is 15 + 2 x
    // 35 = 85.
    EXPECT_EQ(menu_->size(), QSize(64, 85));
    menu_->showInView(anchor_);
    const QPoint anchorBottomLeft = anchor_->mapToGlobal(QPoint(0, anchor_->height()));
    // Qt's global coordinates grow downwards, so the menu's top-left corner sits on the anchor's
    // bottom-left one. The anchor is 120 wide, which replaces the 64.
    EXPECT_EQ(menu_->geometry(), QRect(anchorBottomLeft, QSize(120, 85)));
    for (BasePopMenuCell* row : menu_->views()) EXPECT_EQ(row->width(), 120);

    // A visible menu keeps its top edge when its rows change.
    const int top = menu_->y();
    menu_->setItems({PopMenu::itemForTitle(QStringLiteral("ab"), true)});
    EXPECT_EQ(menu_->y(), top);
    // One row is left: 15 + 35. The lower edge moves up while the top stays.
    EXPECT_EQ(menu_->height(), 50);
}

// Twenty rows need 15 + 700 = 715 points, while the window stops at 410 and leaves 305 to scroll.
TEST_F(PopMenuTest, ATallMenuScrollsToItsFirstRowsAfterADelay)
{
    MenuList items;
    for (int i = 0; i < 20; ++i) items << PopMenu::itemForTitle(QStringLiteral("Row %1").arg(i), false);
    menu_->setItems(items);
    menu_->showInView(anchor_);
    EXPECT_EQ(menu_->height(), 410);
    EXPECT_EQ(menu_->contentCV()->height(), 15 + 20 * 35);
    QScrollBar* bar = menu_->contentScroll()->verticalScrollBar();
    // Without a real scroll range the bar would already be at 0, and the checks below would pass
    // without testing anything.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // Asks for the return to the first rows, which happens later. Code that reads the scroll
    // position right after this call still gets the old one.
    menu_->updateViews();
    EXPECT_EQ(bar->value(), bar->maximum()); // not at once
    EXPECT_TRUE(QVTest::waitUntil([&] { return bar->value() == 0; }));
}

// The same outside press has two outcomes: another button gets it as a normal click, while the
// anchor does not, since a press there would otherwise act on the button that opened the menu.
TEST_F(PopMenuTest, AnOutsidePressClosesItAndStillReachesItsTarget)
{
    auto* other = new QPushButton(QStringLiteral("Other"), &window_);
    other->setGeometry(220, 200, 100, 30);
    other->setFocusPolicy(Qt::NoFocus); // the offscreen platform moves focus between windows on its own
    other->show();
    int otherClicks = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
    int anchorClicks = 0;
    QObject::connect(anchor_, &QPushButton::clicked, [&] { ++anchorClicks; });
    menu_->setItems({PopMenu::itemForTitle(QStringLiteral("A"), false)});
    // A widget has a native window only once it has been shown, which SetUp did. The presses go to
    // this window and not to a widget, so they pass through Qt's popup handling as real input
    // does.
    QWindow* win = window_.windowHandle();
    ASSERT_NE(win, nullptr);

    menu_->showInView(anchor_);
    // Qt closes a popup on an outside press only while it is the active one, so the rest of the
    // test depends on this.
    ASSERT_EQ(QApplication::activePopupWidget(), menu_);
    const QPoint otherCentre = other->geometry().center();
    QTest::mousePress(win, Qt::LeftButton, {}, otherCentre);
    EXPECT_FALSE(menu_->isVisible());
    EXPECT_TRUE(QVTest::waitUntil([&] { return other->isDown(); })); // the press is passed on (posted)
    QTest::mouseRelease(win, Qt::LeftButton, {}, otherCentre);
    EXPECT_TRUE(QVTest::waitUntil([&] { return otherClicks == 1; }));

    // A press on the anchor only closes the menu.
    menu_->showInView(anchor_);
    const QPoint anchorCentre = anchor_->geometry().center();
    QTest::mousePress(win, Qt::LeftButton, {}, anchorCentre);
    EXPECT_FALSE(menu_->isVisible());
    // Gives a press that was passed on by mistake time to arrive. Without the pauses the count
    // could be 0 simply because the event was still waiting.
    QVTest::pumpFor(50);
    QTest::mouseRelease(win, Qt::LeftButton, {}, anchorCentre);
    QVTest::pumpFor(50);
    EXPECT_EQ(anchorClicks, 0);
}

} // namespace

namespace {

// Checks colours in the drawn image, because a style sheet or palette can override what a label
// was told. The theme goes in before the rows are made, and the sampled texts belong to row 0 and
// the first header, away from the highlighted row 2.
TEST_F(PopMenuTest, AnOpenGroupedMenuDrawsItsSecondaryTextsDimmed)
{
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    menu_->setMaxWidth(320);
    menu_->setItems({PopMenu::groupForGroupTitle(
                         QStringLiteral("Video"),
                         {PopMenu::itemForTitle(QStringLiteral("MP4"), QStringLiteral("H.264, AAC"), true, QStringLiteral("download_ic_play")),
                          PopMenu::itemForTitle(QStringLiteral("MOV"), QStringLiteral("H.264, Linear PCM"), false,
                                                QStringLiteral("download_ic_play_select")),
                          PopMenu::itemForTitle(QStringLiteral("MKV"), false)}),
                     PopMenu::groupForGroupTitle(QStringLiteral("Audio"), {PopMenu::itemForTitle(QStringLiteral("MP3"), false),
                                                                           PopMenu::itemForTitle(QStringLiteral("AAC"), true)})});
    menu_->showInView(anchor_);
    hover(menu_->views()[2]);
    const QVTest::WidgetGrab grab = QVTest::grabWidget(*menu_, QStringLiteral("controls"), QStringLiteral("pop_menu_grouped"));
    ASSERT_TRUE(grab.ok());
    // One image pixel for each widget point, so rectangles in menu coordinates can be used on the
    // image directly.
    EXPECT_EQ(grab.at1x.size(), menu_->size());

    // Titles are drawn white; second lines and group headers in the secondary white (0.5 over the menu's
    // ground), not in the theme's plain white.
    const QColor ground = DarkTheme::kPopoverBackground.color();
    // White at half strength over the ground: half of 255 plus half of the ground's red. A ground
    // red of 40 would give 127.5 + 20 = 147.5.
    const double dim = 0.5 * 255 + 0.5 * ground.red();
    // Glyph edges are blended with the ground, so the brightest pixel in the label comes closest
    // to the real text colour.
    const QColor title = QVTest::brightestPixel(grab.at1x, QVTest::rectIn(*menu_->views()[0]->titleLbl(), *menu_));
    EXPECT_GE(title.red(), 235) << qPrintable(title.name());
    for (QLabel* secondary : {menu_->views()[0]->subTitleLbl(), menu_->groupViews()[0]->titleLbl()}) {
        SCOPED_TRACE(secondary->text().toStdString());
        const QColor drawn = QVTest::brightestPixel(grab.at1x, QVTest::rectIn(*secondary, *menu_));
        // The upper limit fails if the text is drawn in plain white. The lower one fails if it is
        // missing or far too dark, with 40 levels of room for thin strokes that never reach the
        // full colour.
        EXPECT_LE(drawn.red(), dim + 8) << qPrintable(drawn.name());
        EXPECT_GE(drawn.red(), dim - 40) << qPrintable(drawn.name());
    }
}

} // namespace
