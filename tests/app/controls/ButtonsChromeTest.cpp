// The custom button's layout rule, the image button's states and the window chrome: title-bar buttons,
// hover lighting all three, close, minimise and zoom, the main view's strip, and the frameless windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/CustomWindow.h"
#include "controls/widgets/QBorderlessMainWindow.h"
#include "controls/widgets/QFramelessDrag.h"
#include "controls/widgets/QMainView.h"
#include "controls/widgets/QNamedImageView.h"
#include "controls/widgets/QStateButton.h"
#include "controls/widgets/QTitleBarButton.h"
#include "controls/widgets/QTitleBarView.h"
#include "controls/widgets/QXCustomButton.h"
#include "controls/widgets/QXTrackingAreaView.h"

namespace {

// Sends the hover event straight to the widget, so the result does not depend on where the real
// pointer is. The same point, (2, 2), is given in widget, window and screen coordinates, as the
// event requires.
void enter(QWidget* w)
{
    QEnterEvent e(QPointF(2, 2), w->mapTo(w->window(), QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
}

// A leave event carries no position, so a plain QEvent of that type is enough.
void leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Checks the pure layout function with fixed image and title sizes, so fonts and widgets play no
// part in the numbers.
TEST(QXCustomButtonLayout, FramesByDirectionAndImagePosition)
{
    using F = QXCustomButton::Frames;
    // Stands for the frames the button already had. The values are unlike any computed result, so
    // a case that returns them shows that nothing was laid out.
    const F keep{QRectF(1, 2, 3, 4), QRectF(5, 6, 7, 8)};
    struct Case {
        const char* name;
        quint64 direction, position;
        QSizeF size;
        QXEdgeInsets insets;
        QSizeF image;
        double space;
        QSizeF title;
        F expected;
    };
    // Direction 1 sets image and title side by side, 0 stacks them. Insets run top, left, bottom,
    // right. In the first row the title's x is 12 + 16 + 4 = 32 and its y is (32 - 17) / 2 = 7.5.
    // With insets {4, 10, 2, 6} the title is centred in what remains: x is 10 + (84 - 40) / 2 = 32
    // and y is 4 + (24 - 16) / 2 = 8. A title of 120 in a space of 80 starts at the left inset,
    // 10, and runs over on the right.
    const Case cases[] = {
        // The main window's "Edit Video": image at (12, 8), title at x 32, centred vertically.
        {"edit video", 1, 2, {120, 32}, {0, 12, 0, 0}, {16, 16}, 4, {60, 17}, {{12, 8, 16, 16}, {32, 7.5, 60, 17}}},
        {"title only", 0, 0, {100, 30}, {}, {}, 0, {40, 16}, {{}, {30, 7, 40, 16}}},
        {"title only, side by side", 1, 0, {100, 30}, {4, 10, 2, 6}, {}, 0, {40, 16}, {{}, {32, 8, 40, 16}}},
        {"title wider than the insets", 0, 0, {100, 30}, {0, 10, 0, 10}, {}, 0, {120, 16}, {{}, {10, 7, 120, 16}}},
        {"image at the bottom", 0, 1, {100, 60}, {5, 0, 5, 0}, {20, 20}, 0, {40, 16}, {{40, 5, 20, 20}, {30, 25, 40, 16}}},
        {"image at the top", 0, 3, {100, 60}, {5, 0, 5, 0}, {20, 20}, 0, {40, 16}, {{40, 35, 20, 20}, {30, 12, 40, 16}}},
        {"image right", 1, 4, {100, 30}, {2, 10, 0, 10}, {16, 16}, 4, {40, 16}, {{64, 2, 16, 16}, {10, 8, 40, 16}}},
        {"stacked, image left: unchanged", 0, 2, {100, 30}, {}, {16, 16}, 0, {40, 16}, keep},
        {"side by side, image below: unchanged", 1, 1, {100, 30}, {}, {16, 16}, 0, {40, 16}, keep},
        {"side by side, image above: unchanged", 1, 3, {100, 30}, {}, {16, 16}, 0, {40, 16}, keep},
    };
    for (const Case& c : cases) {
        // A direction and position that do not fit together, such as stacked with the image at the
        // left, give back the last argument untouched.
        const F f = QXCustomButton::layoutFrames(c.direction, c.position, c.size, c.insets, c.image, c.space, c.title, keep);
        EXPECT_EQ(f.image, c.expected.image) << c.name;
        EXPECT_EQ(f.title, c.expected.title) << c.name;
    }
}

// Builds the button shared by the layout, click and screenshot tests, with the same numbers as the
// first row of the layout table. The parent owns it.
QXCustomButton* editVideoButton(QWidget* parent)
{
    auto* button = new QXCustomButton(parent);
    button->resize(120, 32);
    button->setDirection(1);
    button->setImagePostion(2);
    button->setImageSize(QSizeF(16, 16));
    button->setContentInset({0, 12, 0, 0});
    button->setVSpace(4);
    button->setAttributedTitle({QStringLiteral("Edit Video"), TextMeasurer::systemFont(13), QColor(Qt::white)});
    // The icon is a child of the button's image view, so it moves with that frame, and its own
    // geometry starts at 0, 0.
    auto* icon = new QNamedImageView(QStringLiteral("download_ic_play"), button->imageView());
    icon->setScalesToFit(true);
    icon->setGeometry(0, 0, 16, 16);
    button->setStyleSheet(QString());
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    button->backgroundView()->setAttribute(Qt::WA_StyledBackground);
    button->backgroundView()->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px;").arg(DarkTheme::kAccent.css()));
    return button;
}

TEST(QXCustomButton, EditVideoLaysOutAndClicksOnRelease)
{
    // Replaces real font metrics for the length of this test, since installed fonts differ between
    // machines. At 13 points a character is 13 * 0.5 = 6.5 wide.
    ScopedTextMeasurer metrics(std::make_unique<FixedTextMeasurer>(0.5, 1.25));
    QWidget window;
    QXCustomButton* button = editVideoButton(&window);
    window.show();
    // Runs the pending layout at once, so the frames can be read without going through the event
    // loop.
    button->layoutNow();
    EXPECT_EQ(button->imageView()->geometry(), QRect(12, 8, 16, 16));
    EXPECT_EQ(button->titleLabel()->x(), 32);
    EXPECT_EQ(button->titleLabel()->width(), 65); // 10 characters of 6.5 points
    EXPECT_EQ(button->backgroundView()->geometry(), QRect(0, 0, 120, 32));

    // A setter only marks the layout; the next pass applies it.
    button->setVSpace(10);
    EXPECT_EQ(button->titleLabel()->x(), 32);
    // The left inset 12, the image 16 and the new gap 10 add up to 38.
    EXPECT_TRUE(QVTest::waitUntil([&] { return button->titleLabel()->x() == 38; }));

    std::vector<QObject*> senders;
    QVTest::releaseLikeUser(button, button->rect().center()); // no block yet: nothing
    button->setItemClick([&senders](QObject* sender) { senders.push_back(sender); });
    QVTest::pressLikeUser(button, button->rect().center());
    // The press alone does nothing; the callback belongs to the release.
    EXPECT_TRUE(senders.empty());
    QVTest::releaseLikeUser(button, QPoint(500, 500)); // wherever the pointer is
    ASSERT_EQ(senders.size(), 1u);
    // The callback gets a null sender, not the button, so a handler cannot use its argument to
    // find out who was clicked.
    EXPECT_EQ(senders[0], nullptr);
}

TEST(QXCustomButton, OnlyTheLeftButtonClicks)
{
    QWidget window;
    window.resize(200, 60);
    QXCustomButton* button = editVideoButton(&window);
    int clicks = 0;
    button->setItemClick([&clicks](QObject*) { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton, Qt::BackButton}) QVTest::clickLikeUser(button, other);
    EXPECT_EQ(clicks, 0);
    // The left click runs on the same button and callback, which proves that the zero before it
    // came from the filter and not from clicks that never arrived.
    QVTest::clickLikeUser(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// Walks one button through inactive, active and inactive again. Hover changes the picture only in
// the middle stage.
TEST(QStateButton, ImagesFollowHoverOnlyWhileActive)
{
    QWidget window;
    auto* button = new QStateButton(&window);
    button->resize(16, 16);
    window.show();
    button->setButtonImageForNormal(QStringLiteral("btn_close_normal"), QStringLiteral("btn_close_hover"),
                                    QStringLiteral("btn_close_pressed"), QStringLiteral("no_such_image"));
    EXPECT_EQ(button->image(), QStringLiteral("btn_close_normal"));
    EXPECT_EQ(button->alternateImage(), QStringLiteral("btn_close_pressed"));
    // The name given for the disabled state matches no image, so it is dropped and the state stays
    // empty.
    EXPECT_EQ(button->imgDisabled(), QString());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    enter(button); // never made active
    EXPECT_EQ(button->image(), QStringLiteral("btn_close_normal"));
    button->setActive(true);
    // The pointer enters again because the first entry came before the button was active and
    // changed nothing.
    enter(button);
    EXPECT_EQ(button->image(), QStringLiteral("btn_close_hover"));
    leave(button);
    EXPECT_EQ(button->image(), QStringLiteral("btn_close_normal"));
    button->setActive(false);
    // Deactivating clears the picture altogether; it does not fall back to the normal image.
    EXPECT_EQ(button->image(), QString());
    enter(button);
    EXPECT_FALSE(button->hover());

    button->setDown(true);
    // The pressed picture is chosen by the down state alone: the button is inactive here and its
    // current image is empty.
    EXPECT_EQ(button->shownImage(), QStringLiteral("btn_close_pressed"));
    button->setDown(false);

    QXTrackingAreaView tracking;
    tracking.resize(30, 20);
    // Tracking is on from construction, so move events arrive even with no mouse button held.
    EXPECT_TRUE(tracking.hasMouseTracking());
    EXPECT_EQ(tracking.area(), QRect(0, 0, 30, 20));
}

TEST(QTitleBarView, ButtonsPlacedAndLitTogether)
{
    QWidget window;
    auto* bar = new QTitleBarView(&window, QSize(400, 22));
    window.resize(400, 200);
    window.show();
    // Each button is 16 wide with a gap of 3, which puts them at x 3, 22 and 41. In a bar 22 high
    // they are centred at (22 - 16) / 2 = 3.
    EXPECT_EQ(bar->closeButton()->geometry(), QRect(3, 3, 16, 16));
    EXPECT_EQ(bar->minButton()->geometry(), QRect(22, 3, 16, 16));
    EXPECT_EQ(bar->zoomButton()->geometry(), QRect(41, 3, 16, 16));
    EXPECT_EQ(bar->title()->geometry(), QRect(100, 0, 200, 22));
    // Placed once: a later size change moves nothing.
    bar->resize(600, 22);
    EXPECT_EQ(bar->title()->geometry(), QRect(100, 0, 200, 22));

    // Only the zoom button receives the event, yet all three must switch to their hover pictures.
    enter(bar->zoomButton());
    EXPECT_EQ(bar->closeButton()->image(), QStringLiteral("btn_close_hover"));
    EXPECT_EQ(bar->minButton()->image(), QStringLiteral("btn_min_hover"));
    EXPECT_EQ(bar->zoomButton()->image(), QStringLiteral("btn_zoom_hover"));
    // The leave goes to a different button from the one entered, and it still puts the whole group
    // out.
    leave(bar->minButton());
    EXPECT_EQ(bar->closeButton()->image(), QStringLiteral("btn_close_normal"));
    EXPECT_EQ(bar->zoomButton()->image(), QStringLiteral("btn_zoom_normal"));

    QTitleBarButton unknown(7);
    EXPECT_EQ(unknown.image(), QString());
    // A button of an unknown kind has no picture but keeps the standard size, so it still takes up
    // its place.
    EXPECT_EQ(unknown.size(), QSize(16, 16));
}

// Clicks the real buttons in a shown window and checks the effect on the window that holds the
// bar.
TEST(QTitleBarView, CloseMinimiseAndZoomAct)
{
    QWidget window;
    auto* bar = new QTitleBarView(&window, QSize(300, 22));
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QVTest::clickLikeUser(bar->zoomButton());
    // The window system applies maximising and minimising in its own time, so each change is
    // waited for and not read at once.
    EXPECT_TRUE(QVTest::waitUntil([&] { return window.isMaximized(); }));
    QVTest::clickLikeUser(bar->zoomButton());
    EXPECT_TRUE(QVTest::waitUntil([&] { return !window.isMaximized(); }));
    QVTest::clickLikeUser(bar->minButton());
    EXPECT_TRUE(QVTest::waitUntil([&] { return window.isMinimized(); }));
    // The window must be back on screen before the next step, because a minimised one cannot be
    // clicked.
    window.showNormal();

    QVTest::clickLikeUser(bar->closeButton());
    EXPECT_FALSE(window.isVisible());

    QTitleBarView alone(nullptr, QSize(200, 22)); // outside any window: close does nothing
    alone.show();
    alone.closeWindow();
    EXPECT_TRUE(alone.isVisible());
}

// Covers three kinds of window: a view whose title strip can be switched on, a window with its own
// title label, and a bare frameless one.
TEST(WindowChrome, MainViewStripAndFramelessWindows)
{
    QMainView view;
    view.resize(500, 300);
    // The strip exists at its full height from the start; the view's own titlebar height decides
    // whether it is shown.
    EXPECT_EQ(view.titleBarView()->height(), 22);
    view.show();
    EXPECT_FALSE(view.titleBarView()->isVisible()); // titlebarHeight 0
    view.setTitlebarHeight(22);
    EXPECT_TRUE(view.titleBarView()->isVisible());
    EXPECT_EQ(view.titleBarView()->geometry(), QRect(0, 0, 500, 22));
    view.resize(640, 300);
    // The strip itself follows the view's width, unlike the parts placed inside a title bar.
    EXPECT_EQ(view.titleBarView()->geometry(), QRect(0, 0, 640, 22));

    CustomWindow window(QStringLiteral("Quellix Converter"));
    window.resize(600, 400);
    window.show();
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.titleLbl()->text(), QStringLiteral("Quellix Converter"));
    // The label keeps 80 free on both sides: 600 - 2 * 80 = 440.
    EXPECT_EQ(window.titleLbl()->geometry(), QRect(80, 1, 440, 20));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quellix Converter")); // still named in the task switcher
    // The content starts under the 22 high bar and gets the remaining 400 - 22 = 378.
    EXPECT_EQ(window.contentView()->geometry(), QRect(0, 22, 600, 378));
    window.setWindowTitle(QStringLiteral("Later"));
    // The label takes its text from the constructor; a later window title does not reach it.
    EXPECT_EQ(window.titleLbl()->text(), QStringLiteral("Quellix Converter"));

    QBorderlessMainWindow borderless(QRect(10, 10, 300, 200), 15);
    EXPECT_TRUE(borderless.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(borderless.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(borderless.styleMask(), QBorderlessMainWindow::kStyleMaskResizable);
    EXPECT_EQ(borderless.size(), QSize(300, 200));
}

TEST(QFramelessDrag, EdgesNearThePoint)
{
    const QSizeF size(300, 200);
    struct Case {
        QPointF point;
        Qt::Edges edges;
    };
    // In a window of 300 by 200, x 298 is 2 from the right edge and y 197 is 3 from the bottom,
    // and both count as on the edge. Near a corner two edges are combined, so a drag there resizes
    // both ways. The points do not pin down the exact margin, only that it reaches at least 3.
    const Case cases[] = {
        {{150, 100}, {}},
        {{2, 100}, Qt::LeftEdge},
        {{298, 100}, Qt::RightEdge},
        {{150, 1}, Qt::TopEdge},
        {{150, 197}, Qt::BottomEdge},
        {{1, 1}, Qt::LeftEdge | Qt::TopEdge},
        {{299, 199}, Qt::RightEdge | Qt::BottomEdge},
    };
    for (const Case& c : cases) EXPECT_EQ(QFramelessDrag::edgesAt(size, c.point), c.edges) << c.point.x() << "," << c.point.y();
}

TEST(ButtonsChrome, Screenshots)
{
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    QWidget panel;
    panel.setAutoFillBackground(true);
    panel.resize(160, 52);
    QXCustomButton* button = editVideoButton(&panel);
    // Leaves an even border in the panel: 20 + 120 + 20 = 160 across and 10 + 32 + 10 = 52 down.
    button->move(20, 10);
    EXPECT_TRUE(QVTest::grabWidget(panel, QStringLiteral("controls"), QStringLiteral("edit_video_button")).ok());

    CustomWindow window(QStringLiteral("Quellix Converter"));
    window.resize(420, 120);
    window.setAutoFillBackground(true);
    window.show();
    // Lights the buttons after the window is shown, so the picture has the whole group in its
    // hover state.
    enter(window.titleBar()->minButton());
    EXPECT_EQ(window.titleBar()->closeButton()->image(), QStringLiteral("btn_close_hover"));
    EXPECT_TRUE(QVTest::grabWidget(window, QStringLiteral("controls"), QStringLiteral("title_bar_hovered")).ok());
}

} // namespace
