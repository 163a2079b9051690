/*
 * Checks the frameless base window with its own title strip, and the edit window built on it. Most
 * tests set a property and read back the geometry, colour or text of the label, the strip and the
 * content area. Geometry is read after pending events have run where a shown window has to settle
 * first, and replaced widgets are checked after their deferred deletion. The last test also draws
 * the edit window into an image and compares single pixels.
 */
#include "app/editor/window/QVBaseWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include "WidgetGrab.h"
#include "app/editor/window/QVEditWindow.h"
#include "controls/widgets/QTitleBarButton.h"
#include "controls/widgets/QTitleBarView.h"

namespace {

// QColor stores alpha in steps, so the expected colour is built through setAlphaF as well; a
// rounded number written by hand might not compare equal.
QColor withAlpha(Qt::GlobalColor c, double alpha)
{
    QColor color(c);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The palette's WindowText is the colour a QLabel draws plain text with.
QColor textColor(const QLabel& label)
{
    return label.palette().color(QPalette::WindowText);
}

// Makes the window build its label again with the current inset.
QLabel* remakeLabel(QVBaseWindow& window)
{
    // loadBaseViews leaves an existing label alone, so the old one has to go first. The window's
    // pointer must be cleared as well, or it would still point to the deleted label.
    delete window.titleLbl();
    window.setTitleLbl(nullptr);
    window.loadBaseViews();
    return window.titleLbl();
}

TEST(QVBaseWindowTest, LabelInsetAndHeightInTheStrip) {
    struct Case {
        double offset;
        // Offsets of 0, 1 and −5 fall back to the inset of 80, while 1.5 is already taken as it
        // is.
        double inset;
    } cases[] = {{0, 80}, {1, 80}, {-5, 80}, {1.5, 1.5}, {120, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const QRectF f = QVBaseWindow::titleLabelFrame(QSizeF(600, 22), c.offset);
        // The inset applies on both sides: with 80 the width is 600 − 160 = 440. The top is (22 −
        // 18) / 2 = 2.
        EXPECT_EQ(f, QRectF(c.inset, 2, 600 - 2 * c.inset, 18));

        QVBaseWindow window(QRect(0, 0, 600, 400));
        window.setTitleLeftOffset(c.offset);
        QLabel* label = remakeLabel(window);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parentWidget(), window.titleBarView());
        EXPECT_EQ(window.titleLblFrame(), f);
        EXPECT_EQ(label->y(), 2);
        EXPECT_EQ(label->height(), 18);
        // Widgets sit on whole pixels, so an inset of 1.5 ends up half a pixel off; the exact
        // frame is compared through titleLblFrame above.
        EXPECT_NEAR(label->x(), c.inset, 0.5);
        EXPECT_NEAR(label->x() + label->width(), 600 - c.inset, 0.5);
    }
    // A taller strip keeps the label 18 high in its middle.
    EXPECT_EQ(QVBaseWindow::titleLabelFrame(QSizeF(300, 40), 0), QRectF(80, 11, 140, 18));
}

TEST(QVBaseWindowTest, StripAndLabelFollowTheWindowsWidth) {
    QVBaseWindow window(QRect(0, 0, 500, 300));
    QTitleBarView* bar = window.titleBarView();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), QVBaseWindow::kTitleBarHeight);
    EXPECT_EQ(bar->width(), 500);
    // The strip is the one holding the minimise button.
    EXPECT_EQ(bar->minButton()->parentWidget(), bar);
    // Without the system's frame the strip is the title bar, so it has to supply the buttons
    // itself.
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);

    window.show();
    window.resize(900, 500);
    // Lets the layout that follows the resize finish before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(bar->width(), 900);
    // The inset stays at 80 and the width takes up the change: 900 − 160 = 740. The content area
    // gets what is left under the strip, 500 − 22 = 478.
    EXPECT_EQ(window.titleLbl()->geometry(), QRect(80, 2, 740, 18));
    EXPECT_EQ(window.contentView()->geometry(), QRect(0, 22, 900, 478));

    // Running the set-up again changes nothing that exists.
    QLabel* label = window.titleLbl();
    window.loadBaseViews();
    EXPECT_EQ(window.titleLbl(), label);
    EXPECT_EQ(bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).size(), 2); // the strip's own and ours
}

TEST(QVBaseWindowTest, TitleBeforeAndAfterTheLabelExists) {
    QVBaseWindow window;
    window.setWindowTitle(QStringLiteral("kept"));
    // The constructor has already made the label, so the text goes there and the window's own
    // title stays as it was.
    window.setTitleString(QStringLiteral("Clips"));
    EXPECT_EQ(window.titleLbl()->text(), QStringLiteral("Clips"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("kept")) << "with the label only the label changes";

    delete window.titleLbl();
    window.setTitleLbl(nullptr);
    // With no label to write to, the text is kept as the window title, and titleString reads it
    // from there.
    window.setTitleString(QStringLiteral("Before"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Before"));
    EXPECT_EQ(window.titleString(), QStringLiteral("Before"));
    // The label made afterwards takes over what the strip showed, so it is never shown twice.
    window.loadBaseViews();
    EXPECT_EQ(window.titleLbl()->text(), QStringLiteral("Before"));
    EXPECT_TRUE(window.titleBarView()->title()->text().isEmpty());
}

TEST(QVBaseWindowTest, ColourDefaultsAndFont) {
    QVBaseWindow window;
    QLabel* label = window.titleLbl();
    EXPECT_EQ(textColor(*label), withAlpha(Qt::white, 0.87));
    EXPECT_EQ(window.titleBarView()->backgroundColor(), withAlpha(Qt::black, 0.87));

    window.setTitleColor(QColor(Qt::red));
    window.setTitleBackgroundColor(QColor(Qt::blue));
    EXPECT_EQ(textColor(*label), QColor(Qt::red));
    EXPECT_EQ(window.titleBarView()->backgroundColor(), QColor(Qt::blue));
    // No value means a return to the default colour, not an invisible title or strip.
    window.setTitleColor(std::nullopt);
    window.setTitleBackgroundColor(std::nullopt);
    EXPECT_EQ(textColor(*label), withAlpha(Qt::white, 0.87));
    EXPECT_EQ(window.titleBarView()->backgroundColor(), withAlpha(Qt::black, 0.87));
    // The getter tells what was set, not what is shown: it stays empty while the default is in
    // use.
    EXPECT_FALSE(window.titleColor().has_value());

    // The label takes the strip's own title font; it is centred and lets presses through to the strip.
    EXPECT_EQ(label->font(), window.titleBarView()->title()->font());
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    // The label covers the middle of the strip; if it took the presses, they would not reach the
    // strip underneath.
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(QVBaseWindowTest, AttributedTitleShowsStyledOrEmpty) {
    QVBaseWindow window;
    // The characters <, > and & have a meaning in rich text, so they must be escaped or the title
    // would lose its "<b>".
    QXAttributedTitle styled{QStringLiteral("A <b> & C"), QFont(), QColor(Qt::yellow)};
    window.setTitleAttribuString(styled);
    QLabel* label = window.titleLbl();
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    EXPECT_TRUE(label->text().contains(QStringLiteral("A &lt;b&gt; &amp; C"))) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QStringLiteral("rgba(255,255,0,1)")));
    window.setTitleAttribuString(std::nullopt);
    EXPECT_TRUE(label->text().isEmpty());
    // A plain title afterwards is plain again.
    window.setTitleString(QStringLiteral("<i>x</i>"));
    // The earlier styled title had switched the label to rich text. Unless that is switched back,
    // this text would show as an italic x.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST(QVBaseWindowTest, ViewControllerFillsTheContentAreaAndIsReleasedWhenReplaced) {
    QVBaseWindow window(QRect(0, 0, 400, 300));
    // QPointer watches the widget without owning it and turns null when the window deletes it.
    QPointer<QWidget> first = new QWidget;
    window.setViewController(first);
    EXPECT_EQ(first->parentWidget(), window.contentView());
    // 300 − 22 = 278 under the strip; after the resize to 322 it is 300.
    EXPECT_EQ(first->geometry(), QRect(0, 0, 400, 278));
    window.resize(500, 322);
    QApplication::sendPostedEvents();
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(first->geometry(), QRect(0, 0, 500, 300));

    auto* second = new QWidget;
    window.setViewController(second);
    EXPECT_EQ(window.viewController(), second);
    // The replaced controller is released with a deferred deletion, which has to be run by hand
    // here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // Treating this as a replacement would release the controller still in use, so the events are
    // run once more to bring such a deletion to light.
    window.setViewController(second); // the same one again is kept
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.viewController(), second);
}

TEST(QVBaseWindowTest, EdgesStayGrippableOverAFullController) {
    QVBaseWindow window(QRect(0, 0, 400, 300));
    auto* controller = new QWidget;
    window.setViewController(controller);
    window.show();
    QApplication::processEvents();
    struct Case {
        // The window is 400 by 300: points 1 or 2 pixels from an edge must hit a grip, points 10
        // pixels inside must reach the controller.
        QPoint point;
        bool grip;
    } cases[] = {{{1, 150}, true},    {{398, 150}, true}, {{200, 298}, true}, {{1, 298}, true},
                 {{200, 150}, false}, {{10, 150}, false}, {{200, 290}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        // childAt returns the topmost visible child at the point, so it shows what would receive a
        // press there.
        QWidget* hit = window.childAt(c.point);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit == controller, !c.grip);
    }
    // The strip keeps the top edge: its buttons and its ground are not covered.
    EXPECT_EQ(window.childAt(QPoint(1, 10)), window.titleBarView());
    // A maximised window has no edges to pull.
    window.showMaximized();
    QApplication::processEvents();
    // The same distance from the edge that hit a grip above now reaches the controller, so the
    // grips must be gone or hidden.
    EXPECT_EQ(window.childAt(QPoint(1, window.height() / 2)), controller);
}

TEST(QVEditWindowTest, EditTitleOnAClearStripOverTheEditorGround) {
    // The caller owns the window; it is destroyed when the pointer goes out of scope.
    std::unique_ptr<QVEditWindow> window = QVEditWindow::create();
    ASSERT_NE(window, nullptr);
    std::unique_ptr<QVEditWindow> other = QVEditWindow::create();
    EXPECT_NE(window.get(), other.get()) << "every call makes a new window";

    EXPECT_EQ(window->titleLbl()->text(), QStringLiteral("Edit"));
    EXPECT_EQ(textColor(*window->titleLbl()), QColor(Qt::white));
    // The strip is transparent, so the colour seen there is the window's own, which is why the
    // window has to be opaque.
    EXPECT_EQ(window->titleBarView()->backgroundColor(), QColor(Qt::transparent));
    EXPECT_EQ(window->backgroundColor(), QColor(0x17, 0x17, 0x17));
    EXPECT_TRUE(window->isOpaque());
    EXPECT_EQ(window->titleLblFrame().left(), 80);
    EXPECT_NE(window->contentView(), nullptr);
    EXPECT_EQ(window->viewController(), nullptr);
    // It opens at its default size, within the screen's free area.
    const QRect free = window->screen()->availableGeometry();
    const QSize full(QVEditWindow::kDefaultWidth, QVEditWindow::kDefaultHeight);
    // boundedTo takes the smaller width and the smaller height separately, so a low but wide
    // screen shortens the window without narrowing it.
    EXPECT_EQ(window->size(), full.boundedTo(free.size() * 0.95));
    EXPECT_TRUE(free.contains(window->geometry()));
    // On a small screen the window opened smaller; the full size makes the pixel positions below
    // independent of the screen.
    window->resize(full);

    const QVTest::WidgetGrab grab = QVTest::grabWidget(*window, QStringLiteral("editor_window"),
                                                       QStringLiteral("QVEditWindow_empty"));
    ASSERT_TRUE(grab.ok());
    // A fixed pixel format keeps the colours comparable whatever format the grab came in.
    const QImage img = grab.at1x.convertToFormat(QImage::Format_ARGB32);
    const QColor ground(0x17, 0x17, 0x17);
    // The clear strip shows the ground beside the title, and the empty content area is the ground too.
    EXPECT_EQ(img.pixelColor(200, 4), ground);
    EXPECT_EQ(img.pixelColor(window->width() - 100, 12), ground);
    EXPECT_EQ(img.pixelColor(window->width() / 2, window->height() / 2), ground);
    // The title is drawn in white in the middle of the strip.
    int bright = 0;
    // Rows 2 to 19 are the label's 18 pixels and the columns are the 60 around the centre. The
    // ground has a lightness of 23, so pixels above 200 can come only from the white text.
    for (int y = 2; y < 20; ++y)
        for (int x = window->width() / 2 - 30; x < window->width() / 2 + 30; ++x)
            if (img.pixelColor(x, y).lightness() > 200) ++bright;
    // A low count is enough, because the number of bright pixels changes with the font and its
    // smoothing.
    EXPECT_GT(bright, 10);
    EXPECT_EQ(grab.at2x.size(), grab.at1x.size() * 2);
}

} // namespace
