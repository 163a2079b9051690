// The theme, the text measurer, the y-up helper and the flat list and segment parts.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "UserInput.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/NSButtonAttributeText.h"
#include "controls/widgets/NSViewExtension.h"
#include "controls/widgets/QBaseScroller.h"
#include "controls/widgets/QBaseSegmentedControl.h"
#include "controls/widgets/QVibrancyView.h"

namespace {

// Colours compared in 8-bit steps, one step apart at most (fractional alphas round either way).
::testing::AssertionResult near(const QColor& a, const QColor& b)
{
    // The largest difference of the four channels decides, so one channel that is off by 2 is
    // enough to fail.
    const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
                            std::abs(a.alpha() - b.alpha())});
    if (d <= 1) return ::testing::AssertionSuccess();
    // The texts from qPrintable live until the end of this statement, which is long enough for the
    // message to copy them.
    return ::testing::AssertionFailure() << qPrintable(a.name(QColor::HexArgb)) << " vs " << qPrintable(b.name(QColor::HexArgb));
}

TEST(DarkTheme, ColoursPaletteAndSheetComeFromTheNamedConstants)
{
    struct Case {
        ThemeColor color;
        QColor expected;
    };
    // The fractional alphas are why near() is used: 0.1 * 255 is 25.5, which one conversion may
    // round to 26 and another cut to 25.
    const Case cases[] = {
        {DarkTheme::kWindowBackground, QColor(0x36, 0x34, 0x3D)},
        {DarkTheme::kAccent, QColor(0x0D, 0xCC, 0xBC)},
        {DarkTheme::kPopoverBackground, QColor(0x3F, 0x3D, 0x47)},
        {DarkTheme::kRowHover, QColor(0x09, 0xB2, 0xA4)},
        {DarkTheme::kProgressPanel, QColor(0x32, 0x32, 0x32)},
        {DarkTheme::kSecondaryArea, QColor(0x23, 0xCD, 0xCC, qRound(0.1 * 255))},
        {DarkTheme::kDeleteConfirm, QColor(0x0D, 0xD4, 0xC3)},
        {DarkTheme::kPopoverFrame, QColor(0, 0, 0, qRound(0.19 * 255))},
    };
    for (const Case& c : cases) EXPECT_TRUE(near(c.color.color(), c.expected)) << c.color.hex;

    const QPalette palette = DarkTheme::palette();
    EXPECT_EQ(palette.color(QPalette::Window).rgba(), qRgb(0x36, 0x34, 0x3D));
    EXPECT_EQ(palette.color(QPalette::WindowText).rgba(), qRgb(255, 255, 255));
    EXPECT_EQ(palette.color(QPalette::Highlight).rgba(), qRgb(0x09, 0xB2, 0xA4));
    const QString sheet = DarkTheme::styleSheet();
    EXPECT_FALSE(sheet.contains(QLatin1Char('%'))); // every placeholder filled
    // The numbers are 3F, 3D and 47 in decimal, the popover background, with the alpha written to
    // three decimals.
    EXPECT_TRUE(sheet.contains(QStringLiteral("rgba(63, 61, 71, 1.000)")));

    // The cast needs the test program to run a QApplication and not a bare QCoreApplication. The
    // palette and sheet apply to the whole process and are not put back here, so tests that run
    // later in it see them.
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), qRgb(0x36, 0x34, 0x3D));
    EXPECT_EQ(qApp->styleSheet(), sheet);
    // A widget made after the install takes up the application palette without any call of its
    // own.
    QWidget window;
    EXPECT_EQ(window.palette().color(QPalette::Window).rgba(), qRgb(0x36, 0x34, 0x3D));
}

TEST(TextMeasurer, FixedMetricsReplaceTheSharedMeasurerForAScope)
{
    const QFont font = TextMeasurer::font(QStringLiteral("Helvetica Neue"), 14);
    EXPECT_EQ(TextMeasurer::points(font), 14.0);
    {
        ScopedTextMeasurer fixed(std::make_unique<FixedTextMeasurer>(0.5, 1.25));
        // This reference belongs to the scope: the former measurer returns when the block ends, so
        // the code below has to ask for shared() again.
        const TextMeasurer& m = TextMeasurer::shared();
        EXPECT_EQ(m.size(QStringLiteral("abcd"), font), QSizeF(28, 17.5));
        EXPECT_EQ(m.size(QString(), font), QSizeF(0, 0));
        // 7 points a character: 42 points hold 6; "aaa bbb ccc" breaks after each word pair that does not fit.
        EXPECT_EQ(m.boundingSize(QStringLiteral("aaa bbb ccc"), font, 42), QSizeF(21, 52.5));
        // Ten characters at six a line make lines of 6 and 4: the width is 6 * 7 = 42 and the
        // height 2 * 17.5 = 35.
        EXPECT_EQ(m.boundingSize(QStringLiteral("aaaaaaaaaa"), font, 42), QSizeF(42, 35)); // a long word breaks
        // Without a width limit the text breaks at its own line break only, and the longer line
        // sets the width.
        EXPECT_EQ(m.boundingSize(QStringLiteral("ab\ncd"), font), QSizeF(14, 35));
    }
    // Back to Qt's metrics: a real font measures a longer text wider.
    const TextMeasurer& qt = TextMeasurer::shared();
    const QSizeF shortText = qt.size(QStringLiteral("Convert"), font);
    const QSizeF longText = qt.size(QStringLiteral("Convert all files"), font);
    EXPECT_GT(shortText.width(), 0);
    EXPECT_GT(longText.width(), shortText.width());
    // The limit is a little wider than "Convert" alone, so the longer text has to wrap and grow in
    // height. Real fonts differ between machines, hence comparisons instead of fixed numbers.
    EXPECT_GT(qt.boundingSize(QStringLiteral("Convert all files now"), font, shortText.width() * 1.2).height(),
              shortText.height());
    EXPECT_TRUE(TextMeasurer::font(QStringLiteral("Helvetica-Bold"), 13).bold());
}

// Flipping a rectangle gives y = height - y - its own height: 100 - 0 - 20 = 80. The same formula
// undoes itself, so flipping twice returns the start. A point has no height to subtract.
TEST(YUpGeometry, FlipsBetweenYUpRulesAndQtWidgets)
{
    EXPECT_EQ(YUpGeometry::flipRect(QRectF(10, 0, 30, 20), 100), QRectF(10, 80, 30, 20));
    EXPECT_EQ(YUpGeometry::flipRect(YUpGeometry::flipRect(QRectF(1, 2, 3, 4), 50), 50), QRectF(1, 2, 3, 4));
    EXPECT_EQ(YUpGeometry::flipPoint(QPointF(5, 0), 40), QPointF(5, 40));
    // A desktop from y 0 to 1080 in Qt: a y-up rectangle at the bottom sits at Qt's 1080 - h.
    EXPECT_EQ(YUpGeometry::flipScreenRect(QRectF(0, 0, 100, 50), QRectF(0, 0, 1920, 1080)), QRectF(0, 1030, 100, 50));
    // This desktop starts at -200 and is 1280 high, so its bottom is again at 1080 and the result
    // equals the one above. Using the height alone would give 1230.
    EXPECT_EQ(YUpGeometry::flipScreenRect(QRectF(0, 0, 100, 50), QRectF(0, -200, 1920, 1280)), QRectF(0, 1030, 100, 50));
    // The edges are rounded, not the size: left 0.4 and right 10.6 become 0 and 11, so the width
    // is 11, while top 0.6 and bottom 10.8 become 1 and 11, so the height is 10. Rectangles that
    // touch therefore still touch after rounding.
    EXPECT_EQ(YUpGeometry::toQtRect(QRectF(0.4, 0.6, 10.2, 10.2)), QRect(0, 1, 11, 10));

    QWidget parent;
    parent.resize(200, 100);
    QWidget child(&parent);
    YUpGeometry::setFrame(child, QRectF(10, 0, 30, 20)); // at the parent's bottom
    EXPECT_EQ(child.geometry(), QRect(10, 80, 30, 20));
    EXPECT_EQ(YUpGeometry::frame(child), QRectF(10, 0, 30, 20));
    // Points are flipped within the widget's own height of 20, not the parent's.
    EXPECT_EQ(YUpGeometry::toWidget(child, QPointF(3, 0)), QPointF(3, 20));

    // The y is the distance of the child's bottom from the parent's bottom: Qt's y becomes 100 -
    // 50 - 20 = 30.
    NSViewExtension::setY(child, 50);
    EXPECT_EQ(child.geometry(), QRect(10, 30, 30, 20));
    // The bottom stays 50 above the parent's, so the taller child moves its top up to 100 - 50 -
    // 40 = 10.
    NSViewExtension::setHeight(child, 40); // keeps the bottom left
    EXPECT_EQ(child.geometry(), QRect(10, 10, 30, 40));
    NSViewExtension::setX(child, 0);
    NSViewExtension::setSize(child, QSizeF(20, 20));
    EXPECT_EQ(child.geometry(), QRect(0, 30, 20, 20));
    EXPECT_EQ(NSViewExtension::y(child), 50.0);
    EXPECT_EQ(NSViewExtension::size(child), QSizeF(20, 20));
}

TEST(NSViewExtension, VibrancyBackdropFillsItsViewBelowTheOthersAndFollowsItsSize)
{
    QWidget view;
    view.resize(120, 80);
    // Made before the backdrop, so a plain append would put the backdrop above it; the index check
    // below rules that out.
    QWidget* content = new QWidget(&view);
    QVibrancyView* backdrop = NSViewExtension::insertVibrancyViewBlendingMode(view, NSViewExtension::WithinWindow);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->parentWidget(), &view);
    EXPECT_EQ(backdrop->blendingMode(), 1);
    EXPECT_EQ(backdrop->geometry(), view.rect());
    EXPECT_EQ(view.children().indexOf(backdrop), 0); // lowest: painted first
    EXPECT_TRUE(backdrop->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The view must be shown for the resize to reach it at once, since Qt holds resize events back
    // for hidden widgets. The attribute keeps the window off the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.resize(300, 90);
    EXPECT_EQ(backdrop->geometry(), QRect(0, 0, 300, 90));
    // Its own pixels, over a transparent ground: the translucent dark fill.
    QPixmap pixmap(backdrop->size());
    pixmap.fill(Qt::transparent);
    // Empty flags leave out the window background and the children, so the pixels come from the
    // backdrop's own painting.
    backdrop->render(&pixmap, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_TRUE(near(pixmap.toImage().pixelColor(5, 5), DarkTheme::kVibrancyFill.color()));
    (void)content;
}

// Segments share the width with a gap of 1 between them: 152 is 3 * 50 + 2, and the third one
// starts at 2 * 51 = 102.
TEST(QBaseSegmentedControl, FramesSelectionAndNoTitles)
{
    const QList<QRectF> frames = QBaseSegmentedControl::segmentFrames(QSizeF(152, 24), 3);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0], QRectF(0, 0, 50, 24));
    EXPECT_EQ(frames[2], QRectF(102, 0, 50, 24));
    EXPECT_TRUE(QBaseSegmentedControl::segmentFrames(QSizeF(100, 24), 0).isEmpty());

    QBaseSegmentedControl control;
    control.setSegmentCount(3);
    control.setLabel(QStringLiteral("Video"), 0);
    control.setLabel(QStringLiteral("Audio"), 1);
    // Segment 7 does not exist, and the label for it is ignored.
    control.setLabel(QStringLiteral("nowhere"), 7);
    control.resize(152, 24);
    control.show();
    QList<int> reported;
    control.setSelectionHandler([&](int segment) { reported.append(segment); });
    // x 120 lies in the third segment, which spans 102 to 152, and x 60 in the second, from 51 to
    // 101.
    QVTest::clickLikeUser(&control, QPoint(120, 12));
    EXPECT_EQ(control.selectedSegment(), 2);
    QVTest::clickLikeUser(&control, QPoint(120, 12)); // the same segment again: no report
    QVTest::clickLikeUser(&control, QPoint(60, 12));
    EXPECT_EQ(control.selectedSegment(), 1);
    EXPECT_EQ(reported, (QList<int>{2, 1}));
    // An index outside the segments clears the selection and does not keep the former one.
    control.setSelectedSegment(9);
    EXPECT_EQ(control.selectedSegment(), -1);
    EXPECT_EQ(control.labelForSegment(1), QStringLiteral("Audio"));

    // Drawn: the window colour inside a segment, with no title text in it.
    control.setSelectedSegment(-1);
    // With the selection cleared, the first segment shows the plain ground. The probed area stays
    // away from its borders, and ASSERT ends the test at the first wrong pixel instead of
    // reporting hundreds.
    const QImage image = control.grab().toImage();
    const QRgb ground = DarkTheme::kWindowBackground.color().rgba();
    for (int x = 5; x < 45; ++x)
        for (int y = 4; y < 20; ++y) ASSERT_EQ(image.pixel(x, y), ground) << x << "," << y;
}

TEST(QBaseScroller, FillsItsBarAndDrawsOnlyTheKnob)
{
    QBaseScroller bar(Qt::Vertical);
    bar.resize(QBaseScroller::kThickness, 200);
    bar.setRange(0, 100);
    bar.setPageStep(100);
    const QRect knob = bar.knobRect();
    ASSERT_FALSE(knob.isEmpty());
    const QImage image = bar.grab().toImage();
    const QRgb ground = DarkTheme::kPopoverBackground.color().rgba();
    // Above and below the knob: the bar's colour only (no slot, no arrows).
    EXPECT_EQ(image.pixel(5, 0), ground);
    // Makes sure that the probe at y 199 lies below the knob and not on it.
    ASSERT_LT(knob.bottom(), 190);
    EXPECT_EQ(image.pixel(5, 199), ground);
    EXPECT_EQ(image.pixel(0, knob.center().y()), ground); // the knob is inset
    EXPECT_NE(image.pixel(5, knob.center().y()), ground);
    // With nothing to scroll the knob's rectangle is empty.
    bar.setRange(0, 0);
    EXPECT_TRUE(bar.knobRect().isEmpty());
}

// The colour goes into both the palette and the button's own style sheet, and the two have to
// agree. Passing no colour brings the title back to white.
TEST(NSButtonAttributeText, TitleColourChangesButNotTheText)
{
    QPushButton button(QStringLiteral("Convert"));
    NSButtonAttributeText::updateTitleWithTextColor(button, QColor(0x0D, 0xCC, 0xBC));
    EXPECT_EQ(button.text(), QStringLiteral("Convert"));
    EXPECT_EQ(button.palette().color(QPalette::ButtonText).rgba(), qRgb(0x0D, 0xCC, 0xBC));
    // The searched text stops before the alpha, so the way that is written does not matter here.
    EXPECT_TRUE(button.styleSheet().contains(QStringLiteral("rgba(13, 204, 188")));
    NSButtonAttributeText::updateTitleWithTextColor(button, std::nullopt);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText).rgba(), qRgb(255, 255, 255));
}

} // namespace
